/*
 * Drives a roaming camera through two sets of values: the ideal yaw, pitch and position, and the
 * actual ones that follow them. Gestures and the fly coroutines change the ideal values, and
 * SmoothStep moves the actual ones towards them, keeps the camera above colliders and writes the
 * transform. The height within the range sets a ratio that scales panning and zooming, so each
 * change of the ideal position must also refresh that ratio.
 */
#include <content/CameraRigSupport.h>
#include <content/TBGisRoaming.h>
#include <engine/core/Log.h>
#include <engine/physics/Physics.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <cmath>

namespace orvex {

using namespace CameraRig;

namespace {
// A zoom fly ending this close (squared units) to the ideal position is done at once.
constexpr float ZOOM_ARRIVED_SQR = 1.0f;
// A direct fly this close (squared units, degrees) is already there.
constexpr float DIRECT_ARRIVED_SQR = 0.01f;
constexpr float DIRECT_ARRIVED_DEGREES = 1.0f;
} // namespace

void TBGisRoaming::SetIdealYaw(float value) { idealYaw = LimitYaw(value); }

void TBGisRoaming::SetIdealPitch(float value) { idealPitch = LimitPitch(value); }

void TBGisRoaming::SetIdealPosition(const Vec3& value) {
    if (!clampRange) {
        idealPosition = value;
    } else {
        Vec3 lo = range.Min(), hi = range.Max();
        auto outside = [&](int axis) { return value[axis] < lo[axis] || value[axis] > hi[axis]; };
        // A target outside on a clamped axis drops the whole move, including its valid axes. An
        // axis that is not clamped is pulled back to the border instead: with x from 0 to 100, a
        // target of 101 is ignored when clampX is set and becomes 100 when it is not.
        if ((clampX && outside(0)) || (clampY && outside(1)) || (clampZ && outside(2))) return;
        idealPosition = range.ClosestPoint(value);
    }
    UpdateSensitivityRatio(idealPosition.y);
}

void TBGisRoaming::SetSensitivityRatio(float value) {
    m_SensitivityRatio = LimitSensitivityRatio(value);
}

void TBGisRoaming::UpdateSensitivityRatio(float height) {
    float rangeHeight = range.Size().y;
    // A flat range has no height to divide by, so the full ratio is used. Otherwise, with y from 0
    // to 200, a height of 50 asks for 0.25.
    if (rangeHeight == 0.0f) {
        SetSensitivityRatio(1.0f);
        return;
    }
    SetSensitivityRatio((height - range.Min().y) / rangeHeight);
}

void TBGisRoaming::Start() {
    m_Gestures.Subscribe(*this);
    if (!panningPlane) panningPlane = GetNode();

    Vec3 euler = GetTransform().EulerAngles();
    yaw = Signed(euler.y);
    pitch = Signed(euler.x);
    SetIdealYaw(yaw);
    SetIdealPitch(pitch);
    position = GetTransform().Position();
    // Assigned directly and not through SetIdealPosition, so a camera placed outside the range
    // keeps its starting place.
    idealPosition = position;
    UpdateSensitivityRatio(idealPosition.y);
    SmoothStep(Time::deltaTime());
}

void TBGisRoaming::Turn(const DragGesture& g) {
    if (RequiresStartOnObject(g, *GetNode(), OnlyRotateWhenDragStartsOnObject) && !g.startSelection)
        return;
    SetIdealYaw(idealYaw + g.delta.x * yawSensitivity);
    SetIdealPitch(idealPitch - g.delta.y * pitchSensitivity);
}

void TBGisRoaming::Pan(const DragGesture& g) {
    Node* plane = panningPlane ? panningPlane.Get() : GetNode();
    Vec3 right, forward;
    HorizontalBasis(plane->GetTransform(), right, forward);
    // The minus moves the camera against the drag, so the scene appears to follow the finger;
    // invertPanningDirections turns this round.
    Vec3 step =
        -(right * g.delta.x + forward * g.delta.y) * panningSensitivity * m_SensitivityRatio;
    SetIdealPosition(invertPanningDirections ? idealPosition - step : idealPosition + step);
}

void TBGisRoaming::Zoom(const PinchGesture& g) {
    Vec3 forward = GetTransform().Forward();
    SetIdealPosition(idealPosition + forward * g.delta * pinchZoomSensitivity * m_SensitivityRatio);
}

void TBGisRoaming::SmoothStep(float dt) {
    if (smoothMotion) {
        // The share of the remaining gap closed in this step. With a speed of 10 and a dt of 0.02
        // it is 0.2, so a yaw of 0 heading for 30 goes to 6.
        float t = dt * smoothOrbitSpeed;
        yaw = Lerp(yaw, idealYaw, t);
        pitch = LerpAngle(pitch, idealPitch, t);
    } else {
        yaw = idealYaw;
        pitch = idealPitch;
    }
    position =
        smoothPanning ? Lerp(position, idealPosition, dt * smoothPanningSpeed) : idealPosition;
    Transform& t = GetTransform();
    t.SetRotation(Rotation::FromEuler(Vec3(pitch, yaw, 0.0f)));

    if (collisionLayerMask != 0) {
        float top = range.Max().y;
        // The ray starts at the top of the range and ends collisionInterval below the camera. With
        // a top of 100, a camera at 10 and an interval of 2 it is 92 long and reaches down to 8; a
        // hit at 9 lifts the camera to 11.
        float length = (top - position.y) + collisionInterval;
        RaycastHit hit;
        if (length > 0.0f && GetWorld() &&
            PhysicsScene::Of(*GetWorld())
                .Raycast(Ray(Vec3(position.x, top, position.z), Vec3(0, -1, 0)), length,
                         collisionLayerMask, hit)) {
            position = hit.point + Vec3(0, collisionInterval, 0);
            // Without this the ideal height stays low, and the camera sinks back to it once the
            // obstacle is passed.
            if (!keepPositionWhenCollision) idealPosition.y = position.y;
        }
    }
    t.SetPosition(position);
}

Vec3 TBGisRoaming::GetFocusPosition() const {
    if (!clampRange) return idealPosition;
    float diagonal = glm::length(range.Size());
    if (diagonal == 0.0f) diagonal = 1.0f;
    float s = std::fabs(std::sin(glm::radians(GetTransform().EulerAngles().x)));
    // Length of the view ray down to the floor of the range: 50 above it at a pitch of 30 degrees
    // gives 50 / 0.5 = 100. The diagonal caps shallow views and stands in for a level one, where
    // the sine is 0.
    float d = s == 0.0f ? diagonal : std::min((idealPosition.y - range.Min().y) / s, diagonal);
    d = std::max(d, 0.0f);
    return range.ClosestPoint(idealPosition + GetTransform().Forward() * d);
}

void TBGisRoaming::StopCameraMoving() {
    m_MoveTask.Cancel();
    m_MoveTask = Task();
}

void TBGisRoaming::MoveCameraToPosition(const Vec3& targetPos, float distance, float zoomDistance,
                                        std::function<void()> action) {
    StopCameraMoving();
    Vec3 end = targetPos - GetTransform().Forward() * distance;
    Vec3 gap = end - idealPosition;
    if (glm::dot(gap, gap) <= ZOOM_ARRIVED_SQR) {
        if (action) action();
        return;
    }
    m_MoveTask = ZoomFly(targetPos, distance, zoomDistance, std::move(action));
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references to the caller's arguments could dangle after the first co_await.
Task TBGisRoaming::ZoomFly(Vec3 targetPos, float distance, float zoomDistance,
                           std::function<void()> action) {
    Vec3 forward = GetTransform().Forward();
    Vec3 end = targetPos - forward * distance;
    Vec3 start = idealPosition;
    // Backing off along the view direction at both ends makes the middle phase a parallel shift:
    // the camera pulls out, moves across and closes in without turning.
    Vec3 out = start - forward * zoomDistance;
    Vec3 across = end - forward * zoomDistance;
    struct Phase {
        Vec3 from, to;
        float seconds;
    };
    const Phase phases[] = {{start, out, ZOOM_OUT_SECONDS},
                            {out, across, ACROSS_SECONDS},
                            {across, end, ZOOM_IN_SECONDS}};
    for (const Phase& p : phases) {
        float elapsed = 0.0f;
        while (elapsed < p.seconds - PHASE_EPSILON) {
            co_await NextFrame{};
            elapsed += Time::deltaTime();
            // Written past SetIdealPosition, so the range cannot reject a step of the fly; the
            // ratio therefore has to be updated by hand.
            idealPosition = Lerp(p.from, p.to, elapsed / p.seconds);
            UpdateSensitivityRatio(idealPosition.y);
        }
    }
    // The last frame rarely lands exactly on the end of a phase, so the target is set outright.
    idealPosition = end;
    UpdateSensitivityRatio(end.y);
    // Last step: the action may start another fly, which cancels this one.
    if (action) action();
}

void TBGisRoaming::MoveCameraToPosition(const Vec3& targetPos, const Vec3& rotationIn,
                                        float distance, float time, std::function<void()> action) {
    StopCameraMoving();
    Vec3 rotation(Signed(rotationIn.x), Signed(rotationIn.y), Signed(rotationIn.z));
    // The end point is measured along the view direction of the requested rotation, not the
    // present one, so the target is centred once the turn is complete.
    Vec3 end = targetPos - (Rotation::FromEuler(rotation) * Vec3(0, 0, 1)) * distance;
    Vec3 gap = end - idealPosition;
    if (glm::dot(gap, gap) <= DIRECT_ARRIVED_SQR &&
        std::fabs(WrapAngle180(idealPitch - rotation.x)) <= DIRECT_ARRIVED_DEGREES &&
        std::fabs(WrapAngle180(idealYaw - rotation.y)) <= DIRECT_ARRIVED_DEGREES)
        return;
    m_MoveTask = DirectFly(end, rotation.x, rotation.y, time, std::move(action));
}

Task TBGisRoaming::DirectFly(Vec3 end, float endPitch, float endYaw, float time,
                             std::function<void()> action) {
    Vec3 startPosition = idealPosition;
    float startPitch = idealPitch, startYaw = idealYaw;
    float elapsed = 0.0f;
    // A time of 0 skips the loop, and with it the division by time, and goes straight to the end
    // values.
    while (elapsed < time - PHASE_EPSILON) {
        co_await NextFrame{};
        elapsed += Time::deltaTime();
        float t = elapsed / time;
        idealPosition = Lerp(startPosition, end, t);
        UpdateSensitivityRatio(idealPosition.y);
        // Unlike the position, the angles go through their setters, so the pitch and yaw limits
        // also hold during a fly.
        SetIdealPitch(Lerp(startPitch, endPitch, t));
        SetIdealYaw(Lerp(startYaw, endYaw, t));
    }
    idealPosition = end;
    UpdateSensitivityRatio(end.y);
    SetIdealPitch(endPitch);
    SetIdealYaw(endYaw);
    if (action) action();
}

} // namespace orvex
