/*
 * Places inspection marks in the scene and reports taps on them. PlaceMarks starts one template
 * load per position; as each arrives, its callback records the node and calls Initialize, which
 * stores the inspections and wires the button. A tap then goes through OnTap, which sends an event
 * chosen by the number of inspections held.
 */
#include <features/bridge/UI_Inspection3D.h>

#include <engine/core/Log.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/bridge/BridgePanelRecords.h>
#include <framework/QEventID.h>
#include <framework/ui/ComponentBinding.h>
#include <ui/BillBoard.h>

#include <memory>

namespace orvex {

namespace {
constexpr const char* LOG_NO_DATA = "Data is Null. ";
} // namespace

const BindingTable& UI_Inspection3D::BindingFields() {
    // Empty because Initialize looks up the icon and button by child name instead.
    static const BindingTable t = {};
    return t;
}

void UI_Inspection3D::Initialize(const Vec3& position, std::vector<Inspection> inspections,
                                 InspectionType type) {
    m_Inspections = std::move(inspections);
    m_Type = type;
    GetNode()->GetTransform().SetPosition(position);
    Node* icon = GetNode()->FindChild(ICON);
    m_IconRoot = icon;
    // Without an icon the mark keeps its position and data but has no button to tap.
    if (!icon) return;
    if (!icon->GetComponent<BillBoard>()) icon->AddComponent<BillBoard>();
    // All children go off first, so that only the button matching the type is switched on below.
    for (size_t i = 0; i < icon->ChildCount(); ++i) icon->Child(i)->SetActive(false);
    Node* buttonNode =
        icon->FindChild(type == InspectionType::Quality ? BUTTON_QUALITY : BUTTON_SAFETY);
    Button* button = buttonNode ? buttonNode->GetComponent<Button>() : nullptr;
    btn_Inspection = button;
    if (!button) return;
    buttonNode->SetActive(true);
    // Adds to the listeners without removing earlier ones, which is why Initialize should run once
    // per mark.
    button->m_OnClick.AddListener({this, &UI_Inspection3D::OnTap});
}

void UI_Inspection3D::OnTap() {
    if (m_Inspections.empty()) {
        Log::Info(LOG_NO_DATA);
        return;
    }
    if (m_Inspections.size() == 1) {
        // The mark's type wins over what the record says.
        auto inspection = std::make_shared<Inspection>(m_Inspections.front());
        // The type is set on both the copy being sent and the stored record, so the two agree.
        inspection->inspection_type = m_Type;
        m_Inspections.front().inspection_type = m_Type;
        SendEvent(QEventID::SendInspection, Body(inspection));
        return;
    }
    SendEvent(QEventID::OpenInspectionList,
              Body(std::make_shared<UI_InspectionListData>(m_Inspections, m_Type)));
}

void UI_Inspection3D::PlaceMarks(const Marks& marks, InspectionType type, Ref<Component> owner,
                                 std::function<bool()> wanted, std::vector<Ref<Node>>& placed,
                                 std::vector<PrefabRequest>& loading) {
    // A plain pointer into the owner, valid only while the owner lives; the callback tests the
    // owner before using it.
    std::vector<Ref<Node>>* placedList = &placed;
    for (const auto& [position, list] : marks) {
        // Position and inspections are copied for the callback, which may run after the caller's
        // marks are gone.
        Vec3 at = position;
        std::vector<Inspection> inspections = list;
        auto request = UIPanel::Load(
            NAME,
            [owner, wanted, placedList, at, inspections, type](Node* node) {
                if (!node) return;
                // The owner is tested first, so wanted is not called once the owner is gone and
                // may rely on it.
                if (!owner || !wanted()) {
                    node->GetWorld()->Destroy(node);
                    return;
                }
                // Recorded before the component is bound, so the owner can still clean up the node
                // if binding yields nothing.
                placedList->push_back(node);
                if (auto* mark = XCommonUtility::BindComponentAutomatically<UI_Inspection3D>(node))
                    mark->Initialize(at, inspections, type);
            },
            nullptr);
        if (request) loading.push_back(std::move(request));
    }
}

} // namespace orvex
