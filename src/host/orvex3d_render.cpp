// The embedding API's drawing calls: render, read pixels, save a PNG; and the desktop window's
// input, which reaches the viewer the way a host's touches and commands would.
#include <engine/core/Log.h>
#include <engine/render/gl/Png.h>
#include <engine/render/gl/Renderer.h>
#include <host/ViewerHandle.h>
#include <orvex3d/orvex3d.h>

#ifdef ORVEX_HAVE_INPUT
#include <engine/input/Input.h>
#endif

#include <cstring>
#include <exception>
#include <string>

// The handle as orvex3d_c.cpp defines it; both must stay the same.

namespace {

// Window events become what a host would send: pointer input for the camera's gestures (left
// drag pans, right drag turns, the wheel pinches) and a resolution command on resize.
void ConnectWindow(orvex::Viewer& viewer, orvex::gl::Renderer& renderer) {
    orvex::gl::WindowCallbacks callbacks;
    orvex::World* world = &viewer.GetWorld();
#ifdef ORVEX_HAVE_INPUT
    orvex::RedrawTracker* redraw = &viewer.Redraw();
    callbacks.mouseButton = [world, redraw](int button, bool down, double x, double y) {
        redraw->Invalidate();
        if (button < 0 || button >= orvex::Input::MOUSE_BUTTONS) return;
        auto& input = orvex::Input::Of(*world);
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        if (down) input.PointerDown(button, fx, fy);
        else input.PointerUp(button, fx, fy);
    };
    callbacks.mouseMove = [world, redraw](double x, double y) {
        redraw->Invalidate();
        orvex::Input::Of(*world).PointerMove(static_cast<float>(x), static_cast<float>(y));
    };
    callbacks.scroll = [world, redraw](double, double dy) {
        redraw->Invalidate();
        orvex::Input::Of(*world).Scroll(static_cast<float>(dy));
    };
#else
    (void)world; // TODO: feed window mouse and wheel into the input layer once it is built
#endif
    orvex::Viewer* v = &viewer;
    // The window draws only frames that show something new.
    renderer.SetDrawFilter([v] {
        if (!v->Redraw().NeedsRedraw()) return false;
        v->Redraw().Drawn();
        return true;
    });
    callbacks.resize = [v](int w, int h) {
        v->ExecuteCommand("10100#@" + std::to_string(w) + "#@" + std::to_string(h));
    };
    renderer.SetWindowCallbacks(std::move(callbacks));
}

// The viewer's renderer, made (and, in window mode, connected) on first use.
orvex::gl::Renderer* RendererOf(orvex3d_viewer* handle) {
    orvex::World& world = handle->viewer->GetWorld();
    const bool fresh = world.GetService<orvex::gl::Renderer>() == nullptr;
    world.MakeCurrent();
    orvex::gl::Renderer& r = orvex::gl::Renderer::Of(world);
    if (fresh && r.HasWindow()) ConnectWindow(*handle->viewer, r);
    return r.Available() ? &r : nullptr;
}

template <class F>
int Guard(F&& f) {
    try {
        return f() ? 1 : 0;
    } catch (const std::exception& e) {
        orvex::Log::Error(std::string("Orvex3D API call failed: ") + e.what());
    } catch (...) {
        orvex::Log::Error("Orvex3D API call failed");
    }
    return 0;
}

} // namespace

extern "C" {

int orvex3d_viewer_render(orvex3d_viewer* viewer) {
    orvex::host::HandleCall call(viewer);
    if (!call) return 0;
    return Guard([&] {
        orvex::gl::Renderer* r = RendererOf(viewer);
        if (!r || !r->Render()) return false;
        viewer->viewer->Redraw().Drawn();
        viewer->viewer->SampleMemory();
        return true;
    });
}

int orvex3d_viewer_read_pixels(orvex3d_viewer* viewer, uint8_t* rgba, size_t size, int* w, int* h) {
    if (w) *w = 0;
    if (h) *h = 0;
    orvex::host::HandleCall call(viewer);
    if (!call) return 0;
    return Guard([&] {
        orvex::gl::Renderer* r = RendererOf(viewer);
        std::vector<uint8_t> pixels;
        int pw = 0, ph = 0;
        if (!r || !r->ReadPixels(pixels, pw, ph)) return false;
        if (w) *w = pw;
        if (h) *h = ph;
        if (!rgba || size < pixels.size()) return false;
        std::memcpy(rgba, pixels.data(), pixels.size());
        return true;
    });
}

int orvex3d_viewer_save_png(orvex3d_viewer* viewer, const char* path) {
    orvex::host::HandleCall call(viewer);
    if (!call || !path) return 0;
    return Guard([&] {
        orvex::gl::Renderer* r = RendererOf(viewer);
        if (!r || !r->Render()) return false;
        viewer->viewer->Redraw().Drawn();
        viewer->viewer->SampleMemory();
        std::string error;
        if (!r->SavePng(path, &error)) {
            orvex::Log::Error("Screenshot failed: " + error);
            return false;
        }
        return true;
    });
}

int orvex3d_viewer_window_is_open(orvex3d_viewer* viewer) {
    orvex::host::HandleCall call(viewer);
    if (!call) return 0;
    return Guard([&] {
        auto* r = viewer->viewer->GetWorld().GetService<orvex::gl::Renderer>();
        return r && r->HasWindow() && !r->WindowClosed();
    });
}

} // extern "C"
