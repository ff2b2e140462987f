// The beam yard's panels, made from the sample project's templates, opened the way the yard
// view opens them and driven by taps through the input layer.
#include <engine/input/Input.h>
#include <engine/json/JsonRecord.h>
#include <features/beamyard/BeamYardRecords.h>
#include <features/beamyard/UI_BIMBeam.h>
#include <features/beamyard/UI_BeamInfo.h>
#include <features/beamyard/UI_BedInfo.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/XFSMStateData.h>
#include <framework/XFramework.h>
#include <framework/ui/UIMgr.h>
#include <support/BusRecorder.h>
#include <ui/UITestSupport.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

BIMBeamLocationData Location(const char* label, BedType type) {
    BIMBeamLocationData l;
    l.name = label;
    l.projectName = label;
    l.bedType = type;
    l.distance = 60;
    return l;
}

QueryWisdomBeamPieceInfoResult Piece(int32_t status) {
    QueryWisdomBeamPieceInfoResult r;
    r.beam_field_id = 103;
    r.daily_progress_info_name = "青龙河特大桥右幅";
    r.daily_progress_info_serial = "2-3";
    r.daily_progress_info_type = "预制梁";
    r.wisdom_beam_piece_position = 2;
    r.daily_progress_info_length = "30";
    r.daily_progress_info_tong = "C50";
    r.wisdom_beam_piece_status = status;
    r.daily_progress_info_bz_num = "BZ-03";
    r.daily_progress_info_bz = "2024-03-01";
    r.daily_progress_info_lm = "2024-03-03";
    r.daily_progress_info_jz = "2024-03-05";
    r.daily_progress_info_yh = "2024-03-07";
    r.daily_progress_info_zl = "2024-03-09";
    r.daily_progress_info_yf = "2024-03-11";
    r.daily_progress_info_cl = "2024-03-13";
    return r;
}

class BeamPanelsTest : public test::UIFixture {
protected:
    BeamPanelsTest() {
        for (const char* name : {"UI_BIMBeam", "UI_BeamInfo", "UI_BedInfo"})
            m_Loader->AddDescription(name, test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) +
                                                              "/beamyard/" + name + "/" + name +
                                                              ".prefab.json"));
        world().SetScreenSize(1920, 1080);
        Node* cameraNode = world().CreateNode("Main Camera");
        cameraNode->SetTag("MainCamera");
        cameraNode->AddComponent<Camera>();
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        for (QEventID id : {QEventID::SendCommand, QEventID::ChangeBeamLocation,
                            QEventID::ChangeFSMState, QEventID::ChangeFSMStateBIMBeam})
            m_Recorder->Listen(id);
        UI();
        StepFrames(1);
    }

    template <class T>
    T* Open(const char* name, Body data) {
        T* panel = nullptr;
        UI().OpenUI<T>(std::move(data), UILevel::Common, [&](T* p) { panel = p; });
        m_Loader->Finish(world(), name);
        EXPECT_TRUE(panel);
        StepFrames(1);
        return panel;
    }
    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    void Tap(Vec2 p) {
        Input::Of(world()).PointerDown(0, p.x, p.y);
        StepFrames(1);
        Input::Of(world()).PointerUp(0, p.x, p.y);
        StepFrames(1);
    }
    static Vec2 Centre(Component* c) {
        const UIRect r = RectTransform::Of(c->GetNode())->WorldRect();
        return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    }
    const test::EventRecorder::Entry* Last(QEventID id) const {
        return m_Recorder->Last(static_cast<int32_t>(id));
    }
    size_t Count(QEventID id) const { return m_Recorder->Count(static_cast<int32_t>(id)); }
    // The host commands sent so far, as code and argument text.
    std::vector<std::pair<APICommand, std::string>> HostCommands() const {
        std::vector<std::pair<APICommand, std::string>> out;
        for (const auto& e : m_Recorder->events)
            if (e.id == static_cast<int32_t>(QEventID::SendCommand))
                if (auto* c = e.body.As<APICommandData>())
                    out.emplace_back(c->command, c->data.ToString());
        return out;
    }
    // The labels of the entries shown, in list order.
    static std::vector<std::string> VisibleEntries(UI_BIMBeam* panel) {
        std::vector<std::string> out;
        Node* list = panel->LayoutGourp_Project->GetNode();
        for (size_t i = 0; i < list->ChildCount(); ++i)
            if (Node* entry = list->Child(i); entry->ActiveSelf())
                out.push_back(entry->FindDescendant("Text_Name")->GetComponent<Text>()->GetText());
        return out;
    }

    test::EventRecorder* m_Recorder = nullptr;
};

TEST_F(BeamPanelsTest, MainPanelFiltersStorageLocationsByLengthAndMovesToTheTappedOne) {
    auto data = std::make_shared<UI_BIMBeamData>();
    data->projectName = "梁场";
    data->arrayBeamLocationData = {
        Location("钢筋绑扎区", BedType::SteelBinding), Location("25米存梁区", BedType::Store),
        Location("制梁区", BedType::Normal), Location("30米存梁区", BedType::Store)};
    auto* panel = Open<UI_BIMBeam>("UI_BIMBeam", Body(data));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->Text_ProjectName->GetText(), "梁场");
    EXPECT_FALSE(panel->Button_Progress->GetNode()->ActiveSelf());
    EXPECT_FALSE(panel->Toggle_FullScreen->GetNode()->ActiveSelf());
    EXPECT_EQ(VisibleEntries(panel).size(), 4u);

    panel->SwitchStoreRoot("30");
    StepFrames(1);
    EXPECT_EQ(VisibleEntries(panel),
              (std::vector<std::string>{"钢筋绑扎区", "制梁区", "30米存梁区"}));
    panel->SwitchStoreRoot("25");
    StepFrames(1);
    EXPECT_EQ(VisibleEntries(panel),
              (std::vector<std::string>{"钢筋绑扎区", "25米存梁区", "制梁区"}));

    // A tap on an entry moves the camera to its location; the entry's text line stays hidden.
    auto entries = panel->LocationToggles();
    ASSERT_EQ(entries.size(), 4u);
    Toggle* casting = entries[2].first.Get();
    Tap(Centre(casting));
    ASSERT_EQ(Count(QEventID::ChangeBeamLocation), 1u);
    auto* moved = Last(QEventID::ChangeBeamLocation)->body.As<BIMBeamLocationData>();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->projectName, "制梁区");
    EXPECT_EQ(moved->bedType, BedType::Normal);
    EXPECT_TRUE(casting->IsOn());
    EXPECT_FALSE(casting->GetNode()->FindDescendant("Text_Content")->ActiveSelf());
    Tap(Centre(entries[1].first.Get()));
    EXPECT_EQ(Last(QEventID::ChangeBeamLocation)->body.As<BIMBeamLocationData>()->projectName,
              "25米存梁区");
    EXPECT_FALSE(casting->IsOn());

    QueryWisdomBeamFieldPieceStatResult totals;
    totals.beam_field_name = "一号预制梁场";
    totals.beam_field_preset = 24;
    totals.beam_field_cap = 300;
    panel->RefreshProjectPanel(totals);
    EXPECT_EQ(panel->Text_ProjectName->GetText(), "一号预制梁场");
    EXPECT_EQ(panel->Text_Manufacture->GetText(), "预制总量：24片");
    EXPECT_EQ(panel->Text_Store->GetText(), "存梁总量：300片");

    // The slide: hide moves the location part out by its width.
    Tap(Centre(panel->Button_Hide.Get()));
    EXPECT_FALSE(panel->bShow());
    EXPECT_TRUE(panel->Button_Show->GetNode()->ActiveSelf());
    StepFrames(40);
    EXPECT_FLOAT_EQ(panel->Location->AnchoredPosition().x, 400.0f);
    Tap(Centre(panel->Button_Show.Get()));
    StepFrames(40);
    EXPECT_FLOAT_EQ(panel->Location->AnchoredPosition().x, 0.0f);

    // Back closes the panel and asks for the GIS overview.
    Tap(Centre(panel->Button_Back.Get()));
    ASSERT_TRUE(Last(QEventID::ChangeFSMState));
    auto* request = Last(QEventID::ChangeFSMState)->body.As<XFSMStateData>();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->state, XFSMState::GIS);
    EXPECT_FALSE(UI().GetUI<UI_BIMBeam>());
}

TEST_F(BeamPanelsTest, BeamInfoShowsTheStepTimeAndOffersCheckAfterSteelBinding) {
    auto* info = Open<UI_BeamInfo>("UI_BeamInfo", Body());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->GetNode()->ActiveSelf());
    const std::vector<std::string> common = {"桥梁：青龙河特大桥右幅", "梁片编号：2-3",
                                             "梁片类型：预制梁", "梁片长度：30米", "砼强度：C50"};
    struct Case {
        int32_t status;
        const char* timeLine; // nullptr: no time line
        bool check;
    } cases[] = {
        {0, nullptr, true},
        {1, "绑扎时间：2024-03-01", false},
        {4, "养护时间：2024-03-07", true},
        {6, "压浆时间：2024-03-11", true},
        {7, "存梁时间：2024-03-13", true},
        {8, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto beam = std::make_shared<UI_BeamInfoData>();
        beam->beam_component_number = "YZL_Z_30_" + std::to_string(c.status);
        beam->result = Piece(c.status);
        Send(QEventID::ShowInfoPanel, Body(beam));
        StepFrames(1);
        EXPECT_TRUE(info->GetNode()->ActiveSelf());
        std::vector<std::string> expected = common;
        if (c.timeLine) expected.push_back(c.timeLine);
        EXPECT_EQ(info->Lines(), expected);
        Node* check = info->Button_Check->GetNode();
        EXPECT_EQ(check->ActiveSelf(), c.check);
        // The buttons stay below the lines, the detail button last.
        Node* detail = info->Button_Detail->GetNode();
        EXPECT_EQ(detail->SiblingIndex(), static_cast<int>(detail->Parent()->ChildCount()) - 1);
        EXPECT_EQ(check->SiblingIndex(), detail->SiblingIndex() - 1);
    }

    // Empty fields give no line.
    auto sparse = std::make_shared<UI_BeamInfoData>();
    sparse->result.daily_progress_info_serial = "9-9";
    sparse->result.wisdom_beam_piece_status = 2;
    Send(QEventID::ShowInfoPanel, Body(sparse));
    EXPECT_EQ(info->Lines(), (std::vector<std::string>{"梁片编号：9-9", "立模时间："}));

    // The grouting beam: check asks for Check mode with the record, detail hands it to the host.
    auto beam = std::make_shared<UI_BeamInfoData>();
    beam->result = Piece(6);
    Send(QEventID::ShowInfoPanel, Body(beam));
    StepFrames(1);
    Tap(Centre(info->Button_Check.Get()));
    ASSERT_TRUE(Last(QEventID::ChangeFSMStateBIMBeam));
    auto* request = Last(QEventID::ChangeFSMStateBIMBeam)->body.As<XFSMStateDataBIMBeam>();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->state, XFSMStateBIMBeam::Check);
    EXPECT_EQ(request->data.As<UI_BeamInfoData>(), beam.get());
    Tap(Centre(info->Button_Detail.Get()));
    auto commands = HostCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, APICommand::ShowBeamDetail);
    // The record written with its field names as keys, in declaration order.
    const std::string& json = commands[0].second;
    EXPECT_EQ(
        json.rfind(
            R"({"beam_field_id":103,"beam_field_name":"","daily_progress_info_name":"青龙河特大桥右幅","daily_progress_info_serial":"2-3",)",
            0),
        0u)
        << json;
    QueryWisdomBeamPieceInfoResult back;
    std::string error;
    ASSERT_TRUE(ReadJson(json, back, error)) << error;
    EXPECT_EQ(ToJson(back), ToJson(Piece(6)));

    // A bed's record or the hide event hides the beam panel.
    Send(QEventID::ShowInfoPanel, Body(std::make_shared<UI_BedInfoData>()));
    EXPECT_FALSE(info->GetNode()->ActiveSelf());
    Send(QEventID::ShowInfoPanel, Body(beam));
    Send(QEventID::HideInfoPanel);
    EXPECT_FALSE(info->GetNode()->ActiveSelf());
}

TEST_F(BeamPanelsTest, BedInfoShowsTheNumberAndCountOfItsKindAndHandsTheRecordToTheHost) {
    auto* info = Open<UI_BedInfo>("UI_BedInfo", Body());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->GetNode()->ActiveSelf());
    struct Case {
        BedType type;
        bool withResult;
        std::vector<std::string> lines;
    } cases[] = {
        {BedType::Store, false, {"台座编号：CL"}},
        {BedType::Store, true, {"台座编号：CL", "存梁数量：9"}},
        {BedType::Normal, true, {"台座编号：LM", "制梁数量：9"}},
        {BedType::SteelBinding, true, {"台座编号：BZ", "绑扎数量：9"}},
        {static_cast<BedType>(0), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto bed = std::make_shared<UI_BedInfoData>();
        bed->daily_progress_info_bz_num = "BZ";
        bed->daily_progress_info_lm_num = "LM";
        bed->daily_progress_info_cl_num = "CL";
        bed->bedType = c.type;
        bed->hasResult = c.withResult;
        bed->result.total_count = 9;
        Send(QEventID::ShowInfoPanel, Body(bed));
        StepFrames(1);
        EXPECT_TRUE(info->GetNode()->ActiveSelf());
        EXPECT_EQ(info->Lines(), c.lines);
        Node* button = info->Button_Check->GetNode();
        EXPECT_EQ(button->SiblingIndex(), static_cast<int>(button->Parent()->ChildCount()) - 1);
    }

    auto bed = std::make_shared<UI_BedInfoData>();
    bed->beam_field_id = 103;
    bed->daily_progress_info_cl_num = "CL-01";
    bed->bedType = BedType::Store;
    bed->hasResult = true;
    bed->result.total_count = 1;
    bed->result.result = {Piece(7)};
    Send(QEventID::ShowInfoPanel, Body(bed));
    StepFrames(1);
    Tap(Centre(info->Button_Check.Get()));
    auto commands = HostCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, APICommand::ShowBedDetail);
    const std::string& json = commands[0].second;
    EXPECT_EQ(
        json.rfind(
            R"({"beam_field_id":103,"daily_progress_info_bz_num":"","daily_progress_info_lm_num":"","daily_progress_info_cl_num":"CL-01","bedType":3,"result":{)",
            0),
        0u)
        << json;
    UI_BedInfoData back;
    std::string error;
    ASSERT_TRUE(ReadJson(json, back, error)) << error;
    EXPECT_EQ(back.result.total_count, 1);
    ASSERT_EQ(back.result.result.size(), 1u);
    EXPECT_EQ(ToJson(back.result.result[0]), ToJson(Piece(7)));

    // A beam's record hides the bed panel.
    Send(QEventID::ShowInfoPanel, Body(std::make_shared<UI_BeamInfoData>()));
    EXPECT_FALSE(info->GetNode()->ActiveSelf());
}

} // namespace
} // namespace orvex
