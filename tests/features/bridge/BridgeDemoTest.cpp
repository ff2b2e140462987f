// The bridge step of the sample conversation, end to end: the demo script (up to the blocks
// of later features) played by the scripted host against the project server with the sample data
// and the packed archives, from the GIS overview into the bridge scene, through its location list,
// a pick, check mode and the inspection marks, and back. The viewer's side is checked through what
// a host sees.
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

class BridgeDemoTest : public test::DemoFixture {
protected:
    BridgeDemoTest() : DemoFixture("bridge") {}

    // Plays the demo script up to the other features' blocks ("# --- name ---"), which follow
    // it; returns the exit status, the output lines in `lines`.
    int Play(std::vector<std::string>& lines) {
        std::vector<std::string> script;
        for (const std::string& line : Lines(ReadText(fs::path(ORVEX_DEMO_DIR) / "demo.script"))) {
            if (line.rfind("# --- ", 0) == 0) break;
            script.push_back(line);
        }
        return PlayScript(script, lines);
    }
};

} // namespace

TEST_F(BridgeDemoTest, HostEntersTheBridgeAndGetsExactlyTheBridgeCommands) {
    std::vector<std::string> lines;
    // The script's own error (which step failed) is the last line; the whole run is long.
    ASSERT_EQ(Play(lines), tools::ScriptHost::EXIT_OK) << ::testing::PrintToString(
        std::vector<std::string>(lines.end() - std::min<size_t>(lines.size(), 12), lines.end()));

    // After the overview's commands (up to its video label's 1003): the scene change to the
    // bridge, "ready" with the unit project once the loading panel has run out, the chosen
    // bridge's summary request, the single safety mark's inspection, the list's second quality
    // inspection, and the way back to the overview. Picking, check mode and the list's closing
    // send the host nothing.
    std::vector<std::string> commands = After(lines, ">> ");
    auto video = std::find_if(commands.begin(), commands.end(),
                              [](const std::string& c) { return c.rfind("1003#@", 0) == 0; });
    ASSERT_NE(video, commands.end()) << ::testing::PrintToString(commands);
    // Later blocks of the script (other scenes) follow the bridge's commands.
    const std::vector<std::string> bridge = {
        "7#@2", "2000#@101", "2004#@5001", "7000#@0#@S-2024-001", "7000#@1#@Q-2024-008",
        "7#@1", "1000"};
    ASSERT_GE(static_cast<size_t>(commands.end() - video - 1), bridge.size());
    EXPECT_EQ(std::vector<std::string>(video + 1, video + 1 + bridge.size()), bridge);

    // The bridge scene adds one error, the sample summary's repeated precast number; every
    // archive, panel, record and steel model loads.
    const std::vector<std::string> errors = After(lines, "[E] ");
    EXPECT_EQ(errors.size(), 5u) << ::testing::PrintToString(errors);
    EXPECT_NE(
        std::find(errors.begin(), errors.end(), "QLH_Right/YZL_L/1-1 has been added already!"),
        errors.end());
    const std::vector<std::string> info = After(lines, "[I] ");
    for (const char* change : {"Change FSM BIMBridge state : Idle -> Roaming",
                               "Change FSM BIMBridge state : Roaming -> Check",
                               "Change FSM BIMBridge state : Check -> Roaming"})
        EXPECT_NE(std::find(info.begin(), info.end(), change), info.end()) << change;
    EXPECT_TRUE(After(lines, "snapshot").empty()) << "a snapshot was skipped";
}

} // namespace orvex
