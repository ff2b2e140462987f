// Script actions that open the shared panels directly, for screenshots and checks of panels
// that no host command opens on its own yet.
#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <framework/ui/UIFontLoader.h>
#include <framework/ui/UIMgr.h>
#include <host/ViewerHandle.h>
#include <orvex3d/orvex3d.hpp>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace orvex::tools {
namespace {

constexpr const char* LOADING_USAGE = "loading <seconds> <title...>";

// Whether the loading panel is open and the UI font has arrived (or failed), so the panel
// draws as it will for the rest of its time.
bool PanelShows() {
    UIManager* ui = UIManager::Existing();
    if (!ui || !ui->IsOpen(UI_Loading::NAME)) return false;
    const UIFontLoader* font = ui->GetNode()->GetComponent<UIFontLoader>();
    return !font || font->IsDone();
}

// "loading 2 正在加载 : GIS" opens the loading panel on the Toast level the way a view does
// while its scene loads: a bar over `seconds`, the rest of the line as its title. Then it runs
// frames at real-time pace (the template and the font come over the network) until the panel
// is open and the font is ready; the panel's time starts when it opens.
int Loading(ScriptContext& ctx, const std::string& args, std::string& error) {
    const std::string trimmed(TrimAscii(args));
    const size_t space = trimmed.find(' ');
    auto seconds = ParseDouble(trimmed.substr(0, space));
    if (!seconds) {
        error = std::string("usage: ") + LOADING_USAGE;
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    auto data = std::make_shared<UI_LoadingData>();
    data->time = static_cast<float>(*seconds);
    data->content =
        space == std::string::npos ? std::string() : std::string(TrimAscii(trimmed.substr(space)));
    World& world = ctx.viewer.Handle()->viewer->GetWorld();
    world.MakeCurrent();
    UIMgr::OpenPanel(UI_Loading::NAME, Body(data), UILevel::Toast);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(ctx.options.defaultWaitSeconds));
    int64_t framesRun = 0;
    while (!PanelShows()) {
        if (Clock::now() >= deadline) {
            error = "timed out waiting for the loading panel";
            return ScriptHost::EXIT_TIMEOUT;
        }
        ctx.frame();
        ++framesRun;
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(framesRun) * ScriptHost::FRAME_SECONDS));
        if (due > Clock::now()) std::this_thread::sleep_until(due);
    }
    return ScriptHost::EXIT_OK;
}

constexpr const char* WAIT_PANEL_USAGE = "wait-panel <name> [seconds]";

// Whether the panel of that name is open and shown: its template is in, it has been made and
// opened, and its node is active.
bool PanelOpenAndShown(World& world, const std::string& name) {
    world.MakeCurrent();
    UIManager* ui = UIManager::Existing();
    if (!ui || !ui->IsOpen(name) || ui->IsLoading(name)) return false;
    UIPanel* panel = ui->GetUI(name);
    return panel && panel->GetNode() && panel->GetNode()->ActiveInHierarchy();
}

// "wait-panel UI_InspectionList" runs frames at real-time pace until that panel shows, two
// frames in a row (so its layout has run once it is shown), for taps on a panel that the
// previous tap opened: its template may still be on its way from the server after any fixed
// number of frames, as frames run on the virtual clock.
int WaitPanel(ScriptContext& ctx, const std::string& args, std::string& error) {
    const std::string trimmed(TrimAscii(args));
    if (trimmed.empty()) {
        error = std::string("usage: ") + WAIT_PANEL_USAGE;
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    std::string name = trimmed;
    double seconds = ctx.options.defaultWaitSeconds;
    if (const size_t space = trimmed.rfind(' '); space != std::string::npos) {
        auto s = ParseDouble(trimmed.substr(space + 1));
        if (!s || *s <= 0) {
            error = std::string("usage: ") + WAIT_PANEL_USAGE;
            return ScriptHost::EXIT_BAD_SCRIPT;
        }
        seconds = *s;
        name = std::string(TrimAscii(trimmed.substr(0, space)));
    }
    World& world = ctx.viewer.Handle()->viewer->GetWorld();

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int64_t framesRun = 0;
    int shownFrames = 0;
    while (true) {
        shownFrames = PanelOpenAndShown(world, name) ? shownFrames + 1 : 0;
        if (shownFrames >= 2) return ScriptHost::EXIT_OK;
        if (Clock::now() >= deadline) {
            error = "timed out waiting for the panel " + name;
            return ScriptHost::EXIT_TIMEOUT;
        }
        ctx.frame();
        ++framesRun;
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(framesRun) * ScriptHost::FRAME_SECONDS));
        if (due > Clock::now()) std::this_thread::sleep_until(due);
    }
}

const bool g_Registered =
    RegisterScriptAction(
        "loading",
        {LOADING_USAGE, "open the loading panel for <seconds> with that title", Loading}) &&
    RegisterScriptAction("wait-panel", {WAIT_PANEL_USAGE,
                                        "run frames until the named panel is open and shown "
                                        "(default 10 s; exit 3 on time-out)",
                                        WaitPanel});

} // namespace
} // namespace orvex::tools
