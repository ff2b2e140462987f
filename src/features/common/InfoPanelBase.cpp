/*
 * Builds a column of text lines by copying a hidden template and keeps the panel at a picked
 * unit's place on screen. OnInit sets the template aside before AddLine copies it. FollowUnit
 * stores the unit and anchor, and Follow projects them through the main camera, at once and again
 * in LateUpdate.
 */
#include <features/common/InfoPanelBase.h>

#include <engine/physics/CameraMath.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

namespace orvex {

const BindingTable& InfoPanelBase::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(InfoPanelBase, LayoutGroup_Content),
        ORVEX_BIND(InfoPanelBase, Text_Content),
        ORVEX_BIND(InfoPanelBase, Button_Check),
    };
    return t;
}

void InfoPanelBase::OnInit(const Body&) {
    m_RectTransform = RectTransform::Of(GetNode());
    if (Text_Content) {
        // Under the panel instead of the column, the template takes no place among the lines.
        Text_Content->GetNode()->SetParent(GetNode(), false);
        Text_Content->GetNode()->SetActive(false);
    }
    if (Button_Check) Button_Check->m_OnClick.AddListener({this, &InfoPanelBase::OnButtonCheck});
    Hide();
}

std::vector<std::string> InfoPanelBase::Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : m_TextContentList)
        if (Node* n = line.Get())
            if (Text* t = n->GetComponent<Text>()) lines.push_back(t->GetText());
    return lines;
}

void InfoPanelBase::AddLine(const std::string& text) {
    if (!Text_Content || !LayoutGroup_Content) return;
    Node* line = GetWorld()->Instantiate(*Text_Content->GetNode(), LayoutGroup_Content->GetNode());
    if (Text* t = line->GetComponent<Text>()) t->SetText(text);
    // The copy comes from a template that is switched off.
    line->SetActive(true);
    m_TextContentList.push_back(line);
}

void InfoPanelBase::ClearLines() {
    World* world = GetWorld();
    for (auto& line : m_TextContentList)
        if (Node* n = line.Get()) {
            // Detached first, so the column is free of old lines whenever the destruction takes
            // effect.
            n->SetParent(nullptr, false);
            world->Destroy(n);
        }
    m_TextContentList.clear();
}

void InfoPanelBase::OnHideInfoPanel(int32_t, QMsg&) { Hide(); }

void InfoPanelBase::FollowUnit(Node* unit, const Vec3& anchor) {
    m_Unit = unit;
    m_AnchorPosition = anchor;
    Follow();
}

void InfoPanelBase::LateUpdate() { Follow(); }

void InfoPanelBase::Follow() {
    Node* unit = m_Unit.Get();
    RectTransform* rect = m_RectTransform.Get();
    // Once the unit is gone, the panel stays at its last place.
    if (!unit || !rect) return;
    Camera* camera = CameraMath::MainCamera(*GetWorld());
    if (!camera) return;
    // Worked out afresh, so a unit that moves or turns carries the anchor along.
    const Vec3 world = unit->GetTransform().TransformPoint(m_AnchorPosition);
    const Vec3 screen = CameraMath::WorldToScreenPoint(*camera, world);
    rect->SetAnchoredPosition({screen.x, screen.y});
}

} // namespace orvex
