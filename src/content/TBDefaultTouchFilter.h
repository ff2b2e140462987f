#pragma once

#include <engine/scene/MathTypes.h>

namespace orvex {

class World;

// The global touch filter of the gesture recognizers: keeps touches and clicks that land on a
// UI panel away from the camera rigs.
struct TBDefaultTouchFilter {
    // The last answer of the filter, kept per viewer.
    bool m_bShouldProcessTouch = false;
    static TBDefaultTouchFilter& Of(World& world);

    // Installs DefaultTouchFilter as the World's global touch filter (done once at start-up).
    static void Install(World& world);

    // Whether a finger (or mouse button, without touches) takes part in gestures: never over
    // a UI element; otherwise when it went down or up this frame (or the wheel moved).
    static bool DefaultTouchFilter(int fingerIndex, Vec2 position);

    // Whether a UI element lies under the pointer. Also true when the scene has no UI event
    // dispatcher, so that tap picking stays off until the UI is up.
    static bool CheckGuiRaycastObjects();
    static bool CheckGuiRaycastObjects(Vec2 position);
};

} // namespace orvex
