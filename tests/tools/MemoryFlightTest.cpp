// A phone host with a small memory budget: the scripted host enters the GIS overview and pans
// the camera along the whole sample road, drawing as it goes, while the viewer samples its
// resident bytes after every frame and drawing. Then the host asks it to free memory.
#include <support/DemoFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvex {
namespace {

using test::After;
using test::Lines;
using test::ReadText;

// The flight's budget: a little above what the viewer holds without any block (the glyph atlas
// on the GPU, about 1 MiB) and below what the road's blocks in reach add to it (about 30 KB).
constexpr const char* BUDGET_MB = "1.015";
constexpr int64_t BUDGET_BYTES = 1064304; // 1.015 MiB

// One figure of a "stats" line: the number after "key": (keys are unique in the line).
int64_t Figure(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) {
        ADD_FAILURE() << key << " not in " << line;
        return -1;
    }
    return std::strtoll(line.c_str() + at + key.size() + 3, nullptr, 10);
}

class MemoryFlightTest : public test::DemoFixture {
protected:
    MemoryFlightTest() : DemoFixture("flight") {}

    int Fly(std::vector<std::string>& lines) {
        return PlayScript(Lines(ReadText(ORVEX_FLIGHT_SCRIPT)), lines,
                          {{"memory_budget_mb", BUDGET_MB},
                           {"log_streaming", "1"},
                           {"draw_every_frame", "1"},
                           {"screen_width", "640"},
                           {"screen_height", "360"}});
    }
};

} // namespace

TEST_F(MemoryFlightTest, ResidentBytesStayWithinBudgetAndOneBlockAlongTheWholeRoad) {
    std::vector<std::string> lines;
    ASSERT_EQ(Fly(lines), tools::ScriptHost::EXIT_OK) << ::testing::PrintToString(lines);

    // The focus went through every block column the road lies in (x 0 to 21,000 in blocks of
    // 2,000 from a grid corner at -2,000: columns 1 to 11).
    std::set<int> columns;
    for (const std::string& l : After(lines, "[I] Streaming block ("))
        columns.insert(std::atoi(l.c_str()));
    ASSERT_FALSE(columns.empty());
    EXPECT_LE(*columns.begin(), 1) << ::testing::PrintToString(columns);
    EXPECT_GE(*columns.rbegin(), 11) << ::testing::PrintToString(columns);

    const std::vector<std::string> stats = After(lines, "{\"frame_ms\":");
    ASSERT_GE(stats.size(), 5u);
    // The flight's figures at the road's end; the peak covers every frame of the flight, each
    // drawn.
    const std::string& flight = stats[stats.size() - 4];
    const int64_t largest = Figure(flight, "largest_block");
    EXPECT_EQ(Figure(flight, "memory_budget"), BUDGET_BYTES);
    EXPECT_GT(largest, 0);
    EXPECT_LE(Figure(flight, "peak"), BUDGET_BYTES + largest) << flight;
    EXPECT_EQ(Figure(flight, "frames"), Figure(flight, "frames_drawn")) << flight;
    // The budget made blocks go and come back along the way; what was drawn is counted.
    EXPECT_GT(Figure(flight, "blocks_unloaded"), 0) << flight;
    EXPECT_GT(Figure(flight, "blocks_loaded"), 11) << flight;
    EXPECT_GT(Figure(flight, "gpu_buffers"), 0) << flight;
    EXPECT_GT(Figure(flight, "gpu_textures"), 0) << flight;
    for (size_t i = 0; i + 4 < stats.size(); ++i)
        EXPECT_LE(Figure(stats[i], "total"), BUDGET_BYTES + largest) << stats[i];

    // An urgent trim at the road's end changes nothing on screen.
    EXPECT_EQ(ReadText(m_Out / "flight_before_trim.png"), ReadText(m_Out / "flight_after_trim.png"))
        << "the picture changed with the trim";

    // Left the overview: its archives wait out their grace period, holding their meshes and
    // the GPU copies; a moderate trim unloads them at once, copies included.
    const std::string& left = stats[stats.size() - 2];
    const std::string& trimmed = stats[stats.size() - 1];
    EXPECT_LT(Figure(trimmed, "archives_loaded"), Figure(left, "archives_loaded")) << left;
    EXPECT_GT(Figure(left, "gpu_buffers"), 0) << left;
    EXPECT_EQ(Figure(trimmed, "gpu_buffers"), 0) << trimmed;
    EXPECT_EQ(Figure(trimmed, "meshes"), 0) << trimmed;
    EXPECT_LT(Figure(trimmed, "total"), Figure(left, "total")) << trimmed;
}

} // namespace orvex
