// The tunnel manager through its events, against the project server on loopback with the
// sample project's data (assets/server).
#include <features/tunnel/BIMTunnelManager.h>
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

#include <chrono>
#include <optional>

namespace orvex {
namespace {

// StartUp sends this text as the body of SetUserData, after the URL prefix and before the table of
// tags.
constexpr const char* USER_DATA =
    R"({"userid":"u1001","platform":5,"organ_id":1,"organ_node":1,"config_gis":"config_gis.json","authority":"1111"})";
// The bare name goes into the tag's urlConfig, while CONFIG_PATH is the same file as the server
// sees it. Both must name the same file, or the fault rule set on the path no longer answers the
// manager's download.
constexpr const char* CONFIG_FILE = "config_tunnel_test.json";
constexpr const char* CONFIG_PATH = "/OrvexAssets/Config/config_tunnel_test.json";
constexpr const char* PROGRESS_PATH = "/OrvexAssets/Config/QueryProgressTunnelSummaryResponse.json";
// The projectData here says 55 while the tag record says 102, so the opening test can tell which
// of the two reaches the view.
constexpr const char* CONFIG_TEXT = R"({
    "assetName": ["Tunnel_BYS"], "EachBlockRange": 0, "InsideOffset": 0,
    "cameraConfig": {"cameraObjName": "Main Camera", "farClipPlane": 5000},
    "projectData": {"unit_project_id": 55}, "uiData": {}})";

// Fills in the body alone; status and delay keep the defaults of FaultRule.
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
// Sets the delay alone. A test that needs a certain body as well fills it in afterwards, as the
// reset test does for the configuration.
server::FaultRule Delay(double seconds) {
    server::FaultRule f;
    f.delaySeconds = seconds;
    return f;
}

class TunnelManagerTest : public test::NetFixture {
protected:
    TunnelManagerTest() {
        // The recorder listens before the manager is created, so an event of these kinds is
        // recorded from the manager's first moment on.
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        for (QEventID id : {QEventID::OnInitAnotherManager, QEventID::OpenBIMTunnelView,
                            QEventID::CloseBIMTunnelView, QEventID::OnTunnelProgressLoad,
                            QEventID::OnTunnelRockLeveLoad, QEventID::OnTunnelInspectionLoad,
                            QEventID::SendCommand})
            m_Recorder->Listen(id);
        m_Tunnel = XFramework::Create()->CreateManager<BIMTunnelManager>();
        XFramework::Create()->CreateManager<RequestManager>();
        // Every test starts with a configuration that loads. A test that calls ClearFaults drops
        // this rule too and has to set it again.
        m_Server.Server().SetFault(CONFIG_PATH, Answer(CONFIG_TEXT));

        auto tag = std::make_shared<TagData>();
        tag->urlConfig = CONFIG_FILE;
        tag->projectName = "白云山隧道";
        tag->projectData.unit_project_id = 102;
        tag->projectData.unit_project_name = "白云山隧道";
        // The key is what counts when a tunnel is opened: the text "102" sent with InitBIMTunnel
        // is parsed to a number and looked up in this table, so 999 finds nothing.
        m_Tags->emplace(102, tag);
        // A second unit project that is not opened here; it makes the table two entries long,
        // which the opening test checks on the view's side.
        auto bridge = std::make_shared<TagData>();
        bridge->urlConfig = "config_bridge_qlh.json";
        bridge->projectName = "青龙河特大桥";
        m_Tags->emplace(101, bridge);
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // Has to run before Open, because the ID that Open sends is looked up in the table handed over
    // here, and the configuration is downloaded from under the prefix.
    void StartUp() {
        Send(QEventID::InitManagerConfig, Body(m_Server.ConfigUrl("")));
        Send(QEventID::SetUserData, Body(std::string(USER_DATA)));
        Send(QEventID::SetTagConfigToBIM, Body(m_Tags));
    }
    // Waits for one more opening than there were before the call, so it also works in a test where
    // the view was opened earlier. It gives false when RunUntilNet gives up first.
    bool Open() {
        const size_t before = Count(QEventID::OpenBIMTunnelView);
        Send(QEventID::InitBIMTunnel, Body(std::string("102")));
        return RunUntilNet([&] { return Count(QEventID::OpenBIMTunnelView) > before; });
    }
    // Waits until the manager's list of running requests is empty. That says only that the replies
    // have been dealt with, not that they were good, so callers check the log and the events
    // afterwards.
    bool Idle() {
        return RunUntilNet([&] { return m_Tunnel->m_ListXHttpRequest.empty(); });
    }
    // Runs frames for a while so that late replies would have arrived.
    void Settle(double seconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The limit is five seconds longer than the wait, so the clock and not the limit ends it:
        // Settle(0.6) runs for 0.6 s under a limit of 5.6 s.
        RunUntilNet([&] { return std::chrono::steady_clock::now() >= until; }, seconds + 5);
    }
    const test::EventRecorder::Entry* Last(EventKey id) const { return m_Recorder->Last(id.id); }
    size_t Count(EventKey id) const { return m_Recorder->Count(id.id); }
    // Gives the place of the first event with this ID, or the number of events when there is none.
    // A missing event therefore counts as later than all recorded ones, so wait for the later
    // event before comparing two places.
    size_t IndexOf(QEventID id) const {
        for (size_t i = 0; i < m_Recorder->events.size(); ++i)
            if (m_Recorder->events[i].id == static_cast<int32_t>(id)) return i;
        return m_Recorder->events.size();
    }
    // Collects the commands in the order they were sent, as pairs of command and payload text.
    // Events whose body is not an APICommandData are passed over.
    std::vector<std::pair<APICommand, std::string>> HostCommands() const {
        std::vector<std::pair<APICommand, std::string>> out;
        for (const auto& e : m_Recorder->events)
            if (e.id == static_cast<int32_t>(QEventID::SendCommand))
                if (auto* c = e.body.As<APICommandData>())
                    out.emplace_back(c->command, c->data.ToString());
        return out;
    }

    BIMTunnelManager* m_Tunnel = nullptr;
    test::EventRecorder* m_Recorder = nullptr;
    std::shared_ptr<TagDataDictionary> m_Tags = std::make_shared<TagDataDictionary>();
};

TEST_F(TunnelManagerTest, StartUpReportsWhetherThePrefixArrived) {
    Send(QEventID::InitManagerConfig, Body(std::string()));
    // No frames run between the send and this line, so the report has to be sent from within
    // SendEvent itself.
    auto* report = Last(QEventID::OnInitAnotherManager)->body.As<WaitingManagerData>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->senderMgrID, 9000);
    EXPECT_EQ(report->receiverMgrID, -1);
    EXPECT_FALSE(report->bSuccees);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "urlConfigPrefix is null or empty"));
}

TEST_F(TunnelManagerTest, OpeningHandsTheViewTheConfigurationWithTheUnitAndTheTable) {
    StartUp();
    // The same report as for the empty prefix, but now the prefix is the server's address, so it
    // must tell of success.
    auto* report = Last(QEventID::OnInitAnotherManager)->body.As<WaitingManagerData>();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->bSuccees);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(m_Tunnel->IsInit());
    EXPECT_EQ(m_Tunnel->UnitProjectId(), 102);
    auto config = Last(QEventID::OpenBIMTunnelView)->body.Share<BIMTunnelConfig>();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->assetName, (std::vector<std::string>{"Tunnel_BYS"}));
    // This value comes from the downloaded text, which shows that the file was parsed and not
    // merely replaced by the tag's data.
    EXPECT_EQ(config->cameraConfig.farClipPlane, 5000.0f);
    // The file's projectData gives way to the unit project's record; the table comes along.
    EXPECT_EQ(config->projectData.unit_project_id, 102);
    EXPECT_EQ(config->projectData.unit_project_name, "白云山隧道");
    // Both entries of m_Tags, the bridge included, since the view needs them all for its switcher.
    EXPECT_EQ(config->tagConfigDict.size(), 2u);
    EXPECT_TRUE(m_Tunnel->m_ListXHttpRequest.empty());
}

TEST_F(TunnelManagerTest, BadOpeningsLogTheirTextAndOpenNothing) {
    StartUp();
    struct Case {
        const char* name;
        Body body;
        // Set for the cases that get as far as the download. Those without it are refused while
        // the event is being handled.
        std::optional<server::FaultRule> config;
        const char* logged;
    };
    const Case cases[] = {
        {"empty id",
         Body(std::string()),
         {},
         "Initialize BIMTunnel failed! project_unit_id is null!"},
        {"not a string",
         Body(int32_t(102)),
         {},
         "Initialize BIMTunnel failed! project_unit_id is null!"},
        {"not a number", Body(std::string("10x")), {}, "Parse project_unit_id to int error. "},
        {"unknown id", Body(std::string("999")), {}, "TagData is not found! 999"},
        {"download fails", Body(std::string("102")), Status(500), "Load tunnel config failed!"},
        {"not a configuration", Body(std::string("102")), Answer("[1, 2"),
         "BIMTunnelConfig is null!"},
    };
    // All cases share one manager and one recorder without a reset between them, so the count of
    // zero openings covers the present case and those before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this and the rule set next, the 500 of one case would still answer the download
        // of the following one.
        m_Server.Server().ClearFaults();
        m_Server.Server().SetFault(CONFIG_PATH, c.config.value_or(Answer(CONFIG_TEXT)));
        // The first two cases expect the same text, so a log left uncleared would let the second
        // pass on the line of the first.
        m_Log.Clear();
        Send(QEventID::InitBIMTunnel, c.body);
        // A refused ID starts no request and its error is already in the log. Where a download is
        // made, the error appears once the reply has been handled, so frames have to run first.
        if (c.config) Idle();
        EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.logged));
        EXPECT_EQ(Count(QEventID::OpenBIMTunnelView), 0u);
        EXPECT_FALSE(m_Tunnel->IsInit());
    }
}

TEST_F(TunnelManagerTest, ProgressThenInspectionsThenRockGrades) {
    StartUp();
    // Without a configuration the progress file is not fetched.
    Send(QEventID::RequestTunnelProgress);
    // Checked without running a frame: the refusal comes at once, and the empty list below shows
    // that no request went out.
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "BIMTunnelConfig is null!"));
    EXPECT_TRUE(m_Tunnel->m_ListXHttpRequest.empty());

    ASSERT_TRUE(Open());
    Send(QEventID::RequestTunnelProgress);
    // Waiting for the inspections is enough for both events, because the manager asks for them
    // once the progress has arrived.
    ASSERT_TRUE(RunUntilNet([&] { return Count(QEventID::OnTunnelInspectionLoad) > 0; }));
    auto progress = Last(QEventID::OnTunnelProgressLoad)->body.Share<TunnelBuildSummaryResponse>();
    ASSERT_TRUE(progress);
    ASSERT_EQ(progress->result.size(), 1u);
    EXPECT_EQ(progress->result[0].tunnel_unit_id, 102);
    EXPECT_EQ(progress->result[0].pile_start, "15+000");
    EXPECT_EQ(progress->result[0].extra.size(), 16u);
    // The inspections follow the progress (9006, then 9008), asked for the open unit project.
    EXPECT_LT(IndexOf(QEventID::OnTunnelProgressLoad), IndexOf(QEventID::OnTunnelInspectionLoad));
    auto inspections = Last(QEventID::OnTunnelInspectionLoad)
                           ->body.Share<QueryInspectionRectificationUnitResponse>();
    // The test sent no request for these itself; the unit ID of 102 shows that the manager used
    // the open tunnel's ID.
    ASSERT_TRUE(inspections);
    ASSERT_EQ(inspections->result.size(), 1u);
    EXPECT_EQ(inspections->result[0].unit_id, 102);
    EXPECT_EQ(inspections->result[0].safety_inspections.size(), 3u);

    // The rock grades of the tunnel the body names; another tunnel has none.
    Send(QEventID::RequestRockLevel, Body(int32_t(102)));
    ASSERT_TRUE(RunUntilNet([&] { return Count(QEventID::OnTunnelRockLeveLoad) > 0; }));
    auto rock = Last(QEventID::OnTunnelRockLeveLoad)
                    ->body.Share<QueryProjectInfoProjectBuildRockResponse>();
    ASSERT_TRUE(rock);
    ASSERT_EQ(rock->result.size(), 2u);
    EXPECT_EQ(rock->result[1].rock, "III");
    Send(QEventID::RequestRockLevel, Body(int32_t(777)));
    // The request for 777 does go out and is answered, so the list must run empty before the log
    // is read.
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                               "QueryProjectInfoProjectBuildRockResponse.result.Length is 0!"));
    // The one event is the answer for 102. An empty result is logged and not passed on to the
    // view.
    EXPECT_EQ(Count(QEventID::OnTunnelRockLeveLoad), 1u);
}

TEST_F(TunnelManagerTest, BadProgressFilesSendNothing) {
    StartUp();
    // One opening serves all cases: a bad progress file does not close the tunnel, so the next
    // request still finds its configuration.
    ASSERT_TRUE(Open());
    struct Case {
        const char* name;
        server::FaultRule answer;
        const char* logged; // null: nothing logged at error level
    };
    const Case cases[] = {
        {"empty result", Answer(R"({"result": []})"),
         "queryProgressRateSummaryResponse.result.Length is 0!"},
        {"not JSON", Answer("<html>"), "TunnelBuildSummaryResponse is null!"},
        {"download fails", Status(404), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the rule of the progress path changes from case to case.
        m_Server.Server().SetFault(PROGRESS_PATH, c.answer);
        m_Log.Clear();
        Send(QEventID::RequestTunnelProgress);
        // The checks for events that must not come mean something only after the reply has been
        // handled, hence the wait.
        ASSERT_TRUE(Idle());
        // For the 404 no text is asked for in the log; that case is judged by the two counts
        // alone.
        if (c.logged) {
            EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.logged));
        }
        EXPECT_EQ(Count(QEventID::OnTunnelProgressLoad), 0u);
        EXPECT_EQ(Count(QEventID::OnTunnelInspectionLoad), 0u);
    }
}

TEST_F(TunnelManagerTest, PickedInspectionsReachTheHostOnlyWhileOpen) {
    StartUp();
    Inspection quality;
    quality.inspection_id = "2c1";
    quality.inspection_type = InspectionType::Quality;
    // The tags are known by now but no tunnel is open, so the pick must not become a host command.
    Send(QEventID::SendInspection, Body(std::make_shared<Inspection>(quality)));
    EXPECT_TRUE(HostCommands().empty());

    ASSERT_TRUE(Open());
    Send(QEventID::SendInspection, Body(std::make_shared<Inspection>(quality)));
    Inspection safety;
    safety.inspection_id = "T3";
    safety.inspection_type = InspectionType::Safety;
    Send(QEventID::SendInspection, Body(std::make_shared<Inspection>(safety)));
    // The payload is the number of the inspection type, then "#@", then the inspection's ID:
    // Quality with "2c1" gives "1#@2c1", Safety with "T3" gives "0#@T3".
    EXPECT_EQ(HostCommands(),
              (std::vector<std::pair<APICommand, std::string>>{{APICommand::Inspection, "1#@2c1"},
                                                               {APICommand::Inspection, "0#@T3"}}));

    // Reset closes the view once; a second reset has nothing to close.
    Send(QEventID::ResetBIMTunnel);
    Send(QEventID::ResetBIMTunnel);
    EXPECT_EQ(Count(QEventID::CloseBIMTunnelView), 1u);
    EXPECT_FALSE(m_Tunnel->IsInit());
    EXPECT_EQ(m_Tunnel->UnitProjectId(), -1);
    Send(QEventID::SendInspection, Body(std::make_shared<Inspection>(safety)));
    // Still the two commands from before the reset; the pick sent after it is dropped.
    EXPECT_EQ(HostCommands().size(), 2u);
}

TEST_F(TunnelManagerTest, ResetWhileLoadingDropsWhatArrivesLate) {
    StartUp();
    // The configuration is still on its way.
    m_Server.Server().SetFault(CONFIG_PATH, [] {
        // The body is set along with the delay, so the late reply is a configuration that would
        // open the view if it were accepted.
        server::FaultRule f = Delay(0.3);
        f.body = CONFIG_TEXT;
        return f;
    }());
    Send(QEventID::InitBIMTunnel, Body(std::string("102")));
    // The request is on the list as soon as the event has been handled, which proves that the
    // reset below interrupts a running download.
    EXPECT_FALSE(m_Tunnel->m_ListXHttpRequest.empty());
    Send(QEventID::ResetBIMTunnel);
    // The reset empties the list at once instead of waiting for the reply.
    EXPECT_TRUE(m_Tunnel->m_ListXHttpRequest.empty());
    // Twice the server's delay of 0.3 s, so the late reply has had time to arrive before the
    // checks for its absence.
    Settle(0.6);
    EXPECT_EQ(Count(QEventID::OpenBIMTunnelView), 0u);
    EXPECT_FALSE(m_Tunnel->IsInit());

    // The progress file is on its way when the host leaves.
    m_Server.Server().SetFault(CONFIG_PATH, Answer(CONFIG_TEXT));
    // Also shows that a reset in the middle of loading leaves the manager able to open the same
    // tunnel again.
    ASSERT_TRUE(Open());
    m_Server.Server().SetFault(PROGRESS_PATH, Delay(0.3));
    Send(QEventID::RequestTunnelProgress);
    // No frame runs between the request and the reset, so the reply cannot have been handled
    // before the tunnel closes.
    Send(QEventID::ResetBIMTunnel);
    Settle(0.6);
    EXPECT_EQ(Count(QEventID::OnTunnelProgressLoad), 0u);
    // Inspections are asked for after the progress, so dropping the progress must stop this second
    // step as well.
    EXPECT_EQ(Count(QEventID::OnTunnelInspectionLoad), 0u);
}

} // namespace
} // namespace orvex
