// The location list, its labels and the progress summary panel, made from the sample project's
// templates and driven through their controls and events.
#include <engine/gui/Dropdown.h>
#include <engine/gui/Font.h>
#include <engine/input/Input.h>
#include <engine/physics/CameraMath.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/gl/Renderer.h>
#include <features/gis/UI_GISProgress.h>
#include <features/gis/UI_Location.h>
#include <features/gis/UI_Location3D.h>
#include <framework/APICommand.h>
#include <framework/GlobalSetting.h>
#include <framework/QEventID.h>
#include <framework/XFramework.h>
#include <support/BusRecorder.h>
#include <ui/UITestSupport.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Builds a record with a consistent stretch of road: from K12+350 to K13+120 is 13120 - 12350 =
// 770 metres, the given length. The label test expects these values in its text lines. The
// progress values are left unset, which is why their lines show a bare percent sign there.
QueryAllUnitProjectInfoResult Unit(int32_t id, const char* organ, int32_t organId, const char* name,
                                   const char* tag, SceneType type, bool show = true) {
    QueryAllUnitProjectInfoResult r;
    r.unit_project_id = id;
    r.organ = organ;
    r.organ_id_union = organId;
    r.unit_project_name = name;
    r.unit_project_tag = tag;
    r.unit_project_type = static_cast<int32_t>(type);
    r.unit_project_is_bim = 1;
    r.unit_project_is_show = show;
    r.unit_project_pile_prefix = "K";
    r.unit_project_pile_start_kilo = "12";
    r.unit_project_pile_start_meter = "350";
    r.unit_project_pile_end_kilo = "13";
    r.unit_project_pile_end_meter = "120";
    r.unit_project_pile_length = "770";
    return r;
}

// Sets only the key, which is matched against unit_project_tag, and the place. The other fields
// keep their defaults.
TagData Marker(const char* key, Vec3 position) {
    TagData t;
    t.project_orvex = key;
    t.position = position;
    return t;
}

// Opens the panels with a loader that holds each load until Finish or FinishAll is called. A test
// can therefore act while a panel is open but its labels are still loading. What the panels send
// is read back from the recorder.
class GisPanelsTest : public test::UIFixture {
protected:
    GisPanelsTest() {
        // The panels' own prefab files are used, so the node names and paths the tests look up are
        // those of the shipped templates. Renaming a node there breaks these tests.
        for (const char* name : {"UI_Location", "UI_Location3D", "UI_Video3D", "UI_GISProgress"})
            m_Loader->AddDescription(name,
                                     test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) + "/gis/" +
                                                        name + "/" + name + ".prefab.json"));
        Node* cameraNode = world().CreateNode("Main Camera");
        // The labels judge by this camera whether they are in view. In its starting pose it looks
        // along positive z, so markers with a positive z lie in front of it.
        cameraNode->SetTag("MainCamera");
        cameraNode->AddComponent<Camera>();
        m_Camera = cameraNode;
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        // These are the events the panels send. The Add...Panel events are missing on purpose,
        // since here the tests send them to the panel.
        for (QEventID id : {QEventID::SendPosition2Camera, QEventID::SetProgressSummaryOrganID,
                            QEventID::SendCommand, QEventID::XRayPipeline, QEventID::ShowFence,
                            QEventID::SwitchFullScreen, QEventID::LoadGISProgress,
                            QEventID::SceneTransfer, QEventID::ShowTerrain})
            m_Recorder->Listen(id);
    }

    UI_Location* OpenLocation(std::vector<QueryAllUnitProjectInfoResult> units,
                              const std::vector<TagData>& tags) {
        auto data = std::make_shared<QueryAllUnitProjectInfoResponse>();
        data->result = std::move(units);
        UI_Location* panel = nullptr;
        UI().OpenUI<UI_Location>(Body(data), UILevel::Common, [&](UI_Location* p) { panel = p; });
        // Finishes the panel's own load and no other, so label loads begun by Refresh are still
        // pending on return. Tests that need the labels call FinishAll.
        m_Loader->Finish(world(), "UI_Location");
        // EXPECT is used because ASSERT macros need a function that returns void. The caller has
        // to assert on the returned pointer itself.
        EXPECT_TRUE(panel);
        if (panel) panel->Refresh(&tags);
        return panel;
    }
    UI_GISProgress* OpenProgress() {
        UI_GISProgress* panel = nullptr;
        UI().OpenUI<UI_GISProgress>(Body(), UILevel::PopUI, [&](UI_GISProgress* p) { panel = p; });
        m_Loader->Finish(world(), "UI_GISProgress");
        EXPECT_TRUE(panel);
        return panel;
    }
    void Send(EventKey id, Body body) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // Null when the event was never recorded. Tests that dereference the result directly rely on
    // the step before having sent the event.
    const Body* LastBody(EventKey id) const {
        auto* e = m_Recorder->Last(id.id);
        return e ? &e->body : nullptr;
    }
    static std::vector<std::string> RowNames(UI_Location* panel) {
        std::vector<std::string> names;
        for (Toggle* row : panel->Rows())
            names.push_back(row->GetNode()->GetComponentInChildren<Text>(true)->GetText());
        return names;
    }
    // Returns the three columns of a card row in a fixed order: title, total, finished. The
    // expected rows in the tests are written in that order, with an empty string for an unused
    // column.
    static std::vector<std::string> Texts(Node* row) {
        std::vector<std::string> out;
        for (const char* n : {"Text_DetailTitle", "Text_All", "Text_Finished"})
            out.push_back(row->FindPath(n)->GetComponent<Text>()->GetText());
        return out;
    }
    Node* Cards(UI_GISProgress* panel) { return panel->LayoutGourp_Progress->GetNode(); }

    // The sample project's screen; taps and drags go through the input layer like a host's.
    void UseSampleScreen() {
        world().SetScreenSize(SCREEN_W, SCREEN_H);
        UI();
        StepFrames(1);
    }
    // Press and release fall in separate frames, so the input layer sees the pointer go down
    // before it goes up. Coordinates are screen pixels with y growing upwards, as the selector
    // near the top edge at y = 903 shows.
    void Tap(Vec2 p) {
        Input::Of(world()).PointerDown(0, p.x, p.y);
        StepFrames(1);
        Input::Of(world()).PointerUp(0, p.x, p.y);
        StepFrames(1);
    }
    // Where a world point (on a label in the scene) shows on the screen.
    Vec2 OnScreen(Node* node) {
        Vec3 corners[4];
        RectTransform::Of(node)->GetWorldCorners(corners);
        // Corners 0 and 2 lie diagonally opposite, so their mean is the centre of the rectangle
        // even when the label is turned in space.
        const Vec3 centre = (corners[0] + corners[2]) * 0.5f;
        const Vec3 p = CameraMath::WorldToScreenPoint(*m_Camera->GetComponent<Camera>(), centre);
        return {p.x, p.y};
    }
    size_t Count(QEventID id) const { return m_Recorder->Count(static_cast<int32_t>(id)); }

    static constexpr int SCREEN_W = 1920, SCREEN_H = 1080;

    Ref<Node> m_Camera;
    test::EventRecorder* m_Recorder = nullptr;
};

// Three records from two organisations give three choices, because the second record of A joins
// the existing group. T3 has no marker, which costs a warning and its label but not its row in the
// list.
TEST_F(GisPanelsTest, TwoOrganisationsOfferAllThenEachAndSendTheirIds) {
    UI_Location* panel = OpenLocation({Unit(1, "A", 11, "桥一", "T1", SceneType::BIMBridge),
                                       Unit(2, "B", 12, "隧一", "T2", SceneType::BIMTunnel),
                                       Unit(3, "A", 11, "梁一", "T3", SceneType::BIMBeam)},
                                      {Marker("T1", {0, 0, 50}), Marker("T2", {10, 0, 50})});
    ASSERT_TRUE(panel);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "未找到该位置 T3"));
    std::vector<std::string> titles;
    for (auto& g : panel->Groups()) titles.push_back(g.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"全部", "A", "B"}));
    EXPECT_EQ(RowNames(panel), (std::vector<std::string>{"桥一", "隧一", "梁一"}));
    EXPECT_TRUE(panel->Dropdown_Title->Interactable());

    // The selector's value is an index into Groups: 2 is B, whose organisation ID 12 is sent.
    // Index 0 stands for all organisations and sends 0, which is thus not available as the ID of a
    // real one.
    panel->Dropdown_Title->SetValue(2);
    EXPECT_EQ(*LastBody(QEventID::SetProgressSummaryOrganID)->AsInt32(), 12);
    EXPECT_EQ(RowNames(panel), (std::vector<std::string>{"隧一"}));
    panel->Dropdown_Title->SetValue(0);
    EXPECT_EQ(*LastBody(QEventID::SetProgressSummaryOrganID)->AsInt32(), 0);
    EXPECT_EQ(RowNames(panel).size(), 3u);
}

TEST_F(GisPanelsTest, OneOrganisationOrNoneLeavesTheSelectorFixed) {
    UI_Location* panel = OpenLocation({Unit(1, "A", 11, "桥一", "T1", SceneType::BIMBridge)}, {});
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->Dropdown_Title->GetNode()->FindDescendant("Arrow")->ActiveSelf());
    EXPECT_FALSE(panel->Dropdown_Title->Interactable());
    EXPECT_EQ(RowNames(panel), (std::vector<std::string>{"桥一"}));
    // The first panel is closed so that the next OpenLocation builds a new one and does not meet
    // the selector state of this one.
    UI().CloseUI<UI_Location>();

    // No unit projects and a repeated marker key: no rows, and the panel still slides.
    panel = OpenLocation({}, {Marker("T1", {}), Marker("T1", {1, 0, 0})});
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->Rows().empty());
    panel->SetShow(false);
    EXPECT_TRUE(panel->Button_Show->GetNode()->ActiveSelf());
    EXPECT_FALSE(panel->Button_Hide->GetNode()->ActiveSelf());
}

// Unit 1 is marked as not shown by default and unit 2 as shown. Selecting a row may reveal a
// hidden label for a while, but it must never hide one that is visible by default.
TEST_F(GisPanelsTest, SelectingARowShowsItsHiddenLabelUntilAnotherRowOrSlidingOut) {
    UI_Location* panel = OpenLocation({Unit(1, "A", 11, "桥一", "T1", SceneType::BIMBridge, false),
                                       Unit(2, "A", 11, "隧一", "T2", SceneType::BIMTunnel)},
                                      {Marker("T1", {0, 0, 50}), Marker("T2", {10, 0, 50})});
    ASSERT_TRUE(panel);
    m_Loader->FinishAll(world());
    Node* hidden = panel->LocationTags().at("T1").Get();
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->ActiveSelf());
    EXPECT_EQ(hidden->GetTransform().Position(), Vec3(0, 0, 50));

    auto rows = panel->Rows();
    rows[0]->SetIsOn(true);
    EXPECT_EQ(*LastBody(QEventID::SendPosition2Camera)->AsString(), "1");
    EXPECT_TRUE(hidden->ActiveSelf());
    rows[0]->SetIsOn(false); // the selected row stays selected
    EXPECT_TRUE(rows[0]->IsOn());
    rows[1]->SetIsOn(true);
    EXPECT_FALSE(hidden->ActiveSelf());
    EXPECT_TRUE(panel->LocationTags().at("T2")->ActiveSelf()); // shown by default, not touched

    // Selects the first row again, so that sliding out has both a revealed label to hide and a
    // selected row to clear.
    rows[0]->SetIsOn(true);
    panel->SetShow(false);
    EXPECT_FALSE(hidden->ActiveSelf());
    for (Toggle* row : panel->Rows()) EXPECT_FALSE(row->IsOn());
    // The slide is animated over several frames. Forty are enough to reach the end position, 310
    // to the left.
    StepFrames(40);
    EXPECT_FLOAT_EQ(panel->GetNode()->GetComponent<RectTransform>()->AnchoredPosition().x, -310.0f);
}

// Both names end in the same word for an interchange, but only the bridge gets the interchange
// icon; the tunnel keeps its own. The type is thus looked at as well as the name. The tunnel has
// no BIM scene, so its button is hidden.
TEST_F(GisPanelsTest, LabelsShowKindInfoAndHideTitleOutOfView) {
    auto tunnel = Unit(2, "A", 11, "东岭互通", "T2", SceneType::BIMTunnel);
    tunnel.unit_project_is_bim = 0;
    UI_Location* panel =
        OpenLocation({Unit(1, "A", 11, "龙门互通", "T1", SceneType::BIMBridge), tunnel},
                     {Marker("T1", {0, 0, 50}), Marker("T2", {5, 0, 50})});
    ASSERT_TRUE(panel);
    m_Loader->FinishAll(world());
    auto* bridge = panel->LocationTags().at("T1")->GetComponent<UI_Location3D>();
    auto* other = panel->LocationTags().at("T2")->GetComponent<UI_Location3D>();
    Node* bridgeIcons = bridge->Text_Title->GetNode();
    EXPECT_TRUE(bridgeIcons->FindChild("Image_BIMInterchange")->ActiveSelf());
    EXPECT_FALSE(bridgeIcons->FindChild("Image_BIMBridge")->ActiveSelf());
    EXPECT_TRUE(other->Text_Title->GetNode()->FindChild("Image_BIMTunnel")->ActiveSelf());
    EXPECT_FALSE(other->Button_ChangeScene->GetNode()->ActiveSelf());

    std::vector<std::string> lines;
    Node* content = bridge->Content->GetNode();
    // Inactive lines are left out, so the comparison covers just the text a user can see, in the
    // order of the nodes.
    for (size_t i = 0; i < content->ChildCount(); ++i)
        if (content->Child(i)->ActiveSelf())
            lines.push_back(content->Child(i)->GetComponent<Text>()->GetText());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"起始桩号：K12+350", "终止桩号：K13+120",
                                        "长        度：770米", "计划进度：%", "实际进度：%"}));

    bridge->Button_ChangeScene->Press();
    EXPECT_EQ(*LastBody(QEventID::SceneTransfer)->AsString(), "1");

    StepFrames(2);
    EXPECT_TRUE(bridge->Title->GetNode()->ActiveSelf());
    m_Camera->GetTransform().SetEulerAngles({0, 180, 0}); // facing away from the labels
    StepFrames(2);
    EXPECT_FALSE(bridge->Title->GetNode()->ActiveSelf());
    EXPECT_FALSE(bridge->Button_ChangeScene->GetNode()->ActiveSelf());
    // Out of view, the title and the button are switched off but the label's node stays active.
    // Selecting a row switches the node itself, so the two kinds of hiding do not disturb each
    // other.
    EXPECT_TRUE(bridge->GetNode()->ActiveSelf());
}

TEST_F(GisPanelsTest, VideoLabelsFollowFenceModeAndAskTheHostToPlay) {
    UI_Location* panel = OpenLocation({}, {});
    ASSERT_TRUE(panel);
    VideoData video;
    video.position = Vec3(0, 0, 30);
    video.serverData.video_id = 9;
    video.serverData.video_tag_bim = "V9";
    VideoData unmatched;
    // The second entry has no server data and must not start a load, which leaves a loading count
    // of 1. The list is a named variable because RefreshVideo takes its address.
    const std::vector<VideoData> videos{video, unmatched};
    panel->RefreshVideo(&videos);
    EXPECT_EQ(panel->LoadingCount(), 1u);
    // Fence mode is switched on while the label is still loading. The panel has to remember that
    // and apply it when the label arrives.
    panel->SetVideoVisible(true);
    m_Loader->FinishAll(world());
    ASSERT_EQ(panel->VideoLabels().size(), 1u);
    Node* label = panel->VideoLabels()[0].Get();
    EXPECT_TRUE(label->ActiveSelf()); // loaded while fence mode was on

    label->GetComponent<UI_Video3D>()->Button_Video->Press();
    const Body* sent = LastBody(QEventID::SendCommand);
    ASSERT_TRUE(sent);
    auto* command = sent->As<APICommandData>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->command, APICommand::OpenVideo);
    // The command carries the video's server record as data, so the host can tell which camera to
    // open.
    EXPECT_NE(command->data.ToString().find("\"video_id\":9"), std::string::npos);

    panel->SetVideoVisible(false);
    EXPECT_FALSE(label->ActiveSelf());
}

// A label that finished loading after its panel had closed would have no owner. Closing must
// cancel the pending load, and a later FinishAll must then create nothing.
TEST_F(GisPanelsTest, ClosingWhileLabelsLoadCancelsThem) {
    UI_Location* panel =
        OpenLocation({Unit(1, "A", 11, "桥一", "T1", SceneType::BIMBridge)}, {Marker("T1", {})});
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->LoadingCount(), 1u);
    UI().CloseUI<UI_Location>();
    EXPECT_EQ(m_Loader->cancelCount, 1);
    m_Loader->FinishAll(world());
    EXPECT_EQ(world().FindAny("UI_Location3D"), nullptr);
}

// Five summaries are sent but four cards appear, because the last bridge summary is too short.
// Cards stand in the order in which the events arrived, and the expected table follows that order.
TEST_F(GisPanelsTest, SummaryCardsCarryTheirTitlesRowsAndPercentages) {
    UI_GISProgress* panel = OpenProgress();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->Progress->GetNode()->ActiveSelf());
    panel->Toggle_Summary->SetIsOn(true);
    EXPECT_EQ(m_Recorder->Count(static_cast<int32_t>(QEventID::LoadGISProgress)), 1u);
    EXPECT_TRUE(panel->Progress->GetNode()->ActiveSelf());

    auto bridge = std::make_shared<QueryProgressRateSummaryResult>();
    // A bridge summary needs at least three leading entries, which give no rows. The one of type 0
    // supplies the total, 37.5, shown as a bar at 0.375. Detail rows start with the fourth entry,
    // here 40 planned and 13 finished.
    bridge->details.resize(4);
    bridge->details[0].bridge_component_type = 0;
    bridge->details[0].total_finished_percent = 37.5f;
    bridge->details[1].bridge_component_type = -1;
    bridge->details[2].bridge_component_type = -2;
    bridge->details[3].bridge_component_type = 1;
    bridge->details[3].bridge_component_type_string = "桩基";
    bridge->details[3].total_num = 40;
    bridge->details[3].rate_daily_progress_detail_num = 13;
    Send(QEventID::AddBridgePanel, Body(bridge));
    auto beam = std::make_shared<QueryWisdomBeamBeamFieldSummaryResult>();
    // The beam percentage is computed from the counts: 30 of 120 gives 0.25.
    beam->beam_count = 120;
    beam->beam_finish_count = 30;
    beam->beam_not_finish_count = 90;
    Send(QEventID::AddBeamPanel, Body(beam));
    // A beam field with no beams would mean dividing zero by zero. Its card must show 0.00% and an
    // empty bar.
    Send(QEventID::AddBeamPanel, Body(std::make_shared<QueryWisdomBeamBeamFieldSummaryResult>()));
    auto road = std::make_shared<QueryRoadBaseBuildStatResult>();
    road->rate_month_plan_detail_percent = 64.25f;
    road->details.resize(2);
    road->details[0].road_base_part_type = RoadBasePartType::Fill;
    // Amounts arrive as text and are cut to whole numbers, not rounded: 1234.9 shows as 1234 and
    // 56.2 as 56.
    road->details[0].rate_month_plan_detail_num = "1234.9";
    road->details[0].rate_daily_progress_detail_num = "56.2";
    // An unknown part type shows its number as the title and its amounts without a unit. The text
    // "x" can't be parsed, so it is logged and counts as 0, and the row is kept.
    road->details[1].road_base_part_type = static_cast<RoadBasePartType>(999);
    road->details[1].rate_month_plan_detail_num = "x";
    road->details[1].rate_daily_progress_detail_num = "7";
    Send(QEventID::AddRoadPanel, Body(road));
    auto shortBridge = std::make_shared<QueryProgressRateSummaryResult>();
    // Two entries are fewer than the three the card needs, so this summary is logged and adds no
    // card.
    shortBridge->details.resize(2);
    Send(QEventID::AddBridgePanel, Body(shortBridge));
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "QueryProgressRateSummaryData[] length is less than 3!"));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Parse float in gis progress road failed!"));

    struct Card {
        const char* title;
        const char* icon;
        float bar;
        const char* percent;
        std::vector<std::vector<std::string>> rows;
    };
    const Card expected[] = {
        {"桥梁总进度", "Image_BIMBridge", 0.375f, "37.50%", {{"桩基", "40根", "13根"}}},
        {"梁场总进度",
         "Image_BIMBeam",
         0.25f,
         "25.00%",
         {{"总产量", "120片", ""}, {"已完成", "30片", ""}, {"剩余", "90片", ""}}},
        {"梁场总进度",
         "Image_BIMBeam",
         0.0f,
         "0.00%",
         {{"总产量", "0片", ""}, {"已完成", "0片", ""}, {"剩余", "0片", ""}}},
        {"路基总进度",
         "Image_BIMRoad",
         0.6425f,
         "64.25%",
         {{"填方", "1234m³", "56m³"}, {"999", "0", "7"}}},
    };
    Node* cards = Cards(panel);
    // Asserted before the loop, since Child(i) below needs four cards to exist.
    ASSERT_EQ(cards->ChildCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].title);
        Node* card = cards->Child(i);
        EXPECT_EQ(card->FindPath("Text_Title")->GetComponent<Text>()->GetText(), expected[i].title);
        EXPECT_TRUE(card->FindPath(std::string("Text_Title/") + expected[i].icon)->ActiveSelf());
        EXPECT_FLOAT_EQ(card->FindPath("Slider_Percentage")->GetComponent<Slider>()->Value(),
                        expected[i].bar);
        EXPECT_EQ(
            card->FindPath("Slider_Percentage/Text_Percentage")->GetComponent<Text>()->GetText(),
            expected[i].percent);
        Node* rows = card->FindPath("ScrollView_Detail/Viewport/Content_Detail");
        std::vector<std::vector<std::string>> got;
        for (size_t r = 0; r < rows->ChildCount(); ++r) got.push_back(Texts(rows->Child(r)));
        EXPECT_EQ(got, expected[i].rows);
    }

    // The hide button turns the summary off: every card goes and the area hides.
    panel->Button_HidePanel->Press();
    StepFrames(1);
    EXPECT_EQ(cards->ChildCount(), 0u);
    EXPECT_FALSE(panel->Progress->GetNode()->ActiveSelf());
    EXPECT_FALSE(panel->Toggle_Summary->IsOn());
}

// Numbers a card cannot show as they came: tunnel lengths are floats and show in their own
// shortest form, not widened to double digits; subgrade amounts that are not finite or too
// large for a whole number show as missing, each with one warning.
TEST_F(GisPanelsTest, CardNumbersShowAsWrittenOrAsMissing) {
    UI_GISProgress* panel = OpenProgress();
    ASSERT_TRUE(panel);
    panel->Toggle_Summary->SetIsOn(true);

    auto tunnel = std::make_shared<QuerySumTunnelTypeProgressResponse>();
    auto& t = tunnel->result.emplace_back();
    t.organ_name = "一工区";
    // The nearest float to 33.3 is about 33.2999992, and 12.1f is about 12.1000004. Printed as
    // doubles, the lengths would show such digits. The percentage goes through a two-decimal
    // format instead and reads 33.30%.
    t.length_percent = 33.3f;
    t.length_finish_day = 12.1f;
    t.length_finish_week = 0.3f;
    t.length_finish_month = 1234567.0f;
    t.length_finish_year = 100.0f;
    t.length_finish_total = 2.5e-5f;
    t.length_left = 0.0f;
    Send(QEventID::AddTunnelPanel, Body(tunnel));

    auto road = std::make_shared<QueryRoadBaseBuildStatResult>();
    // Pairs the two amounts as the server would send them with the row the card should show. An
    // amount that can't be shown leaves its column empty, without the unit.
    struct Amount {
        const char* plan;
        const char* done;
        std::vector<std::string> row;
    } amounts[] = {
        {"inf", "3", {"填方", "", "3m³"}},
        {"nan", "-inf", {"填方", "", ""}},
        {"1e300", "-1e300", {"填方", "", ""}},
        {"9.3e18", "-12.7", {"填方", "", "-12m³"}},
        {"9.2e18", "0", {"填方", "9200000000000000000m³", "0m³"}},
    };
    for (const Amount& a : amounts) {
        auto& d = road->details.emplace_back();
        d.road_base_part_type = RoadBasePartType::Fill;
        d.rate_month_plan_detail_num = a.plan;
        d.rate_daily_progress_detail_num = a.done;
    }
    // Cleared after the tunnel card is made, so the warnings collected at the end come from the
    // road amounts alone.
    m_Log.Clear();
    Send(QEventID::AddRoadPanel, Body(road));
    // Texts like "inf" and "nan" do parse as numbers, so they must take the path with the warning
    // and not the one for unreadable text.
    EXPECT_FALSE(m_Log.Contains("Parse float in gis progress road failed!"));

    Node* cards = Cards(panel);
    ASSERT_EQ(cards->ChildCount(), 2u);
    Node* tunnelRows = cards->Child(0)->FindPath("ScrollView_Detail/Viewport/Content_Detail");
    std::vector<std::vector<std::string>> got;
    for (size_t r = 0; r < tunnelRows->ChildCount(); ++r)
        got.push_back(Texts(tunnelRows->Child(r)));
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"当日完成", "12.1米", ""},
                                                          {"本周完成", "0.3米", ""},
                                                          {"本月完成", "1234567米", ""},
                                                          {"本年完成", "100米", ""},
                                                          {"开累完成", "2.5e-05米", ""},
                                                          {"剩        余", "0米", ""}}));
    EXPECT_EQ(cards->Child(0)
                  ->FindPath("Slider_Percentage/Text_Percentage")
                  ->GetComponent<Text>()
                  ->GetText(),
              "33.30%");

    Node* roadRows = cards->Child(1)->FindPath("ScrollView_Detail/Viewport/Content_Detail");
    ASSERT_EQ(roadRows->ChildCount(), std::size(amounts));
    for (size_t r = 0; r < std::size(amounts); ++r) {
        SCOPED_TRACE(amounts[r].plan);
        EXPECT_EQ(Texts(roadRows->Child(r)), amounts[r].row);
    }
    std::vector<std::string> warnings;
    for (const auto& line : m_Log.Lines())
        if (line.level == LogLevel::Warning) warnings.push_back(line.text);
    const std::string prefix = "Amount in gis progress road can not be shown: ";
    // Six of the ten amounts can't be shown. Their warnings come row by row, the planned amount
    // before the finished one, so "nan" stands before "-inf".
    EXPECT_EQ(warnings,
              (std::vector<std::string>{prefix + "inf", prefix + "nan", prefix + "-inf",
                                        prefix + "1e300", prefix + "-1e300", prefix + "9.3e18"}));
}

TEST_F(GisPanelsTest, SwitchesSendTheirEventsAndFenceModeHidesTheXRaySwitch) {
    // Set before the panel opens, because the panel takes the initial position of its full-screen
    // switch from here and sends the matching event while opening.
    GlobalSetting::Of(world()).bFullScrene = 1;
    UI_GISProgress* panel = OpenProgress();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->Toggle_FullScreen->IsOn());
    EXPECT_EQ(*LastBody(QEventID::SwitchFullScreen)->AsInt32(), 1);

    panel->Toggle_Tunnel->SetIsOn(true);
    EXPECT_EQ(*LastBody(QEventID::XRayPipeline)->AsInt32(), 1);
    panel->Toggle_Fence->SetIsOn(true);
    EXPECT_EQ(*LastBody(QEventID::ShowFence)->AsInt32(), 1);
    // The X-ray switch disappears as long as fence mode is on and comes back when it goes off.
    EXPECT_FALSE(panel->Toggle_Tunnel->GetNode()->ActiveSelf());
    panel->Toggle_Fence->SetIsOn(false);
    EXPECT_EQ(*LastBody(QEventID::ShowFence)->AsInt32(), 0);
    EXPECT_TRUE(panel->Toggle_Tunnel->GetNode()->ActiveSelf());
    panel->Toggle_Terrain->SetIsOn(true);
    // The terrain switch works the other way round from the rest: turning it on sends 0, turning
    // it off sends 1.
    EXPECT_EQ(*LastBody(QEventID::ShowTerrain)->AsInt32(), 0);
}

// The location list at the sample screen size (1920 x 1080): the selector sits at the top of
// the list panel, the rows below it, the slide buttons on the panel's right edge.
constexpr Vec2 SELECTOR{160, 903};
constexpr float SELECTOR_BOTTOM = 874, LIST_ITEM_HEIGHT = 56;
constexpr Vec2 FIRST_ROW{160, 834};
constexpr float ROW_STEP = 66;
// Gives the centre of item i of the open list, counted from the selector's lower edge: 874 - 28 =
// 846 for item 0, then 790 and 734. The open list covers the rows, so row taps need it closed.
Vec2 ListItem(int i) {
    return {160, SELECTOR_BOTTOM - LIST_ITEM_HEIGHT * (static_cast<float>(i) + 0.5f)};
}

// No markers are passed, so there are no labels, and the test shows that selector, rows and
// sliding work without them. It uses pointer input alone to operate the panel, so it also checks
// that nothing invisible lies over the controls.
TEST_F(GisPanelsTest, TapsOpenTheSelectorPickGroupsSelectRowsAndSlideThePanel) {
    UseSampleScreen();
    UI_Location* panel =
        OpenLocation({Unit(1, "第一项目部", 11, "桥一", "T1", SceneType::BIMBridge),
                      Unit(2, "第二项目部", 12, "隧一", "T2", SceneType::BIMTunnel),
                      Unit(3, "第一项目部", 11, "梁一", "T3", SceneType::BIMBeam)},
                     {});
    ASSERT_TRUE(panel);
    StepFrames(2);
    Dropdown* selector = panel->Dropdown_Title.Get();

    // The list opens under the selector, as wide as it, its items one under another.
    Tap(SELECTOR);
    ASSERT_TRUE(selector->IsExpanded());
    const UIRect selectorRect = RectTransform::Of(selector->GetNode())->WorldRect();
    auto items = selector->ListItems();
    ASSERT_EQ(items.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const UIRect r = RectTransform::Of(items[i]->GetNode())->WorldRect();
        EXPECT_FLOAT_EQ(r.x, selectorRect.x);
        EXPECT_FLOAT_EQ(r.width, selectorRect.width);
        // The top edge of item i has to meet the lower edge of the item above it, and item 0 the
        // selector's lower edge. ListItem relies on the same layout, so a failure here explains
        // wrong picks further down.
        EXPECT_FLOAT_EQ(r.y + r.height, selectorRect.y - LIST_ITEM_HEIGHT * static_cast<float>(i));
        EXPECT_EQ(items[i]->GetNode()->GetComponentInChildren<Text>()->GetText(),
                  panel->Groups()[i].title);
    }

    // Picking the second organisation sends its ID and lists its rows only.
    Tap(ListItem(2));
    EXPECT_FALSE(selector->IsExpanded());
    ASSERT_TRUE(LastBody(QEventID::SetProgressSummaryOrganID));
    EXPECT_EQ(*LastBody(QEventID::SetProgressSummaryOrganID)->AsInt32(), 12);
    EXPECT_EQ(RowNames(panel), (std::vector<std::string>{"隧一"}));
    Tap(SELECTOR);
    Tap(ListItem(0));
    EXPECT_EQ(*LastBody(QEventID::SetProgressSummaryOrganID)->AsInt32(), 0);
    EXPECT_EQ(RowNames(panel), (std::vector<std::string>{"桥一", "隧一", "梁一"}));
    // A tap beside the open list closes it and changes nothing.
    Tap(SELECTOR);
    Tap({1000, 300});
    EXPECT_FALSE(selector->IsExpanded());
    // The two events come from the picks above, 12 and then 0. Opening the list and closing it
    // with a tap beside it must not add a third.
    EXPECT_EQ(Count(QEventID::SetProgressSummaryOrganID), 2u);

    // Tapping a row flies there; tapping it again keeps it selected.
    Tap({FIRST_ROW.x, FIRST_ROW.y - ROW_STEP});
    EXPECT_EQ(*LastBody(QEventID::SendPosition2Camera)->AsString(), "2");
    Tap({FIRST_ROW.x, FIRST_ROW.y - ROW_STEP});
    EXPECT_TRUE(panel->Rows()[1]->IsOn());
    EXPECT_FALSE(panel->Rows()[0]->IsOn());

    // The hide button on the panel's edge slides it out; the show button brings it back.
    auto* rt = panel->GetNode()->GetComponent<RectTransform>();
    Tap({340, 500});
    StepFrames(40);
    EXPECT_FLOAT_EQ(rt->AnchoredPosition().x, -310.0f);
    EXPECT_FALSE(panel->Rows()[1]->IsOn());
    // The slide moved the panel's edge by 310, so the show button is now where the hide button
    // was, less that distance: 340 - 310 = 30.
    Tap({30, 500});
    StepFrames(40);
    EXPECT_FLOAT_EQ(rt->AnchoredPosition().x, 0.0f);
    EXPECT_TRUE(panel->Button_Hide->GetNode()->ActiveSelf());
}

// Reads the rendered picture back, because correct rectangles alone don't prove that the items are
// drawn in the right place. Two organisations give three items, the first being the choice of all.
TEST_F(GisPanelsTest, OpenSelectorListIsDrawnOneItemUnderAnotherBelowTheSelector) {
    UseSampleScreen();
    gl::Renderer renderer(world(), gl::RendererOptions{});
    // Without a display to render on there is nothing to compare, so the test is skipped and not
    // failed.
    if (!renderer.Available()) GTEST_SKIP() << "no EGL display";
    std::string error;
    // The labels are Chinese, so the font must contain those glyphs. It is made the default before
    // the panel opens.
    auto font = Font::LoadFromFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, &error);
    ASSERT_TRUE(font) << error;
    FontLibrary::SetDefault(font);
    UI_Location* panel =
        OpenLocation({Unit(1, "第一项目部", 11, "桥一", "T1", SceneType::BIMBridge),
                      Unit(2, "第二项目部", 12, "隧一", "T2", SceneType::BIMTunnel)},
                     {});
    ASSERT_TRUE(panel);
    StepFrames(2);
    Tap(SELECTOR);
    ASSERT_TRUE(panel->Dropdown_Title->IsExpanded());
    StepFrames(1);
    ASSERT_TRUE(renderer.Render());
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer.ReadPixels(pixels, w, h));
    FontLibrary::SetDefault(nullptr);
    ASSERT_EQ(w, SCREEN_W);
    // Pixel rows are stored from the top with four bytes per pixel, while the tests count y from
    // the bottom, hence the flip. At height 1080, y = 846 is row 233. The size check above keeps
    // screen coordinates inside the buffer.
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(h - 1 - y) * w + x) * 4]; };
    // The item background's blue, away from the text and the checkmark.
    auto itemBlue = [&](int x, int y) {
        const uint8_t* p = at(x, y);
        // Each channel may be off by up to 11, which leaves room for blending but still tells the
        // item's blue from its surroundings.
        return std::abs(p[0] - 25) < 12 && std::abs(p[1] - 66) < 12 && std::abs(p[2] - 107) < 12;
    };
    // Light glyph pixels of an item's label in one item's band.
    auto glyphs = [&](int i) {
        int n = 0;
        const int top =
            static_cast<int>(SELECTOR_BOTTOM - LIST_ITEM_HEIGHT * static_cast<float>(i));
        // Leaves four pixels free at the top and bottom of the band, so glyphs of a neighbouring
        // item are not counted. For item 0 the rows run from 822 to 869.
        for (int y = top - static_cast<int>(LIST_ITEM_HEIGHT) + 4; y < top - 4; ++y)
            for (int x = 40; x < 280; ++x)
                n += at(x, y)[0] > 200 && at(x, y)[1] > 200 && at(x, y)[2] > 200;
        return n;
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(itemBlue(30, static_cast<int>(ListItem(i).y)));
        EXPECT_GT(glyphs(i), 30);
    }
    // Nothing of the list below its last item or right of the list panel.
    EXPECT_FALSE(itemBlue(30, static_cast<int>(ListItem(3).y)));
    EXPECT_FALSE(itemBlue(600, static_cast<int>(ListItem(1).y)));
}

TEST_F(GisPanelsTest, TapsWorkTheSwitchesTheSummaryCloseAndTheLabelButtons) {
    UseSampleScreen();
    UI_GISProgress* progress = OpenProgress();
    ASSERT_TRUE(progress);
    StepFrames(1);
    // The switch bar along the top edge: X-ray, fence mode, terrain, summary.
    constexpr Vec2 XRAY{415, 1032}, FENCE{575, 1032}, TERRAIN{735, 1032}, SUMMARY{895, 1032};
    Tap(XRAY);
    EXPECT_EQ(*LastBody(QEventID::XRayPipeline)->AsInt32(), 1);
    Tap(FENCE);
    EXPECT_EQ(*LastBody(QEventID::ShowFence)->AsInt32(), 1);
    EXPECT_FALSE(progress->Toggle_Tunnel->GetNode()->ActiveSelf());
    Tap(XRAY); // hidden now: nothing
    EXPECT_EQ(Count(QEventID::XRayPipeline), 1u);
    Tap(FENCE);
    EXPECT_EQ(*LastBody(QEventID::ShowFence)->AsInt32(), 0);
    EXPECT_TRUE(progress->Toggle_Tunnel->GetNode()->ActiveSelf());
    Tap(TERRAIN);
    EXPECT_EQ(*LastBody(QEventID::ShowTerrain)->AsInt32(), 0);
    // Terrain starts visible, so the first tap hides it with 0 and the second one brings it back
    // with 1.
    Tap(TERRAIN);
    EXPECT_EQ(*LastBody(QEventID::ShowTerrain)->AsInt32(), 1);

    // The summary switch asks for the summaries; the close button on the area drops the cards.
    Tap(SUMMARY);
    EXPECT_EQ(Count(QEventID::LoadGISProgress), 1u);
    auto beam = std::make_shared<QueryWisdomBeamBeamFieldSummaryResult>();
    beam->beam_count = 4;
    Send(QEventID::AddBeamPanel, Body(beam));
    ASSERT_EQ(Cards(progress)->ChildCount(), 1u);
    Tap({1876, 916});
    StepFrames(1);
    EXPECT_EQ(Cards(progress)->ChildCount(), 0u);
    EXPECT_FALSE(progress->Progress->GetNode()->ActiveSelf());
    EXPECT_FALSE(progress->Toggle_Summary->IsOn());

    // The unit project label's button enters its scene; the video label's asks for the stream.
    UI_Location* panel = OpenLocation({Unit(5, "A", 11, "桥五", "T5", SceneType::BIMBridge)},
                                      {Marker("T5", {-150, -100, 600})});
    ASSERT_TRUE(panel);
    VideoData video;
    video.position = Vec3(250, -50, 600);
    video.serverData.video_id = 9;
    video.serverData.video_tag_bim = "V9";
    const std::vector<VideoData> videos{video};
    panel->RefreshVideo(&videos);
    panel->SetVideoVisible(true);
    m_Loader->FinishAll(world());
    // The labels have only just been loaded. A few frames let them settle in view before their
    // button positions are worked out for the taps.
    StepFrames(3);
    auto* label = panel->LocationTags().at("T5")->GetComponent<UI_Location3D>();
    Tap(OnScreen(label->Button_ChangeScene->GetNode()));
    ASSERT_TRUE(LastBody(QEventID::SceneTransfer));
    EXPECT_EQ(*LastBody(QEventID::SceneTransfer)->AsString(), "5");
    ASSERT_EQ(panel->VideoLabels().size(), 1u);
    Tap(OnScreen(panel->VideoLabels()[0]->GetComponent<UI_Video3D>()->Button_Video->GetNode()));
    const Body* sent = LastBody(QEventID::SendCommand);
    ASSERT_TRUE(sent && sent->As<APICommandData>());
    EXPECT_EQ(sent->As<APICommandData>()->command, APICommand::OpenVideo);
    // Still one: the tap on the video label must not reach the unit project label as well and
    // start a second scene change.
    EXPECT_EQ(m_Recorder->Count(static_cast<int32_t>(QEventID::SceneTransfer)), 1u);
}

} // namespace
} // namespace orvex
