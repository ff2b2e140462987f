// The bridge manager through its events, against the project server on loopback with the
// sample project's data (assets/server).
#include <engine/scene/Node.h>
#include <features/bridge/BIMBridgeManager.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/WaitingManagerData.h>
#include <framework/XFramework.h>
#include <net/RequestManager.h>
#include <net/XHttpManager.h>
#include <net/records/InspectionRecords.h>
#include <support/BusRecorder.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// StartUp sends this as a plain string with SetUserData, so it has to stay valid JSON text.
constexpr const char* USER_DATA =
    R"({"userid":"u1001","platform":5,"organ_id":1,"organ_node":1,"config_gis":"config_gis.json","authority":"1111"})";
constexpr const char* CONFIG_FILE = "config_bridge_test.json";
// Ends in CONFIG_FILE. The tag names the file and the fault rule is keyed by this path, so the two
// constants have to change together; otherwise the download no longer meets the rule that answers
// it.
constexpr const char* CONFIG_PATH = "/OrvexAssets/Config/config_bridge_test.json";
// The unit project id 55 differs on purpose from the 101 of the tag set up in the fixture, so that
// a test can tell whose projectData ended up in the configuration. The block range, clip plane,
// map position and first location are compared as numbers in
// OpeningReadsTheConfigurationOfTheUnitProject.
constexpr const char* CONFIG_TEXT = R"({
    "assetName": ["Bridge_QLH"], "EachBlockRange": 500, "InsideOffset": 2,
    "cameraConfig": {"cameraObjName": "Main Camera", "farClipPlane": 3000},
    "minimapData": {"mapPosition": {"x": 620, "y": 180}},
    "projectData": {"unit_project_id": 55},
    "uiData": {"projectName": "青龙河特大桥", "arrayBridgeLocationData": [
        {"name": "QLH_Left", "projectName": "青龙河特大桥左幅", "position": {"x": 120, "y": 6, "z": 8},
         "rotation": {"x": 32, "y": 0, "z": 0}, "distance": 204},
        {"name": "QLH_Ramp", "projectName": "龙门互通A匝道桥"}]}})";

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
// Sets the waiting time and leaves the body alone. A test that needs a late reply with a given
// text adds the body itself, as LeavingBeforeTheConfigurationArrivesOpensNothing does.
server::FaultRule Delay(double seconds) {
    server::FaultRule f;
    f.delaySeconds = seconds;
    return f;
}

// Nothing is sent while the fixture is built. A test that needs an open bridge calls StartUp and
// then Open, in that order, because Open relies on the URL prefix and the tag table that StartUp
// hands over.
class BridgeManagerTest : public test::NetFixture {
protected:
    BridgeManagerTest() {
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        // Count and Last know only the ids in this list. A test on another event has to add its id
        // here first, or a check for a count of zero would pass without checking anything. The
        // recorder listens before the bridge manager exists, so it also catches whatever that
        // manager sends early.
        for (QEventID id :
             {QEventID::OnInitAnotherManager, QEventID::OpenBIMBridgeView,
              QEventID::CloseBIMBridgeView, QEventID::ChangeFSMStateBIMBridge,
              QEventID::OnBridgeSubProjectInfoLoaded, QEventID::OnBridgeProgressRateSummaryLoaded,
              QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded,
              QEventID::OnBridgeInspectionLoaded, QEventID::EnableCheckMode,
              QEventID::DisableCheckMode, QEventID::SendCommand})
            m_Recorder->Listen(id);
        m_Bridge = XFramework::Create()->CreateManager<BIMBridgeManager>();
        XFramework::Create()->CreateManager<RequestManager>();
        m_Server.Server().SetFault(CONFIG_PATH, Answer(CONFIG_TEXT));

        // The unit project table the GIS manager hands over.
        auto tag = std::make_shared<TagData>();
        // Only the file name. The server is asked for CONFIG_PATH, so the directory is added on
        // the way from the tag to the request.
        tag->urlConfig = CONFIG_FILE;
        tag->projectData.unit_project_id = 101;
        tag->projectData.unit_project_name = "青龙河特大桥";
        // The key 101 equals the record's own unit_project_id, and Open sends it as the text
        // "101".
        m_Tags->emplace(101, tag);
        auto absent = std::make_shared<TagData>();
        absent->urlConfig = "config_bridge_absent.json";
        m_Tags->emplace(102, absent);
    }

    // Many tests look at the log, the recorder or the manager right after this returns, with no
    // frame in between. They rely on the bus running its handlers inside SendEvent.
    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // Brings the manager to the point where a bridge can be opened, but opens none. The table in
    // m_Tags has to arrive before Open, which names a unit project by its key there.
    void StartUp() {
        Send(QEventID::InitManagerConfig, Body(m_Server.ConfigUrl("")));
        Send(QEventID::SetUserData, Body(std::string(USER_DATA)));
        Send(QEventID::SetTagConfigToBIM, Body(m_Tags));
    }
    // Opens unit project 101 and waits for the view's configuration.
    bool Open() {
        // Waiting for more than the earlier count keeps a second Open in the same test honest:
        // after one opening it waits for the count to reach 2 instead of being satisfied by the
        // first event.
        const size_t before = Count(QEventID::OpenBIMBridgeView);
        Send(QEventID::InitBIMBridge, Body(std::string("101")));
        return RunUntilNet([&] { return Count(QEventID::OpenBIMBridgeView) > before; });
    }
    // The request record comes from a pool and goes back to it once handled, refused or not, so a
    // test must not read it later as if it still held its data.
    void ChangeState(XFSMStateBIMBridge state, Body data = {}) {
        Send(QEventID::ChangeFSMStateBIMBridge,
             Body(XFSMStateDataBIMBridge::Allocate(state, std::move(data))));
    }
    // The returned record is the very object sent in the event. Tests compare it by pointer with
    // what comes back and read the server's reply from its result. The component number is the
    // node's name, so the name has to be one the sample data knows if a record is expected.
    std::shared_ptr<UI_BridgeInfoData> Pick(Node* node, BridgeUnitType type,
                                            int32_t bridge = 5001) {
        auto data = std::make_shared<UI_BridgeInfoData>();
        data->unitTransform = node;
        data->bridge_component_project_id_union = bridge;
        data->bridge_component_type = type;
        data->bridge_component_number = node->Name();
        Send(QEventID::QueryProjectInfoBridgeComponentRateDailyDetail, Body(data));
        return data;
    }
    // Runs frames for a while so that late replies would have arrived.
    void Settle(double seconds = 0.6) {
        // The condition is the clock itself, and the limit of RunUntilNet lies 5 seconds beyond
        // it. With the default 0.6 the frames end after about 0.6 seconds, well before the limit
        // of 5.6.
        const double until = Now() + seconds;
        RunUntilNet([&] { return Now() >= until; }, seconds + 5);
    }
    // The steady clock does not jump when the system time is set, so a wait cannot be cut short or
    // drawn out by it.
    static double Now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Null as long as no event of this id was recorded.
    const test::EventRecorder::Entry* Last(EventKey id) const { return m_Recorder->Last(id.id); }
    size_t Count(EventKey id) const { return m_Recorder->Count(id.id); }

    BIMBridgeManager* m_Bridge = nullptr;
    test::EventRecorder* m_Recorder = nullptr;
    std::shared_ptr<TagDataDictionary> m_Tags = std::make_shared<TagDataDictionary>();
};

// The report goes out even when the prefix is empty, with the success flag false, so whoever waits
// for this manager gets an answer in either case.
TEST_F(BridgeManagerTest, StartUpReportsWhetherThePrefixArrived) {
    Send(QEventID::InitManagerConfig, Body(std::string()));
    auto* entry = Last(QEventID::OnInitAnotherManager);
    ASSERT_TRUE(entry);
    auto* report = entry->body.As<WaitingManagerData>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->senderMgrID, 8000);
    EXPECT_EQ(report->receiverMgrID, -1);
    EXPECT_FALSE(report->bSuccees);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "urlConfigPrefix is null or empty"));
}

TEST_F(BridgeManagerTest, OpeningReadsTheConfigurationOfTheUnitProject) {
    Send(QEventID::InitManagerConfig, Body(m_Server.ConfigUrl("")));
    auto* report = Last(QEventID::OnInitAnotherManager)->body.As<WaitingManagerData>();
    ASSERT_TRUE(report);
    // The counterpart of the empty prefix: the same report, now with the flag true, and sent
    // before the user data or the tags are there.
    EXPECT_TRUE(report->bSuccees);
    Send(QEventID::SetUserData, Body(std::string(USER_DATA)));
    Send(QEventID::SetTagConfigToBIM, Body(m_Tags));
    // A body of another type leaves the table as it was.
    Send(QEventID::SetTagConfigToBIM, Body(std::string("{}")));

    ASSERT_TRUE(Open());
    EXPECT_TRUE(m_Bridge->IsInit());
    auto config = Last(QEventID::OpenBIMBridgeView)->body.Share<BIMBridgeConfig>();
    ASSERT_TRUE(config);
    // Compared as pointers: the view receives the manager's own configuration object, not a copy,
    // so a change made through one is seen through the other.
    EXPECT_EQ(config, m_Bridge->Config());
    // projectData is the unit project's record, whatever the file says.
    EXPECT_EQ(config->projectData.unit_project_id, 101);
    // CONFIG_TEXT has no project name at all, so this one can only have come from the tag.
    EXPECT_EQ(config->projectData.unit_project_name, "青龙河特大桥");
    EXPECT_EQ(config->assetName, (std::vector<std::string>{"Bridge_QLH"}));
    EXPECT_EQ(config->EachBlockRange, 500);
    EXPECT_EQ(config->cameraConfig.farClipPlane, 3000.0f);
    EXPECT_EQ(config->minimapData.ToPanelData()->mapPosition, Vec2(620, 180));
    ASSERT_EQ(config->uiData.arrayBridgeLocationData.size(), 2u);
    const BIMBridgeLocationData& left = config->uiData.arrayBridgeLocationData[0];
    EXPECT_EQ(left.name, "QLH_Left");
    EXPECT_EQ(left.position.ToVec3(), Vec3(120, 6, 8));
    EXPECT_EQ(left.distance, 204.0f);
    EXPECT_TRUE(config->tagConfigDict.empty());
    // The download has left the running list.
    EXPECT_TRUE(m_Bridge->m_ListXHttpRequest.empty());
}

// The cases share one manager and run in order. The first four are turned down before a download
// starts, the last three fail with the download or its text. None may leave the manager
// initialised.
TEST_F(BridgeManagerTest, BadOpeningsLogAndOpenNothing) {
    StartUp();
    struct Case {
        const char* name;
        Body body;
        // Does two jobs: it is the answer for the configuration's path, and its presence says that
        // the case gets as far as a download and has to be waited for.
        std::optional<server::FaultRule> config;
        const char* logged; // null: nothing logged at error level
    };
    // "12a" must be refused as a whole. A parser that stops at the first letter would take it for
    // 12 and log the missing tag instead of the parse error.
    const Case cases[] = {
        {"empty id",
         Body(std::string()),
         {},
         "Initialize BIMBridge failed! project_unit_id is null!"},
        {"not a string",
         Body(int32_t(101)),
         {},
         "Initialize BIMBridge failed! project_unit_id is null!"},
        {"not a number", Body(std::string("12a")), {}, "Parse project_unit_id to int error. "},
        {"unknown id", Body(std::string("999")), {}, "TagData is not found! 999"},
        {"download fails", Body(std::string("101")), Status(500), "Load bim bridge config failed!"},
        {"unreadable text", Body(std::string("101")), Answer("{\"assetName\": [1"), nullptr},
        {"empty text", Body(std::string("101")), Answer(""), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules and log lines of the previous case would otherwise leak into this one. A case
        // without its own answer gets the good configuration, so a download started by mistake
        // would succeed and show up as an opened view while later cases run their frames.
        m_Server.Server().ClearFaults();
        m_Server.Server().SetFault(CONFIG_PATH, c.config.value_or(Answer(CONFIG_TEXT)));
        m_Log.Clear();
        Send(QEventID::InitBIMBridge, c.body);
        // The running list empties when the download has ended, whichever way. The other cases
        // have nothing to wait for and are judged straight after the event.
        if (c.config) {
            RunUntilNet([&] { return m_Bridge->m_ListXHttpRequest.empty(); });
        }
        if (c.logged) {
            EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.logged));
        } else {
            // Text that arrives but cannot be used, cut off or empty, ends quietly: not one line
            // at error level.
            EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), 0u);
        }
        // The count runs over the whole loop and is not reset, so this also covers the cases
        // before.
        EXPECT_EQ(Count(QEventID::OpenBIMBridgeView), 0u);
        EXPECT_FALSE(m_Bridge->IsInit());
    }
}

TEST_F(BridgeManagerTest, ServerRecordsOfTheUnitReachTheView) {
    StartUp();
    ASSERT_TRUE(Open());
    Send(QEventID::RequestBridgeProgress); // accepted, does nothing
    Send(QEventID::RequestBridgeSubProject);
    ASSERT_TRUE(RunUntilNet([&] { return Count(QEventID::OnBridgeSubProjectInfoLoaded) > 0; }));
    auto projects = Last(QEventID::OnBridgeSubProjectInfoLoaded)
                        ->body.Share<QueryProjectInfoBridgeProjectResponse>();
    ASSERT_TRUE(projects);
    std::vector<std::string> bims;
    for (auto& r : projects->result) bims.push_back(r.bridge_project_bim_id);
    EXPECT_EQ(bims, (std::vector<std::string>{"QLH_Left", "QLH_Right", "QLH_Ramp"}));

    // The summary of the unit's bridges, then the unit's inspections for the marks.
    Send(QEventID::RequestBridgeProgressRateSummary);
    // One request leads to both events. The summary is read below without a wait of its own, so it
    // has to have been sent by the time the inspections arrive.
    ASSERT_TRUE(RunUntilNet([&] { return Count(QEventID::OnBridgeInspectionLoaded) > 0; }));
    auto summary = Last(QEventID::OnBridgeProgressRateSummaryLoaded)
                       ->body.Share<QueryProgressRateSummaryResponse>();
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->result.size(), 3u);
    EXPECT_EQ(summary->result[0].bridge_project_id, 5001);
    auto inspections = Last(QEventID::OnBridgeInspectionLoaded)
                           ->body.Share<QueryInspectionRectificationUnitResponse>();
    ASSERT_TRUE(inspections);
    ASSERT_EQ(inspections->result.size(), 1u);
    EXPECT_EQ(inspections->result[0].orvex_flag, "QLH_Left/QLH_Left");
    EXPECT_EQ(inspections->result[0].quality_inspections.size(), 3u);
    // The summary holds three bridges, yet the inspections are asked for once, for the unit as a
    // whole and not per bridge.
    EXPECT_EQ(m_Server.Server().OperationCount("QueryInspectionRectificationUnit"), 1u);
    EXPECT_TRUE(m_Bridge->m_ListXHttpRequest.empty());

    // Failed requests and replies of another record send nothing.
    m_Server.Server().SetFault("QueryProjectInfoBridgeProject", Status(500));
    // This request is answered, but a 5 stands where the list of bridges belongs, so the reply
    // cannot be read as a summary.
    m_Server.Server().SetFault("QueryProgressRateSummary",
                               Answer(XHttpResponse::Write(0, "", "{\"result\": 5}")));
    Send(QEventID::RequestBridgeSubProject);
    Send(QEventID::RequestBridgeProgressRateSummary);
    ASSERT_TRUE(RunUntilNet([&] { return m_Bridge->m_ListXHttpRequest.empty(); }));
    // Each count is still the 1 from the first half. The inspections did not move either: without
    // a readable summary the chain stops there.
    EXPECT_EQ(Count(QEventID::OnBridgeSubProjectInfoLoaded), 1u);
    EXPECT_EQ(Count(QEventID::OnBridgeProgressRateSummaryLoaded), 1u);
    EXPECT_EQ(Count(QEventID::OnBridgeInspectionLoaded), 1u);
}

TEST_F(BridgeManagerTest, PickingTheSameComponentTwiceAsksTheServerOnce) {
    StartUp();
    ASSERT_TRUE(Open());
    Node* pile = world().CreateNode("ZJ-0-1");
    auto first = Pick(pile, BridgeUnitType::ZJ);
    ASSERT_TRUE(RunUntilNet(
        [&] { return Count(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded) > 0; }));
    auto shown = Last(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded)
                     ->body.Share<UI_BridgeInfoData>();
    // The reply is written into the picked record and that same object is sent on, so the caller's
    // pointer and the shown one are equal.
    EXPECT_EQ(shown, first);
    EXPECT_EQ(first->result.bridge_component_number, "ZJ-0-1");
    EXPECT_FALSE(first->result.rate_daily_progress_detail_day.empty());

    // The second pick of the node answers at once with the cached record, not its own body.
    auto second = Pick(pile, BridgeUnitType::ZJ);
    // No frame has run since the second pick, so the answer can only have been sent from within
    // the event.
    ASSERT_EQ(Count(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded), 2u);
    EXPECT_EQ(Last(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded)
                  ->body.Share<UI_BridgeInfoData>(),
              first);
    EXPECT_NE(second, first);
    // Gives a request sent by mistake the time to reach the server before the operations are
    // counted.
    Settle(0.2);
    EXPECT_EQ(m_Server.Server().OperationCount("QueryProjectInfoBridgeComponentRateDailyDetail"),
              1u);
    EXPECT_EQ(m_Bridge->CachedDetailCount(), 1u);
}

TEST_F(BridgeManagerTest, ANewPickStopsTheDetailRequestInFlight) {
    StartUp();
    ASSERT_TRUE(Open());
    // Holds the reply to the first pick back for 0.3 seconds, long enough for the second pick to
    // come while it is still outstanding.
    m_Server.Server().SetFault("QueryProjectInfoBridgeComponentRateDailyDetail", Delay(0.3));
    Node* a = world().CreateNode("ZJ-0-2");
    Node* b = world().CreateNode("CT-1");
    Pick(a, BridgeUnitType::ZJ);
    // A's request goes out before B is picked.
    ASSERT_TRUE(RunUntilNet([&] {
        return m_Server.Server().OperationCount("QueryProjectInfoBridgeComponentRateDailyDetail") >
               0;
    }));
    auto picked = Pick(b, BridgeUnitType::CT);
    EXPECT_EQ(m_Bridge->m_ListXHttpRequest.size(), 1u); // A left the running list
    ASSERT_TRUE(RunUntilNet(
        [&] { return Count(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded) > 0; }));
    // At 0.6 seconds this outlasts the delay of 0.3, so a reply to the first pick would have
    // arrived and been counted if its request had not been stopped.
    Settle();
    ASSERT_EQ(Count(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded), 1u);
    EXPECT_EQ(Last(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded)
                  ->body.Share<UI_BridgeInfoData>(),
              picked);
    EXPECT_EQ(picked->result.bridge_component_number, "CT-1");
    EXPECT_FALSE(m_Bridge->DetailInFlight());
    // Only the second component is remembered; the stopped request leaves nothing in the cache.
    EXPECT_EQ(m_Bridge->CachedDetailCount(), 1u);
    EXPECT_TRUE(m_Bridge->m_ListXHttpRequest.empty());
}

TEST_F(BridgeManagerTest, ADetailTheServerLacksIsLoggedWithTheKindCode) {
    StartUp();
    ASSERT_TRUE(Open());
    Node* cap = world().CreateNode("GL-1");
    Pick(cap, BridgeUnitType::GL);
    // Waits for the request to end and not for an event, because in this case none is sent.
    ASSERT_TRUE(RunUntilNet([&] { return !m_Bridge->DetailInFlight(); }));
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error,
        "Bridge unit json has not been imported to server! id:5001, type:GL, number:GL-1"));
    EXPECT_EQ(Count(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded), 0u);
    // A missing record is not cached as an empty one. That is what lets the later pick of the same
    // node reach the server again, giving the operation count of 2 below.
    EXPECT_EQ(m_Bridge->CachedDetailCount(), 0u);
    EXPECT_TRUE(m_Bridge->m_ListXHttpRequest.empty());

    // A failed request sends and logs nothing, and a later pick of the node asks again.
    m_Server.Server().SetFault("QueryProjectInfoBridgeComponentRateDailyDetail", Status(500));
    m_Log.Clear();
    Pick(cap, BridgeUnitType::GL);
    ASSERT_TRUE(RunUntilNet([&] { return !m_Bridge->DetailInFlight(); }));
    EXPECT_EQ(m_Log.Count("Bridge unit json"), 0u);
    EXPECT_EQ(m_Server.Server().OperationCount("QueryProjectInfoBridgeComponentRateDailyDetail"),
              2u);
    EXPECT_TRUE(m_Bridge->m_ListXHttpRequest.empty());
}

// Allowed are Idle to Roaming, Roaming to Check, and from there only back the way one came: Check
// to Roaming, Roaming to Idle. A refused request logs and leaves the state alone. No StartUp is
// needed, as the machine works without an opened bridge.
TEST_F(BridgeManagerTest, SubStatesFollowTheTransitionTable) {
    auto beam = std::make_shared<UI_BridgeInfoData>();
    // Check straight from Idle is refused; the record goes back to its pool all the same.
    auto request = XFSMStateDataBIMBridge::Allocate(XFSMStateBIMBridge::Check, Body(beam));
    Send(QEventID::ChangeFSMStateBIMBridge, Body(request));
    EXPECT_TRUE(request->IsRecycled);
    EXPECT_EQ(m_Bridge->FSM().CurState(), XFSMStateBIMBridge::Idle);
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error, "Can not find target state Check in current state Idle translation!"));
    EXPECT_EQ(Count(QEventID::EnableCheckMode), 0u);

    ChangeState(XFSMStateBIMBridge::Roaming);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "Change FSM BIMBridge state : Idle -> Roaming"));
    ChangeState(XFSMStateBIMBridge::Roaming); // to itself: refused
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error,
                       "Can not find target state Roaming in current state Roaming translation!"));
    ChangeState(XFSMStateBIMBridge::Check, Body(beam));
    EXPECT_EQ(m_Bridge->FSM().CurState(), XFSMStateBIMBridge::Check);
    ASSERT_EQ(Count(QEventID::EnableCheckMode), 1u);
    // The beam handed over with the state request comes out of the event as the same object, which
    // is how check mode learns what to show.
    EXPECT_EQ(Last(QEventID::EnableCheckMode)->body.Share<UI_BridgeInfoData>(), beam);
    EXPECT_EQ(Last(QEventID::EnableCheckMode)->managerId, 0); // sent by the framework

    ChangeState(XFSMStateBIMBridge::Idle); // Check has no way to Idle
    EXPECT_EQ(m_Bridge->FSM().CurState(), XFSMStateBIMBridge::Check);
    ChangeState(XFSMStateBIMBridge::Roaming);
    EXPECT_EQ(m_Bridge->FSM().CurState(), XFSMStateBIMBridge::Roaming);
    // Sent once, on leaving Check; the refused request for Idle before it has not sent one.
    EXPECT_EQ(Count(QEventID::DisableCheckMode), 1u);
    ChangeState(XFSMStateBIMBridge::Idle);
    EXPECT_EQ(m_Bridge->FSM().CurState(), XFSMStateBIMBridge::Idle);
}

TEST_F(BridgeManagerTest, ResetClosesOnlyAnOpenedBridge) {
    StartUp();
    // Nothing opened: only the flag is cleared.
    Send(QEventID::ResetBIMBridge);
    EXPECT_EQ(Count(QEventID::ChangeFSMStateBIMBridge), 0u);
    EXPECT_EQ(Count(QEventID::CloseBIMBridgeView), 0u);

    // Leaving while in Check: the Idle request is refused and the machine stays in Check; the
    // next entry's Roaming request leaves Check and sends DisableCheckMode.
    ASSERT_TRUE(Open());
    Node* pile = world().CreateNode("ZJ-1-1");
    Pick(pile, BridgeUnitType::ZJ);
    // The cache has to hold something before the reset, or the check for an empty one afterwards
    // would prove nothing.
    ASSERT_TRUE(RunUntilNet([&] { return m_Bridge->CachedDetailCount() == 1; }));
    ChangeState(XFSMStateBIMBridge::Roaming);
    ChangeState(XFSMStateBIMBridge::Check, Body(std::make_shared<UI_BridgeInfoData>()));
    Send(QEventID::RequestBridgeSubProject); // still in flight when the scene is left
    Send(QEventID::ResetBIMBridge);
    EXPECT_FALSE(m_Bridge->IsInit());
    EXPECT_EQ(Count(QEventID::CloseBIMBridgeView), 1u);
    EXPECT_EQ(m_Bridge->FSM().CurState(), XFSMStateBIMBridge::Check);
    EXPECT_EQ(m_Bridge->CachedDetailCount(), 0u);
    EXPECT_FALSE(m_Bridge->Config());
    EXPECT_TRUE(m_Bridge->m_ListXHttpRequest.empty());
    // Time for the reply to the sub-project request to come in, had the reset not stopped it.
    Settle(0.3);
    EXPECT_EQ(Count(QEventID::OnBridgeSubProjectInfoLoaded), 0u);

    ASSERT_TRUE(Open());
    ChangeState(XFSMStateBIMBridge::Roaming);
    EXPECT_EQ(Count(QEventID::DisableCheckMode), 1u);
    EXPECT_EQ(m_Bridge->FSM().CurState(), XFSMStateBIMBridge::Roaming);
    // The cache was emptied: the same node is fetched again.
    Pick(pile, BridgeUnitType::ZJ);
    // A cached record would be answered at once without a request, so a request in flight shows
    // that the cache was really dropped.
    EXPECT_TRUE(m_Bridge->DetailInFlight());
}

TEST_F(BridgeManagerTest, LeavingBeforeTheConfigurationArrivesOpensNothing) {
    StartUp();
    // Delay sets no body, so the lambda, called on the spot, adds the good configuration. The
    // reply would open the bridge after 0.2 seconds, well within the 0.6 of Settle, if the reset
    // did not stop it.
    m_Server.Server().SetFault(CONFIG_PATH, [] {
        server::FaultRule f = Delay(0.2);
        f.body = CONFIG_TEXT;
        return f;
    }());
    Send(QEventID::InitBIMBridge, Body(std::string("101")));
    Send(QEventID::ResetBIMBridge);
    Settle();
    EXPECT_EQ(Count(QEventID::OpenBIMBridgeView), 0u);
    // A bridge that never opened is not closed either, so the view gets neither half of the pair.
    EXPECT_EQ(Count(QEventID::CloseBIMBridgeView), 0u);
    EXPECT_FALSE(m_Bridge->IsInit());
    EXPECT_TRUE(m_Bridge->m_ListXHttpRequest.empty());
}

TEST_F(BridgeManagerTest, AnInspectionGoesToTheHostOnlyWhileABridgeIsOpen) {
    StartUp();
    auto inspection = [](const char* id, InspectionType type) {
        auto i = std::make_shared<Inspection>();
        i->inspection_id = id;
        i->inspection_type = type;
        return i;
    };
    Send(QEventID::SendInspection, Body(inspection("X9", InspectionType::Safety)));
    EXPECT_EQ(Count(QEventID::SendCommand), 0u);

    ASSERT_TRUE(Open());
    // The host's argument is the number of the type, the separator "#@" and the id: Safety is 0
    // and Quality is 1, so "A17" as a quality inspection becomes "1#@A17".
    for (auto [id, type, data] : {std::tuple{"X9", InspectionType::Safety, "0#@X9"},
                                  std::tuple{"A17", InspectionType::Quality, "1#@A17"}}) {
        Send(QEventID::SendInspection, Body(inspection(id, type)));
        auto* command = Last(QEventID::SendCommand)->body.As<APICommandData>();
        ASSERT_TRUE(command);
        EXPECT_EQ(command->command, APICommand::Inspection);
        EXPECT_EQ(command->data.ToString(), data);
    }
    // Two, not three: the inspection sent before the opening was dropped, not kept for later.
    EXPECT_EQ(Count(QEventID::SendCommand), 2u);
}

} // namespace
} // namespace orvex
