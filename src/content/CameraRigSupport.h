#pragma once

#include <engine/input/Gestures.h>
#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/Object.h>
#include <engine/scene/Task.h>
#include <engine/scene/World.h>

#include <algorithm>
#include <cstdint>

namespace orvex {

class Node;
class Transform;

// Pieces both camera rigs share: angle arithmetic, the pan basis and the gesture plumbing.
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

// Phases of the three-phase fly (back off, across, in), seconds; frame times add up to a
// phase's length only up to rounding.
constexpr float ZOOM_OUT_SECONDS = 0.5f;
constexpr float ACROSS_SECONDS = 0.3f;
constexpr float ZOOM_IN_SECONDS = 0.5f;
constexpr float PHASE_EPSILON = 1e-4f;

// The settings both rigs have, with one meaning: turning, its angle limits, pinch zoom,
// smoothing, panning, collision checks and the lower bound of the sensitivity ratio.
struct Settings {
    float yawSensitivity = 0.1f;
    float pitchSensitivity = 0.1f;
    bool clampYawAngle = false;
    float minYaw = -75.0f;
    float maxYaw = 75.0f;
    bool clampPitchAngle = true;
    float minPitch = -20.0f;
    float maxPitch = 80.0f;
    bool allowPinchZoom = true;
    float pinchZoomSensitivity = 2.0f;
    bool smoothMotion = true;
    float smoothZoomSpeed = 10.0f;
    float smoothOrbitSpeed = 10.0f;
    bool allowPanning = true;
    bool invertPanningDirections = false;
    float panningSensitivity = 0.5f;
    Ref<Node> panningPlane; // the camera node when unset
    bool smoothPanning = true;
    float smoothPanningSpeed = 12.0f;
    uint32_t collisionLayerMask = 0; // empty: no collision checks
    float collisionInterval = 5.0f;
    bool OnlyRotateWhenDragStartsOnObject = false;
    float minSensitivityRatio = 0.01f;

    float MinSensitivityRatio() const { return minSensitivityRatio; }
    void SetMinSensitivityRatio(float value) {
        minSensitivityRatio = std::clamp(value, 0.01f, 1.0f);
    }
    // An angle as the limits allow it, when they are on.
    float LimitYaw(float value) const {
        return clampYawAngle ? ClampAngle(value, minYaw, maxYaw) : value;
    }
    float LimitPitch(float value) const {
        return clampPitchAngle ? ClampAngle(value, minPitch, maxPitch) : value;
    }
    float LimitSensitivityRatio(float value) const {
        return std::clamp(value, minSensitivityRatio, 1.0f);
    }
};

// The one-finger drag, two-finger drag and pinch recognizers of a node, created when missing.
struct Recognizers {
    DragRecognizer* oneFinger = nullptr;
    DragRecognizer* twoFinger = nullptr;
    PinchRecognizer* pinch = nullptr;
};
Recognizers EnsureRecognizers(Node& node);

constexpr const char* WARNING_NO_RAYCASTER_PREFIX = "The drag recognizer on ";
constexpr const char* WARNING_NO_RAYCASTER_SUFFIX =
    " has no ScreenRaycaster component set. This will prevent "
    "OnlyRotateWhenDragStartsOnObject flag from working.";

// Whether a turn must start on an object. It can only when the drag's recognizer has a screen
// raycaster to tell where the drag started; without one the flag is dropped, with a warning
// naming the rig's node.
bool RequiresStartOnObject(const DragGesture& g, const Node& rigNode,
                           bool& onlyRotateWhenDragStartsOnObject);

// A rig's hold on the gesture recognizers of its node. One finger pans (a drag with finger
// index 1, the right mouse button, turns instead, as does every drag while panning is off),
// two fingers turn, a pinch zooms; each only while the rig is active and enabled. A pan or a zoom
// locks turning for a moment. The rig provides Pan, Turn and Zoom (befriending the link) and the
// allowPanning and allowPinchZoom settings.
template <class Rig>
class GestureLink {
public:
    // Creates the recognizers when missing and subscribes to them.
    void Subscribe(Rig& rig) {
        m_Rig = &rig;
        Recognizers r = EnsureRecognizers(*rig.GetNode());
        m_OneFinger = r.oneFinger;
        m_TwoFinger = r.twoFinger;
        m_Pinch = r.pinch;
        r.oneFinger->OnDrag.Add(DragHandler::template Bind<&GestureLink::OnDrag>(this));
        r.twoFinger->OnDrag.Add(DragHandler::template Bind<&GestureLink::OnTwoFingerDrag>(this));
        r.pinch->OnPinch.Add(PinchHandler::template Bind<&GestureLink::OnPinch>(this));
    }
    // Drops the subscriptions of recognizers that still exist.
    void Unsubscribe() {
        if (auto* d = m_OneFinger.Get())
            d->OnDrag.Remove(DragHandler::template Bind<&GestureLink::OnDrag>(this));
        if (auto* d = m_TwoFinger.Get())
            d->OnDrag.Remove(DragHandler::template Bind<&GestureLink::OnTwoFingerDrag>(this));
        if (auto* p = m_Pinch.Get())
            p->OnPinch.Remove(PinchHandler::template Bind<&GestureLink::OnPinch>(this));
    }

private:
    using DragHandler = typename GestureEvent<DragGesture>::Handler;
    using PinchHandler = typename GestureEvent<PinchGesture>::Handler;

    void OnDrag(const DragGesture& g) {
        if (!m_Rig->IsActiveAndEnabled()) return;
        if (m_Rig->allowPanning && g.fingerIndex != 1) {
            m_Rig->Pan(g);
            LockTurning();
        } else {
            Turn(g);
        }
    }
    void OnTwoFingerDrag(const DragGesture& g) {
        if (!m_Rig->IsActiveAndEnabled()) return;
        Turn(g);
    }
    void OnPinch(const PinchGesture& g) {
        if (!m_Rig->IsActiveAndEnabled() || !m_Rig->allowPinchZoom) return;
        m_Rig->Zoom(g);
        LockTurning();
    }
    void Turn(const DragGesture& g) {
        if (Time::time() < m_NextTurnTime) return;
        m_Rig->Turn(g);
    }
    void LockTurning() { m_NextTurnTime = Time::time() + DRAG_LOCK_SECONDS; }

    Rig* m_Rig = nullptr;
    Ref<DragRecognizer> m_OneFinger, m_TwoFinger;
    Ref<PinchRecognizer> m_Pinch;
    double m_NextTurnTime = 0;
};

// What both rigs are made of besides their own motion: the shared settings, the gesture link
// and the running fly. The rig starts the link in its Start; smoothing runs after each frame
// (the rig's SmoothStep); destroying the rig drops its subscriptions and cancels the fly.
template <class Rig>
class RigComponent : public Component, public Settings {
public:
    bool IsMoving() const { return !m_MoveTask.IsDone(); }

protected:
    void LateUpdate() override { static_cast<Rig*>(this)->SmoothStep(Time::deltaTime()); }
    void OnDestroy() override {
        m_Gestures.Unsubscribe();
        m_MoveTask.Cancel();
    }

    GestureLink<Rig> m_Gestures;
    Task m_MoveTask;
};

} // namespace CameraRig
} // namespace orvex
