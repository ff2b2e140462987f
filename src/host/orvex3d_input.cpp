// The embedding API's input calls: the host's pointer, touch and wheel events reach the
// World's Input, which applies them at the start of the next frame.
#include <engine/core/Log.h>
#include <engine/input/Input.h>
#include <host/ViewerHandle.h>
#include <orvex3d/orvex3d.h>

#include <exception>
#include <string>

// The handle as orvex3d_c.cpp defines it; both must stay the same.

namespace {

template <class F>
void WithInput(orvex3d_viewer* handle, F&& f) {
    orvex::host::HandleCall call(handle);
    if (!call) return;
    try {
        handle->viewer->Redraw().Invalidate();
        f(orvex::Input::Of(handle->viewer->GetWorld()));
    } catch (const std::exception& e) {
        orvex::Log::Error(std::string("Orvex3D input call failed: ") + e.what());
    } catch (...) {
        orvex::Log::Error("Orvex3D input call failed");
    }
}

} // namespace

extern "C" {

void orvex3d_viewer_pointer(orvex3d_viewer* viewer, int button, int action, float x, float y) {
    if (action < ORVEX3D_POINTER_DOWN || action > ORVEX3D_POINTER_UP) return;
    WithInput(viewer, [&](orvex::Input& in) {
        in.Pointer(button, static_cast<orvex::PointerAction>(action), x, y);
    });
}

void orvex3d_viewer_touch(orvex3d_viewer* viewer, int id, int phase, float x, float y) {
    if (phase < ORVEX3D_TOUCH_BEGAN || phase > ORVEX3D_TOUCH_CANCELED) return;
    WithInput(viewer,
              [&](orvex::Input& in) { in.Touch(id, static_cast<orvex::TouchPhase>(phase), x, y); });
}

void orvex3d_viewer_scroll(orvex3d_viewer* viewer, float delta) {
    WithInput(viewer, [&](orvex::Input& in) { in.Scroll(delta); });
}

void orvex3d_viewer_cancel_input(orvex3d_viewer* viewer) {
    WithInput(viewer, [](orvex::Input& in) { in.CancelAll(); });
}

void orvex3d_viewer_set_screen_size(orvex3d_viewer* viewer, int width, int height) {
    orvex::host::HandleCall call(viewer);
    if (!call || width < 1 || height < 1) return;
    viewer->viewer->GetWorld().SetScreenSize(width, height);
}

} // extern "C"
