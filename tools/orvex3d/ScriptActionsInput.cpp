// Script actions that play pointer input into the viewer the way a host would: taps, drags,
// pinches, the wheel, and a change of resolution. Positions are pixels from the bottom-left.
#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <orvex3d/orvex3d.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace orvex::tools {
namespace {

// Used by drag and pinch when the script gives no frame count; the press and release frames come
// on top.
constexpr int DEFAULT_GESTURE_FRAMES = 10;
// Host finger ids of the scripted pinch.
constexpr int PINCH_FINGER_A = 9001;
// Must differ from PINCH_FINGER_A, or both touches would carry the same id.
constexpr int PINCH_FINGER_B = 9002;
// The pinch's fingers start at least this far apart, so a closing pinch never crosses over.
constexpr float PINCH_MIN_GAP = 200.0f;

// The words of an action's arguments as numbers: `need` required, then up to `optional` more.
std::optional<std::vector<double>> Numbers(const std::string& args, size_t need, size_t optional) {
    // Returns nothing if any word is not a number or the count is out of range, so callers may
    // index the first `need` values without checking. With need 4 and optional 2, four to six
    // numbers are accepted.
    std::vector<double> out;
    for (const std::string& word : Split(TrimAscii(args), " ")) {
        // Repeated spaces between words produce empty pieces, which are not arguments.
        if (word.empty()) continue;
        auto v = ParseDouble(word);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    if (out.size() < need || out.size() > need + optional) return std::nullopt;
    return out;
}

// Reads an optional whole number. A missing value gives `fallback`, which is not checked against
// `min`; a value that is present but fractional or below `min` gives nullopt. With min 1, "10" is
// accepted while "2.5" and "0" are refused.
std::optional<int> Count(const std::vector<double>& v, size_t index, int fallback, int min) {
    if (index >= v.size()) return fallback;
    double d = v[index];
    if (d != static_cast<int>(d) || d < min) return std::nullopt;
    return static_cast<int>(d);
}

int Bad(std::string& error, const char* usage) {
    error = std::string("usage: ") + usage;
    return ScriptHost::EXIT_BAD_SCRIPT;
}

// Each usage text serves both the error message and the registration below, so the two cannot
// drift apart.
constexpr const char* TAP_USAGE = "tap <x> <y>";
constexpr const char* DRAG_USAGE = "drag <x1> <y1> <x2> <y2> [frames] [button]";
constexpr const char* PINCH_USAGE = "pinch <x> <y> <delta> [frames]";
constexpr const char* SCROLL_USAGE = "scroll <delta>";
constexpr const char* RESOLUTION_USAGE = "resolution <width> <height>";

int Tap(ScriptContext& ctx, const std::string& args, std::string& error) {
    auto v = Numbers(args, 2, 0);
    if (!v) return Bad(error, TAP_USAGE);
    float x = static_cast<float>((*v)[0]), y = static_cast<float>((*v)[1]);
    orvex3d_viewer* h = ctx.viewer.Handle();
    orvex3d_viewer_pointer(h, 0, ORVEX3D_POINTER_DOWN, x, y);
    // A frame between press and release lets the viewer process them as two separate steps.
    ctx.frame();
    orvex3d_viewer_pointer(h, 0, ORVEX3D_POINTER_UP, x, y);
    ctx.frame();
    return ScriptHost::EXIT_OK;
}

// Takes frames + 2 frames in all: one for the press, one per move and one for the release, so 12
// by default. Arguments go by position, so choosing a button requires giving the frame count
// first.
int Drag(ScriptContext& ctx, const std::string& args, std::string& error) {
    auto v = Numbers(args, 4, 2);
    if (!v) return Bad(error, DRAG_USAGE);
    auto frames = Count(*v, 4, DEFAULT_GESTURE_FRAMES, 1);
    auto button = Count(*v, 5, 0, 0);
    // All arguments are checked before the press is sent, so a bad line never leaves a button held
    // down.
    if (!frames || !button || *button > 2) return Bad(error, DRAG_USAGE);
    float x1 = static_cast<float>((*v)[0]), y1 = static_cast<float>((*v)[1]);
    float x2 = static_cast<float>((*v)[2]), y2 = static_cast<float>((*v)[3]);
    orvex3d_viewer* h = ctx.viewer.Handle();
    orvex3d_viewer_pointer(h, *button, ORVEX3D_POINTER_DOWN, x1, y1);
    ctx.frame();
    for (int i = 1; i <= *frames; ++i) {
        // Starts at 1/frames because the press already covered the start point, and ends at
        // exactly 1. "drag 0 0 100 0 4" moves to x = 25, 50, 75 and 100.
        float t = static_cast<float>(i) / static_cast<float>(*frames);
        orvex3d_viewer_pointer(h, *button, ORVEX3D_POINTER_MOVE, x1 + (x2 - x1) * t,
                               y1 + (y2 - y1) * t);
        ctx.frame();
    }
    orvex3d_viewer_pointer(h, *button, ORVEX3D_POINTER_UP, x2, y2);
    ctx.frame();
    return ScriptHost::EXIT_OK;
}

// Two fingers on a horizontal line through (x, y) whose gap changes by `delta` pixels.
int Pinch(ScriptContext& ctx, const std::string& args, std::string& error) {
    auto v = Numbers(args, 3, 1);
    if (!v) return Bad(error, PINCH_USAGE);
    auto frames = Count(*v, 3, DEFAULT_GESTURE_FRAMES, 1);
    if (!frames) return Bad(error, PINCH_USAGE);
    float x = static_cast<float>((*v)[0]), y = static_cast<float>((*v)[1]);
    float delta = static_cast<float>((*v)[2]);
    // Keeps both the first and the last gap at 200 or more. A delta of 50 goes from 200 to 250; a
    // delta of -150 starts at max(200, 350) = 350 and closes to 200.
    float startGap = std::max(PINCH_MIN_GAP, PINCH_MIN_GAP - delta);
    orvex3d_viewer* h = ctx.viewer.Handle();
    // Places both fingers at half the gap on either side of x, so the centre stays put: x = 400
    // with a gap of 200 gives 300 and 500.
    auto place = [&](int phase, float gap) {
        orvex3d_viewer_touch(h, PINCH_FINGER_A, phase, x - gap * 0.5f, y);
        orvex3d_viewer_touch(h, PINCH_FINGER_B, phase, x + gap * 0.5f, y);
    };
    place(ORVEX3D_TOUCH_BEGAN, startGap);
    ctx.frame();
    for (int i = 1; i <= *frames; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(*frames);
        place(ORVEX3D_TOUCH_MOVED, startGap + delta * t);
        ctx.frame();
    }
    // The fingers lift where the last move left them, so the release adds no movement of its own.
    place(ORVEX3D_TOUCH_ENDED, startGap + delta);
    ctx.frame();
    return ScriptHost::EXIT_OK;
}

// The delta may be negative or fractional; unlike frame counts it does not pass through Count.
int Scroll(ScriptContext& ctx, const std::string& args, std::string& error) {
    auto v = Numbers(args, 1, 0);
    if (!v) return Bad(error, SCROLL_USAGE);
    orvex3d_viewer_scroll(ctx.viewer.Handle(), static_cast<float>((*v)[0]));
    ctx.frame();
    return ScriptHost::EXIT_OK;
}

// The surface size first, then the host's resolution command, as a host does on rotation.
int Resolution(ScriptContext& ctx, const std::string& args, std::string& error) {
    auto v = Numbers(args, 2, 0);
    if (!v) return Bad(error, RESOLUTION_USAGE);
    // Numbers has already made sure both values exist, so the fallbacks are never used; Count is
    // here to refuse fractions and negative sizes. Zero is accepted.
    auto w = Count(*v, 0, 0, 0), hgt = Count(*v, 1, 0, 0);
    if (!w || !hgt) return Bad(error, RESOLUTION_USAGE);
    // "resolution 800 600" sets the surface and then sends "10100#@800#@600". No frame is run
    // here, unlike in the gestures above, so a script that needs one must ask for it.
    orvex3d_viewer_set_screen_size(ctx.viewer.Handle(), *w, *hgt);
    ctx.viewer.ExecuteCommand("10100#@" + std::to_string(*w) + "#@" + std::to_string(*hgt));
    return ScriptHost::EXIT_OK;
}

// The lambda is called on the spot, so the actions are registered while the program's static
// objects are initialised; the constant exists to trigger that.
const bool registered = [] {
    RegisterScriptAction("tap", {TAP_USAGE, "press and release mouse button 0 (two frames)", Tap});
    RegisterScriptAction("drag", {DRAG_USAGE,
                                  "press, move in `frames` steps (default 10), release; button "
                                  "0 pans, 1 turns",
                                  Drag});
    RegisterScriptAction("pinch", {PINCH_USAGE,
                                   "two fingers around (x, y) whose gap grows by delta pixels "
                                   "(negative: closes) over `frames` steps",
                                   Pinch});
    RegisterScriptAction("scroll",
                         {SCROLL_USAGE, "turn the wheel by delta steps (one frame)", Scroll});
    RegisterScriptAction("resolution", {RESOLUTION_USAGE,
                                        "set the surface size and send the host command "
                                        "10100#@width#@height",
                                        Resolution});
    return true;
}();

} // namespace
} // namespace orvex::tools
