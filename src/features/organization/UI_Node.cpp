/*
 * Fills the two box widgets of the organisation chart from a tree record and turns taps on them
 * into events. SetUp of either class runs SetUpCommon first, which stores the record, picks the
 * fold button to show and hooks the clicks, and then does its own work with Image_BG. The tap
 * handlers leave the tree and the drawing alone: they send events that carry the record, the
 * organ_id or the box's rectangle. For a group, SetUp has to run before FrameSubTree, which reuses
 * the frame offsets saved there.
 */
#include <features/organization/UI_Node.h>

#include <engine/scene/Node.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>

namespace orvex {

namespace {
// A non-owning body for a box's rectangle: the menu handlers use it while the event runs.
Body RectBody(Button* box) {
    RectTransform* rt = box ? RectTransform::Of(box->GetNode()) : nullptr;
    if (!rt) return Body();
    // The aliasing constructor with an empty owner gives a pointer without a reference count:
    // nothing deletes the rectangle through it, and it is valid only as long as the box's node
    // lives.
    return Body(std::shared_ptr<RectTransform>(std::shared_ptr<void>(), rt));
}
} // namespace

const BindingTable& OrganizationWidget::BindingFields() {
    static const BindingTable t = {ORVEX_BIND(OrganizationWidget, LineRenderer_Line),
                                   ORVEX_BIND(OrganizationWidget, Text_Name),
                                   ORVEX_BIND(OrganizationWidget, LayoutGroup_Children),
                                   ORVEX_BIND(OrganizationWidget, Button_ShowChildren),
                                   ORVEX_BIND(OrganizationWidget, Button_HideChildren),
                                   ORVEX_BIND(OrganizationWidget, Image_BG)};
    return t;
}

bool OrganizationWidget::SetUpCommon(std::shared_ptr<UI_NodeData> data, const char* nullText) {
    if (!data) {
        Log::Error(nullText);
        return false;
    }
    m_Data = std::move(data);
    const bool hasLeaves = m_Data->HasLeaves();
    // A node without leaves counts as unfolded and shows neither fold button; with leaves exactly
    // one of the two is on, chosen by the record's own flag.
    m_bShowChildren = hasLeaves ? m_Data->bShowChildren : true;
    if (Button_ShowChildren)
        Button_ShowChildren->GetNode()->SetActive(hasLeaves && !m_bShowChildren);
    if (Button_HideChildren)
        Button_HideChildren->GetNode()->SetActive(hasLeaves && m_bShowChildren);
    if (Text_Name) Text_Name->SetText(m_Data->organ);
    // The curve shows once the lines are drawn, after the layout has placed the boxes.
    if (LineRenderer_Line) LineRenderer_Line->GetNode()->SetActive(false);

    // The listeners hold a Ref and test it, so a click that outlives the widget does nothing.
    Ref<OrganizationWidget> self(this);
    if (Button* box = Box())
        box->m_OnClick.AddListener([self] {
            if (self) self->OnBoxClicked();
        });
    if (Button_ShowChildren)
        Button_ShowChildren->m_OnClick.AddListener([self] {
            if (self) self->OnShowChildrenClicked();
        });
    if (Button_HideChildren)
        Button_HideChildren->m_OnClick.AddListener([self] {
            if (self) self->OnHideChildrenClicked();
        });
    return true;
}

void OrganizationWidget::HideFoldButtons() {
    if (Button_ShowChildren) Button_ShowChildren->GetNode()->SetActive(false);
    if (Button_HideChildren) Button_HideChildren->GetNode()->SetActive(false);
}

// The manager changes the tree and the chart is drawn anew, this widget included: the record is
// held locally for the send.
void OrganizationWidget::OnShowChildrenClicked() {
    std::shared_ptr<UI_NodeData> data = m_Data;
    // The menu goes first, because it stands beside a box that the redraw replaces.
    SendEvent(QEventID::HideOrganizationNodeMenu);
    SendEvent(QEventID::ShowSubNode, Body(data));
}

void OrganizationWidget::OnHideChildrenClicked() {
    std::shared_ptr<UI_NodeData> data = m_Data;
    SendEvent(QEventID::HideOrganizationNodeMenu);
    SendEvent(QEventID::HideSubNode, Body(data));
}

const BindingTable& UI_Node::BindingFields() {
    static const BindingTable t =
        InheritBindings(OrganizationWidget::BindingFields(), {ORVEX_BIND(UI_Node, Button_Node)});
    return t;
}

Vec4 UI_Node::ColorOfType(int32_t organType) {
    // The remainder of a negative kind is negative: fold it into the table.
    const int index = ((organType % 5) + 5) % 5;
    // For example, kind 7 gives index 2, and kind -1 gives -1 + 5 = 4, the last colour.
    const auto& c = DEFAULT_COLOR[static_cast<size_t>(index)];
    return Vec4(static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f,
                static_cast<float>(c[2]) / 255.0f, 1.0f);
}

void UI_Node::SetUp(std::shared_ptr<UI_NodeData> data) {
    // Leaving here without a record keeps the next line from reading an empty m_Data.
    if (!SetUpCommon(std::move(data), LOG_DATA_NULL)) return;
    if (Image_BG) Image_BG->SetColor(ColorOfType(m_Data->organ_type));
}

void UI_Node::OnBoxClicked() {
    const int32_t organId = m_Data ? m_Data->organ_id : 0;
    // The selection is sent ahead of the menu event, which carries the rectangle but not the node.
    SendEvent(QEventID::SelectOrganizationNode, Body(organId));
    SendEvent(QEventID::ShowOrganizationNodeMenu, RectBody(Button_Node.Get()));
}

const BindingTable& UI_NodeGroup::BindingFields() {
    static const BindingTable t = InheritBindings(OrganizationWidget::BindingFields(),
                                                  {ORVEX_BIND(UI_NodeGroup, Button_NodeGroup)});
    return t;
}

void UI_NodeGroup::SetUp(std::shared_ptr<UI_NodeData> data) {
    if (!SetUpCommon(std::move(data), LOG_DATA_NULL)) return;
    if (RectTransform* frame = Image_BG ? RectTransform::Of(Image_BG->GetNode()) : nullptr) {
        // Read while the frame is still under its own box, so the template's margins can be
        // restored after the move.
        m_FrameOffsetMin = frame->OffsetMin();
        m_FrameOffsetMax = frame->OffsetMax();
    }
}

void UI_NodeGroup::FrameSubTree(Node* subRootWidget) {
    if (!subRootWidget || !Image_BG) return;
    Node* frame = Image_BG->GetNode();
    // Offsets are measured against the parent's rectangle, so the parent changes first and the
    // saved margins are written afterwards.
    frame->SetParent(subRootWidget, false);
    if (RectTransform* rt = RectTransform::Of(frame)) {
        rt->SetOffsetMin(m_FrameOffsetMin);
        rt->SetOffsetMax(m_FrameOffsetMax);
    }
    frame->SetAsFirstSibling();
}

void UI_NodeGroup::OnBoxClicked() {
    const int32_t organId = m_Data ? m_Data->organ_id : 0;
    SendEvent(QEventID::SelectOrganizationNode, Body(organId));
    SendEvent(QEventID::ShowOrganizationNodeGroupMenu, RectBody(Button_NodeGroup.Get()));
}

} // namespace orvex
