/*
 * Sets up one camera and its roaming rig from bus messages, moves it on request and does its
 * per-frame work. SetCameraConfig has to come first, as it picks the camera, gives it a rig and
 * keeps the configuration; handlers that need these return early without them. LateUpdate then
 * refreshes the streamed scene around the focus point, derives pitch floor and range from the zoom
 * ratio, and turns clicks into raycasts for the bound actions. m_LastSensitivityRatio remembers
 * the last ratio handled, and setting it to -1 forces the limits to be worked out again.
 */
#include <content/CameraManager.h>
#include <content/ContentReaders.h>
#include <content/DynamicSceneManager.h>
#include <content/TBDefaultTouchFilter.h>
#include <content/TBGisRoaming.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/input/Input.h>
#include <engine/physics/CameraMath.h>
#include <engine/physics/Layers.h>
#include <engine/physics/Physics.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvex {

namespace {
// The one-phase fly back to the last saved camera position.
constexpr float LAST_POSITION_SECONDS = 1.0f;
// Bit set for a layer name the project does not know.
constexpr uint32_t UNKNOWN_LAYER_BIT = 1u << 31;
// The expected body of ChangeScreenResolution, as the null check names it.
struct Vector2 {
    static constexpr std::string_view kTypeName = "Vector2";
};

// The two numbers of a vector body (a 2- or 3-vector).
std::optional<Vec2> ReadVec2(const Body& body) { return body.AsVec2(); }
} // namespace

void CameraManager::OnAwake() {
    // The content component kinds scene archives may carry (placeholders, streamed scenes).
    RegisterContentComponentReaders();
    using E = QEventIDCamera;
    RegisterEvent<&CameraManager::OnInitCamera>(E::InitCamera);
    RegisterEvent<&CameraManager::OnSetCameraConfig>(E::SetCameraConfig);
    RegisterEvent<&CameraManager::OnChangeScreenResolution>(E::ChangeScreenResolution);
    RegisterEvent<&CameraManager::OnBindDynamicSceneManager>(E::BindDynamicSceneManager);
    RegisterEvent<&CameraManager::OnMoveCameraToPositionZoom>(E::MoveCameraToPositionZoom);
    RegisterEvent<&CameraManager::OnMoveCameraToPositionDirectly>(E::MoveCameraToPositionDirectly);
    RegisterEvent<&CameraManager::OnResetCamera>(E::ResetCamera);
    RegisterEvent<&CameraManager::OnBindRaycastSucceesAction>(E::BindRaycastSucceesAction);
    RegisterEvent<&CameraManager::OnBindRaycastFailedAction>(E::BindRaycastFailedAction);
    RegisterEvent<&CameraManager::OnAddComponentToCamera>(E::AddComponentToCamera);
    RegisterEvent<&CameraManager::OnSetCameraEnabled>(E::SetCameraEnabled);
    RegisterEvent<&CameraManager::OnSetCameraControlEnabled>(E::SetCameraControlEnabled);
    RegisterEvent<&CameraManager::OnMoveToLastCameraPosition>(E::MoveToLastCameraPosition);
}

// Returns true when the camera is missing, so callers leave on true.
bool CameraManager::CheckCamera(const char* output) const {
    return ClassExtention::IsNull<Camera>(m_CurrentCamera.Get(), output);
}

void CameraManager::OnSetCameraConfig(int32_t, QMsg& msg) {
    std::shared_ptr<CameraConfig> config = msg.Body.Share<CameraConfig>();
    if (!config) {
        Log::Error(ERROR_CONFIG_NULL);
        return;
    }
    World* world = GetWorld();
    // A named node that does not exist or carries no Camera falls back to the main camera; the
    // message is refused only when there is none either.
    Camera* camera = nullptr;
    if (!config->cameraObjName.empty())
        if (Node* node = world->Find(config->cameraObjName)) camera = node->GetComponent<Camera>();
    if (!camera) camera = CameraMath::MainCamera(*world);
    if (!camera) {
        Log::Error(ERROR_NO_MAIN_CAMERA);
        return;
    }
    m_CurrentCamera = camera;
    Node* node = camera->GetNode();
    TBGisRoaming* rig = node->GetComponent<TBGisRoaming>();
    // A rig already on the node is reused, so a second configuration adjusts it instead of adding
    // another one.
    if (!rig) rig = node->AddComponent<TBGisRoaming>();
    m_TBGisRoaming = rig;

    int screenHeight = world->ScreenHeight();
    // Scales the sensitivities to the screen: a design height of 1080 on a screen 2160 high gives
    // 0.5, so a drag over the same share of the screen, twice as many pixels, has the same effect.
    // A screen height of 0 would divide by zero and counts as factor 1.
    float f = screenHeight == 0 ? 1.0f : config->designHeight / static_cast<float>(screenHeight);
    camera->m_NearClipPlane = config->nearClipPlane;
    camera->m_FarClipPlane = config->farClipPlane;

    rig->clampRange = config->clampRange;
    rig->clampX = config->clampX;
    rig->clampY = config->clampY;
    rig->clampZ = config->clampZ;
    rig->range = config->range;
    rig->clampYawAngle = config->clampYawAngle;
    rig->clampPitchAngle = config->clampPitchAngle;
    rig->yawSensitivity = f * config->yawSensitivity;
    rig->pitchSensitivity = f * config->pitchSensitivity;
    rig->minPitch = config->minPitch;
    rig->maxPitch = config->maxPitch;
    rig->pinchZoomSensitivity = f * config->pinchZoomSensitivity;
    rig->panningSensitivity = f * config->panningSensitivity;
    rig->SetMinSensitivityRatio(config->minSensitivityRatio);
    // Only ever added to: a rig configured twice collides with the layers of both.
    for (const std::string& name : config->collisionLayerMask) {
        int layer = Layers::NameToLayer(name);
        // Layer 8 sets bit 8, which is 256. The modulo keeps the shift below 32, the width of the
        // mask.
        rig->collisionLayerMask |= layer < 0 ? UNKNOWN_LAYER_BIT : (1u << (layer % 32));
    }
    // The node and the rig's ideal values receive the same pose, so the rig has nothing left to
    // catch up on and the camera starts in place. OnResetCamera sets the ideal values alone.
    Vec3 original = config->originalPosition;
    node->GetTransform().SetPosition(original);
    rig->SetIdealPosition(original);
    node->GetTransform().SetLocalEulerAngles(
        Vec3(config->originalPitch, config->originalYaw, 0.0f));
    rig->SetIdealPitch(config->originalPitch);
    rig->SetIdealYaw(config->originalYaw);
    // The move comes after the last use of `config`; code added below must read m_Config instead.
    m_Config = std::move(config);
    // A new configuration brings a new range and pitch limits: the floor is worked out afresh.
    m_LastSensitivityRatio = -1.0f;
}

void CameraManager::OnChangeScreenResolution(int32_t, QMsg& msg) {
    if (CheckCamera(NEED_CONFIG)) return;
    std::optional<Vec2> size = ReadVec2(msg.Body);
    if (!size) {
        ClassExtention::LogNull<Vector2>({});
        return;
    }
    // Truncated toward zero (and kept inside the int range).
    auto toInt = [](float v) {
        // Only NaN differs from itself; it becomes 0 and is then turned down by the size test.
        if (!(v == v)) return 0;
        // 2147483520 is the largest float below 2^31. Converting a float outside the int range
        // would be undefined behaviour.
        return static_cast<int>(std::clamp(v, -2147483520.0f, 2147483520.0f));
    };
    int width = toInt(size->x), height = toInt(size->y);
    // A negative size is as unusable as none: it would make a one-pixel surface and turn the
    // field of view negative.
    if (width <= 0 || height <= 0) {
        Log::Error(ERROR_RESOLUTION);
        return;
    }
    GetWorld()->SetScreenSize(width, height);
    // A screen whose height-to-width ratio equals DEFAULT_SCREEN_RATIO gets exactly
    // DEFAULT_FEILD_OF_VIEW, and twice the ratio gives twice the angle. The casts matter: as
    // integers, 1080 / 1920 would be 0.
    float fov = (static_cast<float>(height) / static_cast<float>(width)) / DEFAULT_SCREEN_RATIO *
                DEFAULT_FEILD_OF_VIEW;
    std::vector<Camera*> cameras;
    m_CurrentCamera->GetNode()->GetComponentsInChildren<Camera>(cameras, true);
    for (Camera* c : cameras) c->m_FieldOfView = fov;
    // UpdateCameraPitch widens the range by an amount that depends on the field of view, so that
    // has to be computed again.
    m_LastSensitivityRatio = -1.0f;
}

void CameraManager::OnBindDynamicSceneManager(int32_t, QMsg& msg) {
    DynamicSceneManager* manager = msg.Body.As<DynamicSceneManager>();
    if (!manager) {
        Log::Error(ERROR_BIND_NULL);
        return;
    }
    m_DynamicSceneManager = manager;
    // The scene manager keeps this callback and may outlive the camera manager, so the Ref turns a
    // late call into nothing.
    Ref<CameraManager> self(this);
    manager->SetAutoRefresh([self] {
        if (self) self->AutoRefresh();
    });
}

void CameraManager::OnMoveCameraToPositionZoom(int32_t, QMsg& msg) {
    if (CheckCamera(NEED_CONFIG)) return;
    std::shared_ptr<CameraAnimationData> data = msg.Body.Share<CameraAnimationData>();
    if (ClassExtention::IsNull(data)) return;
    TBGisRoaming* rig = m_TBGisRoaming.Get();
    if (ClassExtention::IsNull(rig)) return;
    // The saved record is the sender's own, not a copy, so the change to maxZoomDistance below
    // shows in it too.
    if (data->bSaveData) m_LastCameraPositionData = data;
    float d = glm::length(m_CurrentCamera->GetTransform().Position() - data->position);
    // Caps the zoom distance at the distance to the target: with 300 to go, a maximum of 500
    // becomes 300, while with 800 to go it stays 500. A maximum of 0 is left alone, since the
    // division gives infinity or NaN and neither is below 1.
    if (d / data->maxZoomDistance < 1.0f) data->maxZoomDistance = d;
    rig->MoveCameraToPosition(data->position, data->distance, data->maxZoomDistance,
                              data->onFinished);
}

void CameraManager::OnMoveCameraToPositionDirectly(int32_t, QMsg& msg) {
    std::shared_ptr<CameraAnimationData> data = msg.Body.Share<CameraAnimationData>();
    if (!data) return;
    TBGisRoaming* rig = m_TBGisRoaming.Get();
    if (ClassExtention::IsNull(rig)) return;
    if (data->bSaveData) m_LastCameraPositionData = data;
    rig->MoveCameraToPosition(data->position, data->rotation, data->distance, data->time,
                              data->onFinished);
}

void CameraManager::OnMoveToLastCameraPosition(int32_t, QMsg&) {
    TBGisRoaming* rig = m_TBGisRoaming.Get();
    const std::shared_ptr<CameraAnimationData>& last = m_LastCameraPositionData;
    if (!rig || !last) return;
    // The saved onFinished is passed along again, so it has to tolerate being called for more than
    // one flight.
    rig->MoveCameraToPosition(last->position, last->rotation, last->distance, LAST_POSITION_SECONDS,
                              last->onFinished);
}

void CameraManager::OnResetCamera(int32_t, QMsg&) {
    if (CheckCamera(NEED_CONFIG)) return;
    TBGisRoaming* rig = m_TBGisRoaming.Get();
    if (!m_Config || !rig) return;
    // Subtracting a full turn keeps the direction but shortens the way: 350 becomes -10, so the
    // rig turns 10 degrees instead of nearly a full circle. The result is written back to the
    // configuration, and a second reset finds -10 and leaves it.
    if (m_Config->originalPitch >= 180.0f) m_Config->originalPitch -= 360.0f;
    if (m_Config->originalYaw >= 180.0f) m_Config->originalYaw -= 360.0f;
    rig->SetIdealPosition(m_Config->originalPosition);
    rig->SetIdealPitch(m_Config->originalPitch);
    rig->SetIdealYaw(m_Config->originalYaw);
}

void CameraManager::OnBindRaycastSucceesAction(int32_t, QMsg& msg) {
    auto* action = msg.Body.As<RaycastSucceesAction>();
    // A body of another kind unbinds the action, and UpdateRaycast then does nothing at all, not
    // even for misses.
    m_RaycastSucceesAction = action ? action->action : nullptr;
}

void CameraManager::OnBindRaycastFailedAction(int32_t, QMsg& msg) {
    std::function<void()> callback;
    // Two kinds of body are accepted; with neither, the callback stays empty and the miss action
    // is unbound.
    if (auto* action = msg.Body.As<RaycastFailedAction>()) callback = action->action;
    else if (auto* plain = msg.Body.As<BodyAction>()) callback = plain->action;
    m_RaycastFailedAction = std::move(callback);
}

void CameraManager::OnAddComponentToCamera(int32_t, QMsg& msg) {
    if (CheckCamera(NEED_CONFIG_ADD)) return;
    std::shared_ptr<AddComponentData> data = msg.Body.Share<AddComponentData>();
    if (ClassExtention::IsNull(data)) return;
    if (!data->type) {
        Log::Error(ERROR_TYPE_NULL);
        return;
    }
    Node& node = *m_CurrentCamera->GetNode();
    // Looking before adding keeps a repeated request from stacking components. OnAdded is also
    // called for one that was already there.
    Component* component = data->type.find(node);
    if (!component) component = data->type.add(node);
    if (data->OnAdded) data->OnAdded(component);
}

void CameraManager::OnSetCameraEnabled(int32_t, QMsg& msg) {
    const bool* enabled = msg.Body.AsBool();
    Camera* camera = m_CurrentCamera.Get();
    if (!enabled || !camera) return;
    // Switching the node off also pauses UpdateCameraPitch and UpdateRaycast, which both test
    // ActiveSelf; AutoRefresh goes on.
    if (camera->GetNode()->ActiveSelf() != *enabled) camera->GetNode()->SetActive(*enabled);
}

void CameraManager::OnSetCameraControlEnabled(int32_t, QMsg& msg) {
    const bool* enabled = msg.Body.AsBool();
    TBGisRoaming* rig = m_TBGisRoaming.Get();
    if (!enabled || !rig) return;
    // Only the rig is switched, so clicks still cast rays while the controls are disabled.
    if (rig->IsEnabled() != *enabled) rig->SetEnabled(*enabled);
}

Vec3 CameraManager::GetFocusPosition() const {
    TBGisRoaming* rig = m_TBGisRoaming.Get();
    // Without a rig the focus is the origin, and AutoRefresh then refreshes around that point.
    return rig ? rig->GetFocusPosition() : Vec3(0.0f);
}

void CameraManager::AutoRefresh() {
    DynamicSceneManager* manager = m_DynamicSceneManager.Get();
    // Only odd frames refresh, which halves the work. Calls from LateUpdate and from the scene
    // manager's callback pass the same test.
    if (!manager || Time::frameCount() % 2 == 0) return;
    manager->Refresh(GetFocusPosition());
}

void CameraManager::UpdateCameraPitch() {
    Camera* camera = m_CurrentCamera.Get();
    TBGisRoaming* rig = m_TBGisRoaming.Get();
    if (!m_Config || !m_Config->updatePitchByPosY || !camera || !rig ||
        !camera->GetNode()->ActiveSelf())
        return;
    float span = 1.0f - rig->minSensitivityRatio;
    // Rescales the zoom ratio so that the minimum maps to 0 and a ratio of 1 to 1: with a minimum
    // of 0.2 and a ratio of 0.6, r is 0.4 / 0.8 = 0.5. A minimum of 1 leaves no span to divide by
    // and gives 1.
    float r = span > 0.0f ? (rig->m_SensitivityRatio - rig->minSensitivityRatio) / span : 1.0f;
    if (r == m_LastSensitivityRatio) return;
    const CameraConfig& c = *m_Config;
    // The pitch floor rises with r: limits of 10 and 80 give a floor of 45 at r = 0.5. At r = 1 it
    // meets the maximum and leaves a single pitch.
    rig->minPitch = std::clamp(r * (c.maxPitch - c.minPitch) + c.minPitch, c.minPitch, c.maxPitch);
    // Set again to its own value because an ideal pitch chosen under the old floor would otherwise
    // stay as it was.
    rig->SetIdealPitch(rig->IdealPitch());
    // The horizontal margin grows as r falls: a range 100 high, r = 0.5 and a 60 degree field of
    // view give 0.5 * 100 * tan(30), about 28.9.
    float w = (1.0f - r) * c.range.Size().y * std::tan(glm::radians(camera->m_FieldOfView * 0.5f));
    Vec3 configured = c.range.Extents();
    // The sum starts from the configured extents, not the rig's current ones, or the margin would
    // pile up with each change of zoom. The vertical extent is left as it is.
    rig->range.extents = Vec3(configured.x + w, rig->range.extents.y, configured.z + w);
    m_LastSensitivityRatio = r;
}

void CameraManager::UpdateRaycast() {
    Camera* camera = m_CurrentCamera.Get();
    if (!camera || !camera->GetNode()->ActiveSelf() || !m_RaycastSucceesAction) return;
    if (TBDefaultTouchFilter::CheckGuiRaycastObjects()) return;
    const Input& input = Input::Of(*GetWorld());
    if (input.GetMouseButtonDown(0)) m_LastMouseDownPosition = input.MousePosition();
    if (!input.GetMouseButtonUp(0)) return;
    Vec2 travel = input.MousePosition() - m_LastMouseDownPosition;
    // Tells a click from a drag. Both sides are squared pixels, which saves the root: a travel of
    // 3 by 4 pixels counts as 25, not 5.
    if (glm::dot(travel, travel) > MAX_RAYCAST_OFFSET_POSITION) return;
    Ray ray = CameraMath::ScreenPointToRay(*camera, input.MousePosition());
    RaycastHit hit;
    if (PhysicsScene::Of(*GetWorld()).Raycast(ray, hit)) {
        // A copy is called because the callback may send a bind event that replaces the member,
        // which would destroy the function while it runs. The miss action below is copied for the
        // same reason.
        std::function<void(const RaycastHit&)> onHit = m_RaycastSucceesAction;
        onHit(hit);
    } else if (m_RaycastFailedAction) {
        std::function<void()> onMiss = m_RaycastFailedAction;
        onMiss();
    }
}

void CameraManager::LateUpdate() {
    // Each step tests what it needs itself, so a missing scene manager or an unbound click action
    // stops its own step and not the others.
    AutoRefresh();
    UpdateCameraPitch();
    UpdateRaycast();
}

} // namespace orvex
