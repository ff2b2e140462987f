// The beam yard step of the sample conversation, end to end: the demo's start-up and its yard
// block played by the scripted host against the project server with the sample data and the
// packed archives. The viewer's side is checked through what a host sees: the commands it
// sends and its log.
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

class BeamYardDemoTest : public test::DemoFixture {
protected:
    BeamYardDemoTest() : DemoFixture("beamyard") {}
    // The demo's start-up and GIS entry end with this line; the yard's block opens with the
    // next one and runs to the next block or the end.
    static constexpr const char* OVERVIEW_UP = "snapshot ${OUT}/gis_overview.png";
    static constexpr const char* YARD_BLOCK = "# --- beam yard ---";

    std::vector<std::string> Script() const {
        std::vector<std::string> script;
        bool head = true, yard = false;
        for (const std::string& line : Lines(ReadText(fs::path(ORVEX_DEMO_DIR) / "demo.script"))) {
            if (yard && line.rfind("# --- ", 0) == 0) break;
            if (line == YARD_BLOCK) yard = true;
            if (head || yard) script.push_back(line);
            if (line == OVERVIEW_UP) head = false;
        }
        return script;
    }
};

} // namespace

TEST_F(BeamYardDemoTest, HostEntersTheYardFromTheOverviewAndComesBack) {
    const std::vector<std::string> script = Script();
    ASSERT_NE(std::find(script.begin(), script.end(), YARD_BLOCK), script.end());
    std::vector<std::string> lines;
    ASSERT_EQ(PlayScript(script, lines), tools::ScriptHost::EXIT_OK)
        << ::testing::PrintToString(lines);

    // Start-up and the overview, then the label's 进入: the scene change to the yard (7#@4),
    // "ready" for unit 103 once the loading panel has run out, and back to the overview. No
    // other command: the picks, the storage area and check mode stay inside the viewer.
    EXPECT_EQ(After(lines, ">> "),
              (std::vector<std::string>{"0", "1", "7#@0", "6", "2", "7#@1", "1000", "7#@4",
                                        "4000#@103", "7#@1", "1000"}));

    // Besides the cleaning of the overview's server lists, the yard logs exactly the sample's
    // two bad storage records: the 25 m beam among the 30 m ones, and the unknown kind that
    // ends the placement.
    std::vector<std::string> errors = After(lines, "[E] ");
    std::sort(errors.begin(), errors.end());
    std::vector<std::string> expected = {
        "QueryAllUnitProjectInfoResult.unit_project_tag is exists already! 106 "
        "青龙河特大桥（重复）",
        "QueryAllUnitProjectInfoResult.unit_project_tag is null! 107 未标记涵洞",
        "QueryYsyVideoListResult.video_tag_bim is exists already! 3 Video_QLH_01",
        "QueryYsyVideoListResult.video_tag_bim is null! 4 拌和站",
        "Store beam 2-2 length 25 is not same with current beam field store length 30!",
        "Can not parse BridgeUnitType_CN T梁",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(errors, expected);
    EXPECT_TRUE(After(lines, "snapshot").empty()) << "a snapshot was skipped";
    for (const char* shot :
         {"beamyard_overview.png", "beamyard_curing.png", "beamyard_bed.png", "beamyard_store.png",
          "beamyard_check.png", "beamyard_roaming.png", "beamyard_back_to_gis.png"})
        EXPECT_TRUE(fs::exists(m_Out / shot)) << shot;
}

} // namespace orvex
