// The beam yard manager through its events, against the project server on loopback with the
// sample project's data (assets/server).
#include <engine/scene/Node.h>
#include <features/beamyard/BIMBeamManager.h>
#include <framework/QEventID.h>
#include <framework/WaitingManagerData.h>
#include <framework/XFramework.h>
#include <net/RequestManager.h>
#include <net/XHttpManager.h>
#include <support/BusRecorder.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>

#include <chrono>

namespace orvex {
namespace {

constexpr const char* USER_DATA =
    R"({"userid":"u1001","platform":5,"organ_id":1,"organ_node":1,"config_gis":"config_gis.json","authority":"1111"})";
constexpr const char* CONFIG_FILE = "config_beam_test.json";
constexpr const char* CONFIG_PATH = "/OrvexAssets/Config/config_beam_test.json";
constexpr const char* CONFIG_TEXT = R"({
    "assetName": ["BeamField_01"],
    "cameraConfig": {"cameraObjName": "Main Camera", "farClipPlane": 3000},
    "projectData": {"unit_project_id": 55},
    "uiData": {"projectName": "一号预制梁场", "pile": "K14+200", "arrayBeamLocationData": [
        {"name": "Normal", "projectName": "制梁区", "position": {"x": 10, "y": 0, "z": 5},
         "distance": 60, "bedType": 2},
        {"name": "Store30", "projectName": "30米存梁区", "bedType": 3}]}})";

server::FaultRule Answer(std::string body) {
    server::FaultRule f;
    f.body = std::move(body);
    return f;
}
server::FaultRule Status(int status) {
    server::FaultRule f;
    f.status = status;
    return f;
}
server::FaultRule Delay(double seconds) {
    server::FaultRule f;
    f.delaySeconds = seconds;
    return f;
}

class BeamManagerTest : public test::NetFixture {
protected:
    BeamManagerTest() {
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        for (QEventID id :
             {QEventID::OnInitAnotherManager, QEventID::OpenBIMBeamView, QEventID::CloseBIMBeamView,
              QEventID::ChangeFSMStateBIMBeam, QEventID::OnQueryWisdomBeamPieceInfoLoaded,
              QEventID::OnQueryWisdomBeamFieldPieceStatLoaded,
              QEventID::OnRequestQueryWisdomBedPieceInfoLoaded, QEventID::EnableCheckMode,
              QEventID::DisableCheckMode})
            m_Recorder->Listen(id);
        m_Beam = XFramework::Create()->CreateManager<BIMBeamManager>();
        XFramework::Create()->CreateManager<RequestManager>();
        m_Server.Server().SetFault(CONFIG_PATH, Answer(CONFIG_TEXT));
        auto tag = std::make_shared<TagData>();
        tag->urlConfig = CONFIG_FILE;
        tag->projectData.unit_project_id = 103;
        tag->projectData.unit_project_name = "一号预制梁场";
        m_Tags->emplace(103, tag);
        auto absent = std::make_shared<TagData>();
        absent->urlConfig = "config_beam_absent.json";
        m_Tags->emplace(104, absent);
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    void StartUp() {
        Send(QEventID::InitManagerConfig, Body(m_Server.ConfigUrl("")));
        Send(QEventID::SetUserData, Body(std::string(USER_DATA)));
        Send(QEventID::SetTagConfigToBIM, Body(m_Tags));
    }
    bool Open() {
        const size_t before = Count(QEventID::OpenBIMBeamView);
        Send(QEventID::InitBIMBeam, Body(std::string("103")));
        return RunUntilNet([&] { return Count(QEventID::OpenBIMBeamView) > before; });
    }
    void ChangeState(XFSMStateBIMBeam state, Body data = {}) {
        Send(QEventID::ChangeFSMStateBIMBeam,
             Body(XFSMStateDataBIMBeam::Allocate(state, std::move(data))));
    }
    // A bed pick as the view builds it: the number in the field of the bed's kind.
    std::shared_ptr<UI_BedInfoData> PickBed(Node* bed, BedType type) {
        auto data = std::make_shared<UI_BedInfoData>();
        data->unitTransform = bed;
        data->bedType = type;
        std::string& number = type == BedType::SteelBinding ? data->daily_progress_info_bz_num
                              : type == BedType::Normal     ? data->daily_progress_info_lm_num
                                                            : data->daily_progress_info_cl_num;
        number = bed->Name();
        Send(QEventID::RequestQueryWisdomBedPieceInfo, Body(data));
        return data;
    }
    void Settle(double seconds = 0.6) {
        const double until = Now() + seconds;
        RunUntilNet([&] { return Now() >= until; }, seconds + 5);
    }
    static double Now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    const test::EventRecorder::Entry* Last(EventKey id) const { return m_Recorder->Last(id.id); }
    size_t Count(EventKey id) const { return m_Recorder->Count(id.id); }
    size_t PieceRequests() { return m_Server.Server().OperationCount("QueryWisdomBeamPieceInfo"); }

    BIMBeamManager* m_Beam = nullptr;
    test::EventRecorder* m_Recorder = nullptr;
    std::shared_ptr<TagDataDictionary> m_Tags = std::make_shared<TagDataDictionary>();
};

TEST_F(BeamManagerTest, StartUpReportsWhetherThePrefixArrived) {
    Send(QEventID::InitManagerConfig, Body(std::string()));
    auto* report = Last(QEventID::OnInitAnotherManager)->body.As<WaitingManagerData>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->senderMgrID, 10000);
    EXPECT_EQ(report->receiverMgrID, -1);
    EXPECT_FALSE(report->bSuccees);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "urlConfigPrefix is null or empty"));
}

TEST_F(BeamManagerTest, OpeningReadsTheYardConfigurationOfTheUnitProject) {
    StartUp();
    auto* report = Last(QEventID::OnInitAnotherManager)->body.As<WaitingManagerData>();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->bSuccees);
    struct Case {
        Body id;
        const char* error;
    } bad[] = {
        {Body(std::string()), "Initialize BIMBeam failed! project_unit_id is null!"},
        {Body(int32_t(103)), "Initialize BIMBeam failed! project_unit_id is null!"},
        {Body(std::string("10x")), "Parse project_unit_id to int error. "},
        {Body(std::string("777")), "TagData is not found! 777"},
    };
    for (const Case& c : bad) {
        m_Log.Clear();
        Send(QEventID::InitBIMBeam, c.id);
        EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.error)) << c.error;
    }
    // A configuration the server lacks.
    Send(QEventID::InitBIMBeam, Body(std::string("104")));
    ASSERT_TRUE(
        RunUntilNet([&] { return m_Log.Contains(LogLevel::Error, "Load beam config failed!"); }));
    EXPECT_EQ(Count(QEventID::OpenBIMBeamView), 0u);
    EXPECT_FALSE(m_Beam->IsInit());

    ASSERT_TRUE(Open());
    auto config = Last(QEventID::OpenBIMBeamView)->body.Share<BIMBeamConfig>();
    ASSERT_TRUE(config);
    // The unit project comes from the table, never from the file.
    EXPECT_EQ(config->projectData.unit_project_id, 103);
    EXPECT_EQ(config->assetName, std::vector<std::string>{"BeamField_01"});
    EXPECT_EQ(config->uiData.projectName, "一号预制梁场");
    ASSERT_EQ(config->uiData.arrayBeamLocationData.size(), 2u);
    EXPECT_EQ(config->uiData.arrayBeamLocationData[0].bedType, BedType::Normal);
    EXPECT_EQ(config->uiData.arrayBeamLocationData[0].distance, 60.0f);
    EXPECT_EQ(config->uiData.arrayBeamLocationData[1].bedType, BedType::Store);
    EXPECT_TRUE(m_Beam->IsInit());
}

TEST_F(BeamManagerTest, TheYardAsksForEveryPieceUpToStorage) {
    StartUp();
    ASSERT_TRUE(Open());
    Send(QEventID::RequestQueryWisdomBeamPieceInfo);
    EXPECT_EQ(m_Beam->m_ListXHttpRequest.size(), 1u);
    ASSERT_TRUE(RunUntilNet([&] { return Count(QEventID::OnQueryWisdomBeamPieceInfoLoaded) > 0; }));
    EXPECT_TRUE(m_Beam->m_ListXHttpRequest.empty());
    auto pieces = Last(QEventID::OnQueryWisdomBeamPieceInfoLoaded)
                      ->body.Share<QueryWisdomBeamPieceInfoResponse>();
    ASSERT_TRUE(pieces);
    // The server keeps the steps 0 to 7 the request names: the erected beam is not listed.
    ASSERT_EQ(pieces->result.size(), 21u);
    for (const auto& r : pieces->result) {
        EXPECT_EQ(r.beam_field_id, 103);
        EXPECT_NE(r.wisdom_beam_piece_status, static_cast<int32_t>(BeamState::Setup));
    }
    // The first record decides the storage area shown: the sample yard shows its 30 m area.
    EXPECT_EQ(pieces->result.front().daily_progress_info_length, "30");

    // A reply of another shape still reaches the view, without a body.
    server::FaultRule empty;
    empty.envelopeState = 0;
    m_Server.Server().SetFault("QueryWisdomBeamPieceInfo", empty);
    Send(QEventID::RequestQueryWisdomBeamPieceInfo);
    ASSERT_TRUE(RunUntilNet([&] { return Count(QEventID::OnQueryWisdomBeamPieceInfoLoaded) > 1; }));
    EXPECT_TRUE(Last(QEventID::OnQueryWisdomBeamPieceInfoLoaded)->body.IsEmpty());
    // A failed request sends nothing.
    m_Server.Server().SetFault("QueryWisdomBeamPieceInfo", Status(500));
    Send(QEventID::RequestQueryWisdomBeamPieceInfo);
    ASSERT_TRUE(RunUntilNet([&] { return m_Beam->m_ListXHttpRequest.empty(); }));
    Settle(0.2);
    EXPECT_EQ(Count(QEventID::OnQueryWisdomBeamPieceInfoLoaded), 2u);
}

TEST_F(BeamManagerTest, TheYardTotalsAreTheFirstRecordOfTheReply) {
    StartUp();
    ASSERT_TRUE(Open());
    Send(QEventID::RequestQueryWisdomBeamFieldPieceStat);
    ASSERT_TRUE(
        RunUntilNet([&] { return Count(QEventID::OnQueryWisdomBeamFieldPieceStatLoaded) > 0; }));
    auto totals = Last(QEventID::OnQueryWisdomBeamFieldPieceStatLoaded)
                      ->body.Share<QueryWisdomBeamFieldPieceStatResult>();
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->beam_field_name, "一号预制梁场");
    EXPECT_EQ(totals->beam_field_preset, 24);
    EXPECT_EQ(totals->beam_field_cap, 300);

    // A reply without records is logged and shows nothing.
    server::FaultRule empty;
    empty.envelopeState = 0;
    m_Server.Server().SetFault("QueryWisdomBeamFieldPieceStat", empty);
    Send(QEventID::RequestQueryWisdomBeamFieldPieceStat);
    ASSERT_TRUE(RunUntilNet([&] { return m_Beam->m_ListXHttpRequest.empty(); }));
    Settle(0.1);
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "QueryWisdomBeamFieldPieceStatResponse data is error!"));
    EXPECT_EQ(Count(QEventID::OnQueryWisdomBeamFieldPieceStatLoaded), 1u);
}

TEST_F(BeamManagerTest, PickingTheSameBedTwiceAsksOnce) {
    StartUp();
    ASSERT_TRUE(Open());
    Node* bed = world().CreateNode("CL-01");
    auto first = PickBed(bed, BedType::Store);
    EXPECT_TRUE(m_Beam->BedRequestInFlight());
    ASSERT_TRUE(
        RunUntilNet([&] { return Count(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded) > 0; }));
    auto shown =
        Last(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded)->body.Share<UI_BedInfoData>();
    EXPECT_EQ(shown, first);
    EXPECT_EQ(first->beam_field_id, 103);
    ASSERT_TRUE(first->hasResult);
    // The request names the bed and no status bounds: the server answers the nine beams on it.
    EXPECT_EQ(first->result.total_count, 9);
    for (const auto& r : first->result.result) EXPECT_EQ(r.daily_progress_info_cl_num, "CL-01");

    auto second = PickBed(bed, BedType::Store);
    ASSERT_EQ(Count(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded), 2u);
    EXPECT_EQ(Last(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded)->body.Share<UI_BedInfoData>(),
              first);
    EXPECT_NE(second, first);
    Settle(0.2);
    EXPECT_EQ(PieceRequests(), 1u);
    EXPECT_EQ(m_Beam->CachedBedCount(), 1u);
}

TEST_F(BeamManagerTest, OnlyTheLatestBedPickIsFetched) {
    StartUp();
    ASSERT_TRUE(Open());
    m_Server.Server().SetFault("QueryWisdomBeamPieceInfo", Delay(0.3));
    Node* a = world().CreateNode("LM-02");
    Node* b = world().CreateNode("BZ-01");
    PickBed(a, BedType::Normal);
    ASSERT_TRUE(RunUntilNet([&] { return PieceRequests() > 0; }));
    auto picked = PickBed(b, BedType::SteelBinding);
    EXPECT_EQ(m_Beam->m_ListXHttpRequest.size(), 1u); // A left the running list
    ASSERT_TRUE(
        RunUntilNet([&] { return Count(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded) > 0; }));
    Settle();
    ASSERT_EQ(Count(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded), 1u);
    EXPECT_EQ(Last(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded)->body.Share<UI_BedInfoData>(),
              picked);
    ASSERT_FALSE(picked->result.result.empty());
    for (const auto& r : picked->result.result) EXPECT_EQ(r.daily_progress_info_bz_num, "BZ-01");
    EXPECT_EQ(m_Beam->CachedBedCount(), 1u);

    // A reply of another shape, or a failure, shows nothing and caches nothing.
    m_Server.Server().SetFault("QueryWisdomBeamPieceInfo", Answer("[]"));
    PickBed(a, BedType::Normal);
    ASSERT_TRUE(RunUntilNet([&] { return !m_Beam->BedRequestInFlight(); }));
    m_Server.Server().SetFault("QueryWisdomBeamPieceInfo", Status(500));
    PickBed(a, BedType::Normal);
    ASSERT_TRUE(RunUntilNet([&] { return !m_Beam->BedRequestInFlight(); }));
    Settle(0.1);
    EXPECT_EQ(Count(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded), 1u);
    EXPECT_EQ(m_Beam->CachedBedCount(), 1u);
    EXPECT_TRUE(m_Beam->m_ListXHttpRequest.empty());
}

TEST_F(BeamManagerTest, SubStatesFollowTheTransitionTableAndResetClosesTheView) {
    // Reset before any opening only clears the flag.
    Send(QEventID::ResetBIMBeam);
    EXPECT_EQ(Count(QEventID::ChangeFSMStateBIMBeam), 0u);
    EXPECT_EQ(Count(QEventID::CloseBIMBeamView), 0u);

    auto beam = std::make_shared<UI_BeamInfoData>();
    ChangeState(XFSMStateBIMBeam::Check, Body(beam));
    EXPECT_EQ(m_Beam->FSM().CurState(), XFSMStateBIMBeam::Idle);
    EXPECT_EQ(Count(QEventID::EnableCheckMode), 0u);
    ChangeState(XFSMStateBIMBeam::Roaming);
    ChangeState(XFSMStateBIMBeam::Check, Body(beam));
    EXPECT_EQ(m_Beam->FSM().CurState(), XFSMStateBIMBeam::Check);
    ASSERT_EQ(Count(QEventID::EnableCheckMode), 1u);
    EXPECT_EQ(Last(QEventID::EnableCheckMode)->body.Share<UI_BeamInfoData>(), beam);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "Change FSM BIMBeam state : Roaming -> Check"));

    // Leaving the yard in Check: the Idle request is refused and the machine stays in Check;
    // the next entry's Roaming request leaves Check through its exit.
    StartUp();
    ASSERT_TRUE(Open());
    Node* bed = world().CreateNode("CL-02");
    PickBed(bed, BedType::Store);
    ASSERT_TRUE(RunUntilNet([&] { return m_Beam->CachedBedCount() == 1; }));
    const size_t requests = Count(QEventID::ChangeFSMStateBIMBeam);
    Send(QEventID::ResetBIMBeam);
    EXPECT_EQ(Count(QEventID::CloseBIMBeamView), 1u);
    EXPECT_EQ(Count(QEventID::ChangeFSMStateBIMBeam), requests + 1);
    EXPECT_EQ(m_Beam->FSM().CurState(), XFSMStateBIMBeam::Check);
    EXPECT_FALSE(m_Beam->IsInit());
    EXPECT_EQ(m_Beam->CachedBedCount(), 0u);
    ChangeState(XFSMStateBIMBeam::Roaming);
    EXPECT_EQ(Count(QEventID::DisableCheckMode), 1u);
    EXPECT_EQ(m_Beam->FSM().CurState(), XFSMStateBIMBeam::Roaming);
}

TEST_F(BeamManagerTest, LeavingWhileTheConfigurationLoadsOpensNothing) {
    StartUp();
    m_Server.Server().SetFault(CONFIG_PATH, [] {
        server::FaultRule f = Answer(CONFIG_TEXT);
        f.delaySeconds = 0.3;
        return f;
    }());
    Send(QEventID::InitBIMBeam, Body(std::string("103")));
    Send(QEventID::ResetBIMBeam);
    Settle();
    EXPECT_EQ(Count(QEventID::OpenBIMBeamView), 0u);
    EXPECT_FALSE(m_Beam->IsInit());
    EXPECT_TRUE(m_Beam->m_ListXHttpRequest.empty());
}

} // namespace
} // namespace orvex
