// The traffic assurance step of the sample conversation, end to end: the demo's start-up and its
// traffic assurance block played by the scripted host against the project server with the sample
// data and the packed archives, checked through the commands the host receives and the log.
#include <support/DemoFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvex {

namespace {

namespace fs = std::filesystem;
using test::After;
using test::Lines;
using test::ReadText;

class TrafficDemoTest : public test::DemoFixture {
protected:
    TrafficDemoTest() : DemoFixture("traffic") {}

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
};

} // namespace

TEST_F(TrafficDemoTest, HostOpensThePlanPicksAPathSwitchesSceneAndGoesBack) {
    const std::vector<std::string> script = StartupAndTrafficBlock();
    ASSERT_GT(script.size(), 12u) << "the demo has no traffic assurance block";
    std::vector<std::string> lines;
    ASSERT_EQ(PlayScript(script, lines), tools::ScriptHost::EXIT_OK)
        << ::testing::PrintToString(lines);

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
