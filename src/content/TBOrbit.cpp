/*
 * Gestures and timed flies change only the ideal yaw, pitch, distance and pan offset, and
 * SmoothStep turns these into the camera's transform. SmoothStep eases the current values toward
 * the ideal ones, puts the camera behind the pivot and pulls it in when a ray meets an obstacle.
 * Flies are tasks that advance once a frame and write interpolated ideals. Both kinds share
 * m_MoveTask, so starting one cancels the other, and m_DistanceFollowsIdeal tells SmoothStep when
 * a fly drives the distance directly.
 */
#include <content/CameraRigSupport.h>
#include <content/TBOrbit.h>
#include <engine/core/Log.h>
#include <engine/physics/Physics.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <cmath>

namespace orvex {

using namespace CameraRig;

namespace {
// A fly whose pivot moves no more than this (squared units) and whose distance and angles
// change no more than ARRIVED_UNITS is already there.
constexpr float ARRIVED_SQR = 16.0f;
constexpr float ARRIVED_UNITS = 4.0f;
// A camera pushed in by an obstacle stops this far (along the ray) in front of it.
constexpr float COLLISION_BACK_OFF = 0.1f;

// Limits one component of a step so that value + step stays inside the limits.
float LimitStep(float value, float step, const TBOrbit::Limits& limits) {
    if (!limits.IsSet()) return step;
    float next = value + step;
    // With limits (-5, 5), a value of 4 and a step of 3 would reach 7, so the step is cut to 1.
    // The inner max keeps a value already past the limit from being thrown back: at 7, a step of 1
    // gives 0, not -2.
    if (next > limits.max) return std::max(limits.max - value, 0.0f);
    if (next < limits.min) return std::min(limits.min - value, 0.0f);
    return step;
}
} // namespace

void TBOrbit::SetIdealDistance(float value) {
    // std::clamp needs minDistance <= maxDistance. The ratio is taken from the clamped result, so
    // it matches the distance the camera will really reach.
    idealDistance = std::clamp(value, minDistance, maxDistance);
    UpdateSensitivityRatio(idealDistance);
}

void TBOrbit::SetIdealYaw(float value) { idealYaw = LimitYaw(value); }

void TBOrbit::SetIdealPitch(float value) { idealPitch = LimitPitch(value); }

void TBOrbit::SetSensitivityRatio(float value) { sensitivityRatio = LimitSensitivityRatio(value); }

void TBOrbit::UpdateSensitivityRatio(float fromDistance) {
    float span = maxDistance - minDistance;
    // With limits 1 and 30, a distance of 15.5 gives 14.5 / 29 = 0.5, so pans and pinches take
    // smaller steps close to the target. Equal limits leave no span to divide by, hence the fixed
    // 1.
    SetSensitivityRatio(span > 0.0f ? (fromDistance - minDistance) / span : 1.0f);
}

Vec3 TBOrbit::TargetPosition() const {
    Node* t = target.Get();
    // Without a target the pivot is measured from the world origin.
    return t ? t->GetTransform().Position() : Vec3(0.0f);
}

Vec3 TBOrbit::GetFocusPosition() const { return TargetPosition() + panOffset; }

void TBOrbit::Start() {
    m_Gestures.Subscribe(*this);
    if (!panningPlane) panningPlane = GetNode();

    SetIdealDistance(initialDistance);
    // The current values are set along with the ideal ones, so the first SmoothStep places the
    // camera at its initial view instead of sweeping in from the field defaults.
    distance = initialDistance;
    yaw = initialYaw;
    pitch = initialPitch;
    SetIdealYaw(initialYaw);
    SetIdealPitch(initialPitch);
    SmoothStep(Time::deltaTime());
}

void TBOrbit::Turn(const DragGesture& g) {
    if (RequiresStartOnObject(g, *GetNode(), OnlyRotateWhenDragStartsOnObject) && target &&
        !target->GetComponent<MeshCollider>()) {
        Log::Warning(WARNING_NO_TARGET_COLLIDER);
        // Without a MeshCollider on the target the option is switched off, so the start check
        // below lets this drag turn the camera.
        OnlyRotateWhenDragStartsOnObject = false;
    }
    if (!target) return;
    if (OnlyRotateWhenDragStartsOnObject && g.startSelection != target.Get()) return;
    SetIdealYaw(idealYaw + g.delta.x * yawSensitivity);
    SetIdealPitch(idealPitch - g.delta.y * pitchSensitivity);
}

void TBOrbit::Pan(const DragGesture& g) {
    Node* plane = panningPlane ? panningPlane.Get() : GetNode();
    Vec3 right, forward;
    HorizontalBasis(plane->GetTransform(), right, forward);
    // The minus sign moves the pivot against the drag, so the ground seems to follow the finger.
    Vec3 step = -(right * g.delta.x + forward * g.delta.y) * panningSensitivity * sensitivityRatio;
    // The limits apply to the step actually taken, inverted or not.
    if (invertPanningDirections) step = -step;
    // Limits are checked against the ideal offset, not the eased one, which may still lag behind
    // and would let quick drags overshoot.
    step.x = LimitStep(idealPanOffset.x, step.x, rangeX);
    step.z = LimitStep(idealPanOffset.z, step.z, rangeY);
    idealPanOffset += step;
}

void TBOrbit::Zoom(const PinchGesture& g) {
    SetIdealDistance(idealDistance - g.delta * pinchZoomSensitivity * sensitivityRatio);
}

void TBOrbit::SmoothStep(float dt) {
    if (m_DistanceFollowsIdeal) {
        // A zoom phase is already timed; easing on top of it would make the camera trail behind
        // the phase.
        distance = idealDistance;
    }
    if (smoothMotion) {
        float t = dt * smoothOrbitSpeed;
        yaw = Lerp(yaw, idealYaw, t);
        pitch = LerpAngle(pitch, idealPitch, t);
        if (!m_DistanceFollowsIdeal) distance = Lerp(distance, idealDistance, dt * smoothZoomSpeed);
    } else {
        yaw = idealYaw;
        pitch = idealPitch;
        distance = idealDistance;
    }
    panOffset =
        smoothPanning ? Lerp(panOffset, idealPanOffset, dt * smoothPanningSpeed) : idealPanOffset;
    Transform& t = GetTransform();
    Quat rotation = Rotation::FromEuler(Vec3(pitch, yaw, 0.0f));
    t.SetRotation(rotation);
    Vec3 pivot = TargetPosition() + panOffset;
    // Stepping back along the rotated forward axis keeps the pivot in the centre of the view at
    // any distance.
    Vec3 camera = pivot - (rotation * Vec3(0, 0, 1)) * distance;
    if (collisionLayerMask != 0 && GetWorld()) {
        Vec3 toCamera = camera - pivot;
        float length = glm::length(toCamera);
        RaycastHit hit;
        if (length > 0.0f) {
            // The ray runs from the pivot outward, so it finds what stands between the pivot and
            // the camera. A zero length has no direction to cast along.
            Ray ray(pivot, toCamera);
            if (PhysicsScene::Of(*GetWorld()).Raycast(ray, length, collisionLayerMask, hit)) {
                camera = hit.point - ray.direction * COLLISION_BACK_OFF;
                // Only the current distance is shortened. idealDistance stays, so once the
                // obstacle is gone the camera moves back out, easing from here when motion is
                // smooth.
                distance = hit.distance;
            }
        }
    }
    t.SetPosition(camera);
}

void TBOrbit::StopCameraMoving() {
    m_MoveTask.Cancel();
    m_MoveTask = Task();
    // A fly cancelled during a zoom phase never reaches its own reset, and a flag left set would
    // switch off distance easing.
    m_DistanceFollowsIdeal = false;
}

void TBOrbit::MoveCameraToPosition(const Vec3& targetPos, float endDistance,
                                   std::function<void()> action) {
    StopCameraMoving();
    // Relative to the present ideal offset: with the target at x = 10, a pan of 2 and targetPos at
    // 15, the pivot has 3 left to travel.
    Vec3 offset = targetPos - TargetPosition() - idealPanOffset;
    if (glm::dot(offset, offset) <= ARRIVED_SQR &&
        std::fabs(endDistance - idealDistance) <= ARRIVED_UNITS) {
        if (action) action();
        return;
    }
    m_MoveTask = ZoomFly(offset, endDistance, std::move(action));
}

Task TBOrbit::ZoomFly(Vec3 offset, float endDistance, std::function<void()> action) {
    float startDistance = idealDistance;
    m_DistanceFollowsIdeal = true;
    float elapsed = 0.0f;
    while (elapsed < ZOOM_OUT_SECONDS - PHASE_EPSILON) {
        co_await NextFrame{};
        elapsed += Time::deltaTime();
        // If the last frame runs past the phase, the clamp in SetIdealDistance still holds the
        // distance at maxDistance.
        SetIdealDistance(Lerp(startDistance, maxDistance, elapsed / ZOOM_OUT_SECONDS));
    }
    m_DistanceFollowsIdeal = false;
    // Read after the back-off, so the move across starts from the pivot's offset at that moment.
    Vec3 panStart = idealPanOffset;
    elapsed = 0.0f;
    while (elapsed < ACROSS_SECONDS - PHASE_EPSILON) {
        co_await NextFrame{};
        elapsed += Time::deltaTime();
        idealPanOffset = Lerp(panStart, panStart + offset, elapsed / ACROSS_SECONDS);
    }
    // The loop can end slightly before or after the full time, so the exact end is set here.
    idealPanOffset = panStart + offset;
    m_DistanceFollowsIdeal = true;
    elapsed = 0.0f;
    while (elapsed < ZOOM_IN_SECONDS - PHASE_EPSILON) {
        co_await NextFrame{};
        elapsed += Time::deltaTime();
        SetIdealDistance(Lerp(maxDistance, endDistance, elapsed / ZOOM_IN_SECONDS));
    }
    SetIdealDistance(endDistance);
    m_DistanceFollowsIdeal = false;
    if (action) action();
}

void TBOrbit::MoveCameraToPosition(const Vec3& targetPos, const Vec3& rotationIn, float endDistance,
                                   float time, std::function<void()> action) {
    StopCameraMoving();
    Vec3 rotation(Signed(rotationIn.x), Signed(rotationIn.y), Signed(rotationIn.z));
    // Unlike in the three-phase fly, this is the final offset from the target, not a change to the
    // present one.
    Vec3 panEnd = targetPos - TargetPosition();
    Vec3 change = panEnd - idealPanOffset;
    if (glm::dot(change, change) <= ARRIVED_SQR &&
        std::fabs(endDistance - idealDistance) <= ARRIVED_UNITS &&
        std::fabs(WrapAngle180(rotation.x - idealPitch)) <= ARRIVED_UNITS &&
        std::fabs(WrapAngle180(rotation.y - idealYaw)) <= ARRIVED_UNITS)
        return;
    m_MoveTask = DirectFly(panEnd, endDistance, rotation.x, rotation.y, time, std::move(action));
}

Task TBOrbit::DirectFly(Vec3 panEnd, float distanceEnd, float pitchEnd, float yawEnd, float time,
                        std::function<void()> action) {
    Vec3 panStart = idealPanOffset;
    float distanceStart = idealDistance, pitchStart = idealPitch, yawStart = idealYaw;
    float elapsed = 0.0f;
    while (elapsed < time - PHASE_EPSILON) {
        co_await NextFrame{};
        elapsed += Time::deltaTime();
        // With a time of 2 and 0.5 elapsed, t is 0.25, so a distance going from 10 to 20 stands at
        // 12.5. A time of zero skips the loop and so the division, leaving the end values to the
        // lines below.
        float t = elapsed / time;
        idealPanOffset = Lerp(panStart, panEnd, t);
        SetIdealDistance(Lerp(distanceStart, distanceEnd, t));
        SetIdealPitch(Lerp(pitchStart, pitchEnd, t));
        SetIdealYaw(Lerp(yawStart, yawEnd, t));
    }
    idealPanOffset = panEnd;
    SetIdealDistance(distanceEnd);
    SetIdealPitch(pitchEnd);
    SetIdealYaw(yawEnd);
    if (action) action();
}

} // namespace orvex
