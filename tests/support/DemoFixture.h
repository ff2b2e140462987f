#pragma once

// The demo's conversation end to end, for the feature tests that play parts of
// assets/demo/demo.script: the project server on a free loopback port with the sample data and
// the packed archives, the scripted host with the demo's variables, and helpers to read what the
// host saw. A test target using it defines ORVEX_DEMO_DIR and ORVEX_SAMPLE_ASSETS_DIR and links
// the scripted host and the project server.
#include <support/NetFixture.h>
#include <tools/orvex3d/ScriptHost.h>
#include <tools/server/ProjectServer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvex::test {

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lines of the scripted host's output that start with `prefix`, without it.
inline std::vector<std::string> After(const std::vector<std::string>& lines,
                                      const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
}

// The lines of the demo's script.
inline std::vector<std::string> DemoScriptLines() {
    return Lines(ReadText(std::filesystem::path(ORVEX_DEMO_DIR) / "demo.script"));
}

class DemoFixture : public ::testing::Test {
protected:
    // `name` keeps the output folders of tests running side by side apart.
    explicit DemoFixture(std::string name) : m_Name(std::move(name)) {}

    void SetUp() override {
        server::ProjectServerOptions o;
        o.dataDir = SampleServerDataDir();
        o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
        o.privateKeyPem = SampleKeyPair().privatePem;
        o.requestLog = m_ServerLog;
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;
        m_Out = std::filesystem::path(::testing::TempDir()) /
                ("orvex_" + m_Name + "_demo_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Out / "cache");
    }
    void TearDown() override {
        m_Server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(m_Out, ec);
    }

    // Plays `script` as the demo's host does; returns the exit status, the output in `lines`.
    // `settings` are further viewer settings of the host.
    int PlayScript(const std::vector<std::string>& script, std::vector<std::string>& lines,
                   const std::map<std::string, std::string>& settings = {}) {
        tools::ScriptHostOptions options;
        options.log = true;
        options.vars["SERVER"] = m_Server->BaseUrl();
        std::string user = ReadText(std::filesystem::path(ORVEX_DEMO_DIR) / "user.json");
        while (!user.empty() && (user.back() == '\n' || user.back() == '\r')) user.pop_back();
        options.vars["USER_DATA"] = user;
        options.vars["OUT"] = m_Out.string();
        options.vars["DEMO"] = ORVEX_DEMO_DIR;
        options.settings["server_public_key"] = SampleKeyPair().publicPem;
        options.settings["cache_dir"] = (m_Out / "cache").string();
        for (const auto& [key, value] : settings) options.settings[key] = value;
        for (const auto& [key, value] : m_Settings) options.settings[key] = value;
        std::ostringstream out, err;
        tools::ScriptHost host(options, out, err);
        const int status = host.Run(script);
        lines = Lines(out.str() + err.str());
        return status;
    }

    std::string m_Name;
    // Set before SetUp: the server's request log, and further viewer settings for the script.
    std::function<void(const std::string&)> m_ServerLog;
    std::map<std::string, std::string> m_Settings;
    std::unique_ptr<server::ProjectServer> m_Server;
    std::filesystem::path m_Out;
};

} // namespace orvex::test
