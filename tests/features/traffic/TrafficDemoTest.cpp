// The traffic assurance step of the sample conversation, end to end: the demo's start-up and its
// traffic assurance block played by the scripted host against the project server with the sample
// data and the packed archives, checked through the commands the host receives and the log.
#include <support/NetFixture.h>
#include <tools/orvex3d/ScriptHost.h>
#include <tools/server/ProjectServer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvex {

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lines of the scripted host's output that start with `prefix`, without it.
std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
}

class TrafficDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ProjectServerOptions o;
        o.dataDir = test::SampleServerDataDir();
        o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
        o.privateKeyPem = test::SampleKeyPair().privatePem;
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;
        m_Out =
            fs::path(::testing::TempDir()) / ("orvex_traffic_demo_" + std::to_string(::getpid()));
        fs::create_directories(m_Out / "cache");
    }
    void TearDown() override {
        m_Server->Stop();
        std::error_code ec;
        fs::remove_all(m_Out, ec);
    }

    // The demo's start-up (up to its first snapshot) followed by its traffic assurance block
    // (up to the next feature's block).
    static std::vector<std::string> StartupAndTrafficBlock() {
        std::vector<std::string> all = Lines(ReadText(fs::path(ORVEX_DEMO_DIR) / "demo.script"));
        std::vector<std::string> script;
        size_t i = 0;
        for (; i < all.size(); ++i) {
            script.push_back(all[i]);
            if (all[i].rfind("snapshot", 0) == 0) break;
        }
        bool inBlock = false;
        for (; i < all.size(); ++i) {
            if (all[i].rfind("# --- ", 0) == 0) inBlock = all[i] == "# --- traffic assurance ---";
            if (inBlock) script.push_back(all[i]);
        }
        return script;
    }
    // Plays the given host script (with the demo's variables).
    int Play(const std::vector<std::string>& script, std::vector<std::string>& lines) {
        tools::ScriptHostOptions options;
        options.log = true;
        options.vars["SERVER"] = m_Server->BaseUrl();
        std::string user = ReadText(fs::path(ORVEX_DEMO_DIR) / "user.json");
        while (!user.empty() && (user.back() == '\n' || user.back() == '\r')) user.pop_back();
        options.vars["USER_DATA"] = user;
        options.vars["OUT"] = m_Out.string();
        options.settings["server_public_key"] = test::SampleKeyPair().publicPem;
        options.settings["cache_dir"] = (m_Out / "cache").string();
        std::ostringstream out, err;
        tools::ScriptHost host(options, out, err);
        const int status = host.Run(script);
        lines = Lines(out.str() + err.str());
        return status;
    }

    std::unique_ptr<server::ProjectServer> m_Server;
    fs::path m_Out;
};

} // namespace

TEST_F(TrafficDemoTest, HostOpensThePlanPicksAPathSwitchesSceneAndGoesBack) {
    const std::vector<std::string> script = StartupAndTrafficBlock();
    ASSERT_GT(script.size(), 12u) << "the demo has no traffic assurance block";
    std::vector<std::string> lines;
    ASSERT_EQ(Play(script, lines), tools::ScriptHost::EXIT_OK) << ::testing::PrintToString(lines);

    // Start-up, the plan's scene (7#@6), the back button's request (6001), and the empty scene
    // the host leaves for. A failed scene load would add a message box here.
    EXPECT_EQ(After(lines, ">> "),
              (std::vector<std::string>{"0", "1", "7#@0", "6", "2", "7#@6", "6001", "7#@0", "2"}));
    // The plan loads whole: the only errors are the start-up's cleaning of the GIS server
    // lists and, on a slow machine, the scene's loading panel asked for again while the plan's
    // own is still loading; no missing template, path, scene configuration or panel.
    std::vector<std::string> errors = After(lines, "[E] ");
    for (const std::string& e : errors)
        EXPECT_TRUE(e.rfind("QueryAllUnitProjectInfoResult.", 0) == 0 ||
                    e.rfind("QueryYsyVideoListResult.", 0) == 0 ||
                    e == "UI panel is loading! UI_Loading")
            << e;
    EXPECT_TRUE(After(lines, "snapshot").empty()) << "a snapshot was skipped";
    for (const char* shot :
         {"traffic_plan.png", "traffic_path.png", "traffic_scene.png", "traffic_back.png"})
        EXPECT_TRUE(fs::exists(m_Out / shot)) << shot;
}

} // namespace orvex
