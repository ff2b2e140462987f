// The demo's geology prediction step end to end: the scripted host plays the start-up and the
// demo script's prediction block against the project server with the sample data and archives,
// and answers the viewer's request for the records. Checked through what a host sees: the
// commands it receives and the log.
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

class PredictionDemoTest : public test::DemoFixture {
protected:
    PredictionDemoTest() : DemoFixture("prediction") {}

    // The start-up and then `block`.
    int Play(const std::vector<std::string>& block, std::vector<std::string>& lines) {

        std::vector<std::string> script = {
            "wait 0", "send 0#@${SERVER}", "wait 1", "send 3#@${USER_DATA}", "wait 6", "wait 2"};
        script.insert(script.end(), block.begin(), block.end());
        return PlayScript(script, lines);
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
