#pragma once

#include <content/CameraRecords.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/Object.h>
#include <framework/QMgrBehaviour.h>

#include <functional>
#include <memory>

namespace orvex {

class Camera;
class DynamicSceneManager;
class QMsg;
class TBGisRoaming;

// Owner of the scene camera on the event bus: picks each scene's camera, puts the roaming rig
// on it and configures it from the scene's CameraConfig, forwards fly requests, reports taps
// on scene objects, feeds the bound streaming scene with the point the camera looks at, lowers
// the pitch floor and widens the range as the camera comes down, and fits the field of view to
// the screen shape.
class CameraManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(CameraManager)
public:
    static constexpr int32_t kManagerId = 6000;
    int32_t ManagerId() const override { return kManagerId; }

    // Squared pixels a press may travel and still count as a tap.
    static constexpr float MAX_RAYCAST_OFFSET_POSITION = 64.0f;
    static constexpr float DEFAULT_SCREEN_RATIO = 0.5625f;
    static constexpr float DEFAULT_FEILD_OF_VIEW = 60.0f;
    static constexpr float DEFAULT_DESIGN_DPI = 96.0f;

    static constexpr const char* ERROR_CONFIG_NULL = "Camera config is null!";
    static constexpr const char* ERROR_NO_MAIN_CAMERA = "Main camera is null!";
    static constexpr const char* NEED_CONFIG = "Need set camera config first.";
    static constexpr const char* NEED_CONFIG_ADD =
        "Add component to camera failed! Need set camera config first.";
    static constexpr const char* ERROR_BIND_NULL = "Bind DynamicSceneManager is null";
    static constexpr const char* ERROR_TYPE_NULL = "Type asigned is null";
    static constexpr const char* ERROR_RESOLUTION =
        "ChangeScreenResolution : Width or Height must be greater than 0!";

    Camera* CurrentCamera() const { return m_CurrentCamera.Get(); }
    TBGisRoaming* Rig() const { return m_TBGisRoaming.Get(); }
    const std::shared_ptr<CameraConfig>& Config() const { return m_Config; }
    DynamicSceneManager* BoundDynamicSceneManager() const { return m_DynamicSceneManager.Get(); }
    const std::shared_ptr<CameraAnimationData>& LastCameraPositionData() const {
        return m_LastCameraPositionData;
    }

    // The point the camera looks at (the rig's focus), zero without a rig.
    Vec3 GetFocusPosition() const;
    // Refreshes the bound streaming scene on odd frames.
    void AutoRefresh();

protected:
    void OnAwake() override;
    void LateUpdate() override;

private:
    void OnInitCamera(int32_t, QMsg&) {}
    void OnSetCameraConfig(int32_t, QMsg& msg);
    void OnChangeScreenResolution(int32_t, QMsg& msg);
    void OnBindDynamicSceneManager(int32_t, QMsg& msg);
    void OnMoveCameraToPositionZoom(int32_t, QMsg& msg);
    void OnMoveCameraToPositionDirectly(int32_t, QMsg& msg);
    void OnResetCamera(int32_t, QMsg& msg);
    void OnBindRaycastSucceesAction(int32_t, QMsg& msg);
    void OnBindRaycastFailedAction(int32_t, QMsg& msg);
    void OnAddComponentToCamera(int32_t, QMsg& msg);
    void OnSetCameraEnabled(int32_t, QMsg& msg);
    void OnSetCameraControlEnabled(int32_t, QMsg& msg);
    void OnMoveToLastCameraPosition(int32_t, QMsg& msg);

    bool CheckCamera(const char* output) const;
    void UpdateCameraPitch();
    void UpdateRaycast();

    Ref<TBGisRoaming> m_TBGisRoaming;
    std::shared_ptr<CameraConfig> m_Config;
    Ref<Camera> m_CurrentCamera;
    Ref<DynamicSceneManager> m_DynamicSceneManager;
    std::function<void(const RaycastHit&)> m_RaycastSucceesAction;
    std::function<void()> m_RaycastFailedAction;
    float m_LastSensitivityRatio = -1.0f;
    Vec2 m_LastMouseDownPosition{0.0f};
    std::shared_ptr<CameraAnimationData> m_LastCameraPositionData;
};

} // namespace orvex
