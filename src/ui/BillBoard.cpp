/*
 * Turns a node away from the camera and sets its opacity from the squared distance between them.
 * Start finds the camera and canvas group, then Refresh does the work and remembers the camera
 * pose so that later calls can return early.
 */
#include <engine/physics/CameraMath.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <ui/BillBoard.h>

#include <algorithm>

namespace orvex {

namespace {
// The engine's equality of positions and rotations: closer than 1e-5, or rotations whose
// dot product is within 1e-6 of one.
bool SamePosition(const Vec3& a, const Vec3& b) {
    // Comparing squares avoids a root: 1e-5 squared is 1e-10.
    const Vec3 d = a - b;
    return glm::dot(d, d) < 1e-10f;
}
bool SameRotation(const Quat& a, const Quat& b) { return glm::dot(a, b) > 1.0f - 1e-6f; }
} // namespace

void BillBoard::Start() {
    if (!m_CameraNode)
        if (Camera* cam = CameraMath::MainCamera(*GetWorld())) m_CameraNode = cam->GetNode();
    m_CanvasGroup = GetNode()->GetComponent<CanvasGroup>();
    Refresh();
}

void BillBoard::Update() {
    // Frames 1, 3, 5 and so on refresh, which halves the checks.
    if (GetWorld()->FrameCount() % 2 == 1) Refresh();
}

void BillBoard::Refresh() {
    Node* camera = m_CameraNode.Get();
    if (!camera) return;
    const Transform& cam = camera->GetTransform();
    const Vec3 cameraPosition = cam.Position();
    const Quat cameraRotation = cam.RotationWorld();
    // Only the camera pose is compared, so moving the node alone doesn't trigger a turn.
    if (m_HasLast && SamePosition(cameraPosition, m_LastCameraPosition) &&
        SameRotation(cameraRotation, m_LastCameraRotation))
        return;
    Transform& self = GetNode()->GetTransform();
    const Vec3 position = self.Position();
    const Vec3 d = position - cameraPosition;
    // The target lies beyond the node: camera at 0 and node at 10 give 20.
    self.LookAt(position + d, cam.Up());
    if (CanvasGroup* group = m_CanvasGroup.Get())
        group->SetAlpha(std::clamp(glm::dot(d, d) / alphaDistanceThreshold, 0.0f, 1.0f));
    m_LastCameraPosition = cameraPosition;
    m_LastCameraRotation = cameraRotation;
    m_HasLast = true;
}

} // namespace orvex
