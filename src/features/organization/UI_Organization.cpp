/*
 * Draws the organisation tree as nested copies of two templates and handles the chart's menu,
 * panning and zoom. Refresh keeps the tree in m_Data, removes the old widgets and calls BuildNode
 * from the root; the recursion returns breadth and depth upwards, so a box gets its size after its
 * children are built. It also queues the child and button pairs in m_Lines, which a task turns
 * into curves at the end of the frame. OnInit has to come before the first Refresh, since it
 * measures the node template for those sizes. Menu clicks leave the tree alone and go out as
 * events.
 */
#include <features/organization/UI_Organization.h>

#include <engine/core/Log.h>
#include <engine/input/Input.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/ui/ComponentBinding.h>

#include <algorithm>

namespace orvex {

namespace {
// The row is found by path because the template is bound as a bare rectangle; widget parts are
// bound on the copies.
constexpr const char* PATH_CHILDREN_ROW = "Button_Node/LayoutGroup_Children";
} // namespace

const BindingTable& UI_Organization::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_Organization, UI_Node),          ORVEX_BIND(UI_Organization, UI_NodeGroup),
        ORVEX_BIND(UI_Organization, Transform_Root),   ORVEX_BIND(UI_Organization, Button_BG),
        ORVEX_BIND(UI_Organization, Button_Back),      ORVEX_BIND(UI_Organization, Button_Reset),
        ORVEX_BIND(UI_Organization, LayoutGroup_Menu), ORVEX_BIND(UI_Organization, Button_Edit),
        ORVEX_BIND(UI_Organization, Button_Add),       ORVEX_BIND(UI_Organization, Button_Group),
        ORVEX_BIND(UI_Organization, Button_Remove)};
    return t;
}

void UI_Organization::OnInit(const Body&) {
    if (UI_Node) {
        // Box size and spacing are taken from the template once and serve as the units for the
        // sizes in BuildNode. The template is then hidden, and BuildNode switches each copy on by
        // itself.
        m_NodeSize = UI_Node->Size();
        if (Node* row = UI_Node->GetNode()->FindPath(PATH_CHILDREN_ROW))
            if (auto* layout = row->GetComponent<HorizontalLayoutGroup>())
                m_Spacing = layout->m_Spacing;
        UI_Node->GetNode()->SetActive(false);
    }
    if (UI_NodeGroup) UI_NodeGroup->GetNode()->SetActive(false);
    if (Button_Back) Button_Back->GetNode()->SetActive(false);
    HideMenu();

    Ref<UI_Organization> self(this);
    if (Button_BG) {
        Button_BG->m_OnClick.AddListener([self] {
            if (self) self->HideMenu();
        });
        Node* bg = Button_BG->GetNode();
        UIEventTrigger* trigger = bg->GetComponent<UIEventTrigger>();
        if (!trigger) trigger = bg->AddComponent<UIEventTrigger>();
        trigger->m_OnDrag.AddListener([self](PointerEventData& e) {
            if (self) self->Pan(e.delta);
        });
    }
    if (Button_Back)
        Button_Back->m_OnClick.AddListener([self] {
            if (self) self->SendEvent(QEventID::BackPreviousNode);
        });
    if (Button_Reset)
        Button_Reset->m_OnClick.AddListener([self] {
            if (self) self->ResetView();
        });
    struct MenuEntry {
        Ref<Button>* button;
        QEventID event;
    };
    for (MenuEntry entry : {MenuEntry{&Button_Edit, QEventID::EditNodeData},
                            MenuEntry{&Button_Add, QEventID::AddSubNode},
                            MenuEntry{&Button_Remove, QEventID::RemoveSelectedNode}}) {
        if (!*entry.button) continue;
        // Copied out of the loop variable, which is gone by the time a click runs the listener.
        const QEventID event = entry.event;
        (*entry.button)->m_OnClick.AddListener([self, event] {
            if (!self) return;
            self->HideMenu();
            self->SendEvent(event);
        });
    }
    // Making a group changes the chart's shape: the view starts over.
    if (Button_Group)
        Button_Group->m_OnClick.AddListener([self] {
            if (!self) return;
            self->HideMenu();
            self->SendEvent(QEventID::SetNodeGroup);
            self->ResetView();
        });
}

void UI_Organization::OnOpen(const Body& uiData) {
    Refresh(uiData.Share<UI_NodeData>());
    // Update ignores the wheel until this is set, after the first drawing.
    m_bInit = true;
}

void UI_Organization::OnClose() {
    ClearDrawing();
    m_LineTask = Task();
    // Without the node template a later Refresh stops before it builds anything.
    UI_Node = Ref<RectTransform>();
    UI_NodeGroup = Ref<RectTransform>();
    m_Data.reset();
    m_bInit = false;
}

void UI_Organization::Refresh(std::shared_ptr<UI_NodeData> tree) {
    if (ClassExtention::IsNull(tree)) return;
    m_Data = std::move(tree);
    ClearDrawing();
    if (!Transform_Root || !UI_Node) return;
    m_bTruncated = false;
    const Built root = BuildNode(*m_Data, Transform_Root->GetNode(), 0);
    // Logged here from a flag, so a tree cut at many nodes gives one message per drawing.
    if (m_bTruncated) Log::Error(LOG_TOO_DEEP);
    // The chart root covers the chart, so panning can tell when it would leave the screen.
    if (root.rect) Transform_Root->SetSize(root.rect->Size());
    m_LineTask = DrawLinesAfterLayout();
    if (LayoutGroup_Menu) LayoutGroup_Menu->GetNode()->SetAsLastSibling();
}

UI_Organization::Built UI_Organization::BuildNode(UI_NodeData& node, Node* parent, int level) {
    World* world = GetWorld();
    // The drawing nests one level per row; below the last row nothing more is built.
    const bool descend = level + 1 < MAX_DRAWN_LEVELS;
    // Levels count from 0, so level 31 is the last row: 31 + 1 is not below 32. The flag is set
    // only when that node really has something beneath it.
    if (!descend && (node.IsGroup() || node.HasLeaves())) m_bTruncated = true;
    // Shares ownership of the whole tree while pointing at this node: leaves lie by value inside
    // their parent, so a widget that keeps its record keeps the entire tree alive.
    std::shared_ptr<UI_NodeData> record(m_Data, &node);

    OrganizationWidget* widget = nullptr;
    NodeGroupWidget* group = nullptr;
    Built sub;
    // On the last row, or without a group template, a group is drawn as a plain box.
    if (node.IsGroup() && descend && UI_NodeGroup) {
        Node* copy = world->Instantiate(*UI_NodeGroup->GetNode(), parent);
        group = XCommonUtility::BindComponentAutomatically<NodeGroupWidget>(copy);
        group->SetUp(record);
        copy->SetName(node.organ);
        copy->SetActive(true);
        m_Widgets.emplace_back(group);
        widget = group;
        // The sub-root's tree hangs directly under the group's copy, while the group's own leaves
        // go into its children row below.
        sub = BuildNode(*node.subRoot, copy, level + 1);
    } else {
        Node* copy = world->Instantiate(*UI_Node->GetNode(), parent);
        NodeWidget* plain = XCommonUtility::BindComponentAutomatically<NodeWidget>(copy);
        plain->SetUp(record);
        copy->SetName(node.organ);
        copy->SetActive(true);
        m_Widgets.emplace_back(plain);
        widget = plain;
    }

    int leavesBreadth = 0, leavesDepth = 0;
    if (descend && node.bShowChildren && node.HasLeaves() && widget->LayoutGroup_Children) {
        Node* row = widget->LayoutGroup_Children->GetNode();
        Node* target =
            widget->Button_HideChildren ? widget->Button_HideChildren->GetNode() : nullptr;
        for (UI_NodeData& leaf : node.leaves) {
            const Built child = BuildNode(leaf, row, level + 1);
            // The curve ends at the parent's hide button, the one that shows while the children
            // are unfolded. A sub-root gets no curve, as it is not a leaf of the group.
            if (child.rect) m_Lines.emplace_back(child.rect, target);
            leavesBreadth += child.breadth;
            leavesDepth = std::max(leavesDepth, child.depth);
        }
    }
    if (!descend) widget->HideFoldButtons();

    Built built;
    built.rect = RectTransform::Of(widget->GetNode());
    // Breadth counts columns and depth counts rows. A node with two leaves, one of them plain and
    // the other with three plain leaves, has breadth 1 + 3 = 4 and depth 2 + 1 = 3.
    built.breadth = std::max(1, leavesBreadth);
    if (group) {
        // A group is as broad as the wider of its sub-tree and its leaves, and adds no row of its
        // own: a sub-tree 2 broad and 3 deep over leaves 4 broad and 1 deep gives 4 by 4.
        built.breadth = std::max(built.breadth, sub.breadth);
        built.depth = leavesDepth + sub.depth;
    } else {
        built.depth = leavesDepth + 1;
    }
    // There is one gap fewer than there are boxes: three columns 100 wide with spacing 20 take 300
    // + 40 = 340.
    const float b = static_cast<float>(built.breadth), d = static_cast<float>(built.depth);
    // The gaps between rows use the row's horizontal spacing too.
    if (built.rect)
        built.rect->SetSize(
            {m_NodeSize.x * b + m_Spacing * (b - 1), m_NodeSize.y * d + m_Spacing * (d - 1)});
    // Done last, when the sub-tree has its final size for the frame to surround.
    if (group && sub.rect) group->FrameSubTree(sub.rect->GetNode());
    return built;
}

void UI_Organization::ClearDrawing() {
    World* world = GetWorld();
    // Parents stand before their children in the list. Only widgets directly under the chart root
    // are detached, as the nested ones leave the layout with them.
    for (auto& widget : m_Widgets) {
        OrganizationWidget* w = widget.Get();
        if (!w) continue;
        Node* node = w->GetNode();
        // Out of the layout at once: the memory goes at the end of the frame.
        if (node->Parent() == (Transform_Root ? Transform_Root->GetNode() : nullptr))
            node->SetParent(nullptr, false);
        world->Destroy(node);
    }
    m_Widgets.clear();
    m_Lines.clear();
}

Task UI_Organization::DrawLinesAfterLayout() {
    co_await EndOfFrame{};
    DrawLines();
}

void UI_Organization::DrawLines() {
    for (auto& [childRect, targetRef] : m_Lines) {
        RectTransform* child = childRect.Get();
        Node* target = targetRef.Get();
        // Either end may have been destroyed since the pair was queued.
        if (!child || !target) continue;
        auto* widget = child->GetNode()->GetComponent<NodeWidget>();
        OrganizationWidget* w = widget;
        if (!w) w = child->GetNode()->GetComponent<NodeGroupWidget>();
        if (!w || !w->LineRenderer_Line) continue;
        UIPolyline* line = w->LineRenderer_Line.Get();
        // The points are in the line's own space, so the curve starts at its origin and the
        // button's world position is converted into it.
        const Vec3 local = line->GetNode()->GetTransform().InverseTransformPoint(
            target->GetTransform().Position());
        const RectTransform* targetRect = RectTransform::Of(target);
        const float h = targetRect ? targetRect->Size().y : 0.0f;
        const float f = local.x, g = local.y - h;
        // With the button at (200, 140) and 40 high, g is 100 and the points are (0, 0), (50, 50),
        // (150, 50) and (200, 100): an S-shaped curve that levels out halfway.
        line->SetPoints({{0.0f, 0.0f}, {f * 0.25f, g * 0.5f}, {f * 0.75f, g * 0.5f}, {f, g}});
        line->m_BezierMode = UIPolyline::BezierMode::Basic;
        line->GetNode()->SetActive(true);
    }
}

void UI_Organization::ShowMenu(RectTransform* box, bool group) {
    if (!box || !LayoutGroup_Menu) return;
    const auto& t = box->GetNode()->GetTransform();
    const Vec3 position = t.Position();
    // The menu is placed in world space, so the width is scaled by the current zoom. A box 120
    // wide in world units shifts the menu by 60 for a node and 120 for a group.
    const float width = box->Size().x * t.LossyScale().x;
    const float shift = group ? width : width * 0.5f;
    Node* menu = LayoutGroup_Menu->GetNode();
    menu->GetTransform().SetPosition(Vec3(position.x + shift, position.y, 0.0f));
    // A group cannot be grouped again from the menu.
    if (Button_Group) Button_Group->SetInteractable(!group);
    menu->SetActive(true);
}

void UI_Organization::HideMenu() {
    if (LayoutGroup_Menu) LayoutGroup_Menu->GetNode()->SetActive(false);
}

void UI_Organization::ShowBackButton(bool show) {
    if (Button_Back) Button_Back->GetNode()->SetActive(show);
}

void UI_Organization::ResetView() {
    if (!Transform_Root) return;
    Transform_Root->SetAnchoredPosition({0.0f, 0.0f});
    Transform_Root->GetNode()->GetTransform().SetLocalScale(Vec3(1.0f));
}

bool UI_Organization::ChartOverlapsPanel() const {
    const RectTransform* panel = RectTransform::Of(GetNode());
    // A missing panel or chart root counts as no overlap, which makes Pan undo the move.
    return panel && Transform_Root && panel->WorldRect().Overlaps(Transform_Root->WorldRect());
}

// Each axis moves on its own, and a move that would take the chart off the panel is undone, so
// the chart can always be dragged back.
void UI_Organization::Pan(Vec2 delta) {
    if (!Transform_Root) return;
    RectTransform* root = Transform_Root.Get();
    if (delta.x != 0.0f) {
        const Vec2 before = root->AnchoredPosition();
        root->SetAnchoredPositionX(before.x + delta.x);
        if (!ChartOverlapsPanel()) root->SetAnchoredPosition(before);
    }
    if (delta.y != 0.0f) {
        const Vec2 before = root->AnchoredPosition();
        root->SetAnchoredPositionY(before.y + delta.y);
        if (!ChartOverlapsPanel()) root->SetAnchoredPosition(before);
    }
}

void UI_Organization::Update() {
    if (!m_bInit || !Transform_Root) return;
    const float axis = Input::Of(*GetWorld()).GetAxis(AXIS_SCROLL);
    if (axis == 0.0f) return;
    UIEventSystem* events = UIEventSystem::Current();
    if (!events || !events->IsPointerOverGameObject()) return;
    auto& t = Transform_Root->GetNode()->GetTransform();
    // The wheel value is added to the scale, not multiplied. A step that would reach 0.5 or less
    // is dropped, not clamped: from 0.55 a step of -0.1 leaves 0.55.
    const Vec3 scale = t.LocalScale() + Vec3(axis);
    if (scale.x > MIN_VIEW_SCALE && scale.y > MIN_VIEW_SCALE && scale.z > MIN_VIEW_SCALE)
        t.SetLocalScale(scale);
}

std::vector<OrganizationWidget*> UI_Organization::Widgets() const {
    std::vector<OrganizationWidget*> out;
    for (const auto& w : m_Widgets)
        if (OrganizationWidget* p = w.Get()) out.push_back(p);
    return out;
}

OrganizationWidget* UI_Organization::WidgetOf(int32_t organId) const {
    // Skips widgets that are already gone or hold no record.
    for (const auto& w : m_Widgets)
        if (OrganizationWidget* p = w.Get(); p && p->Data() && p->Data()->organ_id == organId)
            return p;
    return nullptr;
}

} // namespace orvex
