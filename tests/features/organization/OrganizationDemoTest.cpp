// The organisation chart's steps of the sample conversation, end to end: the start-up and the
// organisation block of the demo's host script, played by the scripted host against the project
// server with the sample data and the packed archives; checked through the commands the host
// receives and the viewer's log.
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

class OrganizationDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ProjectServerOptions o;
        o.dataDir = test::SampleServerDataDir();
        o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
        o.privateKeyPem = test::SampleKeyPair().privatePem;
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;
        m_Out = fs::path(::testing::TempDir()) / ("orvex_org_demo_" + std::to_string(::getpid()));
        fs::create_directories(m_Out / "cache");
    }
    void TearDown() override {
        m_Server->Stop();
        std::error_code ec;
        fs::remove_all(m_Out, ec);
    }

    // The script's start-up (up to its first step) and the organisation block.
    static std::vector<std::string> Script() {
        const std::vector<std::string> all =
            Lines(ReadText(fs::path(ORVEX_DEMO_DIR) / "demo.script"));
        auto isBlock = [](const std::string& l) { return l.rfind("# --- ", 0) == 0; };
        std::vector<std::string> out;
        bool inBlock = false, startUp = true;
        for (const std::string& l : all) {
            if (isBlock(l)) {
                startUp = false;
                inBlock = l == "# --- organization ---";
            }
            // The start-up ends where the host first enters a feature.
            if (startUp && l.rfind("send 1000", 0) == 0) startUp = false;
            if (startUp || inBlock) out.push_back(l);
        }
        return out;
    }
    int Play(std::vector<std::string>& lines) {
        tools::ScriptHostOptions options;
        options.log = true;
        options.vars["SERVER"] = m_Server->BaseUrl();
        std::string user = ReadText(fs::path(ORVEX_DEMO_DIR) / "user.json");
        while (!user.empty() && (user.back() == '\n' || user.back() == '\r')) user.pop_back();
        options.vars["USER_DATA"] = user;
        options.vars["OUT"] = m_Out.string();
        options.vars["DEMO"] = ORVEX_DEMO_DIR;
        options.settings["server_public_key"] = test::SampleKeyPair().publicPem;
        options.settings["cache_dir"] = (m_Out / "cache").string();
        std::ostringstream out, err;
        tools::ScriptHost host(options, out, err);
        const int status = host.Run(Script());
        lines = Lines(out.str() + err.str());
        return status;
    }

    std::unique_ptr<server::ProjectServer> m_Server;
    fs::path m_Out;
};

} // namespace

TEST_F(OrganizationDemoTest, HostGetsExactlyTheChartsCommands) {
    std::vector<std::string> lines;
    ASSERT_EQ(Play(lines), tools::ScriptHost::EXIT_OK) << ::testing::PrintToString(lines);
    // Start-up, the scene change to the chart (7#@7), the menu's edit of the selected 质量组, and
    // after the refresh the group's "add a node" (the selection's own ID is not asked for there:
    // the group was tapped last).
    const std::vector<std::string> commands = After(lines, ">> ");
    EXPECT_EQ(commands, (std::vector<std::string>{"0", "1", "7#@0", "6", "2", "7#@7", "9002#@102",
                                                  "9003#@20"}));
    // The only errors are the start-up's cleaning of the server lists (the GIS manager's).
    std::vector<std::string> errors = After(lines, "[E] ");
    errors.erase(std::remove_if(errors.begin(), errors.end(),
                                [](const std::string& e) { return e.rfind("Query", 0) == 0; }),
                 errors.end());
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    EXPECT_TRUE(After(lines, "snapshot").empty()) << "a snapshot was skipped";
}

} // namespace orvex
