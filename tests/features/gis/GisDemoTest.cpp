// The GIS step of the sample conversation, end to end: the demo's own host script played by the
// scripted host against the project server with the sample data and the packed archives. The
// viewer's side is checked through what a host sees: the commands it sends and its log.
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

class GisDemoTest : public test::DemoFixture {
protected:
    GisDemoTest() : DemoFixture("gis") {}
    // The comment that opens the demo script's section of the first scene after the overview.
    static constexpr const char* LATER_SCENES = "# Bridge progress";

    // Plays the demo script's GIS steps (up to the first later scene's section); returns the
    // exit status, the output lines in `lines`.
    int Play(std::vector<std::string>& lines) {
        std::vector<std::string> script;
        for (const std::string& line : Lines(ReadText(fs::path(ORVEX_DEMO_DIR) / "demo.script"))) {
            if (line.rfind(LATER_SCENES, 0) == 0) break;
            script.push_back(line);
        }
        return PlayScript(script, lines);
    }
};

} // namespace

TEST_F(GisDemoTest, HostEntersTheOverviewAndGetsExactlyTheGisCommands) {
    std::vector<std::string> lines;
    ASSERT_EQ(Play(lines), tools::ScriptHost::EXIT_OK) << ::testing::PrintToString(lines);

    // Every command the host receives, in order: start-up, the scene change to the GIS (7#@1),
    // "ready" only once the loading panel has run out, then the video label's OpenVideo with
    // the camera's record. Anything else (a message box of a failed load, a full-screen switch)
    // would show here.
    const std::vector<std::string> commands = After(lines, ">> ");
    ASSERT_EQ(commands.size(), 8u) << ::testing::PrintToString(commands);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 7),
              (std::vector<std::string>{"0", "1", "7#@0", "6", "2", "7#@1", "1000"}));
    const std::string& video = commands[7];
    EXPECT_EQ(video.rfind("1003#@{", 0), 0u) << video;
    EXPECT_NE(video.find("\"video_id\":1,"), std::string::npos) << video;
    EXPECT_NE(video.find("\"video_tag_bim\":\"Video_QLH_01\""), std::string::npos) << video;
    EXPECT_NE(video.find("\"camera\":\"桥梁施工现场\""), std::string::npos) << video;

    // The only errors are the cleaning of the server lists (one duplicate and one empty tag
    // each); the scene, its streaming configuration, the panels and the summaries all load.
    std::vector<std::string> errors = After(lines, "[E] ");
    std::sort(errors.begin(), errors.end());
    std::vector<std::string> expected = {
        "QueryAllUnitProjectInfoResult.unit_project_tag is exists already! 106 "
        "青龙河特大桥（重复）",
        "QueryAllUnitProjectInfoResult.unit_project_tag is null! 107 未标记涵洞",
        "QueryYsyVideoListResult.video_tag_bim is exists already! 3 Video_QLH_01",
        "QueryYsyVideoListResult.video_tag_bim is null! 4 拌和站",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(errors, expected);
    const std::vector<std::string> warnings = After(lines, "[W] ");
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "未找到该位置 Road_Temp"),
              warnings.end());
    EXPECT_TRUE(After(lines, "snapshot").empty()) << "a snapshot was skipped";
}

TEST_F(GisDemoTest, LeavingWhileTheOverviewLoadsNeverReportsItReady) {
    // Start-up as in the demo, then the host enters the GIS and leaves for the empty scene
    // half a second later, well before the loading panel would run out.
    std::vector<std::string> script = {
        "wait 0",     "send 0#@${SERVER}",
        "wait 1",     "send 3#@${USER_DATA}",
        "wait 6",     "wait 2",
        "send 1000",  "wait 7#@1 30",
        "frames 30",  "send 2",
        "frames 240",
    };
    std::vector<std::string> lines;
    ASSERT_EQ(PlayScript(script, lines), tools::ScriptHost::EXIT_OK)
        << ::testing::PrintToString(lines);
    const std::vector<std::string> commands = After(lines, ">> ");
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "1000"), 0)
        << ::testing::PrintToString(commands);
}

} // namespace orvex
