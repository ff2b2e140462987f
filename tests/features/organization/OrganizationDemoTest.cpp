// The organisation chart's steps of the sample conversation, end to end: the start-up and the
// organisation block of the demo's host script, played by the scripted host against the project
// server with the sample data and the packed archives; checked through the commands the host
// receives and the viewer's log.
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

class OrganizationDemoTest : public test::DemoFixture {
protected:
    OrganizationDemoTest() : DemoFixture("org") {}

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
    int Play(std::vector<std::string>& lines) { return PlayScript(Script(), lines); }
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
