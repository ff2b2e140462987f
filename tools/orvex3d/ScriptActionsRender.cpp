// Script actions that draw: screenshots, and the desktop window of `--window`.
#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <orvex3d/orvex3d.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace orvex::tools {
namespace {

constexpr int EXIT_SNAPSHOT_FAILED = 4;

int Snapshot(ScriptContext& ctx, const std::string& args, std::string& error) {
    if (args.empty()) {
        error = "snapshot needs a file name";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    orvex3d_viewer* v = ctx.viewer.Handle();
    if (!orvex3d_viewer_render(v)) {
        // No GL driver: the viewer runs without drawing (it logged why); the script goes on.
        ctx.err << "snapshot " << args << " skipped: nothing could be drawn\n";
        return ScriptHost::EXIT_OK;
    }
    if (!orvex3d_viewer_save_png(v, args.c_str())) {
        error = "snapshot could not write " + args;
        return EXIT_SNAPSHOT_FAILED;
    }
    return ScriptHost::EXIT_OK;
}

// "window open" shows the window (when the viewer's "window" setting asks for one);
// "window run [seconds]" keeps running frames in real time until the window is closed or the
// seconds have passed (the viewer's "window_seconds" setting when not given; 0: no limit).
int Window(ScriptContext& ctx, const std::string& args, std::string& error) {
    orvex3d_viewer* v = ctx.viewer.Handle();
    const std::string verb(TrimAscii(args.substr(0, args.find(' '))));
    if (verb == "open") {
        orvex3d_viewer_render(v);
        if (!orvex3d_viewer_window_is_open(v)) ctx.err << "no window could be opened\n";
        return ScriptHost::EXIT_OK;
    }
    if (verb != "run") {
        error = "window needs 'open' or 'run [seconds]'";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    double seconds = 0.0;
    auto it = ctx.options.settings.find("window_seconds");
    if (it != ctx.options.settings.end())
        if (auto s = ParseDouble(it->second)) seconds = *s;
    if (args.size() > 3) {
        auto s = ParseDouble(TrimAscii(args.substr(3)));
        if (!s || *s < 0) {
            error = "window run needs seconds >= 0";
            return ScriptHost::EXIT_BAD_SCRIPT;
        }
        seconds = *s;
    }
    // The window opens at the first drawing, so a run without an "open" before it still shows one.
    orvex3d_viewer_render(v);
    // Each frame paces itself to real time inside the viewer while a window is shown.
    const auto start = std::chrono::steady_clock::now();
    while (orvex3d_viewer_window_is_open(v)) {
        ctx.frame();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0 && elapsed >= seconds) break;
    }
    return ScriptHost::EXIT_OK;
}

const bool g_Registered =
    RegisterScriptAction("snapshot", {"snapshot <file.png>",
                                      "draw the scene now and write it as a PNG", Snapshot}) &&
    RegisterScriptAction("window",
                         {"window open|run [s]",
                          "show the desktop window; run it until closed or s seconds", Window});

} // namespace

void UseWindow(ScriptHostOptions& options, std::vector<std::string>& lines) {
    options.settings["window"] = "1";
    bool opens = false, runs = false;
    for (const std::string& line : lines) {
        std::vector<std::string> words;
        for (std::string& w : Split(TrimAscii(line), " "))
            if (!w.empty()) words.push_back(std::move(w));
        if (words.size() < 2 || words[0] != "window") continue;
        opens = opens || words[1] == "open";
        runs = runs || words[1] == "run";
    }
    if (!opens) lines.insert(lines.begin(), "window open");
    if (!runs) lines.push_back("window run");
}

} // namespace orvex::tools
