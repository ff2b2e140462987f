// Script actions that open the shared panels directly, for screenshots and checks of panels
// that no host command opens on its own yet.
#include "ScriptHost.h"

#include <engine/core/Str.h>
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

const bool g_Registered = RegisterScriptAction(
    "loading", {LOADING_USAGE, "open the loading panel for <seconds> with that title", Loading});

} // namespace
} // namespace orvex::tools
