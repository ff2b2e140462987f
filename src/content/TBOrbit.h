#pragma once

#include <content/CameraRigSupport.h>
#include <engine/input/Gestures.h>
#include <engine/scene/Component.h>
#include <engine/scene/Object.h>
#include <engine/scene/Task.h>

#include <cstdint>
#include <functional>

namespace orvex {

// The inspection camera rig: the camera circles a target node at a distance. One finger pans
// the pivot on the ground plane (within optional limits), the right button or two fingers turn,
// a pinch changes the distance. Motion eases toward ideal values like the roaming rig.
class TBOrbit : public CameraRig::RigComponent<TBOrbit> {
    ORVEX_COMPONENT_NOCLONE(TBOrbit)
public:
    static constexpr const char* WARNING_NO_TARGET_COLLIDER =
        "The target object has no collider set. OnlyRotateWhenDragStartsOnObject won't work.";

    // A (min, max) pair; (0, 0) means no limit.
    struct Limits {
        float min = 0;
        float max = 0;
        bool IsSet() const { return min != 0.0f || max != 0.0f; }
    };

    // Settings.
    Ref<Node> target;
    float initialDistance = 16.0f;
    float initialYaw = 10.0f;
    float initialPitch = 45.0f;
    float minDistance = 1.0f;
    float maxDistance = 30.0f;
    Limits rangeX; // limits of the pan offset along world X
    Limits rangeY; // limits of the pan offset along world Z

    float sensitivityRatio = 1.0f;

    float Distance() const { return distance; }
    float Yaw() const { return yaw; }
    float Pitch() const { return pitch; }
    const Vec3& PanOffset() const { return panOffset; }
    float IdealDistance() const { return idealDistance; }
    // Clamped to [minDistance, maxDistance]; updates the sensitivity ratio.
    void SetIdealDistance(float value);
    float IdealYaw() const { return idealYaw; }
    void SetIdealYaw(float value);
    float IdealPitch() const { return idealPitch; }
    void SetIdealPitch(float value);
    const Vec3& IdealPanOffset() const { return idealPanOffset; }
    void SetIdealPanOffset(const Vec3& value) { idealPanOffset = value; }
    float SensitivityRatio() const { return sensitivityRatio; }
    void SetSensitivityRatio(float value);
    void UpdateSensitivityRatio(float fromDistance);

    // Three phases: back off to maxDistance, move the pivot to targetPos, come in to `distance`.
    void MoveCameraToPosition(const Vec3& targetPos, float distance, std::function<void()> action);
    // One phase over `time` seconds of pivot, distance, pitch and yaw.
    void MoveCameraToPosition(const Vec3& targetPos, const Vec3& rotation, float distance,
                              float time, std::function<void()> action);
    void StopCameraMoving();
    void ResetPanning() { idealPanOffset = Vec3(0.0f); }
    // The pivot: the target's position plus the pan offset.
    Vec3 GetFocusPosition() const;

    void SmoothStep(float deltaTime);

protected:
    void Start() override;

private:
    // What the gesture link calls, after its activity and turn-lock checks.
    friend class CameraRig::GestureLink<TBOrbit>;
    void Turn(const DragGesture& g);
    void Pan(const DragGesture& g);
    void Zoom(const PinchGesture& g);
    Vec3 TargetPosition() const;
    Task ZoomFly(Vec3 offset, float distance, std::function<void()> action);
    Task DirectFly(Vec3 panEnd, float distanceEnd, float pitchEnd, float yawEnd, float time,
                   std::function<void()> action);

    float distance = 10.0f;
    float yaw = 0, pitch = 0;
    float idealDistance = 0, idealYaw = 0, idealPitch = 0;
    Vec3 idealPanOffset{0.0f};
    Vec3 panOffset{0.0f};
    bool m_DistanceFollowsIdeal = false; // during the zoom phases of a fly
};

} // namespace orvex
