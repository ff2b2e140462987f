// The start-up conversation of the whole viewer against the project server on loopback, with
// the sample project's packed archives.
#include <app/ManagerTable.h>
#include <app/SceneManager.h>
#include <app/SystemManager.h>
#include <framework/XFramework.h>
#include <host/Viewer.h>
#include <support/NetFixture.h>
#include <tools/server/ProjectServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace orvex {

namespace {
constexpr const char* USER_DATA =
    R"({"userid":"u1001","platform":5,"organ_id":1,"organ_node":1,"config_gis":"config_gis.json","authority":"1010"})";

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ProjectServerOptions o;
        o.dataDir = test::SampleServerDataDir();
        o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
        o.privateKeyPem = test::SampleKeyPair().privatePem;
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;
        m_Cache = std::filesystem::path(::testing::TempDir()) /
                  ("orvex_startup_cache_" + std::to_string(::getpid()));
        Settings settings;
        settings.Set("clock", "virtual");
        settings.Set("server_public_key", test::SampleKeyPair().publicPem);
        settings.Set("cache_dir", m_Cache.string());
        m_Viewer = std::make_unique<Viewer>(std::move(settings));
        m_Viewer->SetCommandCallback([this](const std::string& m) { m_Sent.push_back(m); });
        m_Viewer->SetLogCallback([this](LogLevel l, std::string_view t) {
            m_Log.push_back({l, std::string(t)});
        });
    }
    void TearDown() override {
        m_Viewer.reset();
        m_Server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(m_Cache, ec);
    }
    // Runs frames (pausing briefly so loopback replies arrive) until the viewer has sent
    // `command`; bounded by a generous real-time limit.
    bool RunUntilSent(const std::string& command, double maxSeconds = 20.0) {
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& s : m_Sent)
                if (s == command) return true;
            m_Viewer->Frame(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    size_t IndexOf(const std::string& command) const {
        for (size_t i = 0; i < m_Sent.size(); ++i)
            if (m_Sent[i] == command) return i;
        return SIZE_MAX;
    }
    bool Logged(LogLevel level, const std::string& text) const {
        for (auto& [l, t] : m_Log)
            if (l == level && t == text) return true;
        return false;
    }
    SystemManager* System() {
        m_Viewer->GetWorld().MakeCurrent();
        return XFramework::Create()->GetManager<SystemManager>();
    }

    std::unique_ptr<server::ProjectServer> m_Server;
    std::unique_ptr<Viewer> m_Viewer;
    std::filesystem::path m_Cache;
    std::vector<std::string> m_Sent;
    std::vector<std::pair<LogLevel, std::string>> m_Log;
};
} // namespace

TEST_F(StartUpTest, EveryManagerOfTheTableIsCreatedAndAwaitedInOrder) {
    ASSERT_TRUE(RunUntilSent("0"));
    SystemManager* system = System();
    ASSERT_NE(system, nullptr);
    XFramework* fw = XFramework::Create();
    for (const ManagerEntry& entry : ManagerTable())
        EXPECT_NE(fw->GetManager(entry.id), nullptr) << entry.id;
    ASSERT_NE(fw->GetView(0), nullptr); // the GIS view, the only view so far
    EXPECT_EQ(fw->GetView(0)->ManagerId(), 7000);
    // Nobody has reported yet: the system manager waits for itself, the GIS, the tunnel, the
    // bridge, the beam yard, the traffic assurance plan, the users, the operation catalogue and the
    // geology prediction, in that order.
    EXPECT_EQ(system->m_ListWaitingManagerID,
              (std::vector<int32_t>{2000, 7000, 9000, 8000, 10000, 13000, 4000, 11000, 14000}));
}

TEST_F(StartUpTest, UserDataAfterConfigurationReady) {
    ASSERT_TRUE(RunUntilSent("0"));
    m_Viewer->ExecuteCommand("0#@" + m_Server->BaseUrl());
    ASSERT_TRUE(RunUntilSent("1"));
    EXPECT_EQ(IndexOf("7#@0"), SIZE_MAX); // nothing happens before the user data
    m_Viewer->ExecuteCommand(std::string("3#@") + USER_DATA);
    ASSERT_TRUE(RunUntilSent("2"));
    EXPECT_LT(IndexOf("1"), IndexOf("7#@0"));
    EXPECT_LT(IndexOf("7#@0"), IndexOf("6"));
    EXPECT_LT(IndexOf("6"), IndexOf("2"));
    EXPECT_TRUE(Logged(LogLevel::Info, "Change FSM state : Start -> Initialize"));
    EXPECT_TRUE(Logged(LogLevel::Info, "System config is loaded!"));
    EXPECT_TRUE(Logged(LogLevel::Info, "Initialize XResourceManager succees."));
    EXPECT_TRUE(Logged(LogLevel::Info, "All other managers have been loaded!"));
    EXPECT_TRUE(Logged(LogLevel::Info, "Change FSM state : Initialize -> Empty"));
    EXPECT_EQ(System()->FSM().CurState(), XFSMState::Empty);
    for (auto& [l, t] : m_Log) EXPECT_EQ(t.find("u1001"), std::string::npos) << t;

    // New user data later: the managers reload, the viewer stays where it is.
    m_Sent.clear();
    m_Viewer->ExecuteCommand(std::string("3#@") + USER_DATA);
    for (int i = 0; i < 120; ++i) {
        m_Viewer->Frame(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(IndexOf("6"), SIZE_MAX);
    EXPECT_EQ(IndexOf("2"), SIZE_MAX);
}

TEST_F(StartUpTest, UserDataFirstMakesTheSystemManagerArriveLast) {
    // The system configuration comes late, so every other manager has reported by then.
    server::FaultRule slow;
    slow.delaySeconds = 0.5;
    m_Server->SetFault("/OrvexAssets/Config/config_system.json", slow);
    ASSERT_TRUE(RunUntilSent("0"));
    m_Viewer->ExecuteCommand("0#@" + m_Server->BaseUrl());
    m_Viewer->ExecuteCommand(std::string("3#@") + USER_DATA);
    ASSERT_TRUE(RunUntilSent("2"));
    // The scene change starts inside the system manager's own arrival, before it tells "1".
    EXPECT_LT(IndexOf("7#@0"), IndexOf("1"));
    EXPECT_LT(IndexOf("6"), IndexOf("2"));
}

TEST_F(StartUpTest, BadServerAddressAndMissingConfiguration) {
    ASSERT_TRUE(RunUntilSent("0"));
    m_Viewer->ExecuteCommand("0#@");
    EXPECT_TRUE(Logged(LogLevel::Error, "Receive server url is null or empty!"));
    // A server without the configuration file: start-up stops before readiness.
    m_Viewer->ExecuteCommand("0#@" + m_Server->BaseUrl() + "/nothing-here");
    for (int i = 0; i < 600 && !Logged(LogLevel::Error, "System config load failed"); ++i) {
        m_Viewer->Frame(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(Logged(LogLevel::Error, "System config load failed"));
    EXPECT_EQ(IndexOf("1"), SIZE_MAX);
    EXPECT_EQ(System()->FSM().CurState(), XFSMState::Initialize);
}

// A configuration file whose field has a value of another type stops start-up; the error line
// says which file and which field.
TEST_F(StartUpTest, UnreadableConfigurationNamesTheFileAndTheField) {
    server::FaultRule wrongType;
    wrongType.body = R"({"version": 1, "urlAssets": "http://127.0.0.1:1/assets"})";
    m_Server->SetFault("/OrvexAssets/Config/config_system.json", wrongType);
    ASSERT_TRUE(RunUntilSent("0"));
    m_Viewer->ExecuteCommand("0#@" + m_Server->BaseUrl());
    auto nullLogged = [this] { return Logged(LogLevel::Error, "SystemConfig is null!"); };
    for (int i = 0; i < 600 && !nullLogged(); ++i) {
        m_Viewer->Frame(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(nullLogged());
    std::vector<std::string> named;
    for (auto& [l, t] : m_Log)
        if (l == LogLevel::Error && t.find("config_system.json") != std::string::npos)
            named.push_back(t);
    EXPECT_EQ(named, std::vector<std::string>{
                         "Read config_system.json failed: The JSON element does not have "
                         "the requested type. (field version)"});
    EXPECT_EQ(IndexOf("1"), SIZE_MAX);
    EXPECT_EQ(System()->FSM().CurState(), XFSMState::Initialize);
}

} // namespace orvex
