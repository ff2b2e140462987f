// Script actions for what a phone host watches and manages: figures, drawing on demand and the
// archive download cache.
#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <orvex3d/orvex3d.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace orvex::tools {
namespace {

// Kept apart from the time-out status, so a calling script can tell a failed download from a slow
// one.
constexpr int EXIT_PREFETCH_FAILED = 5;

// "stats": one JSON line with the viewer's figures.
int Stats(ScriptContext& ctx, const std::string&, std::string&) {
    // Taken once, so all figures on the line come from the same snapshot.
    const orvex3d_stats s = ctx.viewer.Stats();
    char frameMs[32];
    // Formatted separately to get three fixed decimals whatever the stream's precision is:
    // 16.66667 prints as 16.667.
    std::snprintf(frameMs, sizeof frameMs, "%.3f", s.frame_ms);
    ctx.out << "{\"frame_ms\":" << frameMs << ",\"draw_calls\":" << s.draw_calls
            << ",\"triangles\":" << s.triangles
            << ",\"resident_bytes\":{\"meshes\":" << s.mesh_bytes
            << ",\"textures\":" << s.texture_bytes << ",\"other\":" << s.other_bytes
            << ",\"gpu_buffers\":" << s.gpu_buffer_bytes
            << ",\"gpu_textures\":" << s.gpu_texture_bytes << ",\"images\":" << s.image_bytes
            << ",\"total\":" << s.resident_bytes << ",\"peak\":" << s.resident_peak_bytes
            << "},\"gpu_target_bytes\":" << s.gpu_target_bytes
            << ",\"memory_budget\":" << s.memory_budget_bytes
            << ",\"blocks_loaded\":" << s.blocks_loaded
            << ",\"blocks_unloaded\":" << s.blocks_unloaded
            << ",\"largest_block\":" << s.largest_block_bytes
            << ",\"archives_loaded\":" << s.archives_loaded
            << ",\"requests_running\":" << s.requests_running
            << ",\"requests_waiting\":" << s.requests_waiting
            << ",\"cache_bytes\":" << s.cache_bytes << ",\"frames\":" << s.frames
            << ",\"frames_drawn\":" << s.frames_drawn << ",\"loads_running\":" << s.loads_running
            << "}\n";
    return ScriptHost::EXIT_OK;
}

// "redraw": prints whether the last frame needs drawing ("redraw 1" / "redraw 0").
int Redraw(ScriptContext& ctx, const std::string&, std::string&) {
    // Runs no frame itself, so the answer reflects the state the script's earlier actions left
    // behind.
    ctx.out << "redraw " << (ctx.viewer.NeedsRedraw() ? 1 : 0) << "\n";
    return ScriptHost::EXIT_OK;
}

// "trim [level]": the system asks the app to free memory (level 0 moderate, 1 urgent).
int Trim(ScriptContext& ctx, const std::string& args, std::string& error) {
    // Without an argument the level stays 0. Negative or non-numeric text is refused, but there is
    // no upper limit: "trim 5" passes 5 on to the viewer.
    const std::string_view text = TrimAscii(args);
    int level = 0;
    if (!text.empty()) {
        auto parsed = ParseInt32(std::string(text));
        if (!parsed || *parsed < 0) {
            error = "trim takes a level >= 0";
            return ScriptHost::EXIT_BAD_SCRIPT;
        }
        level = *parsed;
    }
    ctx.viewer.TrimMemory(level);
    return ScriptHost::EXIT_OK;
}

// Lets a script measure one stretch of work: reset, run the steps, then read "peak" from `stats`.
int PeakReset(ScriptContext& ctx, const std::string&, std::string&) {
    ctx.viewer.ResetMemoryPeak();
    return ScriptHost::EXIT_OK;
}

int CachePurge(ScriptContext& ctx, const std::string&, std::string&) {
    ctx.viewer.CachePurge();
    return ScriptHost::EXIT_OK;
}

// Carries results out of the progress callback, which receives it as its `user` pointer. `error`
// stays empty unless the callback reported a message.
struct PrefetchState {
    std::ostream* out = nullptr;
    bool finished = false;
    std::string error;
};

// "prefetch <scene> [seconds]": downloads the scene's archives, printing the progress, and
// runs frames until it is done.
int Prefetch(ScriptContext& ctx, const std::string& args, std::string& error) {
    std::string scene(TrimAscii(args));
    double seconds = ctx.options.defaultWaitSeconds;
    // A last word that reads as a number is the time-out: "Home 20" means scene Home with 20
    // seconds. "Room 2" therefore means scene Room with 2 seconds, and a name like that needs an
    // explicit time-out after it. A single word has no space to split at, so it is the scene name
    // even when numeric.
    if (size_t sp = scene.rfind(' '); sp != std::string::npos) {
        if (auto s = ParseDouble(scene.substr(sp + 1))) {
            seconds = *s;
            scene = std::string(TrimAscii(scene.substr(0, sp)));
        }
    }
    if (scene.empty()) {
        error = "prefetch needs a scene name";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    PrefetchState state;
    state.out = &ctx.out;
    // It captures nothing, so that it can convert to the plain function pointer of the C
    // interface; everything it needs travels through `user`.
    auto progress = [](void* user, int done, int total, const char* err) {
        auto* st = static_cast<PrefetchState*>(user);
        *st->out << "prefetch " << done << "/" << total << (err ? std::string(" ") + err : "")
                 << "\n";
        // Copied into a string, so the message can still be read after the callback has returned.
        if (err) st->error = err;
        // An error ends the wait at once, even if archives remain. A report of 0 out of 0 also
        // counts as finished.
        if (err || done == total) st->finished = true;
    };
    // A refused start returns straight away with the prefetch status, without running a frame or
    // waiting for the time-out.
    if (!orvex3d_viewer_prefetch(ctx.viewer.Handle(), scene.c_str(), progress, &state)) {
        error = "prefetch of " + scene + " could not start";
        return EXIT_PREFETCH_FAILED;
    }
    using Clock = std::chrono::steady_clock;
    // The cast is needed because the clock counts whole ticks while `seconds` may be a fraction
    // such as 0.5.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    // The limit is measured in real time rather than in frames, because a download takes real time
    // however fast the frames run.
    while (!state.finished && Clock::now() < deadline) {
        ctx.frame();
        // A short pause keeps the loop from spinning at full speed while the download proceeds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checked before the error text: a reported failure also sets `finished`, so it gets past this
    // test and ends with its own status below.
    if (!state.finished) {
        error = "timed out prefetching " + scene;
        return ScriptHost::EXIT_TIMEOUT;
    }
    if (!state.error.empty()) {
        error = "prefetch of " + scene + " failed: " + state.error;
        return EXIT_PREFETCH_FAILED;
    }
    return ScriptHost::EXIT_OK;
}

// Initialising this constant is what registers the actions, before main uses them. The calls are
// chained with &&, so one that returned false would keep those after it from being registered.
const bool g_Registered =
    RegisterScriptAction("stats",
                         {"stats", "print the viewer's figures as one JSON line", Stats}) &&
    RegisterScriptAction(
        "redraw",
        {"redraw", "print whether the last frame needs drawing (1) or not (0)", Redraw}) &&
    RegisterScriptAction("trim", {"trim [level]",
                                  "free memory now, as when the system asks (0 moderate, the "
                                  "default; 1 urgent)",
                                  Trim}) &&
    RegisterScriptAction(
        "peak-reset",
        {"peak-reset", "start the resident peak of the figures again from now", PeakReset}) &&
    RegisterScriptAction(
        "cache-purge",
        {"cache-purge", "remove every archive from the download cache", CachePurge}) &&
    RegisterScriptAction("prefetch", {"prefetch <scene> [seconds]",
                                      "download every archive the scene needs into the cache "
                                      "(exit 5 on failure, 3 on time-out)",
                                      Prefetch});

} // namespace
} // namespace orvex::tools
