// The bridge scene's panels, made from the sample project's templates, opened the way the
// bridge view opens them and driven by taps through the input layer.
#include <engine/gui/Font.h>
#include <engine/input/Input.h>
#include <engine/physics/CameraMath.h>
#include <engine/render/Mesh.h>
#include <engine/render/RenderComponents.h>
#include <features/bridge/BridgeRecords.h>
#include <features/bridge/UI_BIMBridge.h>
#include <features/bridge/UI_BIMBridge3D.h>
#include <features/bridge/UI_BridgeInfo.h>
#include <features/bridge/UI_CheckMode.h>
#include <features/bridge/UI_Inspection3D.h>
#include <features/bridge/UI_InspectionList.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/XFSMStateData.h>
#include <framework/XFramework.h>
#include <framework/ui/UIMgr.h>
#include <support/BusRecorder.h>
#include <ui/BillBoard.h>
#include <ui/UITestSupport.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// The name is the key that joins a location to a sub-project: it has to equal that project's
// bridge_project_bim_id. The label is only what the list shows.
BIMBridgeLocationData Location(const char* name, const char* label, Vec3 position) {
    BIMBridgeLocationData l;
    l.name = name;
    l.projectName = label;
    l.position = position;
    l.distance = 80;
    return l;
}

// Every sub-project gets the same stretch, K12+100 to K12+340 with a length of 240, so entries
// differ by id and bim id alone. The length is a text of its own and has to be kept in step with
// the two ends by hand.
QueryProjectInfoBridgeProjectResult SubProject(int32_t id, const char* bimId) {
    QueryProjectInfoBridgeProjectResult r;
    r.bridge_project_id = id;
    r.bridge_project_bim_id = bimId;
    r.bridge_project_pile_prefix = "K";
    r.bridge_project_pile_start_kilo = "12";
    r.bridge_project_pile_start_meter = "100";
    r.bridge_project_pile_end_kilo = "12";
    r.bridge_project_pile_end_meter = "340";
    r.bridge_project_pile_length = "240";
    return r;
}

// The fixture creates no bridge manager. Panels are judged by the events they send, which the
// recorder keeps, and by their own nodes, so no request made here has a bridge to act on.
class BridgePanelsTest : public test::UIFixture {
protected:
    BridgePanelsTest() {
        // These are the project's real templates, so the tests also depend on the node names
        // inside them, such as Text_Name or Btn_Safety. A panel that is opened through the loader
        // needs its name in this list.
        for (const char* name : {"UI_BIMBridge", "UI_BIMBridge3D", "UI_BridgeInfo", "UI_CheckMode",
                                 "UI_Inspection3D", "UI_InspectionList"})
            m_Loader->AddDescription(name,
                                     test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) + "/bridge/" +
                                                        name + "/" + name + ".prefab.json"));
        // Taps are given in pixels of this screen, so the size is set before any panel is laid
        // out.
        world().SetScreenSize(SCREEN_W, SCREEN_H);
        Node* cameraNode = world().CreateNode("Main Camera");
        cameraNode->SetTag("MainCamera");
        cameraNode->AddComponent<Camera>();
        m_Camera = cameraNode;
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        // Ids outside this list are not recorded, and their count stays 0 whatever a panel does.
        for (QEventID id : {QEventID::SendCommand, QEventID::ChangeBridgeLocation,
                            QEventID::ShowTerrain, QEventID::SwitchFullScreen,
                            QEventID::ChangeFSMState, QEventID::ChangeFSMStateBIMBridge,
                            QEventID::SendInspection, QEventID::OpenInspectionList})
            m_Recorder->Listen(id);
        UI();
        StepFrames(1);
    }

    // OpenUI only starts the loading; Finish delivers the template, and the callback then hands
    // over the panel. The name therefore has to be the template of T. The result is null if the
    // panel did not open, which is why callers check it, and one frame is run so that the layout
    // can be read.
    template <class T>
    T* Open(const char* name, Body data) {
        T* panel = nullptr;
        UI().OpenUI<T>(std::move(data), UILevel::Common, [&](T* p) { panel = p; });
        m_Loader->Finish(world(), name);
        EXPECT_TRUE(panel);
        StepFrames(1);
        return panel;
    }

    // The main panel as the view opens it: the configuration's locations, then the unit
    // project, then the sub-project reply.
    UI_BIMBridge* OpenMain(std::vector<BIMBridgeLocationData> locations,
                           std::vector<QueryProjectInfoBridgeProjectResult> reply) {
        auto data = std::make_shared<UI_BIMBridgeData>();
        data->arrayBridgeLocationData = std::move(locations);
        auto* panel = Open<UI_BIMBridge>("UI_BIMBridge", Body(data));
        if (!panel) return nullptr;
        QueryAllUnitProjectInfoResult unit;
        // This id is what the progress button later sends to the host as "31".
        unit.unit_project_id = 31;
        unit.unit_project_name = "青龙河特大桥";
        unit.unit_project_pile_prefix = "K";
        unit.unit_project_pile_start_kilo = "12";
        // The metres stay text from the record to the label. As a number the leading zero would be
        // lost and K12+050 would read K12+50.
        unit.unit_project_pile_start_meter = "050";
        unit.unit_project_pile_end_kilo = "12";
        unit.unit_project_pile_end_meter = "600";
        unit.unit_project_pile_length = "550";
        panel->RefreshProjectPanel(unit);
        QueryProjectInfoBridgeProjectResponse response;
        response.result = std::move(reply);
        panel->RefreshSubProjectLocation(response);
        // The reply adds list entries, and their places have to be settled before Centre can be
        // asked where to tap.
        StepFrames(2);
        return panel;
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // Press and release each get a frame of their own, so the input layer sees the pointer go down
    // before it goes up. A tap therefore also moves running animations on by two frames.
    void Tap(Vec2 p) {
        Input::Of(world()).PointerDown(0, p.x, p.y);
        StepFrames(1);
        Input::Of(world()).PointerUp(0, p.x, p.y);
        StepFrames(1);
    }
    // The centre of a control on the screen canvas.
    static Vec2 Centre(Component* c) {
        // Valid for panels on the screen canvas, whose rectangles are already in pixels. The
        // inspection marks stand in the world and go through OnScreen instead.
        const UIRect r = RectTransform::Of(c->GetNode())->WorldRect();
        return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    }
    // Where a node of a world-space canvas shows on the screen.
    Vec2 OnScreen(Node* node) {
        Vec3 corners[4];
        RectTransform::Of(node)->GetWorldCorners(corners);
        // Corners 0 and 2 lie on a diagonal, so half their sum is the middle of the node even when
        // it is turned towards the camera. That point is then projected to pixels.
        const Vec3 p = CameraMath::WorldToScreenPoint(*m_Camera->GetComponent<Camera>(),
                                                      (corners[0] + corners[2]) * 0.5f);
        return {p.x, p.y};
    }
    const test::EventRecorder::Entry* Last(QEventID id) const {
        return m_Recorder->Last(static_cast<int32_t>(id));
    }
    size_t Count(QEventID id) const { return m_Recorder->Count(static_cast<int32_t>(id)); }
    // The host commands sent so far, as code and argument text.
    std::vector<std::pair<APICommand, std::string>> HostCommands() const {
        // Keeps the order of sending, and skips SendCommand events whose body is not a command, so
        // a wrong body shows up as a missing pair in the comparison.
        std::vector<std::pair<APICommand, std::string>> out;
        for (const auto& e : m_Recorder->events)
            if (e.id == static_cast<int32_t>(QEventID::SendCommand))
                if (auto* c = e.body.As<APICommandData>())
                    out.emplace_back(c->command, c->data.ToString());
        return out;
    }
    // The children come in display order and inactive ones count too, so a test on the size also
    // notices entries that were only hidden.
    static std::vector<Toggle*> Entries(UI_BIMBridge* panel) {
        std::vector<Toggle*> out;
        Node* list = panel->LayoutGourp_Bridge->GetNode();
        for (size_t i = 0; i < list->ChildCount(); ++i)
            out.push_back(list->Child(i)->GetComponent<Toggle>());
        return out;
    }
    // Works on hidden nodes as well; the details of an entry are read this way while it is still
    // closed.
    static std::string EntryText(Toggle* entry, const char* child) {
        return entry->GetNode()->FindDescendant(child)->GetComponent<Text>()->GetText();
    }
    // Looks at direct children only and passes over those without a text or switched off, so what
    // comes back is what the user would read, from top to bottom.
    static std::vector<std::string> TextsUnder(Node* parent) {
        std::vector<std::string> out;
        for (size_t i = 0; i < parent->ChildCount(); ++i)
            if (Text* t = parent->Child(i)->GetComponent<Text>();
                t && parent->Child(i)->ActiveSelf())
                out.push_back(t->GetText());
        return out;
    }

    static constexpr int SCREEN_W = 1920, SCREEN_H = 1080;
    Ref<Node> m_Camera;
    test::EventRecorder* m_Recorder = nullptr;
};

// ---- main panel -------------------------------------------------------------------------------

TEST_F(BridgePanelsTest, ListsConfiguredBridgesOfTheReplyAndTapsSendTheirLocationAndCommands) {
    // The height of an opened entry is measured from its text, which takes a real font. It is made
    // the default before the panel opens and taken away at the end, so that it does not stay for
    // tests that run afterwards. The font file has to be installed on the machine.
    std::shared_ptr<Font> font;
    {
        std::string error;
        font = Font::LoadFromFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, &error);
        ASSERT_TRUE(font) << error;
        FontLibrary::SetDefault(font);
    }
    // Configuration order wins; a bridge without a location and a location without a bridge
    // get no entry; a second location for the same bridge is refused.
    UI_BIMBridge* panel = OpenMain(
        {Location("QLH_Right", "右幅", {0, 0, -8}), Location("QLH_Left", "左幅", {0, 0, 8}),
         Location("QLH_Gone", "无", {}), Location("QLH_Right", "右幅重复", {})},
        {SubProject(12, "QLH_Left"), SubProject(11, "QLH_Right"), SubProject(13, "QLH_Ramp")});
    // Walking the locations: QLH_Right finds project 11, QLH_Left finds 12, QLH_Gone finds none,
    // and the second QLH_Right meets 11 again, which is the logged refusal. That the reply names
    // 12 first does not matter, and QLH_Ramp with id 13 stays out because no location names it.
    ASSERT_TRUE(panel);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                               "Can not add the same id sub project to bridge location list. 11"));
    EXPECT_EQ(panel->Text_ProjectName->GetText(), "青龙河特大桥");
    // Each end is put together as prefix, kilometres, plus sign and metres: "K", "12" and "050"
    // give K12+050.
    EXPECT_EQ(panel->Text_Pile->GetText(), "K12+050 - K12+600");
    EXPECT_EQ(panel->Text_Length->GetText(), "总长度：550米");
    auto entries = Entries(panel);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(EntryText(entries[0], "Text_Name"), "右幅");
    EXPECT_EQ(EntryText(entries[1], "Text_Name"), "左幅");
    EXPECT_EQ(EntryText(entries[0], "Text_Content"), "起：K12+100\n止：K12+340\n总长度：240米");
    EXPECT_FALSE(entries[0]->GetNode()->FindDescendant("Text_Content")->ActiveSelf());
    EXPECT_FALSE(panel->Toggle_FullScreen->GetNode()->ActiveSelf());

    Tap(Centre(panel->Button_Progress.Get()));
    // Tapping the second entry moves there and tells the host; the entry opens its details.
    Tap(Centre(entries[1]));
    ASSERT_TRUE(Last(QEventID::ChangeBridgeLocation));
    auto* moved = Last(QEventID::ChangeBridgeLocation)->body.As<BIMBridgeLocationData>();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->name, "QLH_Left");
    // The configuration knew nothing of ids. This 12 comes from the reply, whose record is stored
    // with the location when the entry is made, and it is what the host command needs.
    EXPECT_EQ(moved->subProjectData.bridge_project_id, 12);
    Node* content = entries[1]->GetNode()->FindDescendant("Text_Content");
    EXPECT_TRUE(content->ActiveSelf());
    const float open = RectTransform::Of(entries[1]->GetNode())->Size().y;
    // 80 is the height of a closed entry, and the details add the height their text asks for: a
    // text 60 high would make the entry 140.
    EXPECT_FLOAT_EQ(open, content->GetComponent<Text>()->PreferredHeight() + 80.0f);
    EXPECT_GT(open, 80.0f);

    // Tapping the first entry closes the second.
    Tap(Centre(entries[0]));
    EXPECT_EQ(Last(QEventID::ChangeBridgeLocation)->body.As<BIMBridgeLocationData>()->name,
              "QLH_Right");
    // One entry is on at a time, and the one switched off shrinks back to 80 and hides its details
    // without any tap on it.
    EXPECT_FALSE(entries[1]->IsOn());
    EXPECT_FLOAT_EQ(RectTransform::Of(entries[1]->GetNode())->Size().y, 80.0f);
    EXPECT_FALSE(content->ActiveSelf());
    FontLibrary::SetDefault(nullptr);

    using C = std::pair<APICommand, std::string>;
    // The button, the second entry and the first entry, in the order tapped. The entry that was
    // switched off along the way has sent nothing, or there would be a fourth command.
    EXPECT_EQ(HostCommands(), (std::vector<C>{{APICommand::ShowBridgeProgressSummary, "31"},
                                              {APICommand::ShowSubBridgeProgressSummary, "12"},
                                              {APICommand::ShowSubBridgeProgressSummary, "11"}}));
}

TEST_F(BridgePanelsTest, HostChoosesABridgeScrollingItIntoViewOnlyOnce) {
    std::vector<BIMBridgeLocationData> locations;
    std::vector<QueryProjectInfoBridgeProjectResult> reply;
    const char* names[] = {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8"};
    // Entry i is called Bi and has the id 100 + i, so an id minus 100 is the place in the list,
    // which the loop below uses to find the expected name.
    for (int i = 0; i < 9; ++i) {
        locations.push_back(Location(names[i], names[i], {}));
        reply.push_back(SubProject(100 + i, names[i]));
    }
    UI_BIMBridge* panel = OpenMain(locations, reply);
    ASSERT_TRUE(panel);
    ASSERT_EQ(Entries(panel).size(), 9u);

    // The last entry scrolls the list to its end, the third to three quarters from there.
    struct Case {
        int32_t id;
        // Counted from the bottom: 1 is the top of the list and 0 its end. Of nine entries, the
        // one at index i sits at 1 - i / 8, so id 102 has index 2 and gives 1 - 2 / 8 = 0.75.
        float scroll;
    } cases[] = {{108, 0.0f}, {102, 0.75f}, {100, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        panel->APIChangeBridgeLocation(c.id);
        EXPECT_FLOAT_EQ(panel->Scrollbar_Location->Value(), c.scroll);
        EXPECT_TRUE(panel->LocationToggles().at(c.id)->IsOn());
        EXPECT_EQ(Last(QEventID::ChangeBridgeLocation)->body.As<BIMBridgeLocationData>()->name,
                  names[c.id - 100]);
    }
    // One move for each choice: switching the entry on and scrolling to it do not add a second
    // event.
    EXPECT_EQ(Count(QEventID::ChangeBridgeLocation), 3u);
    // The selected bridge again: no second move; an unknown one: logged, nothing moves.
    panel->APIChangeBridgeLocation(100);
    panel->APIChangeBridgeLocation(999);
    EXPECT_EQ(Count(QEventID::ChangeBridgeLocation), 3u);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Can not find bridge location id. 999"));

    // A lone entry has nothing to scroll: the bar goes to the top.
    UI().CloseUI<UI_BIMBridge>();
    // With one entry the number of steps is 0, so the position cannot come from dividing the index
    // by it. This is the case that needs its own answer.
    panel = OpenMain({Location("B0", "B0", {})}, {SubProject(100, "B0")});
    ASSERT_TRUE(panel);
    // Moves the bar away from the top first, so that the 1 expected afterwards must have been set
    // by the choice and not left over from opening.
    panel->Scrollbar_Location->SetValue(0.3f);
    panel->APIChangeBridgeLocation(100);
    EXPECT_FLOAT_EQ(panel->Scrollbar_Location->Value(), 1.0f);

    // An empty reply keeps the list as it is.
    panel->RefreshSubProjectLocation(QueryProjectInfoBridgeProjectResponse{});
    EXPECT_EQ(Entries(panel).size(), 1u);
}

TEST_F(BridgePanelsTest, HideSlidesTheListOutAndShowReversesItMidway) {
    UI_BIMBridge* panel = OpenMain({Location("B0", "B0", {})}, {SubProject(100, "B0")});
    ASSERT_TRUE(panel);
    RectTransform* location = panel->Location.Get();
    Tap(Centre(panel->Button_Hide.Get()));
    // The flag and the two buttons change with the tap itself, while the list is still on its way.
    // Just one of the buttons is active at a time, the one that undoes the current state.
    EXPECT_FALSE(panel->bShow());
    EXPECT_TRUE(panel->Button_Show->GetNode()->ActiveSelf());
    EXPECT_FALSE(panel->Button_Hide->GetNode()->ActiveSelf());
    // The list slides between 0, shown, and 400, hidden. These 12 frames end somewhere inside the
    // movement, while the 40 used further down are enough to finish it.
    StepFrames(12);
    const float midway = location->AnchoredPosition().x;
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 400.0f);
    Tap(Centre(panel->Button_Show.Get()));
    StepFrames(1);
    // After a single frame the list is already left of where it was caught, so the way back starts
    // from the present position and does not first run to 400.
    EXPECT_LT(location->AnchoredPosition().x, midway);
    StepFrames(40);
    EXPECT_FLOAT_EQ(location->AnchoredPosition().x, 0.0f);
    Tap(Centre(panel->Button_Hide.Get()));
    StepFrames(40);
    EXPECT_FLOAT_EQ(location->AnchoredPosition().x, 400.0f);
}

TEST_F(BridgePanelsTest, TerrainSwitchAndBackButtonSendTheirRequests) {
    // Without locations or projects the list is empty, but the rest of the panel has to work all
    // the same.
    UI_BIMBridge* panel = OpenMain({}, {});
    ASSERT_TRUE(panel);
    Tap(Centre(panel->Toggle_Terrain.Get()));
    // The switch starts on, so the first tap turns the terrain off and sends 0, and the second
    // sends 1.
    EXPECT_EQ(*Last(QEventID::ShowTerrain)->body.AsInt32(), 0);
    Tap(Centre(panel->Toggle_Terrain.Get()));
    EXPECT_EQ(*Last(QEventID::ShowTerrain)->body.AsInt32(), 1);

    Tap(Centre(panel->Button_Back.Get()));
    // The panel closes itself before anyone answers the request; the change to the GIS scene is
    // only asked for, in the event read next.
    EXPECT_FALSE(UI().IsOpen("UI_BIMBridge"));
    ASSERT_TRUE(Last(QEventID::ChangeFSMState));
    auto* request = Last(QEventID::ChangeFSMState)->body.As<XFSMStateData>();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->state, XFSMState::GIS);
    ASSERT_TRUE(request->data.AsBool());
    EXPECT_TRUE(*request->data.AsBool());
}

// ---- progress board ---------------------------------------------------------------------------

TEST_F(BridgePanelsTest, BoardHasOneTilePerKindWithComponentsAndStandsOverTheBridge) {
    auto* board = Open<UI_BIMBridge3D>("UI_BIMBridge3D", Body());
    ASSERT_TRUE(board);
    // The board is a root node of the world and not a child of a screen canvas, so its position is
    // given in world coordinates.
    EXPECT_EQ(board->GetNode()->Parent(), nullptr);
    // Scales the canvas down to world size: 1000 canvas units become 2 world units.
    EXPECT_FLOAT_EQ(board->GetNode()->GetTransform().LocalScale().x, 0.002f);

    QueryProgressRateSummaryResult r;
    // Adds one kind to the captured reply. The numbers go in as total, done, planned and left, the
    // order in which a tile shows its four lines.
    auto kind = [&](int32_t type, const char* name, int total, int done, int plan, int left,
                    const char* unit = "") {
        auto& d = r.details.emplace_back();
        d.bridge_component_type = type;
        d.bridge_component_type_string = name;
        d.total_num = total;
        d.rate_daily_progress_detail_num = done;
        d.rate_month_plan_detail_num = plan;
        d.not_finished = left;
        d.rate_daily_progress_detail_unit = unit;
    };
    kind(1, "桩基", 5, 5, 5, 0);       // all done, default counting word
    kind(2, "系梁", 0, 0, 0, 0);       // nothing to build: no tile
    kind(4, "墩柱", 5, 3, 4, 2, "根"); // partly done, its own word
    board->Refresh(r, Location("QLH_Left", "左幅", {10, 20, 30}));

    struct Tile {
        bool finished;
        std::vector<std::string> lines;
    } expected[] = {
        {true, {"桩基\t：5\t根", "实际\t：5\t根", "计划\t：5\t根", "剩余\t：0\t根"}},
        {false, {"墩柱\t：5\t根", "实际\t：3\t根", "计划\t：4\t根", "剩余\t：2\t根"}},
    };
    // Three kinds went in and two tiles came out: the one with a total of 0 is left out instead of
    // being shown as finished, although nothing of it is left to do.
    ASSERT_EQ(board->Tiles().size(), 2u);
    ASSERT_EQ(board->LayoutGroup_Progress->GetNode()->ChildCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Node* tile = board->Tiles()[i].Get();
        // One of the two pictures is on, never both. The piles have 0 left and count as finished;
        // the piers, with 3 of 5 done and 2 left, do not.
        EXPECT_EQ(tile->FindChild("Image_Finish")->ActiveSelf(), expected[i].finished);
        EXPECT_EQ(tile->FindChild("Image_Unfinish")->ActiveSelf(), !expected[i].finished);
        EXPECT_EQ(TextsUnder(tile->FindChild("LayoutGroup_Content")), expected[i].lines);
    }
    // The board stands one unit above the location: a height of 20 becomes 21, and the other two
    // coordinates are taken over.
    EXPECT_EQ(board->GetNode()->GetTransform().Position(), Vec3(10, 21, 30));
    EXPECT_TRUE(board->GetNode()->GetComponent<BillBoard>());

    // Another bridge replaces the tiles.
    r.details.erase(r.details.begin());
    board->Refresh(r, Location("QLH_Right", "右幅", {0, 0, 0}));
    StepFrames(1);
    // With the piles removed, the empty kind still gives no tile, so one remains. Both the board's
    // own list and the children of the layout are counted, so that tiles of the previous bridge
    // are not left standing in the scene.
    EXPECT_EQ(board->Tiles().size(), 1u);
    EXPECT_EQ(board->LayoutGroup_Progress->GetNode()->ChildCount(), 1u);
}

// ---- info panel -------------------------------------------------------------------------------

class BridgeInfoTest : public BridgePanelsTest {
protected:
    // A component 40 units in front of the camera with a 2 x 4 x 6 box mesh.
    Node* Component(bool withMesh) {
        Node* n = world().CreateNode("1-1");
        n->GetTransform().SetPosition({0, 0, 40});
        if (withMesh) {
            auto mesh = std::make_shared<Mesh>();
            // Two opposite corners are enough to set the box, and no vertices are needed. With the
            // node at (0, 0, 40), the corner (1, 2, 3) lies at (1, 2, 43) in the world, the point
            // the panel is expected to follow.
            mesh->bounds.Encapsulate({-1, -2, -3});
            mesh->bounds.Encapsulate({1, 2, 3});
            n->AddComponent<MeshFilter>()->m_Mesh = mesh;
        }
        return n;
    }
    // The result stays empty here, which the panel takes as a component that is not finished. A
    // test fills it in to get the lines with the date and the people.
    std::shared_ptr<UI_BridgeInfoData> Record(BridgeUnitType type, Node* unit) {
        auto d = std::make_shared<UI_BridgeInfoData>();
        d->unitTransform = unit;
        d->bridge_component_type = type;
        d->bridge_component_number = "1-1";
        return d;
    }
    Vec2 Projected(Vec3 p) {
        const Vec3 s = CameraMath::WorldToScreenPoint(*m_Camera->GetComponent<Camera>(), p);
        return {s.x, s.y};
    }
};

TEST_F(BridgeInfoTest, ShowsTheRecordAndOffersCheckOnlyForPrecastBeams) {
    auto* info = Open<UI_BridgeInfo>("UI_BridgeInfo", Body());
    ASSERT_TRUE(info);
    // Opening only prepares the panel; it stays hidden until a pick sends ShowInfoPanel.
    EXPECT_FALSE(info->GetNode()->ActiveSelf());

    auto beam = Record(BridgeUnitType::YZL, Component(true));
    beam->result.rate_daily_progress_detail_day = "2024-05-01";
    beam->result.rate_daily_progress_detail_construction = "张工";
    beam->result.rate_daily_progress_detail_supervision = "李工";
    beam->result.rate_daily_progress_detail_date = "3天";
    Send(QEventID::ShowInfoPanel, Body(beam));
    StepFrames(1);
    EXPECT_TRUE(info->GetNode()->ActiveSelf());
    EXPECT_EQ(info->Lines(),
              (std::vector<std::string>{"构件类型：预制梁", "构件编号：1-1", "完成时间：2024-05-01",
                                        "施工人员：张工", "监理人员：李工", "施工时间：3天"}));
    Node* check = info->Button_Check->GetNode();
    EXPECT_TRUE(check->ActiveSelf());
    // The lines are added under the same parent, so the button has to be moved behind them each
    // time to stay at the bottom.
    EXPECT_EQ(check->SiblingIndex(), static_cast<int>(check->Parent()->ChildCount()) - 1);
    Tap(Centre(info->Button_Check.Get()));
    ASSERT_TRUE(Last(QEventID::ChangeFSMStateBIMBridge));
    auto* request = Last(QEventID::ChangeFSMStateBIMBridge)->body.As<XFSMStateDataBIMBridge>();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->state, XFSMStateBIMBridge::Check);
    // The request carries the shown record itself and not a copy, so check mode works on exactly
    // the beam that was picked.
    EXPECT_EQ(request->data.As<UI_BridgeInfoData>(), beam.get());

    // A pile without a record: not finished, no check button; the old lines are gone.
    Send(QEventID::ShowInfoPanel, Body(Record(BridgeUnitType::ZJ, Component(true))));
    StepFrames(1);
    EXPECT_EQ(info->Lines(),
              (std::vector<std::string>{"构件类型：桩基", "构件编号：1-1", "完成状态：未完成"}));
    EXPECT_FALSE(check->ActiveSelf());
    // Counts what is really visible under the layout: three lines and not the six of the beam
    // before, so the earlier record has been cleared away.
    EXPECT_EQ(TextsUnder(info->LayoutGroup_Content->GetNode()).size(), 3u);

    // Another record type (the beam yard's) and the hide event hide it.
    Send(QEventID::ShowInfoPanel, Body(std::string("beam yard")));
    EXPECT_FALSE(info->GetNode()->ActiveSelf());
    Send(QEventID::ShowInfoPanel, Body(beam));
    // The panel was shown again just before, so this event has something to hide.
    Send(QEventID::HideInfoPanel);
    EXPECT_FALSE(info->GetNode()->ActiveSelf());
    // Still the one request from the tap. Showing, refilling and hiding the panel ask for no
    // change of state.
    EXPECT_EQ(Count(QEventID::ChangeFSMStateBIMBridge), 1u);
}

TEST_F(BridgeInfoTest, FollowsTheTopCornerOfItsComponentOrItsOriginWithoutMesh) {
    auto* info = Open<UI_BridgeInfo>("UI_BridgeInfo", Body());
    ASSERT_TRUE(info);
    RectTransform* rt = RectTransform::Of(info->GetNode());
    Node* withMesh = Component(true);
    Send(QEventID::ShowInfoPanel, Body(Record(BridgeUnitType::DZ, withMesh)));
    // No frame has run since the event, so the panel is placed while it is being shown and does
    // not appear for a moment at its old place.
    EXPECT_EQ(rt->AnchoredPosition(), Projected({1, 2, 43})); // placed at once
    withMesh->GetTransform().SetPosition({5, 0, 40});
    StepFrames(1);
    // The component moved 5 to the right, so its corner goes from (1, 2, 43) to (6, 2, 43), and
    // one frame is enough for the panel to catch up.
    EXPECT_EQ(rt->AnchoredPosition(), Projected({6, 2, 43}));

    Send(QEventID::ShowInfoPanel, Body(Record(BridgeUnitType::DZ, Component(false))));
    EXPECT_EQ(rt->AnchoredPosition(), Projected({0, 0, 40}));
}

// ---- check mode -------------------------------------------------------------------------------

TEST_F(BridgePanelsTest, CheckModeBackButtonRunsOnlyTheLastBoundAction) {
    auto* panel = Open<UI_CheckMode>("UI_CheckMode", Body());
    ASSERT_TRUE(panel);
    // Like the info panel, it opens hidden, and ShowUI makes it visible later on.
    EXPECT_FALSE(panel->GetNode()->ActiveSelf());
    EXPECT_FALSE(panel->LayoutGroup_Content->GetNode()->ActiveSelf());
    int first = 0, second = 0;
    // Binding replaces the earlier action. If actions added up, entering check mode repeatedly
    // would run the way back several times on one tap.
    panel->BindBackAction([&] { ++first; });
    panel->BindBackAction([&] { ++second; });
    UI().ShowUI("UI_CheckMode");
    StepFrames(1);
    Tap(Centre(panel->Button_Back.Get()));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // Puts a line under the content by hand, so that hiding the panel has something to clear. No
    // frame follows, so the children have to be gone as soon as HideUI returns.
    world().Instantiate(*panel->Text_Content->GetNode(), panel->LayoutGroup_Content->GetNode());
    UI().HideUI("UI_CheckMode");
    EXPECT_EQ(panel->LayoutGroup_Content->GetNode()->ChildCount(), 0u);
}

// ---- inspection marks and list ----------------------------------------------------------------

Inspection Record(const char* id, const char* topic, const char* date,
                  InspectionType type = InspectionType::Safety) {
    // The type is Safety unless given. The quality marks and lists below are filled with such
    // records on purpose, to show that the type of the mark or list decides and not that of the
    // record.
    Inspection i;
    i.inspection_id = id;
    i.inspection_topic = topic;
    i.inspection_date = date;
    i.inspection_type = type;
    return i;
}

class InspectionTest : public BridgePanelsTest {
protected:
    // Loads the template directly and not through the UI manager's OpenUI, so several marks can
    // exist side by side. The callback refers to this function's own variables and moves the list
    // out, so Finish has to run it before the function returns.
    UI_Inspection3D* Mark(Vec3 position, std::vector<Inspection> list, InspectionType type) {
        UI_Inspection3D* mark = nullptr;
        UIPanel::Load(
            UI_Inspection3D::NAME,
            [&](Node* node) {
                mark = XCommonUtility::BindComponentAutomatically<UI_Inspection3D>(node);
                mark->Initialize(position, std::move(list), type);
            },
            nullptr);
        m_Loader->Finish(world(), UI_Inspection3D::NAME);
        StepFrames(2);
        return mark;
    }
};

TEST_F(InspectionTest, MarkShowsTheButtonOfItsTypeAndReportsItsOneInspectionAsThatType) {
    // The record says quality, the mark is a safety mark: the mark wins.
    UI_Inspection3D* mark =
        Mark({0, 0, 60}, {Record("X9", "临边防护", "2024-05-02", InspectionType::Quality)},
             InspectionType::Safety);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->GetNode()->GetTransform().Position(), Vec3(0, 0, 60));
    Node* icon = mark->IconRoot();
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->GetComponent<BillBoard>());
    EXPECT_TRUE(icon->FindChild("Btn_Safety")->ActiveSelf());
    EXPECT_FALSE(icon->FindChild("Btn_Quality")->ActiveSelf());
    EXPECT_FALSE(icon->FindChild("Image_Pin")->ActiveSelf());

    // The icon stands in the world and turns to the camera, so the place to tap is found by
    // projecting it.
    Tap(OnScreen(mark->InspectionButton()->GetNode()));
    ASSERT_EQ(Count(QEventID::SendInspection), 1u);
    auto* sent = Last(QEventID::SendInspection)->body.As<Inspection>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->inspection_id, "X9");
    // The record went in as a quality inspection and comes out as a safety one: the mark writes
    // its own type into what it sends.
    EXPECT_EQ(sent->inspection_type, InspectionType::Safety);
    // With a single inspection there is nothing to choose from, so the mark skips the list and
    // reports it directly.
    EXPECT_EQ(Count(QEventID::OpenInspectionList), 0u);
}

TEST_F(InspectionTest, MarkWithSeveralOpensTheListAndWithNoneOnlyLogs) {
    UI_Inspection3D* group =
        Mark({0, 0, 60},
             {Record("q1", "钢筋间距", "05-01"), Record("2c1", "保护层", "05-02"),
              Record("q3", "混凝土", "05-03")},
             InspectionType::Quality);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->IconRoot()->FindChild("Btn_Quality")->ActiveSelf());
    Tap(OnScreen(group->InspectionButton()->GetNode()));
    ASSERT_TRUE(Last(QEventID::OpenInspectionList));
    auto* data = Last(QEventID::OpenInspectionList)->body.As<UI_InspectionListData>();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->inspectionList.size(), 3u);
    // The records all say Safety, so this Quality can only be the mark's own type.
    EXPECT_EQ(data->inspectionType, InspectionType::Quality);
    EXPECT_EQ(Count(QEventID::SendInspection), 0u);

    UI_Inspection3D* empty = Mark({0, 0, 60}, {}, InspectionType::Safety);
    ASSERT_TRUE(empty);
    // Pressed directly and not tapped, because the group's mark stands at the same place and a tap
    // there could reach the wrong one.
    empty->InspectionButton()->Press();
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "Data is Null. "));
    // Still the one opening from the group before; a mark without inspections must not open an
    // empty list.
    EXPECT_EQ(Count(QEventID::OpenInspectionList), 1u);
}

TEST_F(InspectionTest, ListShowsTopicsAndDatesAndEachPickSendsTypeAndId) {
    auto data = std::make_shared<UI_InspectionListData>(
        std::vector<Inspection>{Record("q1", "钢筋间距", "05-01"), Record("2c1", "保护层", "05-02"),
                                Record("q3", "混凝土", "05-03")},
        InspectionType::Quality);
    auto* list = Open<UI_InspectionList>("UI_InspectionList", Body(data));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Label->GetText(), "质量巡检");
    ASSERT_EQ(list->Entries().size(), 3u);
    std::vector<std::string> titles, times;
    for (auto& e : list->Entries()) {
        titles.push_back(e->FindDescendant("Text_Title")->GetComponent<Text>()->GetText());
        times.push_back(e->FindDescendant("Text_Time")->GetComponent<Text>()->GetText());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"钢筋间距", "保护层", "混凝土"}));
    EXPECT_EQ(times, (std::vector<std::string>{"05-01", "05-02", "05-03"}));

    // The second entry, on, off (nothing), on again.
    Node* second = list->Entries()[1].Get();
    // Three taps switch the entry on, off and on again. Only switching on sends something, so two
    // commands are expected, and the same inspection can be asked for again.
    Tap(Centre(second->GetComponent<Toggle>()));
    Tap(Centre(second->GetComponent<Toggle>()));
    Tap(Centre(second->GetComponent<Toggle>()));
    using C = std::pair<APICommand, std::string>;
    // The 1 is Quality, taken from the list since the records say Safety. The id "2c1" starts with
    // a digit and has to pass through as text.
    EXPECT_EQ(HostCommands(), (std::vector<C>{{APICommand::Inspection, "1#@2c1"},
                                              {APICommand::Inspection, "1#@2c1"}}));

    // Opening again while open shows the new list; the title follows the type.
    struct Case {
        // The 7 is no known type and stands for values the panel was not made for; it falls back
        // to the plain title without a kind.
        InspectionType type;
        const char* title;
    } cases[] = {{InspectionType::Safety, "安全巡检"}, {static_cast<InspectionType>(7), "巡检"}};
    for (const Case& c : cases) {
        // The panel is open already, so no template has to be delivered and the pointer held in
        // list stays the one to look at.
        UIMgr::OpenPanel(UI_InspectionList::NAME,
                         Body(std::make_shared<UI_InspectionListData>(
                             std::vector<Inspection>{Record("s1", "临边", "05-04")}, c.type)));
        StepFrames(1);
        EXPECT_EQ(list->Label->GetText(), c.title);
        EXPECT_EQ(list->Entries().size(), 1u);
        // The entries of the list before are gone from the layout as well, not just from the
        // panel's own list, or the old ones would still be on show beside the new.
        EXPECT_EQ(list->LayoutGourp_Content->GetNode()->ChildCount(), 1u);
    }
    Tap(Centre(list->Close.Get()));
    EXPECT_FALSE(UI().IsOpen("UI_InspectionList"));
}

} // namespace
} // namespace orvex
