#pragma once

#include <engine/input/Gestures.h>
#include <engine/scene/MathTypes.h>

#include <algorithm>

namespace orvex {

class Node;
class Transform;

// Pieces both camera rigs share: angle arithmetic, the pan basis and the gesture recognizers.
namespace CameraRig {

// Delay after a pan or a pinch during which turning drags are ignored, so the fingers of a
// pinch that drift together are not read as a turn.
constexpr double DRAG_LOCK_SECONDS = 0.25;

// Brings an angle back by one turn when it lies beyond a full turn, then clamps it.
inline float ClampAngle(float angle, float min, float max) {
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return std::clamp(angle, min, max);
}

// Interpolates from a to b the shortest way round (t clamped to 0..1).
inline float LerpAngle(float a, float b, float t) {
    float delta = Repeat360(b - a);
    if (delta > 180.0f) delta -= 360.0f;
    return a + delta * std::clamp(t, 0.0f, 1.0f);
}

inline float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

// Angles read from a node lie in [0, 360); the rigs work with (-180, 180].
inline float Signed(float degrees) { return degrees >= 180.0f ? degrees - 360.0f : degrees; }

// The horizontal right and forward directions of a node, unit length. Looking straight down
// the forward vector has no horizontal part; the node's up vector then points where forward
// would on the ground.
void HorizontalBasis(const Transform& t, Vec3& right, Vec3& forward);

// The one-finger drag, two-finger drag and pinch recognizers of a node, created when missing.
struct Recognizers {
    DragRecognizer* oneFinger = nullptr;
    DragRecognizer* twoFinger = nullptr;
    PinchRecognizer* pinch = nullptr;
};
Recognizers EnsureRecognizers(Node& node);

} // namespace CameraRig
} // namespace orvex
