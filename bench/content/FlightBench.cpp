// G8: what a phone viewer holds while the camera flies along the whole sample road under a
// small memory budget. The scripted host plays the flight of the memory flight test against the
// project server, every frame drawn; the figures are the viewer's own (its resident peak covers
// every frame). Reported: the peak against the budget plus the largest block, which must stay
// at or below 1, and the figures behind it.
#include <support/NetFixture.h>
#include <tools/orvex3d/ScriptHost.h>
#include <tools/server/ProjectServer.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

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

double Figure(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1.0
                                   : std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

void BM_GisFlightResidentBytes(benchmark::State& state) {
    orvex::server::ProjectServerOptions o;
    o.dataDir = orvex::test::SampleServerDataDir();
    o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
    o.privateKeyPem = orvex::test::SampleKeyPair().privatePem;
    orvex::server::ProjectServer server(o);
    std::string error;
    if (!server.Start(error)) {
        state.SkipWithError(("project server: " + error).c_str());
        return;
    }
    const fs::path out =
        fs::temp_directory_path() / ("orvex_flight_bench_" + std::to_string(getpid()));
    std::string last;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out / "cache");
        orvex::tools::ScriptHostOptions options;
        options.vars["SERVER"] = server.BaseUrl();
        std::string user = ReadText(fs::path(ORVEX_DEMO_DIR) / "user.json");
        while (!user.empty() && (user.back() == '\n' || user.back() == '\r')) user.pop_back();
        options.vars["USER_DATA"] = user;
        options.vars["OUT"] = out.string();
        options.settings["server_public_key"] = orvex::test::SampleKeyPair().publicPem;
        options.settings["cache_dir"] = (out / "cache").string();
        options.settings["memory_budget_mb"] = "1.015";
        options.settings["draw_every_frame"] = "1";
        options.settings["screen_width"] = "640";
        options.settings["screen_height"] = "360";
        std::ostringstream text, err;
        orvex::tools::ScriptHost host(options, text, err);
        const int status = host.Run(Lines(ReadText(ORVEX_FLIGHT_SCRIPT)));
        if (status != orvex::tools::ScriptHost::EXIT_OK) {
            state.SkipWithError(("flight script ended with " + std::to_string(status)).c_str());
            break;
        }
        // The figures at the road's end (the fourth "stats" line from the end).
        std::vector<std::string> stats;
        for (const std::string& l : Lines(text.str()))
            if (l.rfind("{\"frame_ms\":", 0) == 0) stats.push_back(l);
        if (stats.size() >= 4) last = stats[stats.size() - 4];
    }
    server.Stop();
    fs::remove_all(out);
    if (last.empty()) return;
    const double budget = Figure(last, "memory_budget");
    const double block = Figure(last, "largest_block");
    const double peak = Figure(last, "peak");
    state.counters["budget_bytes"] = budget;
    state.counters["largest_block_bytes"] = block;
    state.counters["max_resident_bytes"] = peak;
    state.counters["blocks_loaded"] = Figure(last, "blocks_loaded");
    state.counters["blocks_unloaded"] = Figure(last, "blocks_unloaded");
    state.counters["ratio_to_budget_and_block"] = budget + block > 0 ? peak / (budget + block) : 0;
}
// One flight is the measurement: its figures do not vary with repetitions.
BENCHMARK(BM_GisFlightResidentBytes)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
