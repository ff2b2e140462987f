// Script actions that draw: screenshots, and the desktop window of `--window`.
#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <orvex3d/orvex3d.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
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

constexpr const char* WAIT_STILL_USAGE = "wait-still [frames] [seconds]";

// "wait-still [frames] [seconds]": runs frames until the picture has held still for that many
// frames in a row (10 when not given): nothing new to draw, nothing loading and no request in
// flight. A window draws only the frames that show something new, so its count of drawings
// stands still; without a window, a frame with something new is drawn here, as a host drawing
// on demand does, so the next frame is compared with it. Gives up after the seconds (30).
int WaitStill(ScriptContext& ctx, const std::string& args, std::string& error) {
    int stillFrames = 10;
    double seconds = 30.0;
    std::vector<std::string> words;
    for (std::string& w : Split(TrimAscii(args), " "))
        if (!w.empty()) words.push_back(std::move(w));
    auto count = words.size() > 0 ? ParseInt32(words[0]) : std::optional<int32_t>(stillFrames);
    auto limit = words.size() > 1 ? ParseDouble(words[1]) : std::optional<double>(seconds);
    if (words.size() > 2 || !count || *count < 1 || !limit || *limit <= 0) {
        error = std::string("usage: ") + WAIT_STILL_USAGE;
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    stillFrames = *count;
    seconds = *limit;

    orvex3d_viewer* v = ctx.viewer.Handle();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto toDuration = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    const auto deadline = start + toDuration(seconds);
    int64_t framesRun = 0;
    int still = 0;
    while (still < stillFrames) {
        if (Clock::now() >= deadline) {
            error = "timed out waiting for the picture to hold still";
            return ScriptHost::EXIT_TIMEOUT;
        }
        const int64_t drawnBefore = ctx.viewer.Stats().frames_drawn;
        ctx.frame();
        ++framesRun;
        bool changed = ctx.viewer.Stats().frames_drawn != drawnBefore;
        if (ctx.viewer.NeedsRedraw()) {
            changed = true;
            if (!orvex3d_viewer_window_is_open(v)) orvex3d_viewer_render(v);
        }
        const orvex3d_stats s = ctx.viewer.Stats();
        const bool busy =
            s.requests_running != 0 || s.requests_waiting != 0 || s.loads_running != 0;
        still = changed || busy ? 0 : still + 1;
        // Real-time pace, so loads from the network finish after as many frames as they would
        // in a running viewer (a window's frames pace themselves already).
        const auto due =
            start + toDuration(static_cast<double>(framesRun) * ScriptHost::FRAME_SECONDS);
        if (due > Clock::now()) std::this_thread::sleep_until(due);
    }
    return ScriptHost::EXIT_OK;
}

const bool g_Registered =
    RegisterScriptAction("snapshot", {"snapshot <file.png>",
                                      "draw the scene now and write it as a PNG", Snapshot}) &&
    RegisterScriptAction("window",
                         {"window open|run [s]",
                          "show the desktop window; run it until closed or s seconds", Window}) &&
    RegisterScriptAction("wait-still", {WAIT_STILL_USAGE,
                                        "run frames until the picture holds still for that many "
                                        "frames (default 10 frames, 30 s; exit 3 on time-out)",
                                        WaitStill});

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
