#pragma once

// The sample project's feature scenes as a host opens them, for the programs that visit every
// scene in turn (the soak, the feature-scene benchmark), and the demo folder's data files they
// send as arguments. Header only: benchmarks include it without linking the test library.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvex::test {

// A data file of the demo folder as a command's argument: its text without the line break at
// its end.
inline std::string ReadDemoArgument(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

struct DemoScene {
    const char* name;    // short and without spaces: benchmark names are made of it
    std::string command; // the host's command that opens the scene
    std::string ready;   // the command (or code) by which the scene says it is up
};

// Every feature scene of the sample project. The geology prediction asks the host for its
// records ("8001") before it says it is up; the host answers with `PredictionRecords`.
inline std::vector<DemoScene> DemoScenes(const std::filesystem::path& demo) {
    return {
        {"gis", "1000", "1000"},
        {"bridge", "2000#@101", "2000"},
        {"tunnel", "3000#@102", "3000"},
        {"beamyard", "4000#@103", "4000"},
        {"traffic", "6000", "7"},
        {"organization", "9000#@" + ReadDemoArgument(demo / "organization_tree.json"), "7"},
        {"prediction", "8000#@109", "8000"},
    };
}

// The host's answer to the prediction's request for its records.
inline std::string PredictionRecords(const std::filesystem::path& demo) {
    return "8001#@" + ReadDemoArgument(demo / "prediction_records.json");
}

} // namespace orvex::test
