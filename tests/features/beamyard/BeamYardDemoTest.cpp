// The beam yard step of the sample conversation, end to end: the demo's start-up and its yard
// block played by the scripted host against the project server with the sample data and the
// packed archives. The viewer's side is checked through what a host sees: the commands it
// sends and its log.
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

class BeamYardDemoTest : public ::testing::Test {
protected:
    // The demo's start-up and GIS entry end with this line; the yard's block opens with the
    // next one and runs to the next block or the end.
    static constexpr const char* OVERVIEW_UP = "snapshot ${OUT}/gis_overview.png";
    static constexpr const char* YARD_BLOCK = "# --- beam yard ---";

    void SetUp() override {
        server::ProjectServerOptions o;
        o.dataDir = test::SampleServerDataDir();
        o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
        o.privateKeyPem = test::SampleKeyPair().privatePem;
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;
        m_Out =
            fs::path(::testing::TempDir()) / ("orvex_beamyard_demo_" + std::to_string(::getpid()));
        fs::create_directories(m_Out / "cache");
    }
    void TearDown() override {
        m_Server->Stop();
        std::error_code ec;
        fs::remove_all(m_Out, ec);
    }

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
    int Play(const std::vector<std::string>& script, std::vector<std::string>& lines) {
        tools::ScriptHostOptions options;
        options.log = true;
        options.vars["SERVER"] = m_Server->BaseUrl();
        std::string user = ReadText(fs::path(ORVEX_DEMO_DIR) / "user.json");
        while (!user.empty() && (user.back() == '\n' || user.back() == '\r')) user.pop_back();
        options.vars["USER_DATA"] = user;
        options.vars["OUT"] = m_Out.string();
        options.settings["server_public_key"] = test::SampleKeyPair().publicPem;
        options.settings["cache_dir"] = (m_Out / "cache").string();
        std::ostringstream out, err;
        tools::ScriptHost host(options, out, err);
        const int status = host.Run(script);
        lines = Lines(out.str() + err.str());
        return status;
    }

    std::unique_ptr<server::ProjectServer> m_Server;
    fs::path m_Out;
};

} // namespace

TEST_F(BeamYardDemoTest, HostEntersTheYardFromTheOverviewAndComesBack) {
    const std::vector<std::string> script = Script();
    ASSERT_NE(std::find(script.begin(), script.end(), YARD_BLOCK), script.end());
    std::vector<std::string> lines;
    ASSERT_EQ(Play(script, lines), tools::ScriptHost::EXIT_OK) << ::testing::PrintToString(lines);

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
