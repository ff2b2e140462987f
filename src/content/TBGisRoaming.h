#pragma once

#include <content/CameraRecords.h>
#include <content/CameraRigSupport.h>
#include <engine/input/Gestures.h>
#include <engine/scene/Component.h>
#include <engine/scene/Object.h>
#include <engine/scene/Task.h>

#include <cstdint>
#include <functional>

namespace orvex {

// The free-flying camera rig: the camera itself moves over the terrain. One finger pans (the
// right mouse button or a second finger turns), two fingers turn, a pinch flies forward or
// back. Every motion eases toward an "ideal" value; the rig keeps the camera inside a box and
// above the ground, scales its steps by the height inside the box, and flies the camera to a
// new place in timed phases. Sits on the camera node.
class TBGisRoaming : public CameraRig::RigComponent<TBGisRoaming> {
    ORVEX_COMPONENT_NOCLONE(TBGisRoaming)
public:
    // Positions ease by the panning speed; the zoom speed is kept for symmetry with the orbit rig.
    TBGisRoaming() { smoothZoomSpeed = 5.0f; }

    // Settings.
    bool clampRange = false;
    bool clampX = false;
    bool clampY = false;
    bool clampZ = false;
    BoundsData range;
    bool keepPositionWhenCollision = false;

    float m_SensitivityRatio = 1.0f;

    float Yaw() const { return yaw; }
    float Pitch() const { return pitch; }
    const Vec3& Position() const { return position; }
    float IdealYaw() const { return idealYaw; }
    void SetIdealYaw(float value);
    float IdealPitch() const { return idealPitch; }
    void SetIdealPitch(float value);
    const Vec3& IdealPosition() const { return idealPosition; }
    // Inside a clamped range the value moves to the closest point of the box; a value outside
    // the box on an axis whose clamp flag is set is refused as a whole.
    void SetIdealPosition(const Vec3& value);
    float SensitivityRatio() const { return m_SensitivityRatio; }
    void SetSensitivityRatio(float value);
    void UpdateSensitivityRatio(float height);

    // Three phases (back off along the view direction, across, in) ending `distance` in front
    // of targetPos; zoomDistance is how far the camera backs off.
    void MoveCameraToPosition(const Vec3& targetPos, float distance, float zoomDistance,
                              std::function<void()> action);
    // One phase over `time` seconds ending `distance` in front of targetPos, looking along
    // `rotation` (Euler degrees).
    void MoveCameraToPosition(const Vec3& targetPos, const Vec3& rotation, float distance,
                              float time, std::function<void()> action);
    // Cancels a running fly; its action is not run.
    void StopCameraMoving();

    // The point on the ground the camera looks at.
    Vec3 GetFocusPosition() const;

    // One smoothing step with the given frame time (the rig runs it after each frame).
    void SmoothStep(float deltaTime);

protected:
    void Start() override;

private:
    // What the gesture link calls, after its activity and turn-lock checks.
    friend class CameraRig::GestureLink<TBGisRoaming>;
    void Turn(const DragGesture& g);
    void Pan(const DragGesture& g);
    void Zoom(const PinchGesture& g);
    Task ZoomFly(Vec3 targetPos, float distance, float zoomDistance, std::function<void()> action);
    Task DirectFly(Vec3 end, float endPitch, float endYaw, float time,
                   std::function<void()> action);

    float yaw = 0, pitch = 0;
    Vec3 position{0.0f};
    float idealYaw = 0, idealPitch = 0;
    Vec3 idealPosition{0.0f};
};

} // namespace orvex
