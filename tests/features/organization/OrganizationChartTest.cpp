// The organisation chart through the events the state machine and the host bridge send, with
// the sample project's chart panel; taps, drags and the wheel go through the input layer at
// screen pixels like a host's.
#include <engine/input/Input.h>
#include <features/organization/OrganizationManager.h>
#include <features/organization/OrganizationView.h>
#include <features/organization/UI_Organization.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/SceneType.h>
#include <framework/XFramework.h>
#include <support/BusRecorder.h>
#include <ui/UITestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

// Drives the chart by sending bus events and pointer input, then reads back the drawn widgets, the
// manager's selection and the recorded events. The fixture creates the manager, the view and a
// recorder; Open must run before a test touches the panel, since it sends the tree, reports the
// scene and finishes the panel's load by hand. Tap, Drag and Scroll step frames themselves, so
// results can be checked straight after them. What the viewer asks of the host is compared as
// short text built from the recorded commands.
std::string Leaf(int id, const char* name, const char* extra = "") {
    return "{\"organ_id\":" + std::to_string(id) + ",\"organ\":\"" + name + "\"" + extra + "}";
}

// The manager, the view and the recorder share one world, so an event sent through the framework
// reaches the feature and is also kept for the assertions.
class OrganizationChartTest : public test::UIFixture {
protected:
    OrganizationChartTest() {
        UseSampleTemplate("UI_Loading");
        // The prefab text is registered under the same name that Open later finishes; if the two
        // names differed, no panel would be built from it.
        m_Loader->AddDescription("UI_Organization",
                                 test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) +
                                                    "/organization/UI_Organization/"
                                                    "UI_Organization.prefab.json"));
        m_Manager = XFramework::Create()->CreateManager<OrganizationManager>();
        m_View = XFramework::Create()->CreateView<OrganizationView>();
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        // Only the events listed here are recorded. A test that counts another event must add its
        // ID first, or the count stays 0 whatever happens.
        for (QEventID id : {QEventID::SendCommand, QEventID::OpenOrganizationView,
                            QEventID::RefreshOrganizationView, QEventID::ChangeSceneToOrganization})
            m_Recorder->Listen(id);
        // The size is fixed because some tests use literal pixels, such as a tap at 100,100 or a
        // drag starting at 1800,500.
        world().SetScreenSize(1920, 1080);
        UI();
        StepFrames(1);
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // The chart as the host opens it: the state's event, the scene loaded, the panel made.
    UI_Organization* Open(const std::string& tree) {
        // The tree goes in before the scene is reported. While a chart is already open this same
        // event acts as a refresh, so a test that opens several charts has to reset between them.
        Send(QEventID::InitOrganization, Body(tree));
        Send(QEventID::OnChangeSceneSuccees, Body(SceneType::Organization));
        m_Loader->Finish(world(), "UI_Organization");
        StepFrames(2); // layout, then the curves
        // May be null when no panel was made, which is why the tests assert the result before
        // using it.
        return m_View->Panel();
    }
    // Press and release fall in separate frames, so each is processed on its own. The two frames
    // after the release leave time for a redraw and its layout before the caller looks at the
    // widgets.
    void Tap(Vec2 p) {
        Input::Of(world()).PointerDown(0, p.x, p.y);
        StepFrames(1);
        Input::Of(world()).PointerUp(0, p.x, p.y);
        StepFrames(2);
    }
    void Drag(Vec2 from, Vec2 delta) {
        Input& input = Input::Of(world());
        input.PointerDown(0, from.x, from.y);
        StepFrames(1);
        for (int i = 1; i <= 10; ++i) {
            // Ten equal moves, one per frame. From 300,300 by 200,-100 the first stop is 320,290
            // and the tenth is 500,200, the same point at which the release follows.
            input.PointerMove(from.x + delta.x * i / 10, from.y + delta.y * i / 10);
            StepFrames(1);
        }
        input.PointerUp(0, from.x + delta.x, from.y + delta.y);
        StepFrames(1);
    }
    // The wheel call carries only the step count, so the pointer has to be moved to the place
    // first, in a frame of its own.
    void Scroll(Vec2 at, float steps) {
        Input::Of(world()).PointerMove(at.x, at.y);
        StepFrames(1);
        Input::Of(world()).Scroll(steps);
        StepFrames(1);
    }
    // The middle of a node's box (or a group's title) on the screen.
    static Vec2 Centre(Button* b) { return RectTransform::Of(b->GetNode())->WorldRect().Center(); }
    // The ID must belong to a drawn node: the widget is used without a check, so a folded or
    // unknown node must not be asked for.
    Vec2 BoxOf(UI_Organization* panel, int id) { return Centre(panel->WidgetOf(id)->Box()); }
    // The host commands sent so far, as "code" or "code#@argument".
    std::vector<std::string> HostCommands() const {
        // Keeps the order of sending, so comparing the whole list also proves that nothing extra
        // went out in between.
        std::vector<std::string> out;
        for (const auto& e : m_Recorder->events) {
            if (e.id != static_cast<int32_t>(QEventID::SendCommand)) continue;
            const auto* c = e.body.As<APICommandData>();
            if (!c) continue;
            std::string text = std::to_string(static_cast<int32_t>(c->command));
            // Only an int32 argument is added: command 9002 with 7 reads "9002#@7", while 9006
            // without one stays "9006". An argument of another type would not show in the text.
            if (const int32_t* v = c->data.AsInt32()) text += "#@" + std::to_string(*v);
            out.push_back(text);
        }
        return out;
    }
    size_t Count(QEventID id) const { return m_Recorder->Count(static_cast<int32_t>(id)); }
    static Vec2 SizeOf(OrganizationWidget* w) { return RectTransform::Of(w->GetNode())->Size(); }

    OrganizationManager* m_Manager = nullptr;
    OrganizationView* m_View = nullptr;
    test::EventRecorder* m_Recorder = nullptr;
};

} // namespace

// Each tree is checked against one formula: as many boxes as columns or levels, with one spacing
// between neighbours. The group case has three childless nodes yet only two columns, so breadth is
// not simply the number of leaves.
TEST_F(OrganizationChartTest, WidgetSizesFollowBreadthAndDepth) {
    struct Case {
        const char* name;
        std::string tree;
        int breadth, depth;
        size_t widgets;
        bool hideButton, showButton;
    } cases[] = {
        {"single node", Leaf(1, "总部"), 1, 1, 1, false, false},
        {"three leaves",
         "{\"organ_id\":1,\"leaves\":[" + Leaf(2, "a") + "," + Leaf(3, "b") + "," + Leaf(4, "c") +
             "]}",
         3, 2, 4, true, false},
        {"group: sub-root with two leaves, one leaf of its own",
         "{\"organ_id\":1,\"subRoot\":{\"organ_id\":2,\"leaves\":[" + Leaf(3, "a") + "," +
             Leaf(4, "b") + "]},\"leaves\":[" + Leaf(5, "c") + "]}",
         2, 3, 5, true, false},
        {"folded node",
         "{\"organ_id\":1,\"bShowChildren\":false,\"leaves\":[" + Leaf(2, "a") + "," +
             Leaf(3, "b") + "]}",
         1, 1, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI_Organization* panel = Open(c.tree);
        ASSERT_TRUE(panel);
        const Vec2 box = panel->NodeSize();
        const float x = panel->Spacing();
        // With a spacing of zero the size checks below would pass even if the gaps were left out.
        ASSERT_GT(x, 0.0f);
        EXPECT_EQ(panel->Widgets().size(), c.widgets);
        OrganizationWidget* root = panel->WidgetOf(1);
        ASSERT_TRUE(root);
        const Vec2 size = SizeOf(root);
        // Three leaves give three box widths plus two gaps; a single node gives one box width and
        // no gap.
        EXPECT_FLOAT_EQ(size.x, box.x * c.breadth + x * (c.breadth - 1));
        EXPECT_FLOAT_EQ(size.y, box.y * c.depth + x * (c.depth - 1));
        // Fold buttons only where there are leaves; a folded node offers to unfold.
        EXPECT_EQ(root->Button_HideChildren->GetNode()->ActiveSelf(), c.hideButton);
        EXPECT_EQ(root->Button_ShowChildren->GetNode()->ActiveSelf(), c.showButton);
        // Every widget but the root has its curve drawn, ending below the parent's fold button.
        for (OrganizationWidget* w : panel->Widgets()) {
            const bool isRoot = w == root;
            // ID 2 is a sub-root only in the group case, the one tree here with breadth 2. In the
            // three-leaf case the same ID is an ordinary leaf and needs its curve.
            const bool isSubRoot = w->Data()->organ_id == 2 && c.breadth == 2;
            // The group's sub-root, like the root, is expected to have no curve of its own.
            EXPECT_EQ(w->LineRenderer_Line->GetNode()->ActiveSelf(), !isRoot && !isSubRoot)
                << w->Data()->organ_id;
        }
        // Closes the chart so that the next case starts afresh; without it the next tree would
        // arrive as a refresh of this one.
        Send(QEventID::ResetOrganization);
        EXPECT_FALSE(m_View->Panel());
    }
}

TEST_F(OrganizationChartTest, CurvesRunFromTheChildUpToBelowTheParentsFoldButton) {
    UI_Organization* panel =
        Open("{\"organ_id\":1,\"leaves\":[" + Leaf(2, "a") + "," + Leaf(3, "b") + "]}");
    ASSERT_TRUE(panel);
    OrganizationWidget* child = panel->WidgetOf(3);
    UIPolyline* line = child->LineRenderer_Line.Get();
    // Must hold before index 3 is read below as the curve's last point.
    ASSERT_EQ(line->m_Points.size(), 4u);
    const Vec3 fold = panel->WidgetOf(1)->Button_HideChildren->GetNode()->GetTransform().Position();
    // The points are local to the line's node, so the end is taken to world space before it is
    // compared with the button's position.
    const Vec3 end = line->GetNode()->GetTransform().TransformPoint(
        Vec3(line->m_Points[3].x, line->m_Points[3].y, 0));
    const float foldHeight =
        RectTransform::Of(panel->WidgetOf(1)->Button_HideChildren->GetNode())->Size().y;
    EXPECT_NEAR(end.x, fold.x, 0.01f);
    // World y grows upwards: the curve ends one full button height below the button's position.
    EXPECT_NEAR(end.y, fold.y - foldHeight, 0.01f);
    EXPECT_EQ(line->m_Points[0], Vec2(0.0f));
    EXPECT_EQ(line->m_BezierMode, UIPolyline::BezierMode::Basic);
}

// Two nodes share ID 7, one inside the group and one outside. Their names differ, so the test can
// tell which of them was really selected.
TEST_F(OrganizationChartTest, TapsSelectOpenTheMenuAndTheMenuAsksTheHost) {
    const std::string tree = "{\"organ_id\":1,\"organ\":\"总部\",\"subRoot\":{\"organ_id\":2,"
                             "\"organ\":\"分部\",\"leaves\":[" +
                             Leaf(7, "甲") + "]},\"leaves\":[" + Leaf(5, "乙") + "," +
                             Leaf(7, "重复") + "]}";
    UI_Organization* panel = Open(tree);
    ASSERT_TRUE(panel);
    // Requests before any selection: logged, nothing sent.
    Send(QEventID::EditNodeData);
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "UI_NodeData is null! EditNodeDataRequest failed!"));
    EXPECT_TRUE(HostCommands().empty());

    // The second box with ID 7 selects the first node with that ID (inside the group).
    Node* menu = panel->LayoutGroup_Menu->GetNode();
    std::vector<OrganizationWidget*> sevens;
    for (OrganizationWidget* w : panel->Widgets())
        if (w->Data()->organ_id == 7) sevens.push_back(w);
    ASSERT_EQ(sevens.size(), 2u);
    // This box belongs to the node outside the group, yet the selected name is the one inside it:
    // the tap hands on an ID, and the search stops at the first match.
    Tap(Centre(sevens[1]->Box()));
    EXPECT_EQ(m_Manager->Selected()->organ, "甲");
    ASSERT_TRUE(menu->ActiveSelf());
    EXPECT_TRUE(panel->Button_Group->Interactable());
    // The menu opens right of the box's middle, by half the box.
    const RectTransform* box = RectTransform::Of(sevens[1]->Box()->GetNode());
    EXPECT_NEAR(menu->GetTransform().Position().x,
                box->GetNode()->GetTransform().Position().x + box->Size().x * 0.5f, 0.01f);

    // Edit sends its command and closes the menu, so a box has to be tapped again before the next
    // entry can be used.
    Tap(Centre(panel->Button_Edit.Get()));
    EXPECT_FALSE(menu->ActiveSelf());
    // The group's title box: the group entry is disabled; a plain box enables it again.
    Tap(BoxOf(panel, 1));
    EXPECT_FALSE(panel->Button_Group->Interactable());
    Tap(Centre(panel->Button_Group.Get())); // disabled: no command, the menu stays
    EXPECT_TRUE(menu->ActiveSelf());
    Tap(Centre(panel->Button_Add.Get()));
    Tap(BoxOf(panel, 5));
    EXPECT_TRUE(panel->Button_Group->Interactable());
    Tap(Centre(panel->Button_Group.Get()));
    Tap(BoxOf(panel, 5));
    Tap(Centre(panel->Button_Remove.Get()));
    // A tap on the background closes the menu.
    Tap(BoxOf(panel, 5));
    // This pixel has to stay clear of the boxes and the menu, otherwise the tap would not count as
    // one on the background.
    Tap({100, 100});
    EXPECT_FALSE(menu->ActiveSelf());
    // Sent as an event, not through a button; it needs no selection and gives 9006 without an
    // argument.
    Send(QEventID::BackPreviousNode);
    // In order: edit 7, add at 1, group 5, remove 5, back. The tap on the disabled group entry
    // would show up as 9004#@1 between the first two.
    EXPECT_EQ(HostCommands(),
              (std::vector<std::string>{"9002#@7", "9003#@1", "9004#@5", "9005#@5", "9006"}));
}

TEST_F(OrganizationChartTest, FoldButtonsRedrawFromTheChangedTreeAndRefreshKeepsTheSelection) {
    UI_Organization* panel = Open("{\"organ_id\":1,\"leaves\":[{\"organ_id\":2,\"leaves\":[" +
                                  Leaf(3, "a") + "," + Leaf(4, "b") + "]}]}");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->Widgets().size(), 4u);
    // Folding node 2 takes away leaves 3 and 4, leaving the boxes of 1 and 2.
    Tap(Centre(panel->WidgetOf(2)->Button_HideChildren.Get()));
    EXPECT_EQ(panel->Widgets().size(), 2u);
    // The fold is kept in the manager's tree, not just in the widget, so it survives the redraw.
    EXPECT_FALSE(m_Manager->Config()->leaves[0].bShowChildren);
    ASSERT_TRUE(panel->WidgetOf(2)->Button_ShowChildren->GetNode()->ActiveSelf());
    // The widget is looked up again, because the fold has redrawn the chart and a pointer taken
    // earlier may no longer be valid.
    Tap(Centre(panel->WidgetOf(2)->Button_ShowChildren.Get()));
    EXPECT_EQ(panel->Widgets().size(), 4u);

    // Unknown IDs: logged, no redraw.
    const size_t redraws = Count(QEventID::RefreshOrganizationView);
    auto stranger = std::make_shared<UI_NodeData>();
    stranger->organ_id = 99;
    Send(QEventID::ShowSubNode, Body(stranger));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "UI_NodeData is null! ShowSubNode failed!"));
    Send(QEventID::HideSubNode, Body());
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "UI_NodeData is null! HideSubNode failed!"));
    EXPECT_EQ(Count(QEventID::RefreshOrganizationView), redraws);

    // The selected node vanishes from the new tree: the next request still names it; the
    // initialising event while open is a refresh.
    Tap(BoxOf(panel, 3));
    // The new tree has only node 1. Node 3, just tapped, is no longer in it, but remains the
    // manager's selection.
    Send(QEventID::InitOrganization, Body(Leaf(1, "新")));
    StepFrames(2);
    // The one opening event comes from Open; the second tree redrew the same panel.
    EXPECT_EQ(Count(QEventID::OpenOrganizationView), 1u);
    EXPECT_EQ(panel->Widgets().size(), 1u);
    Send(QEventID::EditNodeData);
    // Selecting searches the current tree, where 3 no longer exists, so this fails although the
    // edit request just before could still name it.
    Send(QEventID::SelectOrganizationNode, Body(int32_t(3)));
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "UI_NodeData is null! SelectOrganizationNode failed!"));
    EXPECT_EQ(HostCommands(), (std::vector<std::string>{"9002#@3"}));
}

TEST_F(OrganizationChartTest, BadTreesAreLoggedAndLeaveTheChartAsItWas) {
    // The tree itself is well formed, so the refusal comes only from the missing initialisation.
    Send(QEventID::RefreshOrganizationData, Body(Leaf(1, "a")));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Organization has not been initialized!"));
    EXPECT_EQ(Count(QEventID::RefreshOrganizationView), 0u);

    // Text that is no JSON, an array as root, an ID of the wrong type, and a number among the
    // leaves. In the last, one bad leaf rejects the whole tree although its neighbour is good.
    for (const char* bad :
         {"not json", "[1,2]", "{\"organ_id\":\"x\"}", "{\"leaves\":[{\"organ_id\":2},3]}"}) {
        SCOPED_TRACE(bad);
        // Cleared for each case, or the message of the first bad tree would satisfy the check for
        // the others.
        m_Log.Clear();
        Send(QEventID::InitOrganization, Body(std::string(bad)));
        EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                                   "UI_NodeData is null! Organization initialize failed!"));
        EXPECT_FALSE(m_Manager->IsInit());
    }
    EXPECT_EQ(Count(QEventID::OpenOrganizationView), 0u);

    // Missing fields keep their defaults and a missing fold key shows the leaves.
    UI_Organization* panel = Open("{\"leaves\":[{}]}");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->Widgets().size(), 2u);
    // An unfinished object sent as a refresh is dropped, and the two boxes already drawn stay.
    Send(QEventID::RefreshOrganizationData, Body(std::string("{")));
    EXPECT_EQ(panel->Widgets().size(), 2u);
}

// A key the host gives twice counts once, with its last value, as in every record read; the
// nodes of the earlier value are gone.
TEST_F(OrganizationChartTest, AKeyGivenTwiceKeepsItsLastValue) {
    UI_Organization* panel = Open("{\"organ_id\":1,\"leaves\":[" + Leaf(2, "a") + "," +
                                  Leaf(4, "c") + "],\"leaves\":[" + Leaf(3, "b") + "]}");
    ASSERT_TRUE(panel);
    // Root and node 3 only. Had the two lists been merged there would be four boxes.
    EXPECT_EQ(panel->Widgets().size(), 2u);
    Send(QEventID::SelectOrganizationNode, Body(int32_t(3)));
    ASSERT_TRUE(m_Manager->Selected());
    EXPECT_EQ(m_Manager->Selected()->organ, "b");
    // Both IDs stood only in the first list. A failed search leaves the selection on 3, so a node
    // that was still reachable would show up here.
    for (int32_t gone : {2, 4}) {
        Send(QEventID::SelectOrganizationNode, Body(gone));
        EXPECT_EQ(m_Manager->Selected()->organ_id, 3) << gone;
    }
}

TEST_F(OrganizationChartTest, ADeepChainIsReadAndSearchedAndDrawnToTheDepthLimit) {
    // One node per level, so code that called itself once per level would need ten thousand nested
    // calls to read or search this tree.
    constexpr int N = 10000;
    std::string tree;
    // The ID equals the level. With N = 2 the text is
    // {"organ_id":1,"leaves":[{"organ_id":2,"leaves":[]}]}.
    for (int i = 1; i <= N; ++i) tree += "{\"organ_id\":" + std::to_string(i) + ",\"leaves\":[";
    for (int i = 1; i <= N; ++i) tree += "]}";
    UI_Organization* panel = Open(tree);
    ASSERT_TRUE(panel);
    // A chain has one box per level, so the number of widgets is also the number of levels drawn.
    EXPECT_EQ(panel->Widgets().size(), static_cast<size_t>(UI_Organization::MAX_DRAWN_LEVELS));
    EXPECT_EQ(m_Log.Count(UI_Organization::LOG_TOO_DEEP), 1u);
    // The last drawn box offers no fold buttons; the deepest node can still be selected.
    OrganizationWidget* last = panel->Widgets().back();
    EXPECT_FALSE(last->Button_ShowChildren->GetNode()->ActiveSelf());
    EXPECT_FALSE(last->Button_HideChildren->GetNode()->ActiveSelf());
    // This node lies far below the last drawn box: the limit applies to drawing, not to the data
    // that is searched.
    Send(QEventID::SelectOrganizationNode, Body(int32_t(N)));
    ASSERT_TRUE(m_Manager->Selected());
    EXPECT_EQ(m_Manager->Selected()->organ_id, N);
    // Resets within the test, so that letting go of so deep a chart is exercised too.
    Send(QEventID::ResetOrganization);
    StepFrames(1);
}

TEST_F(OrganizationChartTest, WheelZoomStopsAboveTheFloorDragPansAndResetRestores) {
    UI_Organization* panel = Open("{\"organ_id\":1,\"leaves\":[" + Leaf(2, "a") + "]}");
    ASSERT_TRUE(panel);
    Node* root = panel->Transform_Root->GetNode();
    const Vec2 at{300, 300};
    // One wheel step is 0.1 on every axis.
    Scroll(at, -4);
    EXPECT_NEAR(root->GetTransform().LocalScale().x, 0.6f, 1e-5f);
    // A step that would pass the floor is dropped whole, not cut back to it, so the scale stays at
    // 0.6.
    Scroll(at, -2); // would be 0.4: refused
    EXPECT_NEAR(root->GetTransform().LocalScale().x, 0.6f, 1e-5f);
    // Half a step is 0.05, and 0.55 is still above the floor of 0.5.
    Scroll(at, -0.5f);
    EXPECT_NEAR(root->GetTransform().LocalScale().y, 0.55f, 1e-5f);
    Scroll(at, -0.5f); // exactly 0.5 is not above the floor
    EXPECT_NEAR(root->GetTransform().LocalScale().z, 0.55f, 1e-5f);
    // Thirty steps add 3.0 to 0.55, with no upper limit met on the way.
    Scroll(at, 30);
    EXPECT_NEAR(root->GetTransform().LocalScale().x, 3.55f, 1e-4f);

    Tap(Centre(panel->Button_Reset.Get()));
    EXPECT_EQ(root->GetTransform().LocalScale(), Vec3(1.0f));
    Drag({300, 300}, {200, -100});
    const Vec2 moved = panel->Transform_Root->AnchoredPosition();
    // Only lower bounds on the movement are checked, for a drag of 200 to the right and 100 down.
    EXPECT_GT(moved.x, 150.0f);
    EXPECT_LT(moved.y, -50.0f);
    // The chart is not dragged off the screen, and comes back with a drag the other way.
    for (int i = 0; i < 8; ++i) Drag({1800, 500}, {-1500, 0});
    EXPECT_TRUE(RectTransform::Of(panel->GetNode())
                    ->WorldRect()
                    .Overlaps(panel->Transform_Root->WorldRect()));
    const float left = panel->Transform_Root->AnchoredPosition().x;
    Drag({300, 500}, {400, 0});
    // Most of the 400 pixels must show at once. If the blocked drags had been added up beyond the
    // limit, this one would first have to work them off.
    EXPECT_GT(panel->Transform_Root->AnchoredPosition().x, left + 300.0f);
    Tap(Centre(panel->Button_Reset.Get()));
    EXPECT_EQ(panel->Transform_Root->AnchoredPosition(), Vec2(0.0f));
}

TEST_F(OrganizationChartTest, BackButtonShowsOnRequestAndAsksForThePreviousTree) {
    UI_Organization* panel = Open(Leaf(1, "a"));
    ASSERT_TRUE(panel);
    Node* back = panel->Button_Back->GetNode();
    EXPECT_FALSE(back->ActiveSelf());
    Send(QEventID::ShowBackButton, Body(true));
    // Asserted before the tap, since a hidden button could not receive it.
    ASSERT_TRUE(back->ActiveSelf());
    Tap(Centre(panel->Button_Back.Get()));
    EXPECT_EQ(HostCommands(), (std::vector<std::string>{"9006"}));
    Send(QEventID::ShowBackButton, Body(false));
    EXPECT_FALSE(back->ActiveSelf());
}

} // namespace orvex
