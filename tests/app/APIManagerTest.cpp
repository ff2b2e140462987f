/*
 * Drives the API manager through both directions of the host's text protocol, where a message is a
 * command number, optionally followed by "#@" and data. Incoming text enters through
 * ExecuteCommand and shows up as bus events in the recorder or as error lines in the log. Outgoing
 * commands enter as SendCommand events and end as strings in the fake host. The tests share one
 * fixture, which registers the host and starts the recorder before a test body runs; table tests
 * clear the recorded state between rows.
 */
#include <app/APIManager.h>
#include <engine/platform/HostBridge.h>
#include <framework/XFSMStateData.h>
#include <framework/XFramework.h>
#include <net/records/UserRecords.h>
#include <support/BusRecorder.h>
#include <support/TestSupport.h>

namespace orvex {

namespace {
// Stands in for the host side and keeps each argument it is called with, in order. Setting
// `present` to false makes the lookup fail with a text the tests then look for in the log.
class FakeHost : public IHostBridge {
public:
    bool present = true;
    // Counts lookup attempts, so a test can tell a host that was kept from one searched for again.
    int lookups = 0;
    std::vector<std::string> sent;
    bool LookUpActivity(std::string& error) override {
        ++lookups;
        if (!present) error = "no activity here";
        return present;
    }
    void CallActivity(std::string_view method, std::string_view argument) override {
        // Outgoing commands share this one host method; checking it here covers each test that
        // sends something.
        EXPECT_EQ(method, "_ExecuteCommand");
        sent.emplace_back(argument);
    }
};

// A minimal record with its own JSON text; with the default id the outgoing test expects {"id":5}
// as the data part.
struct Record {
    static constexpr std::string_view kTypeName = "Record";
    int id = 5;
};
std::string ToJsonText(const Record& r) { return "{\"id\":" + std::to_string(r.id) + "}"; }
} // namespace

class APIManagerTest : public test::WorldFixture {
protected:
    APIManagerTest() {
        host = std::make_shared<FakeHost>();
        world().SetService<IHostBridge>(std::static_pointer_cast<IHostBridge>(host));
        api = XFramework::Create()->CreateManager<APIManager>();
        recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        // The recorder is subscribed to these ids only. A table row that expects no event
        // therefore proves silence just among them, so a handler that sends a new event needs its
        // id added here.
        for (EventKey id :
             {EventKey(QEventID::SetServerUrl), EventKey(QEventID::ChangeFSMState),
              EventKey(QEventID::SetUserData), EventKey(QEventID::SendPosition2Camera),
              EventKey(QEventID::APIShowTerrain), EventKey(QEventID::APIChangeBridgeLocation),
              EventKey(QEventID::RefreshOrganizationData), EventKey(QEventID::OutLinePredict),
              EventKey(QEventID::GetGeoglyPredictData), EventKey(QEventID::ChangePredcitonPile),
              EventKey(QEventIDCamera::ResetCamera),
              EventKey(QEventIDCamera::SetCameraControlEnabled),
              EventKey(QEventIDCamera::ChangeScreenResolution)})
            recorder->Listen(id);
        // Cleared last, so lines logged during setup don't count in the tests' error totals.
        m_Log.Clear();
    }
    // Goes over the event bus with a pooled command object instead of calling the manager
    // directly, so the manager's subscription and its handling of the body are tested too.
    void Send(APICommand c, Body data = {}) {
        XFramework::Create()->SendEvent(QEventID::SendCommand,
                                        Body(APICommandData::Allocate(c, data)));
    }
    std::shared_ptr<FakeHost> host;
    APIManager* api = nullptr;
    test::EventRecorder* recorder = nullptr;
};

// Only the first "#@" divides: "10100#@1920#@1080" gives code 10100 and data "1920#@1080", leaving
// further splitting to the handler. A missing number is a format error, while 99999999999 is
// numeric but above the Int32 maximum of 2147483647, so it gets the range error.
TEST_F(APIManagerTest, SplitsMessagesAtTheFirstSeparator) {
    struct Case {
        const char* message;
        bool ok;
        int32_t code;
        const char* data;
        const char* error;
    } cases[] = {
        {"6", true, 6, "", nullptr},
        {"7#@", true, 7, "", nullptr},
        {"10100#@1920#@1080", true, 10100, "1920#@1080", nullptr},
        {"3#@a#@b", true, 3, "a#@b", nullptr},
        {"#@5", false, 0, "", "Input string was not in a correct format."},
        {"abc#@1", false, 0, "", "Input string was not in a correct format."},
        {"99999999999#@1", false, 0, "", "Value was either too large or too small for an Int32."},
        {"", false, 0, "", "ExecuteCommand received null message!"},
    };
    for (const Case& c : cases) {
        m_Log.Clear();
        // Both outputs start with values no good row expects. For "6" the data must thus be
        // actively emptied; leaving "junk" in place fails the row.
        int32_t code = -1;
        std::string data = "junk";
        EXPECT_EQ(APIManager::SplitMessage(c.message, code, data), c.ok) << c.message;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.message;
            EXPECT_EQ(data, c.data) << c.message;
        } else {
            EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.error)) << c.message;
        }
    }
}

// Each row sends one message and fixes its full outcome: one event or none, one error line or
// none. The flag command turns any nonzero number into True, as "1002#@3" shows, and the
// resolution command splits its data again, so "1280#@720" arrives as (1280, 720). Rows with -1
// and a null error expect neither an event nor an error.
TEST_F(APIManagerTest, EveryHandlerAndItsErrorText) {
    struct Case {
        const char* message;
        int32_t event;     // event sent, or -1 for none
        const char* body;  // body text form
        const char* error; // error line, or null
    } cases[] = {
        {"0#@http://127.0.0.1:1", 2000, "http://127.0.0.1:1", nullptr},
        {"3", -1, "", "Data is null!"},
        {"3#@{\"userid\":1}", 4000, "{\"userid\":1}", nullptr},
        {"8#@ignored", 6006, "", nullptr},
        {"1001#@12", 7004, "12", nullptr},
        {"1002#@0", 6011, "False", nullptr},
        {"1002#@3", 6011, "True", nullptr},
        {"1002#@x", -1, "", "SetCameraControlEnabled can not parse to int. x"},
        {"2000", -1, "", "dataStr is null!"},
        {"2001#@1", 3003, "1", nullptr},
        {"2001#@", -1, "", "ShowTerrain can not parse to int. "},
        {"2002#@77", 8015, "77", nullptr},
        {"2002#@z", -1, "", "ChangeBridgeLocation can not parse to int. z"},
        {"3000", -1, "", "Data is null!"},
        {"4000", -1, "", "Data is null!"},
        {"9001#@{}", 12001, "{}", nullptr},
        {"8001#@abc", 9010, "abc", nullptr},
        {"8003#@p", 9011, "p", nullptr},
        {"8002#@p", -1, "", "ChangePerdictionPile can not parse to int. p"},
        {"8002#@9002", 9012, "9002", nullptr},
        {"10200", -1, "", nullptr},
        {"10101#@", -1, "", "SetTargetFPS can not parse to int. "},
        {"10101#@-1", -1, "", "FPS must be greater or equal than 0"},
        {"10100", -1, "", "Data is null!"},
        {"10100#@1920", -1, "", "Resolution data length must be greater than 2!"},
        {"10100#@1920#@x", -1, "", nullptr},
        {"10100#@1280#@720", 6002, "(1280, 720)", nullptr},
        {"4", -1, "", nullptr},
        {"123456", -1, "", nullptr},
    };
    for (const Case& c : cases) {
        // One manager, recorder and log serve all rows, so leftovers of the previous row would
        // spoil the counts below.
        recorder->events.clear();
        m_Log.Clear();
        api->ExecuteCommand(c.message);
        if (c.event < 0) {
            EXPECT_TRUE(recorder->events.empty()) << c.message;
        } else {
            // Has to be an ASSERT: the next lines read events[0], which doesn't exist when nothing
            // was sent.
            ASSERT_EQ(recorder->events.size(), 1u) << c.message;
            EXPECT_EQ(recorder->events[0].id, c.event) << c.message;
            // Events sent by the command handlers carry the manager's id, unlike those sent
            // through the framework, which carry 0.
            EXPECT_EQ(recorder->events[0].managerId, 3000) << c.message;
            EXPECT_EQ(recorder->events[0].body.ToString(), c.body) << c.message;
        }
        // The count is exact, so an additional, unexpected error fails the row even when the
        // expected one is present.
        EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), c.error ? 1u : 0u) << c.message;
        if (c.error) {
            EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.error)) << c.message;
        }
    }
}

// These commands don't send a feature event themselves; they ask for a state change, with the
// target and its data wrapped in one XFSMStateData. "2000#@12" asks for BIMBridge with "12",
// whereas "1000#@x" carries False instead of the received text.
TEST_F(APIManagerTest, StateRequestsCarryTheirTargetAndData) {
    struct Case {
        const char* message;
        XFSMState state;
        const char* data;
    } cases[] = {
        {"2", XFSMState::Empty, ""},
        {"1000#@x", XFSMState::GIS, "False"},
        {"2000#@12", XFSMState::BIMBridge, "12"},
        {"3000#@5", XFSMState::BIMTunnel, "5"},
        {"4000#@6", XFSMState::BIMBeam, "6"},
        {"6000#@t", XFSMState::TrafficAssurance, "t"},
        {"8000#@p", XFSMState::TunnelPrediction, "p"},
        {"9000", XFSMState::Organization, ""}, // empty data still requests the state
    };
    for (const Case& c : cases) {
        recorder->events.clear();
        api->ExecuteCommand(c.message);
        ASSERT_EQ(recorder->events.size(), 1u) << c.message;
        auto* data = recorder->events[0].body.As<XFSMStateData>();
        // Ends the test on a body of another type before the fields are read through a null
        // pointer.
        ASSERT_NE(data, nullptr) << c.message;
        EXPECT_EQ(data->state, c.state) << c.message;
        EXPECT_EQ(data->data.ToString(), c.data) << c.message;
    }
}

// Zero is the lowest accepted frame rate; the handler table covers the refusal of -1. The second
// half checks the queue that forces commands into a given order.
TEST_F(APIManagerTest, TargetFrameRateAndOrderCheck) {
    api->ExecuteCommand("10101#@0");
    EXPECT_EQ(world().TargetFrameRate(), 0);
    api->ExecuteCommand("10101#@30");
    EXPECT_EQ(world().TargetFrameRate(), 30);

    // Filled by hand to put the manager in the waiting state. While an entry waits, a different
    // command is refused with an error and no event, and the entry stays. The matching command
    // then runs and removes it, which is why "3#@{}" is dropped and "0#@u" gets through.
    api->m_QueueReceivedWaiting.push_back(APICommand::SetServerUrl);
    api->ExecuteCommand("3#@{}");
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error,
                       "Check received command failed! Next required APICommand is SetServerUrl!"));
    EXPECT_EQ(recorder->Count(4000), 0u);
    api->ExecuteCommand("0#@u");
    EXPECT_EQ(recorder->Count(2000), 1u);
    EXPECT_TRUE(api->m_QueueReceivedWaiting.empty());
}

TEST_F(APIManagerTest, UserDataIsNeverLoggedInTheClear) {
    api->ExecuteCommand("3#@{\"userid\":\"secret-id\"}");
    for (auto& line : m_Log.Lines())
        EXPECT_EQ(line.text.find("secret-id"), std::string::npos) << line.text;
    // The user data is replaced by its length: {"userid":"secret-id"} has 22 bytes.
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "Orvex3D ExecuteCommand : 3#@(22 bytes)"));
    // Line breaks inside a message are logged as the visible characters \r\n, which keeps one
    // message on one log line.
    api->ExecuteCommand("0#@http://host\r\nforged");
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Info, "Orvex3D ExecuteCommand : 0#@http://host\\r\\nforged"));
}

// An empty body sends the bare number; any other body used here is appended after "#@" in its text
// form, so 42 with EditNodeData becomes "9002#@42" and true becomes "True". A "#@" inside the text
// goes out unchanged, which fits a reader that splits at the first separator only.
TEST_F(APIManagerTest, OutgoingCommandsAreFramedAndRecycled) {
    Send(APICommand::OrvexAllReady);
    Send(APICommand::EditNodeData, Body(42));
    Send(APICommand::ChangeSceneType, Body(1));
    Send(APICommand::SwitchFullScreen, Body(true));
    Send(APICommand::OpenVideo, Body(std::make_shared<Record>()));
    Send(APICommand::ShowMessageBox, Body(std::string("加载失败#@x")));
    EXPECT_EQ(host->sent, (std::vector<std::string>{"6", "9002#@42", "7#@1", "10103#@True",
                                                    "1003#@{\"id\":5}", "10000#@加载失败#@x"}));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "Orvex3D SendCommand : 9002#@42"));
    EXPECT_EQ(host->lookups, 1); // looked up once, then reused
    // Sent command objects must have come back to the pool, or it would be empty here.
    EXPECT_EQ(SafeObjectPool<APICommandData>::Instance().CurCount() > 0, true);

    // A protocol record goes out as its JSON, fields in declaration order.
    auto user = std::make_shared<UserData>();
    // The quote checks JSON escaping; the fields left unset must still appear with their defaults.
    user->userid = "a\"b";
    host->sent.clear();
    Send(APICommand::OpenVideo, Body(user));
    EXPECT_EQ(
        host->sent,
        std::vector<std::string>{
            R"(1003#@{"userid":"a\"b","platform":0,"organ_id":0,"organ_node":0,"config_gis":"","authority":""})"});

    XFramework::Create()->SendEvent(QEventID::SendCommand, Body(std::string("wrong")));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "APICommandData is null!"));
}

// A failed lookup isn't remembered, so the next command tries again. The command sent without a
// host isn't queued either: two were sent, but a single "6" arrives.
TEST_F(APIManagerTest, WithoutAHostCommandsAreDroppedAndLookupRetried) {
    host->present = false;
    Send(APICommand::OrvexAllReady);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "no activity here"));
    EXPECT_TRUE(host->sent.empty());
    host->present = true;
    Send(APICommand::OrvexAllReady);
    EXPECT_EQ(host->sent, std::vector<std::string>{"6"});
}

// The command object is turned into the text "2001#@1" and takes the same path as a host message,
// so it is logged as received and reaches the terrain handler.
TEST_F(APIManagerTest, InternalExecutionRunsAsIfTheHostHadSent) {
    XFramework::Create()->SendEvent(
        QEventID::ExecuteCommandInternal,
        Body(APICommandData::Allocate(APICommand::ShowTerrain, Body(1))));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "Orvex3D ExecuteCommand : 2001#@1"));
    EXPECT_EQ(recorder->Count(3003), 1u);
    XFramework::Create()->SendEvent(QEventID::ExecuteCommandInternal, Body(3));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "APICommandData is null!"));
}

// Message "4" has no effect without a listener, as the handler table shows, so the count comes
// from this registration alone. One call after two registrations shows that the second was not
// added.
TEST_F(APIManagerTest, DuplicateCommandHandlerIsRefused) {
    int calls = 0;
    auto handler = APIManager::OnReceivedCommand([&](const std::string&) { ++calls; });
    api->RegisterCommandListener(APICommand::TokenNotValid, handler);
    api->RegisterCommandListener(APICommand::TokenNotValid, handler);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "OnReceivedCommand is already exists!"));
    api->ExecuteCommand("4");
    EXPECT_EQ(calls, 1);
}

} // namespace orvex
