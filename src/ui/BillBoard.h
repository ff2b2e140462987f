#pragma once

#include <engine/gui/Canvas.h>
#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>

namespace orvex {

// Turns a 3D marker so its front faces away from the camera (a canvas on it then reads the
// right way round) and fades it near the camera: alpha = squared distance / threshold,
// clamped to [0, 1]. Refreshes at start and on odd frames, only when the camera has moved.
class BillBoard : public Component {
    ORVEX_COMPONENT(BillBoard)
public:
    // Squared distance at which the node is fully opaque (100 units by default).
    float alphaDistanceThreshold = 10000.0f;

    // The camera it faces; the main camera is taken at start when none is set.
    void SetCamera(Node* cameraNode) { m_CameraNode = cameraNode; }
    void Refresh();

protected:
    void Start() override;
    void Update() override;

private:
    Ref<Node> m_CameraNode;
    Ref<CanvasGroup> m_CanvasGroup;
    Vec3 m_LastCameraPosition{0.0f};
    Quat m_LastCameraRotation{1, 0, 0, 0};
    bool m_HasLast = false;
};

} // namespace orvex
