// The demo's geology prediction step end to end: the scripted host plays the start-up and the
// demo script's prediction block against the project server with the sample data and archives,
// and answers the viewer's request for the records. Checked through what a host sees: the
// commands it receives and the log.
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

class PredictionDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ProjectServerOptions o;
        o.dataDir = test::SampleServerDataDir();
        o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
        o.privateKeyPem = test::SampleKeyPair().privatePem;
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;
        m_Out = fs::path(::testing::TempDir()) /
                ("orvex_prediction_demo_" + std::to_string(::getpid()));
        fs::create_directories(m_Out / "cache");
    }
    void TearDown() override {
        m_Server->Stop();
        std::error_code ec;
        fs::remove_all(m_Out, ec);
    }

    // The start-up and then `block`.
    int Play(const std::vector<std::string>& block, std::vector<std::string>& lines) {
        std::vector<std::string> script = {
            "wait 0", "send 0#@${SERVER}", "wait 1", "send 3#@${USER_DATA}", "wait 6", "wait 2"};
        script.insert(script.end(), block.begin(), block.end());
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
        const int status = host.Run(script);
        lines = Lines(out.str() + err.str());
        return status;
    }
    // The demo script's prediction block, up to the next block.
    static std::vector<std::string> DemoBlock() {
        std::vector<std::string> block;
        bool in = false;
        for (const std::string& line : Lines(ReadText(fs::path(ORVEX_DEMO_DIR) / "demo.script"))) {
            if (line.rfind("# --- ", 0) == 0) {
                if (in) break;
                in = line == "# --- geology prediction ---";
            }
            if (in) block.push_back(line);
        }
        return block;
    }

    std::unique_ptr<server::ProjectServer> m_Server;
    fs::path m_Out;
};

const std::vector<std::string> START_UP = {"0", "1", "7#@0", "6", "2"};

} // namespace

TEST_F(PredictionDemoTest, HostGetsExactlyThePredictionCommands) {
    std::vector<std::string> lines;
    const std::vector<std::string> block = DemoBlock();
    ASSERT_FALSE(block.empty());
    ASSERT_EQ(Play(block, lines), tools::ScriptHost::EXIT_OK) << ::testing::PrintToString(lines);

    // The scene change, the request for the records, "ready" once the loading panel has run
    // out, the tapped situation's record, and the way back to the empty scene. The host's own
    // highlight request and the switch send nothing back.
    std::vector<std::string> commands = After(lines, ">> ");
    ASSERT_GE(commands.size(), START_UP.size());
    commands.erase(commands.begin(), commands.begin() + START_UP.size());
    ASSERT_EQ(commands.size(), 6u) << ::testing::PrintToString(commands);
    EXPECT_EQ(commands[0], "7#@8");
    EXPECT_EQ(commands[1], "8001#@109");
    EXPECT_EQ(commands[2], "8000#@109");
    EXPECT_EQ(
        commands[3],
        R"(8003#@{"geology_predict_id_union":9001,"gpsituation_id":1,"situation_start":"15+240",)"
        R"("situation_end":"15+270","situation_length":"30","situation_rock_dst":"IV",)"
        R"("situation_rock_src":"III","disasters":null})");
    EXPECT_EQ(commands[4], "7#@0");
    EXPECT_EQ(commands[5], "2");
    // Only the start-up's list-cleaning errors: the configuration, the model, the panels and
    // the records all load.
    EXPECT_EQ(After(lines, "[E] ").size(), 4u) << ::testing::PrintToString(After(lines, "[E] "));
    EXPECT_TRUE(After(lines, "snapshot").empty()) << "a snapshot was skipped";
}

TEST_F(PredictionDemoTest, UnreadablePredictionIdIsOneErrorLine) {
    std::vector<std::string> lines;
    ASSERT_EQ(Play({"send 8002#@nine", "frames 2"}, lines), tools::ScriptHost::EXIT_OK);
    const std::vector<std::string> errors = After(lines, "[E] ");
    ASSERT_EQ(errors.size(), 5u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors.back(), "ChangePerdictionPile can not parse to int. nine");
    EXPECT_EQ(After(lines, ">> ").size(), START_UP.size());
}

} // namespace orvex
