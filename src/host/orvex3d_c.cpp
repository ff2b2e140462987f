// The C embedding API over Viewer. Nothing may throw across this boundary.
#include <engine/core/Log.h>
#include <host/ViewerHandle.h>
#include <orvex3d/orvex3d.h>

#include <exception>

namespace {
template <class F>
void Guard(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        orvex::Log::Error(std::string("Orvex3D API call failed: ") + e.what());
    } catch (...) {
        orvex::Log::Error("Orvex3D API call failed");
    }
}
} // namespace

void orvex::host::DestroyHandle(orvex3d_viewer* handle) {
    Guard([&] { handle->viewer.reset(); });
    delete handle;
}

using orvex::host::HandleCall;

extern "C" {

orvex3d_viewer* orvex3d_viewer_create(const char* const* keys, const char* const* values,
                                      size_t count) {
    try {
        orvex::Settings settings;
        for (size_t i = 0; i < count; ++i) {
            if (keys && values && keys[i] && values[i]) settings.Set(keys[i], values[i]);
        }
        auto* handle = new orvex3d_viewer;
        handle->viewer = std::make_unique<orvex::Viewer>(std::move(settings));
        return handle;
    } catch (...) {
        return nullptr;
    }
}

void orvex3d_viewer_destroy(orvex3d_viewer* viewer) {
    if (!viewer || viewer->closing.load()) return;
    if (viewer->depth == 0) {
        orvex::host::DestroyHandle(viewer);
        return;
    }
    // Called from inside one of the viewer's callbacks: the viewer's frames are still on the
    // stack, so it is destroyed when the outermost call returns. Until then nothing more
    // reaches the host from it.
    viewer->closing.store(true);
    Guard([&] {
        viewer->viewer->SetCommandCallback(nullptr);
        viewer->viewer->SetLogCallback(nullptr);
    });
}

void orvex3d_viewer_set_setting(orvex3d_viewer* viewer, const char* key, const char* value) {
    HandleCall call(viewer);
    if (!call || !key) return;
    Guard([&] { viewer->viewer->GetSettings().Set(key, value ? value : ""); });
}

void orvex3d_viewer_set_command_callback(orvex3d_viewer* viewer, orvex3d_command_fn fn,
                                         void* user) {
    HandleCall call(viewer);
    if (!call) return;
    Guard([&] {
        if (!fn) viewer->viewer->SetCommandCallback(nullptr);
        else
            viewer->viewer->SetCommandCallback(
                [fn, user](const std::string& message) { fn(user, message.c_str()); });
    });
}

void orvex3d_viewer_set_log_callback(orvex3d_viewer* viewer, orvex3d_log_fn fn, void* user) {
    HandleCall call(viewer);
    if (!call) return;
    Guard([&] {
        if (!fn) viewer->viewer->SetLogCallback(nullptr);
        else
            viewer->viewer->SetLogCallback(
                [fn, user](orvex::LogLevel level, std::string_view text) {
                    std::string copy(text);
                    fn(user, static_cast<int>(level), copy.c_str());
                });
    });
}

void orvex3d_viewer_execute_command(orvex3d_viewer* viewer, const char* message) {
    HandleCall call(viewer);
    if (!call) return;
    Guard([&] {
        viewer->viewer->ExecuteCommand(message ? std::string_view(message) : std::string_view());
    });
}

void orvex3d_viewer_post_command(orvex3d_viewer* viewer, const char* message) {
    // Any thread may post, so this takes no part in the viewer thread's call counting.
    if (!orvex::host::Usable(viewer)) return;
    Guard([&] { viewer->viewer->PostCommand(message ? message : ""); });
}

void orvex3d_viewer_frame(orvex3d_viewer* viewer, double dt) {
    HandleCall call(viewer);
    if (!call) return;
    Guard([&] { viewer->viewer->Frame(dt); });
}

void orvex3d_viewer_set_network_reachable(orvex3d_viewer* viewer, int reachable) {
    // Any thread may report reachability, like posting a command: only the closing flag is checked.
    if (!orvex::host::Usable(viewer)) return;
    Guard([&] { viewer->viewer->SetNetworkReachable(reachable != 0); });
}

int64_t orvex3d_viewer_frame_count(const orvex3d_viewer* viewer) {
    return orvex::host::Usable(viewer) ? viewer->viewer->FrameCount() : 0;
}

int orvex3d_viewer_target_fps(const orvex3d_viewer* viewer) {
    return orvex::host::Usable(viewer) ? viewer->viewer->TargetFps() : -1;
}

const char* orvex3d_version(void) { return "0.1.0"; }

} // extern "C"
