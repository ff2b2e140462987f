// The GIS manager through its events, against the project server on loopback with the sample
// project's data (assets/server).
#include <features/gis/GisManager.h>
#include <framework/QEventID.h>
#include <framework/WaitingManagerData.h>
#include <framework/XFSMStateData.h>
#include <framework/XFramework.h>
#include <net/RequestManager.h>
#include <net/XHttpManager.h>
#include <support/BusRecorder.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// The config_gis field names the same file that ends CONFIG_PATH. A fault set on that path
// therefore hits the configuration download of a start-up run with this user data, and the two
// constants have to change together.
constexpr const char* USER_DATA =
    R"({"userid":"u1001","platform":5,"organ_id":1,"organ_node":1,"config_gis":"config_gis.json","authority":"1111"})";
constexpr const char* CONFIG_PATH = "/OrvexAssets/Config/config_gis.json";

// Replaces only the body and leaves the rule's other fields at their defaults. Used bare, it suits
// the files fetched as plain JSON, such as the configuration and the stored summaries.
server::FaultRule Answer(std::string body) {
    server::FaultRule f;
    f.body = std::move(body);
    return f;
}
// Wraps ext as the list queries' answers are wrapped, so a test writes just the inner JSON. The
// envelope itself stays well formed, and only the content of ext can make the manager reject the
// answer.
server::FaultRule Envelope(std::string_view ext) {
    return Answer(XHttpResponse::Write(0, "", ext));
}
// Makes the request itself fail, with no body set, in contrast to Answer and Envelope, which
// deliver text that may turn out to be unreadable.
server::FaultRule Status(int status) {
    server::FaultRule f;
    f.status = status;
    return f;
}

class GisManagerTest : public test::NetFixture {
protected:
    GisManagerTest() {
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        // The recorder starts listening before either manager is created, so events sent while
        // they are being created are recorded too.
        for (QEventID id :
             {QEventID::OnInitAnotherManager, QEventID::SetTagConfigToBIM, QEventID::OpenGisView,
              QEventID::CloseGisView, QEventID::ChangeFSMState, QEventID::AddBridgePanel,
              QEventID::AddBeamPanel, QEventID::AddRoadPanel})
            m_Recorder->Listen(id);
        // Camera events have an enum of their own, so this one can't join the QEventID list above.
        // EventKey accepts both kinds.
        m_Recorder->Listen(QEventIDCamera::MoveCameraToPositionZoom);
        // The order of the viewer: the GIS manager takes the user data before the catalogue
        // announces itself.
        m_Gis = XFramework::Create()->CreateManager<GisManager>();
        XFramework::Create()->CreateManager<RequestManager>();
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }

    // Runs the start-up up to the manager's report; returns it (null when none came).
    std::shared_ptr<WaitingManagerData> StartUp(const char* userData = USER_DATA) {
        // A test may start up several times on one recorder. Comparing with the count taken here
        // makes the wait below end on a new report and not on one left from an earlier run.
        const size_t before = Reports();
        Send(QEventID::InitManagerConfig, Body(m_Server.ConfigUrl("")));
        Send(QEventID::SetUserData, Body(std::string(userData)));
        // The null return lets the caller's ASSERT_TRUE stop the test when the wait ends without a
        // report, instead of handing out the report of an earlier start-up.
        if (!RunUntilNet([&] { return Reports() > before; })) return nullptr;
        return LastReport();
    }
    size_t Reports() const {
        // Counts by body type and sender ID, not by event ID, because another manager may send the
        // same kind of data and must not be taken for the GIS manager.
        size_t n = 0;
        for (auto& e : m_Recorder->events)
            if (auto* d = e.body.As<WaitingManagerData>();
                d && d->senderMgrID == GisManager::kManagerId)
                ++n;
        return n;
    }
    std::shared_ptr<WaitingManagerData> LastReport() const {
        // Searches from the newest entry back, so after repeated start-ups the latest result is
        // returned. The filter has to stay the same as in Reports, or the wait in StartUp could
        // end on one entry and return another.
        for (auto it = m_Recorder->events.rbegin(); it != m_Recorder->events.rend(); ++it)
            if (auto d = it->body.Share<WaitingManagerData>();
                d && d->senderMgrID == GisManager::kManagerId)
                return d;
        return nullptr;
    }
    const test::EventRecorder::Entry* Last(EventKey id) const { return m_Recorder->Last(id.id); }
    size_t Count(EventKey id) const { return m_Recorder->Count(id.id); }

    GisManager* m_Gis = nullptr;
    test::EventRecorder* m_Recorder = nullptr;
};

// Follows one good start-up from the raw server lists to the published map. The cleaning runs
// first, then the markers are matched with the records that are left, and the report closes the
// sequence.
TEST_F(GisManagerTest, StartUpCleansTheListsMatchesMarkersAndReports) {
    auto report = StartUp();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->bSuccees);
    EXPECT_EQ(report->receiverMgrID, 2000);

    // The duplicate and the untagged unit project are dropped; the first record of a tag wins.
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "QueryAllUnitProjectInfoResult.unit_project_tag is "
                                                "exists already! 106 青龙河特大桥（重复）"));
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error, "QueryAllUnitProjectInfoResult.unit_project_tag is null! 107 未标记涵洞"));
    const auto& config = m_Gis->Config();
    ASSERT_TRUE(config && config->projectGroupData);
    std::vector<int32_t> kept;
    for (auto& r : config->projectGroupData->result) kept.push_back(r.unit_project_id);
    // 108 survives the cleaning but is missing from the map checked below, because the map is
    // built from the markers of the configuration and not from the server's records.
    EXPECT_EQ(kept, (std::vector<int32_t>{101, 102, 103, 104, 105, 108, 109}));

    // The map goes to the feature managers: the markers of the configuration, by server ID; a
    // marker without a server record sits under 0 with no server data.
    auto* entry = Last(QEventID::SetTagConfigToBIM);
    ASSERT_TRUE(entry);
    auto* dict = entry->body.As<TagDataDictionary>();
    ASSERT_TRUE(dict);
    std::vector<int32_t> ids;
    for (auto& [id, tag] : *dict) ids.push_back(id);
    // The IDs are compared in the order in which the map yields them, so this also expects
    // ascending keys, with the unmatched marker's 0 in front.
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 101, 102, 103, 104, 105, 109}));
    EXPECT_EQ(dict->at(101)->projectName, "青龙河特大桥");
    EXPECT_EQ(dict->at(101)->projectData.unit_project_pile_length, "770.5");
    EXPECT_EQ(dict->at(0)->project_orvex, "Bridge_Old");
    EXPECT_EQ(dict->at(101).get(), &config->arrayTagData[0]); // the configuration's own marker

    // Videos are matched by tag.
    ASSERT_EQ(config->arrayVideoData.size(), 2u);
    EXPECT_EQ(config->arrayVideoData[0].serverData.video_id, 1);
    EXPECT_EQ(config->arrayVideoData[1].serverData.camera, "隧道洞口");
}

// Breaks one loading step per case and expects a report each time, since whoever waits for the
// manager would otherwise wait for ever. The same manager lives through the whole loop, so each
// case also starts from the state the previous failure left.
TEST_F(GisManagerTest, FailedStartUpStepsStillReportUnsuccessfully) {
    struct Case {
        const char* name;
        std::string key;
        server::FaultRule fault;
        // Null where the case checks only the unsuccessful report and no particular log line.
        const char* logged;
    };
    // The cases mix failed requests (500, 503) with answers that arrive but can't be used: JSON
    // that breaks off in the middle of an array, and a number where the project list should be.
    const Case cases[] = {
        {"config download", CONFIG_PATH, Status(500), "Load gis config failed!"},
        {"config text", CONFIG_PATH, Answer("{\"arrayTagData\": [1, 2"),
         "GIS config is null! Initialize GIS failed!"},
        {"video list after the project list", "QueryYsyVideoList", Status(503), nullptr},
        {"project list", "QueryAllUnitProjectInfo", Envelope("{\"result\": 5}"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Server.Server().ClearFaults();
        // Faults are cleared before the next one is set, so exactly one step fails per case. The
        // log is cleared as well, or a message from an earlier case could satisfy the check.
        m_Server.Server().SetFault(c.key, c.fault);
        m_Log.Clear();
        // Later user data makes the catalogue re-announce itself, which runs the loading again.
        auto report = StartUp();
        ASSERT_TRUE(report);
        EXPECT_FALSE(report->bSuccees);
        if (c.logged) {
            EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.logged));
        }
    }
    // Once the server behaves again, a reload reports success.
    m_Server.Server().ClearFaults();
    auto report = StartUp();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->bSuccees);
}

// Records 7 and 8 share tag A, so 8 is dropped. The second record with ID 7 passes the cleaning
// because its tag B is new, but marker B then finds key 7 already taken by marker A. The map ends
// with one entry, 7, holding A and "first".
TEST_F(GisManagerTest, DuplicateVideoTagsAndMarkersSharingAnIdKeepTheFirst) {
    // Two markers whose records carry the same unit project ID, and a video list with a repeated
    // and an empty tag.
    m_Server.Server().SetFault(CONFIG_PATH, Answer(R"({"arrayTagData":[
        {"project_orvex":"A","distance":1},{"project_orvex":"B","distance":2}],
        "arrayVideoData":[{"video_tag_bim":"V1"},{"video_tag_bim":"V2"}]})"));
    m_Server.Server().SetFault("QueryAllUnitProjectInfo", Envelope(R"({"result":[
        {"unit_project_id":7,"unit_project_tag":"A","unit_project_name":"first"},
        {"unit_project_id":8,"unit_project_tag":"A","unit_project_name":"second"},
        {"unit_project_id":7,"unit_project_tag":"B","unit_project_name":"same id"}]})"));
    m_Server.Server().SetFault("QueryYsyVideoList", Envelope(R"({"result":[
        {"video_id":1,"video_tag_bim":"V1","camera":"c1"},{"video_id":2,"video_tag_bim":"V1","camera":"c2"},
        {"video_id":3,"video_tag_bim":"","camera":"c3"}]})"));
    auto report = StartUp();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->bSuccees);
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error,
        "QueryAllUnitProjectInfoResult.unit_project_tag is exists already! 8 second"));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                               "QueryYsyVideoListResult.video_tag_bim is exists already! 2 V1"));
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "QueryYsyVideoListResult.video_tag_bim is null! 3 c3"));

    auto* dict = Last(QEventID::SetTagConfigToBIM)->body.As<TagDataDictionary>();
    ASSERT_TRUE(dict);
    ASSERT_EQ(dict->size(), 1u);
    EXPECT_EQ(dict->at(7)->project_orvex, "A");
    EXPECT_EQ(dict->at(7)->projectName, "first");
    const auto& videos = m_Gis->Config()->arrayVideoData;
    EXPECT_EQ(videos[0].serverData.camera, "c1");
    // Marker V2 has no record in the list, so it stays in the array without server data. The
    // dropped records 2 and 3 must not end up on it.
    EXPECT_FALSE(videos[1].HasServerData());
}

TEST_F(GisManagerTest, SceneTransferAndCameraFlightsByUnitProjectId) {
    ASSERT_TRUE(StartUp());
    struct Transfer {
        const char* body;
        const char* logged;
        // The failing rows carry Start merely to fill the field. The loop goes on to the next row
        // before it reads the state.
        XFSMState state;
    };
    // "12x" has to fail as a whole and not be read as 12. 105 is a known marker, but its road type
    // has no scene to change to, while 999 matches no marker at all.
    for (const Transfer& t :
         {Transfer{"12x", "Parse project_unit_id to int error. ", XFSMState::Start},
          Transfer{"105", "SceneTransfer can not find scene type : BIMRoad", XFSMState::Start},
          Transfer{"999", "TagData is not found! 999", XFSMState::Start},
          Transfer{"101", nullptr, XFSMState::BIMBridge},
          Transfer{"102", nullptr, XFSMState::BIMTunnel},
          Transfer{"103", nullptr, XFSMState::BIMBeam}}) {
        SCOPED_TRACE(t.body);
        m_Log.Clear();
        const size_t before = Count(QEventID::ChangeFSMState);
        Send(QEventID::SceneTransfer, Body(std::string(t.body)));
        if (t.logged) {
            EXPECT_TRUE(m_Log.Contains(LogLevel::Error, t.logged));
            EXPECT_EQ(Count(QEventID::ChangeFSMState), before);
            continue;
        }
        auto* state = Last(QEventID::ChangeFSMState)->body.As<XFSMStateData>();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->state, t.state);
        ASSERT_TRUE(state->data.AsString());
        // The ID travels on as the text that was received, so the state that is entered knows
        // which unit project to show.
        EXPECT_EQ(*state->data.AsString(), t.body);
    }

    for (auto [body, logged] : {std::pair{"", "Data is null!"},
                                std::pair{"x1", "SendPosition2Camera : Parse projectID error!"},
                                std::pair{"999", "TagData is not found! 999"}}) {
        m_Log.Clear();
        Send(QEventID::SendPosition2Camera, Body(std::string(body)));
        EXPECT_TRUE(m_Log.Contains(LogLevel::Error, logged)) << body;
    }
    // Counted over the whole test, so this covers the three bad requests above as well as the
    // scene transfers before them.
    EXPECT_EQ(Count(QEventIDCamera::MoveCameraToPositionZoom), 0u);
    Send(QEventID::SendPosition2Camera, Body(std::string("103")));
    auto* fly = Last(QEventIDCamera::MoveCameraToPositionZoom)->body.As<CameraAnimationData>();
    ASSERT_TRUE(fly);
    // The third marker is the one matched with unit project 103. Pose and distance are compared
    // with the configuration, while the zoom limit and the flight time are compared with fixed
    // numbers.
    const TagData& beam = m_Gis->Config()->arrayTagData[2];
    EXPECT_EQ(fly->position, beam.position.ToVec3());
    EXPECT_EQ(fly->rotation, beam.rotation.ToVec3());
    EXPECT_EQ(fly->distance, beam.distance);
    EXPECT_TRUE(fly->bSaveData);
    EXPECT_EQ(fly->maxZoomDistance, 64);
    EXPECT_FLOAT_EQ(fly->time, 0.5f);
}

// InitGIS before any configuration exists must log an error and open nothing. Once loaded, the
// view can be opened and closed repeatedly with the same configuration object.
TEST_F(GisManagerTest, InitAndResetOpenAndCloseTheView) {
    Send(QEventID::InitGIS, Body(true));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "GisConfig is null!"));
    EXPECT_EQ(Count(QEventID::OpenGisView), 0u);

    ASSERT_TRUE(StartUp());
    // Both values go through the same shared object, so the second round shows that
    // moveToLastCameraPosition is written on each InitGIS. Close events add up: one after the
    // first round, two after the second.
    for (bool back : {false, true}) {
        Send(QEventID::InitGIS, Body(back));
        auto config = Last(QEventID::OpenGisView)->body.Share<GisConfig>();
        ASSERT_EQ(config, m_Gis->Config());
        EXPECT_EQ(config->moveToLastCameraPosition, back);
        Send(QEventID::ResetGIS);
        EXPECT_EQ(Count(QEventID::CloseGisView), back ? 2u : 1u);
    }
    Send(QEventID::SetProgressSummaryOrganID, Body(int32_t(12)));
    EXPECT_EQ(m_Gis->SelectedOrganID(), 12);
}

TEST_F(GisManagerTest, StoredSummariesBecomeCardEvents) {
    ASSERT_TRUE(StartUp());
    Send(QEventID::LoadGISProgress);
    // The three summaries are requested separately and may arrive in any order, so the wait covers
    // all three before a body is read.
    ASSERT_TRUE(RunUntilNet([&] {
        return Count(QEventID::AddBridgePanel) && Count(QEventID::AddBeamPanel) &&
               Count(QEventID::AddRoadPanel);
    }));
    EXPECT_EQ(
        Last(QEventID::AddBridgePanel)->body.As<QueryProgressRateSummaryResult>()->bridge_unit_id,
        101);
    EXPECT_EQ(
        Last(QEventID::AddBeamPanel)->body.As<QueryWisdomBeamBeamFieldSummaryResult>()->beam_count,
        240);
    EXPECT_EQ(Last(QEventID::AddRoadPanel)->body.As<QueryRoadBaseBuildStatResult>()->details.size(),
              2u);

    // An empty summary and an unreadable one send nothing.
    m_Server.Server().SetFault("/OrvexAssets/Config/QueryProgressRateSummaryResponse.json",
                               Answer(R"({"result":[]})"));
    m_Server.Server().SetFault("/OrvexAssets/Config/QueryRoadBaseBuildStatResponse.json",
                               Answer("[oops"));
    m_Log.Clear();
    Send(QEventID::LoadGISProgress);
    // The beam summary has no fault and must arrive a second time, while the other two must have
    // logged their errors. Only when the three answers are dealt with does an unchanged count of 1
    // prove that no card was sent.
    ASSERT_TRUE(RunUntilNet([&] {
        return Count(QEventID::AddBeamPanel) == 2 &&
               m_Log.Contains(LogLevel::Error,
                              "queryProgressRateSummaryResponse.result.Length is 0!") &&
               m_Log.Contains(LogLevel::Error, "QueryRoadBaseBuildStatResponse is null!");
    }));
    EXPECT_EQ(Count(QEventID::AddBridgePanel), 1u);
    EXPECT_EQ(Count(QEventID::AddRoadPanel), 1u);
}

} // namespace
} // namespace orvex
