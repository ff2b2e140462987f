/*
 * Plays a scripted host conversation against a local project server and returns an exit status.
 * SetupDemoCommand binds the command-line options and returns the function that runs later, after
 * parsing. RunDemo then checks its input files, starts the server, passes the server's address and
 * the remaining inputs to a ScriptHost as variables and settings, runs the script and stops the
 * server. The server has to start before the host's options are filled in, because its address is
 * known only then.
 */
#include "Demo.h"
#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <tools/server/ProjectServer.h>

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace orvex::tools {

namespace fs = std::filesystem;

namespace {
// The defaults come from paths fixed at build time, so the demo can run without options; each one
// given on the command line replaces its default.
struct DemoOptions {
    std::string out = ORVEX_DEMO_OUT_DIR;
    std::string data = ORVEX_SAMPLE_DATA_DIR;
    std::string assets = ORVEX_SAMPLE_ASSETS_DIR;
    std::string keys = ORVEX_SAMPLE_KEY_DIR;
    std::string script = std::string(ORVEX_DEMO_DIR) + "/demo.script";
    std::string user = std::string(ORVEX_DEMO_DIR) + "/user.json";
    bool quiet = false;
    bool window = false;
    std::vector<std::string> settings;
};

// Returns false only if the file cannot be opened, and then leaves `out` untouched. An empty file
// is a success with empty text.
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A final line end adds no extra empty line, while blank lines in between are kept, so an index
// matches the line's position in the script.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Returns 1 when an input is missing or the server does not start, 2 for a malformed --setting,
// and otherwise the script's own status.
int RunDemo(const DemoOptions& o) {
    std::string privateKey, publicKey, script, user;
    if (!ReadText(o.keys + "/server_private.pem", privateKey) ||
        !ReadText(o.keys + "/viewer_public.pem", publicKey)) {
        std::cerr << "demo: the sample key pair is missing in " << o.keys
                  << " (build the project first)\n";
        return 1;
    }
    if (!ReadText(o.script, script) || !ReadText(o.user, user)) {
        std::cerr << "demo: cannot read " << o.script << " or " << o.user << '\n';
        return 1;
    }
    if (!fs::exists(fs::path(o.assets) / "AssetBundles" / "Android" / "Android")) {
        std::cerr << "demo: no packed archives in " << o.assets << " (build the project first)\n";
        return 1;
    }
    std::error_code ec;
    // The error_code overload does not throw, and a folder left from an earlier run is not an
    // error.
    fs::create_directories(fs::path(o.out) / "cache", ec);

    server::ProjectServerOptions serverOptions;
    serverOptions.dataDir = o.data;
    serverOptions.assetsDir = o.assets;
    // Port 0 asks the system for any free port, so the real address has to be read from BaseUrl()
    // after Start.
    serverOptions.port = 0;
    serverOptions.privateKeyPem = privateKey;
    server::ProjectServer server(serverOptions);
    std::string error;
    if (!server.Start(error)) {
        std::cerr << "demo: the project server did not start: " << error << '\n';
        return 1;
    }
    std::cout << "# project server on " << server.BaseUrl() << '\n';

    ScriptHostOptions options;
    options.log = !o.quiet;
    options.vars["SERVER"] = server.BaseUrl();
    options.vars["USER_DATA"] = std::string(TrimAscii(user));
    options.vars["OUT"] = o.out;
    // Made absolute before taking the parent: a bare "demo.script" would otherwise give an empty
    // folder.
    options.vars["DEMO"] = fs::absolute(o.script).parent_path().string();
    options.settings["server_public_key"] = publicKey;
    options.settings["cache_dir"] = (fs::path(o.out) / "cache").string();
    // Applied after the built-in settings, so a --setting may replace server_public_key or
    // cache_dir. When a key is repeated, the last one wins.
    for (const std::string& s : o.settings) {
        // Only the first '=' splits: "a=b=c" sets a to "b=c", and "a=" sets an empty value. "=x"
        // has no key and is refused.
        size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "--setting needs KEY=VALUE: " << s << '\n';
            return 2;
        }
        options.settings[s.substr(0, eq)] = s.substr(eq + 1);
    }
    std::vector<std::string> lines = Lines(script);
    // Has to come before the host is built, since the host receives the options in its constructor
    // and the lines in Run.
    if (o.window) UseWindow(options, lines);
    ScriptHost host(options, std::cout, std::cerr);
    int status = host.Run(lines);
    server.Stop();
    if (status == ScriptHost::EXIT_OK) std::cout << "# demo finished: the viewer reported ready\n";
    return status;
}
} // namespace

RunFn SetupDemoCommand(CLI::App& sub) {
    // Shared because CLI11 writes into these fields during parsing, after this function has
    // returned. The returned lambda holds a reference that keeps them alive until the demo runs.
    auto o = std::make_shared<DemoOptions>();
    sub.add_option("--out", o->out, "Folder for the demo's output (download cache, screenshots)");
    sub.add_option("--data", o->data, "The project server's data folder");
    sub.add_option("--assets", o->assets, "The packed archives (the folder holding AssetBundles/)");
    sub.add_option("--keys", o->keys, "Folder of the sample key pair");
    sub.add_option("--script", o->script, "The host's script");
    sub.add_option("--user", o->user, "The user data file");
    sub.add_flag("--quiet", o->quiet, "Print only the commands, not the log");
    sub.add_flag("--window", o->window, "Show the viewer in a desktop window, in real time");
    sub.add_option("--setting", o->settings, "KEY=VALUE viewer setting");
    return [o] { return RunDemo(*o); };
}

} // namespace orvex::tools
