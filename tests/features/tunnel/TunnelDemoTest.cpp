// The tunnel step of the sample conversation, end to end: the demo's start-up and its tunnel
// block played by the scripted host against the project server with the sample data and the
// packed archives. The viewer's side is checked through what a host sees: the commands it
// sends, its log and the screenshots.
#include <engine/render/gl/Png.h>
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

class TunnelDemoTest : public test::DemoFixture {
protected:
    TunnelDemoTest() : DemoFixture("tunnel") {}
    // The demo's start-up and GIS entry end with this line; the tunnel's block opens with the
    // next one and runs to the next block or the end.
    static constexpr const char* OVERVIEW_UP = "snapshot ${OUT}/gis_overview.png";
    static constexpr const char* TUNNEL_BLOCK = "# --- tunnel ---";

    std::vector<std::string> Script() const {
        std::vector<std::string> script;
        bool head = true, tunnel = false;
        for (const std::string& line : Lines(ReadText(fs::path(ORVEX_DEMO_DIR) / "demo.script"))) {
            if (tunnel && line.rfind("# --- ", 0) == 0) break;
            if (line == TUNNEL_BLOCK) tunnel = true;
            if (head || tunnel) script.push_back(line);
            if (line == OVERVIEW_UP) head = false;
        }
        return script;
    }
};

// The mean colour of a box of a screenshot (x, y from the top-left corner).
Vec3 MeanColour(const fs::path& png, int x0, int y0, int x1, int y1) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    EXPECT_TRUE(gl::ReadPng(png.string(), rgba, w, h, &error)) << error;
    Vec3 sum(0.0f);
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
        for (int x = x0; x < x1 && x < w; ++x, ++n) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            sum += Vec3(p[0], p[1], p[2]);
        }
    return n ? sum / static_cast<float>(n) : sum;
}

} // namespace

TEST_F(TunnelDemoTest, HostEntersTheTunnelPicksInspectionsAndComesBack) {
    const std::vector<std::string> script = Script();
    ASSERT_NE(std::find(script.begin(), script.end(), TUNNEL_BLOCK), script.end());
    std::vector<std::string> lines;
    ASSERT_EQ(PlayScript(script, lines), tools::ScriptHost::EXIT_OK)
        << ::testing::PrintToString(lines);

    // Start-up and the overview, then the label's 进入: the scene change to the tunnel (7#@3),
    // "ready" for unit 102 once the loading panel has run out, the second inspection of the
    // list of the mark holding two, the single inspection of another mark, and back to the
    // overview. The switcher opened and closed without a choice sends nothing.
    EXPECT_EQ(After(lines, ">> "), (std::vector<std::string>{
                                       "0", "1", "7#@0", "6", "2", "7#@1", "1000", "7#@3",
                                       "3000#@102", "7000#@0#@T3", "7000#@0#@T1", "7#@1", "1000"}));

    // Only the cleaning of the overview's server lists logs errors: the sample tunnel's
    // configuration, progress file, rock grades, templates and marks all load, and no stretch
    // or chainage of the progress file is rejected.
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
    for (const std::string& w : After(lines, "[W] "))
        for (const char* tunnelText : {"Piles", "typeName", "Parent is null", "Tunnel template"})
            EXPECT_EQ(w.find(tunnelText), std::string::npos) << w;
    EXPECT_TRUE(After(lines, "snapshot").empty()) << "a snapshot was skipped";
    for (const char* shot :
         {"tunnel_model.png", "tunnel_switcher.png", "tunnel_inspections.png", "tunnel_back.png"})
        EXPECT_TRUE(fs::exists(m_Out / shot)) << shot;

    // The rock-grade marker of 15+250 faces the camera: its brown plate covers the screen
    // above the middle of the tunnel (the background there is a cool grey-blue).
    const Vec3 plate = MeanColour(m_Out / "tunnel_model.png", 790, 500, 860, 540);
    EXPECT_GT(plate.x, plate.z) << plate.x << " " << plate.y << " " << plate.z;
    const Vec3 sky = MeanColour(m_Out / "tunnel_model.png", 1500, 500, 1570, 540);
    EXPECT_LT(sky.x, sky.z);
}

} // namespace orvex
