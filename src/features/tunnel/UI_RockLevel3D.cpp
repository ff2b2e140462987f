/*
 * Places one copy of the hidden panel node per rock-grade record under the spawn node, shifted
 * along local z by the distance from the tunnel start. OnInit fills in each copy's texts by path
 * and remembers it in m_Markers, from which OnClose destroys it.
 */
#include <features/tunnel/UI_RockLevel3D.h>

#include <content/PileUtility.h>
#include <content/XAutoUnload.h>
#include <engine/gui/Graphic.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/tunnel/TunnelPanelRecords.h>

namespace orvex {

namespace {
void SetTextAt(Node* root, const char* path, const std::string& text) {
    Node* node = root->FindPath(path);
    if (Text* t = node ? node->GetComponent<Text>() : nullptr) t->SetText(text);
}
} // namespace

const BindingTable& UI_RockLevel3D::BindingFields() {
    // Nothing is bound: the texts are looked up by path in each marker.
    static const BindingTable t = {};
    return t;
}

void UI_RockLevel3D::OnInit(const Body& uiData) {
    Node* root = GetNode();
    root->SetActive(false);
    auto data = uiData.Share<UI_RockLevel3DData>();
    Node* spawn = data ? data->SpawPoint.Get() : nullptr;
    // With any input missing the panel stays hidden and makes no markers.
    if (!data || !data->data || !spawn) return;
    World* world = GetWorld();
    for (const TunnelRockLevelResult& r : data->data->result) {
        Node* marker = world->Instantiate(*root, spawn);
        if (auto* unload = marker->GetComponent<XAutoUnload>()) marker->DestroyComponent(unload);
        // Start 1000, end 2000 and a stretch at 1200 give z = 200; start 2000, end 1000 and a
        // stretch at 1800 also give 200. A stretch before the tunnel start gets a negative z.
        const float start = PileUtility::PileStr2Num(r.rock_pile_start);
        // Both directions run the same local way from the start node.
        const float z =
            data->startPile < data->endPile ? start - data->startPile : data->startPile - start;
        // Only the position changes: the copy keeps the template's own turn and scale, which
        // make it face the camera.
        marker->GetTransform().SetLocalPosition(Vec3(0.0f, 0.0f, z));
        SetTextAt(marker, PATH_MILEAGE, r.rock_pile_start);
        SetTextAt(marker, PATH_ROCK, r.rock);
        // Shown only once position and texts are set.
        marker->SetActive(true);
        m_Markers.push_back(marker);
    }
}

void UI_RockLevel3D::OnClose() {
    World* world = GetWorld();
    // A marker may already be gone by now; its Ref then yields null and is skipped.
    for (const Ref<Node>& m : m_Markers)
        if (Node* node = m.Get()) world->Destroy(node);
    m_Markers.clear();
}

} // namespace orvex
