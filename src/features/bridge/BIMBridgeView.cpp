/*
 * Shows the bridge scene: streams the models, styles components by whether they are built, and
 * handles picking, check mode and inspection marks. Initialize keeps the configuration and asks
 * for the scene; OnChangeSceneSuccees then opens the panels and starts streaming. Models and the
 * progress summary may arrive in either order, so both paths end in SyncProgressDataToModel,
 * joined by a summary map that picking and camera moves read too. Inspections wait in
 * m_PendingInspections until their bridge is there. Dispose clears this state, and callbacks that
 * may come late check their reference to the view first.
 */
#include <features/bridge/BIMBridgeView.h>

#include <content/CameraRecords.h>
#include <content/DynamicSceneManager.h>
#include <content/DynamicSceneObject.h>
#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/physics/Layers.h>
#include <engine/physics/Physics.h>
#include <engine/render/Outline.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/Shader.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/bridge/BridgePanelRecords.h>
#include <features/bridge/UI_BIMBridge.h>
#include <features/bridge/UI_BIMBridge3D.h>
#include <features/bridge/UI_BridgeInfo.h>
#include <features/bridge/UI_CheckMode.h>
#include <features/bridge/UI_Inspection3D.h>
#include <features/bridge/UI_InspectionList.h>
#include <features/common/NodeStyling.h>
#include <features/common/SceneLoading.h>
#include <features/common/ScenePicking.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/SceneType.h>
#include <framework/ui/ComponentBinding.h>
#include <framework/ui/UIMgr.h>
#include <framework/ui/UIPanel.h>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>
#include <ui/UI_Minimap.h>

#include <algorithm>

namespace orvex {

namespace {
constexpr const char* WARNING_MODEL_NOT_LOADED = "Bridge model has not been loaded! ";
constexpr const char* WARNING_PROGRESS_NOT_LOADED =
    "Bridge progress data has not been loaded yet! ";
constexpr const char* ERROR_NO_CHILD = "Can not find child {0}/{1}/{2}";
constexpr const char* ERROR_ADDED_ALREADY = "{0}/{1}/{2} has been added already!";
constexpr const char* ERROR_UNIT_NULL = "Unit is null. ";
constexpr const char* ERROR_PARSE_UNIT_TYPE = "Can not parse unit type! ";
constexpr const char* ERROR_NO_BRIDGE_PROGRESS = "Can not find bridge progress data! ";
constexpr const char* ERROR_NO_SUMMARY = "Can not find QueryProgressRateSummaryResult ";
constexpr const char* ERROR_CHECK_DATA = "SetCheckModeEnabled data or unitTransform is null!";
constexpr const char* ERROR_INSPECTION_DATA = "SafetyInspection Data Error. ";

// Inspection records carry the scene type as a number; BridgeInspection skips those whose number
// differs from this one.
constexpr int32_t PROJECT_UNIT_TYPE_BRIDGE = static_cast<int32_t>(SceneType::BIMBridge);

// Check-mode orbit: the beam seen from above at an angle, from its side.
constexpr CheckModeStage::Orbit CHECK_ORBIT{
    .distance = 16.0f, .pitch = 45.0f, .yaw = 90.0f, .pinchZoomSensitivity = 0.25f};

// A number body read as a switch: 0 off, anything else on; a missing body counts as off.
int32_t IntBody(const Body& body) {
    const int32_t* v = body.AsInt32();
    return v ? *v : 0;
}

// Fills each of the three placeholders once, at its first occurrence, and leaves the text alone
// where one is absent. With A, B and C, ERROR_NO_CHILD ends in "A/B/C". The values go in one after
// the other, so a value that itself holds "{1}" or "{2}" would be filled as well.
std::string Format3(const char* format, const std::string& a, const std::string& b,
                    const std::string& c) {
    std::string out(format);
    auto put = [&out](std::string_view key, const std::string& value) {
        if (auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), value);
    };
    put("{0}", a);
    put("{1}", b);
    put("{2}", c);
    return out;
}

std::string NameOf(const Node* node) { return node ? node->Name() : std::string(); }
} // namespace

// The reference is held as a plain component and cast back on each call. A cast of null gives
// null, so callers have one test for a manager that was not created or is gone; the panel
// accessors below work the same way.
DynamicSceneManager* BIMBridgeView::StreamingManager() const {
    return dynamic_cast<DynamicSceneManager*>(m_DynamicSceneManager.Get());
}
UI_BIMBridge* BIMBridgeView::MainPanel() const {
    return dynamic_cast<UI_BIMBridge*>(m_Panel.Get());
}
UI_BIMBridge3D* BIMBridgeView::Panel3D() const {
    return dynamic_cast<UI_BIMBridge3D*>(m_Panel3D.Get());
}
UI_CheckMode* BIMBridgeView::CheckModePanel() const {
    return dynamic_cast<UI_CheckMode*>(m_PanelCheckMode.Get());
}
UI_Minimap* BIMBridgeView::MinimapPanel() const {
    return dynamic_cast<UI_Minimap*>(m_PanelMinimap.Get());
}
OutlineMarker* BIMBridgeView::LastOutline() const {
    return dynamic_cast<OutlineMarker*>(m_LastOutline.Get());
}
// The map is keyed by address, and an address can be used again once its node is destroyed. The
// entry therefore counts only if its stored reference still leads to this same node.
bool BIMBridgeView::IsUnitDone(const Node* unit) const {
    auto it = m_DictUnitIsDone.find(unit);
    return it != m_DictUnitIsDone.end() && unit && it->second.first.Get() == unit;
}

void BIMBridgeView::OnAwake() {
    RegisterEvent<&BIMBridgeView::Initialize>(QEventID::OpenBIMBridgeView);
    RegisterEvent<&BIMBridgeView::OnChangeSceneSuccees>(QEventID::OnChangeSceneSuccees);
    RegisterEvent<&BIMBridgeView::Dispose>(QEventID::CloseBIMBridgeView);
    RegisterEvent<&BIMBridgeView::ShowTerrain>(QEventID::ShowTerrain);
    RegisterEvent<&BIMBridgeView::APIShowTerrain>(QEventID::APIShowTerrain);
    RegisterEvent<&BIMBridgeView::ChangeBridgeLocation>(QEventID::ChangeBridgeLocation);
    RegisterEvent<&BIMBridgeView::APIChangeBridgeLocation>(QEventID::APIChangeBridgeLocation);
    RegisterEvent<&BIMBridgeView::OnBridgeProgressRateSummaryLoaded>(
        QEventID::OnBridgeProgressRateSummaryLoaded);
    RegisterEvent<&BIMBridgeView::OnBridgeSubProjectInfoLoaded>(
        QEventID::OnBridgeSubProjectInfoLoaded);
    RegisterEvent<&BIMBridgeView::OnProjectInfoBridgeComponentRateDailyDetailLoaded>(
        QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded);
    RegisterEvent<&BIMBridgeView::BridgeInspection>(QEventID::OnBridgeInspectionLoaded);
    RegisterEvent<&BIMBridgeView::OpenInspectionList>(QEventID::OpenInspectionList);
    RegisterEvent<&BIMBridgeView::EnableCheckMode>(QEventID::EnableCheckMode);
    RegisterEvent<&BIMBridgeView::DisableCheckMode>(QEventID::DisableCheckMode);
    // Looked up once and used for all later styling. If one of them is not found, SetFinishState
    // leaves the units that need it as they are.
    m_ShaderTransparent = Shader::Find(SHADER_TRANSPARENT);
    m_ShaderDiffuse = Shader::Find(SHADER_DIFFUSE);
}

// ---- opening --------------------------------------------------------------------------------

void BIMBridgeView::Initialize(int32_t, QMsg& msg) {
    auto config = msg.Body.Share<BIMBridgeConfig>();
    if (!config) return;
    // Has to be set before the scene change is requested, because OnChangeSceneSuccees ignores the
    // event while there is no configuration.
    m_Config = config;

    m_LoadingData = OpenSceneLoading(*this, LOADING_CONTENT + config->projectData.unit_project_name,
                                     APICommand::InitializeBIMBridge,
                                     Body(config->projectData.unit_project_id));

    SendEvent(QEventID::ChangeSceneToBIMBridge, Body(m_Config));
}

void BIMBridgeView::OnChangeSceneSuccees(int32_t, QMsg& msg) {
    auto type = msg.Body.AsEnum<SceneType>();
    // The event reports the arrival of any scene, so other scene types are passed over, as is a
    // bridge scene that this view did not open.
    if (!type || *type != SceneType::BIMBridge || !m_Config) return;
    // The pointer leads to the cameraConfig member but shares ownership of the whole
    // configuration, so it stays valid even after Dispose has reset m_Config.
    SendEvent(QEventIDCamera::SetCameraConfig,
              Body(std::shared_ptr<CameraConfig>(m_Config, &m_Config->cameraConfig)));
    auto outline = std::make_shared<AddComponentData>();
    outline->type = ComponentType::Of<OutlineEffect>();
    SendEvent(QEventIDCamera::AddComponentToCamera, Body(outline));

    // Reuses what exists before creating anything: first the held reference, then a node of that
    // name, then the component on it. The world so keeps a single streaming node under this name
    // when the scene is opened again.
    if (!StreamingManager()) {
        World* world = GetWorld();
        Node* node = world->Find(NODE_DYNAMIC_SCENE_MANAGER);
        if (!node) node = world->CreateNode(NODE_DYNAMIC_SCENE_MANAGER);
        auto* streaming = node->GetComponent<DynamicSceneManager>();
        if (!streaming) streaming = node->AddComponent<DynamicSceneManager>();
        m_DynamicSceneManager = streaming;
    }
    CreateUI();
    LoadModel();

    BindScenePicking(
        *this, [this](const RaycastHit& hit) { HitUnit(hit); }, [this] { UnHitUnit(); });

    InitCheckMode();
    SendEvent(QEventID::ChangeFSMStateBIMBridge,
              Body(XFSMStateDataBIMBridge::Allocate(XFSMStateBIMBridge::Roaming)));
    // Set at the end: until then check mode and the inspection list turn requests away. The models
    // may still be streaming at this point.
    m_bInit = true;
}

void BIMBridgeView::CreateUI() {
    if (!UIMgr::Ready()) return;
    // The panels are handed over in callbacks, which may run after this view is gone. They capture
    // a checked reference instead of a bare this.
    Ref<BIMBridgeView> self(this);
    std::shared_ptr<BIMBridgeConfig> config = m_Config;
    // Points at the uiData member and keeps the whole configuration alive for as long as a panel
    // holds it.
    auto uiData = std::shared_ptr<UI_BIMBridgeData>(config, &config->uiData);

    UIMgr::OpenPanel<UI_BridgeInfo>(Body(), UILevel::Common);
    UIMgr::OpenPanel<UI_CheckMode>(Body(), UILevel::Common, [self](UI_CheckMode* panel) {
        if (!self || !panel) return;
        self->m_PanelCheckMode = panel;
        panel->BindBackAction([self] {
            if (self) self->BackToRoaming();
        });
    });
    UIMgr::OpenPanel<UI_BIMBridge>(
        Body(uiData), UILevel::Common, [self, config](UI_BIMBridge* panel) {
            // If the scene was closed, or opened again with another configuration, while this
            // panel was loading, m_Config no longer matches the captured one and the late panel is
            // not taken over.
            if (!self || !panel || self->m_Config != config) return;
            self->m_Panel = panel;
            panel->RefreshProjectPanel(config->projectData);
            // Opened from inside this callback because the minimap is hung below the main panel's
            // Location, which has to exist by then.
            UIMgr::OpenPanel<UI_Minimap>(
                Body(config->minimapData.ToPanelData()), UILevel::Common,
                [self](UI_Minimap* minimap) {
                    if (!self || !minimap) return;
                    self->m_PanelMinimap = minimap;
                    // The minimap slides with the location list.
                    if (UI_BIMBridge* main = self->MainPanel(); main && main->Location)
                        minimap->GetNode()->SetParent(main->Location->GetNode(), false);
                });
            // Asked for only once m_Panel is set: OnBridgeSubProjectInfoLoaded fills the list
            // through the panel and drops the reply when there is none.
            self->SendEvent(QEventID::RequestBridgeSubProject);
        });
    UIMgr::OpenPanel<UI_BIMBridge3D>(Body(uiData), UILevel::Common, [self](UI_BIMBridge3D* panel) {
        if (self && panel) self->m_Panel3D = panel;
    });
}

void BIMBridgeView::LoadModel() {
    DynamicSceneManager* streaming = StreamingManager();
    if (!streaming) return;
    // A reused manager may still hold streamed content, so it is emptied first. Range and offset
    // follow before Initialize, so that loading starts with the values of this configuration.
    streaming->Reset(false);
    streaming->SetEachBlockRange(m_Config->EachBlockRange);
    streaming->SetInsideOffset(m_Config->InsideOffset);
    Ref<BIMBridgeView> self(this);
    streaming->Initialize(
        m_Config->assetName,
        [self](const std::vector<DynamicSceneObject*>& objects) {
            if (self) self->OnModelConfigLoaded(objects);
        },
        nullptr);
}

void BIMBridgeView::OnModelConfigLoaded(const std::vector<DynamicSceneObject*>& objects) {
    DynamicSceneManager* streaming = StreamingManager();
    // The configuration may have been dropped while the model list was loading. The check for an
    // empty assetName also has to come before front(), which is undefined on an empty list.
    if (!streaming || !m_Config || m_Config->assetName.empty()) return;
    Node* root = streaming->GetRootObject(m_Config->assetName.front());
    if (!root) return;
    m_ModelRootObj = root;
    m_BridgeRoot = root->FindPath(PATH_BRIDGES);
    Ref<BIMBridgeView> self(this);
    // Only objects directly below the bridges node report their model, since the callback treats
    // what it gets as a whole bridge. Terrain and deeper objects stream in without a call.
    for (DynamicSceneObject* object : objects)
        if (object && m_BridgeRoot && object->GetNode()->Parent() == m_BridgeRoot.Get())
            object->OnLoaded = [self](Node* model) {
                if (self) self->OnBridgeModelLoaded(model);
            };
    m_TerrainObj = root->FindPath(PATH_TERRAINS);
    // Sent after m_BridgeRoot is set, because the summary handler searches for the bridges below
    // that node.
    SendEvent(QEventID::RequestBridgeProgressRateSummary);
    SendEvent(QEventIDCamera::BindDynamicSceneManager, DynamicSceneManager::AsBody(streaming));
}

// ---- progress colouring -----------------------------------------------------------------------

void BIMBridgeView::OnBridgeProgressRateSummaryLoaded(int32_t, QMsg& msg) {
    auto* response = msg.Body.As<QueryProgressRateSummaryResponse>();
    if (!response) return;
    for (const QueryProgressRateSummaryResult& result : response->result) {
        const std::string& bimId = result.bridge_project_bim_id;
        // Stored before the model is looked for, so that a bridge streaming in later finds its
        // progress here. When an id comes twice, emplace keeps the first record in the map.
        m_DictQueryProgressRateSummaryResult.emplace(bimId, result);
        Node* bridges = m_BridgeRoot.Get();
        // The streamed object and the model inside it share one name: bridge B1 is found at B1/B1
        // below the bridges node.
        Node* model = bridges ? bridges->FindPath(bimId + "/" + bimId) : nullptr;
        if (!model) {
            // Only a warning, as this is a normal order of arrival: OnBridgeModelLoaded applies
            // the stored record once the model is there.
            Log::Warning(WARNING_MODEL_NOT_LOADED + bimId);
            continue;
        }
        SyncProgressDataToModel(result, model);
    }
}

void BIMBridgeView::OnBridgeModelLoaded(Node* model) {
    if (!model) return;
    // Done before the progress lookup, which may return early; the marks do not depend on this
    // bridge having a progress record.
    if (!m_PendingInspections.empty()) PlacePendingInspections();
    auto it = m_DictQueryProgressRateSummaryResult.find(model->Name());
    if (it == m_DictQueryProgressRateSummaryResult.end()) {
        Log::Warning(WARNING_PROGRESS_NOT_LOADED + model->Name());
        return;
    }
    SyncProgressDataToModel(it->second, model);
}

// Works in two passes. The first reads the details, records the finished units in m_DictUnitIsDone
// and works out whether the bridge as a whole is finished; the second styles the units of all
// groups from that result. The passes cannot be merged, because a unit's state is known only after
// the last detail has been read.
void BIMBridgeView::SyncProgressDataToModel(const QueryProgressRateSummaryResult& result,
                                            Node* bridge) {
    if (!bridge) return;
    // Both start true and are narrowed by each detail. Finished 12 of 12 and 8 of 8 leaves
    // allFinished true, while 7 of 8 makes it false. An empty total passes as 0 of 0, which is why
    // allEmpty is tracked beside it.
    bool allFinished = true;
    bool allEmpty = true;
    for (const QueryProgressRateSummaryData& detail : result.details) {
        allEmpty = allEmpty && detail.bridge_component_number_total.empty();
        allFinished = allFinished && detail.bridge_component_number_finish.size() >=
                                         detail.bridge_component_number_total.size();
        const auto type = static_cast<BridgeUnitType>(detail.bridge_component_type);
        const std::string code = EnumToString(type);
        for (const std::string& number : detail.bridge_component_number_finish) {
            Node* unit = nullptr;
            if (type == BridgeUnitType::YZL) {
                // Precast beams may be split into several groups named YZL...: the first
                // group (in child order) holding the number wins.
                for (size_t i = 0; i < bridge->ChildCount() && !unit; ++i) {
                    Node* group = bridge->Child(i);
                    if (StartsWith(group->Name(), code)) unit = group->FindPath(number);
                }
            } else {
                unit = bridge->FindPath(code + "/" + number);
            }
            if (!unit) {
                Log::Error(Format3(ERROR_NO_CHILD, bridge->Name(), code, number));
                continue;
            }
            // A number listed twice is logged and skipped. The unit stays marked as done and is
            // still styled in the second pass.
            if (IsUnitDone(unit)) {
                Node* group = unit->Parent();
                Log::Error(Format3(ERROR_ADDED_ALREADY, NameOf(group ? group->Parent() : nullptr),
                                   NameOf(group), unit->Name()));
                continue;
            }
            // Assignment, not emplace: an old entry at a reused address has to be replaced, or
            // IsUnitDone would go on rejecting it.
            m_DictUnitIsDone[unit] = {Ref<Node>(unit), number};
        }
    }
    // Without the second condition a bridge with no details, or with nothing but empty totals,
    // would count as finished.
    const bool wholeFinished = allFinished && !allEmpty;
    const std::string whole = EnumToString(BridgeUnitType::QM);
    for (size_t g = 0; g < bridge->ChildCount(); ++g) {
        Node* group = bridge->Child(g);
        const bool isWhole = group->Name() == whole;
        for (size_t u = 0; u < group->ChildCount(); ++u) {
            Node* unit = group->Child(u);
            // Units in the group named by the QM code show the state of the whole bridge; those in
            // other groups show their own.
            SetFinishState(unit, isWhole ? wholeFinished : IsUnitDone(unit));
        }
    }
}

void BIMBridgeView::SetFinishState(Node* unit, bool finished) const {
    if (!unit) {
        Log::Error(ERROR_UNIT_NULL);
        return;
    }
    // A finished unit keeps its colour and becomes opaque, while an unfinished one turns white
    // with UNFINISHED_ALPHA. The render queue is taken from the shader as well, because
    // transparent surfaces have to be drawn after opaque ones to blend properly.
    const Shader* shader = finished ? m_ShaderDiffuse : m_ShaderTransparent;
    if (!shader) return;
    RestyleOwnMaterials(unit, [shader, finished](Material& material) {
        material.shader = std::string(shader->name);
        material.renderQueue = shader->renderQueue;
        material.color =
            finished ? Vec4(Vec3(material.color), 1.0f) : Vec4(1.0f, 1.0f, 1.0f, UNFINISHED_ALPHA);
    });
}

// ---- picking --------------------------------------------------------------------------------

void BIMBridgeView::HitUnit(const RaycastHit& hit) {
    Node* unit = hit.collider ? hit.collider->GetNode() : hit.node.Get();
    // Picking the selected unit again does nothing, which saves a second request and leaves the
    // outline alone.
    if (!unit || unit == m_LastUnitSelected.Get()) return;

    if (Component* last = m_LastOutline.Get()) {
        last->SetEnabled(false);
        GetWorld()->Destroy(last);
    }
    OutlineMarker* marker = unit->GetComponent<OutlineMarker>();
    if (marker) {
        marker->m_ColorIndex = OUTLINE_COLOR_INDEX;
        marker->SetEnabled(true);
    } else {
        marker = unit->AddComponent<OutlineMarker>();
        marker->m_ColorIndex = OUTLINE_COLOR_INDEX;
    }
    m_LastOutline = marker;

    // The tree is read upwards as bridge, group, unit, and the names carry the meaning. Unit 3 in
    // group YZL2 of bridge B1 gives the type YZL, the number 3 and the summary stored under B1.
    Node* group = unit->Parent();
    const std::string groupName = NameOf(group);
    const std::string precast = EnumToString(BridgeUnitType::YZL);
    std::optional<BridgeUnitType> type;
    // Precast groups may have an ending after the code, so a matching start is enough for them;
    // for other types the group name is looked up as the code.
    if (StartsWith(groupName, precast)) type = BridgeUnitType::YZL;
    else type = BridgeUnitTypeFromCode(groupName);
    if (!type) {
        Log::Error(ERROR_PARSE_UNIT_TYPE + groupName);
        return;
    }
    const std::string bridgeName = NameOf(group ? group->Parent() : nullptr);
    auto summary = m_DictQueryProgressRateSummaryResult.find(bridgeName);
    if (summary == m_DictQueryProgressRateSummaryResult.end()) {
        Log::Error(ERROR_NO_BRIDGE_PROGRESS + bridgeName);
        return;
    }
    // The record goes out without a result. BIMBridgeManager adds the daily detail and sends it
    // back in the loaded event, which then opens the info panel.
    auto data = std::make_shared<UI_BridgeInfoData>();
    data->unitTransform = unit;
    data->bridge_component_project_id_union = summary->second.bridge_project_id;
    data->bridge_component_type = *type;
    data->bridge_component_number = unit->Name();
    SendEvent(QEventID::QueryProjectInfoBridgeComponentRateDailyDetail, Body(data));
    // Remembered only after the request has gone out, so a unit whose type or bridge could not be
    // found above is not taken as selected.
    m_LastUnitSelected = unit;
}

void BIMBridgeView::UnHitUnit() {
    if (Component* last = m_LastOutline.Get()) GetWorld()->Destroy(last);
    // Both references are cleared, so that the same unit can be picked again right away. The hide
    // event is sent even if nothing was selected.
    m_LastOutline = Ref<Component>();
    m_LastUnitSelected = Ref<Node>();
    SendEvent(QEventID::HideInfoPanel);
}

void BIMBridgeView::OnProjectInfoBridgeComponentRateDailyDetailLoaded(int32_t, QMsg& msg) {
    if (auto data = msg.Body.Share<UI_BridgeInfoData>())
        SendEvent(QEventID::ShowInfoPanel, Body(data));
}

// ---- bridges, locations, terrain ------------------------------------------------------------

void BIMBridgeView::OnBridgeSubProjectInfoLoaded(int32_t, QMsg& msg) {
    auto* response = msg.Body.As<QueryProjectInfoBridgeProjectResponse>();
    if (!response) return;
    if (UI_BIMBridge* panel = MainPanel()) panel->RefreshSubProjectLocation(*response);
}

void BIMBridgeView::ChangeBridgeLocation(int32_t, QMsg& msg) {
    auto* location = msg.Body.As<BIMBridgeLocationData>();
    if (!location) return;
    auto move = std::make_shared<CameraAnimationData>();
    move->position = location->position.ToVec3();
    move->rotation = location->rotation.ToVec3();
    move->distance = location->distance;
    move->bSaveData = false;
    // The camera moves before the summary is looked up, so a location without progress data can
    // still be visited; only the 3D board is left as it was.
    SendEvent(QEventIDCamera::MoveCameraToPositionDirectly, Body(move));

    auto it = m_DictQueryProgressRateSummaryResult.find(location->name);
    if (it == m_DictQueryProgressRateSummaryResult.end()) {
        Log::Error(ERROR_NO_SUMMARY + location->name);
        return;
    }
    if (UI_BIMBridge3D* board = Panel3D()) board->Refresh(it->second, *location);
}

void BIMBridgeView::APIChangeBridgeLocation(int32_t, QMsg& msg) {
    UI_BIMBridge* panel = MainPanel();
    if (!panel) return;
    // The host's choice is passed through the main panel instead of moving the camera here. A body
    // without a number is read as 0.
    panel->APIChangeBridgeLocation(IntBody(msg.Body));
}

void BIMBridgeView::ShowTerrain(int32_t, QMsg& msg) {
    SetActiveIfDiffers(m_TerrainObj.Get(), IntBody(msg.Body) != 0);
}

void BIMBridgeView::APIShowTerrain(int32_t, QMsg& msg) {
    UI_BIMBridge* panel = MainPanel();
    if (!panel || !panel->Toggle_Terrain) return;
    // The toggle hides the terrain when on: the host's 1 shows it, 0 hides it.
    panel->Toggle_Terrain->SetIsOn(IntBody(msg.Body) == 0);
}

// ---- check mode -----------------------------------------------------------------------------

void BIMBridgeView::InitCheckMode() {
    m_CheckMode.Init(*GetWorld(), CHECK_CAMERA_OBJECT_NAME, CHECK_ORBIT);
}

void BIMBridgeView::EnableCheckMode(int32_t, QMsg& msg) {
    if (!m_bInit) return;
    auto data = msg.Body.Share<UI_BridgeInfoData>();
    Node* unit = data ? data->unitTransform.Get() : nullptr;
    // The parent is required because its name selects the steel model further down.
    if (!unit || !unit->Parent()) {
        Log::Error(ERROR_CHECK_DATA);
        return;
    }
    // Checked before the main camera is switched off; otherwise a missing check camera would leave
    // the scene with neither of them.
    if (!m_CheckMode.GetCamera()) return;
    SendEvent(QEventIDCamera::SetCameraEnabled, Body(false));
    m_CheckMode.Enter(unit);

    if (UI_BIMBridge* panel = MainPanel()) panel->Hide();
    if (UI_Minimap* minimap = MinimapPanel()) minimap->Hide();
    const std::string groupName = unit->Parent()->Name();
    if (UI_CheckMode* panel = CheckModePanel()) panel->Show();

    World* world = GetWorld();
    // Models left from an earlier check are removed before the new clone is made, so that two
    // components never stand in the stage together.
    m_CheckMode.ClearModels(*world);
    // A copy is inspected, so the layer and material changes made for check mode do not touch the
    // unit in the scene. It stands at the unit's position but with rotation and scale reset, so
    // the fixed angles of CHECK_ORBIT meet it in the same way.
    Node* clone = world->Instantiate(*unit);
    clone->GetTransform().SetPosition(unit->GetTransform().Position());
    clone->GetTransform().SetLocalRotation(Quat(1, 0, 0, 0));
    clone->GetTransform().SetLocalScale(Vec3(1.0f));
    const int checkLayer =
        m_CheckMode.AdoptClone(clone, CHECK_LAYER_MASK, m_ShaderTransparent, UNFINISHED_ALPHA);

    // A steel model still loading for the previous component would otherwise turn up beside this
    // one.
    m_CheckMode.CancelSteelLoad(*world);
    std::string steelName(STEEL_MODEL_FORMAT);
    // STEEL_MODEL_FORMAT has to contain "{0}": if it is not found, replace gets an invalid
    // position and throws. The 3 is the length of the placeholder.
    steelName.replace(steelName.find("{0}"), 3, groupName);
    // The steel gets the layer that AdoptClone returned for the clone, so the adoption has to come
    // first.
    m_CheckMode.LoadSteel(*world, steelName, Ref<Component>(this), checkLayer);
    // Ends the pick, so that the outline and the info panel go and the same unit can be picked
    // again after check mode.
    UnHitUnit();
}

void BIMBridgeView::DisableCheckMode(int32_t, QMsg&) {
    if (!m_bInit) return;
    // Undoes EnableCheckMode: the main camera and the panels return, then the stage is left.
    // Panels that are not open are skipped.
    SendEvent(QEventIDCamera::SetCameraEnabled, Body(true));
    if (UI_CheckMode* panel = CheckModePanel()) panel->Hide();
    if (UI_BIMBridge* panel = MainPanel()) panel->Show();
    if (UI_Minimap* minimap = MinimapPanel()) minimap->Show();
    m_CheckMode.Leave(*GetWorld());
}

void BIMBridgeView::BackToRoaming() {
    // Only asks for the Roaming state. The view itself leaves check mode when the DisableCheckMode
    // event arrives.
    SendEvent(QEventID::ChangeFSMStateBIMBridge,
              Body(XFSMStateDataBIMBridge::Allocate(XFSMStateBIMBridge::Roaming)));
}

// ---- inspection marks -----------------------------------------------------------------------

void BIMBridgeView::BridgeInspection(int32_t, QMsg& msg) {
    auto* response = msg.Body.As<QueryInspectionRectificationUnitResponse>();
    if (!response) {
        Log::Error(ERROR_INSPECTION_DATA);
        return;
    }
    for (InspectionData& record : response->result) {
        if (record.project_unit_type != PROJECT_UNIT_TYPE_BRIDGE) continue;
        // The reply may come before its bridge has streamed in (a busy device, a slow
        // network): it is kept and placed when that model arrives, instead of being lost.
        if (!PlaceInspection(record)) m_PendingInspections.push_back(record);
    }
}

// Spreads the inspections of one record over the pile points of its bridge and makes the marks.
// False means that the bridge or its points node is not there yet and the record should be kept;
// true means it is dealt with, even if the node has no points.
bool BIMBridgeView::PlaceInspection(InspectionData& record) {
    {
        const float start = PileUtility::PileStr2Num(record.pile_start);
        const float end = PileUtility::PileStr2Num(record.pile_end);
        Node* bridges = m_BridgeRoot.Get();
        Node* flagged = bridges ? bridges->FindPath(record.orvex_flag) : nullptr;
        Node* points = flagged ? flagged->FindChild(PILE_POINT) : nullptr;
        if (!points) return false;
        const size_t n = points->ChildCount();
        InspectionMarks safety, quality;
        if (n > 0) {
            // The pile range is split evenly over the points, the first one lying at start. From
            // 100 to 140 with 4 points, step is 10, half is 5 and the points stand at 100, 110,
            // 120 and 130. The check on n also prevents a division by zero.
            const float step = (end - start) / static_cast<float>(n);
            const float half = step * 0.5f;
            // Each inspection is placed once, at the first point it fits: a placed one leaves
            // its slot empty.
            std::vector<bool> safetyPlaced(record.safety_inspections.size(), false);
            std::vector<bool> qualityPlaced(record.quality_inspections.size(), false);
            auto collect = [half](std::vector<Inspection>& source, std::vector<bool>& placed,
                                  float e) {
                std::vector<Inspection> list;
                for (size_t i = 0; i < source.size(); ++i) {
                    if (placed[i]) continue;
                    // With those points an inspection at pile 114 is 14 past the first, more than
                    // 5, but only 4 past the second, so it goes there. One that lies before a
                    // point fits as well, which is why the points are visited in order and placed
                    // entries are skipped.
                    if (PileUtility::PileStr2Num(source[i].inspection_pile) - e <= half) {
                        list.push_back(source[i]);
                        placed[i] = true;
                    }
                }
                return list;
            };
            auto add = [](InspectionMarks& marks, const Vec3& position,
                          std::vector<Inspection> list) {
                // Points at exactly the same position share one mark, and their inspections are
                // joined in its list. Otherwise two marks would cover each other.
                for (auto& [p, l] : marks)
                    if (p == position) {
                        l.insert(l.end(), list.begin(), list.end());
                        return;
                    }
                marks.emplace_back(position, std::move(list));
            };
            for (size_t d = 0; d < n; ++d) {
                const float e = start + step * static_cast<float>(d);
                // Children are taken in their order in the scene, so the order of the point nodes
                // has to follow the piles from start to end.
                const Vec3 position = points->Child(d)->GetTransform().Position();
                auto s = collect(record.safety_inspections, safetyPlaced, e);
                if (!s.empty()) add(safety, position, std::move(s));
                auto q = collect(record.quality_inspections, qualityPlaced, e);
                if (!q.empty()) add(quality, position, std::move(q));
            }
        }
        GenerateInspectionMarks(safety, InspectionType::Safety);
        GenerateInspectionMarks(quality, InspectionType::Quality);
    }
    return true;
}

void BIMBridgeView::PlacePendingInspections() {
    auto placed = [this](InspectionData& record) { return PlaceInspection(record); };
    // The predicate does the placing itself, and remove_if calls it once for each record, so no
    // record is marked twice. Records whose bridge is still absent stay in their order for the
    // next model.
    m_PendingInspections.erase(
        std::remove_if(m_PendingInspections.begin(), m_PendingInspections.end(), placed),
        m_PendingInspections.end());
}

void BIMBridgeView::GenerateInspectionMarks(const InspectionMarks& marks, InspectionType type) {
    // Nodes and open requests are kept in the two member lists so that Dispose can remove them.
    // The callback on m_bInit lets the loading code ask whether the scene is still open.
    UI_Inspection3D::PlaceMarks(
        marks, type, Ref<Component>(this), [this] { return m_bInit; }, m_InspectionMarks,
        m_LoadingMarks);
}

void BIMBridgeView::OpenInspectionList(int32_t, QMsg& msg) {
    if (!m_bInit) return;
    // Without list data in the message the panel is still opened, with an empty body.
    Body data;
    if (auto list = msg.Body.Share<UI_InspectionListData>()) data = Body(list);
    Ref<BIMBridgeView> self(this);
    UIMgr::OpenPanel<UI_InspectionList>(std::move(data), UILevel::Common,
                                        [self](UI_InspectionList* panel) {
                                            if (self && panel) self->m_InspectionListPanel = panel;
                                        });
}

// ---- closing --------------------------------------------------------------------------------

void BIMBridgeView::Dispose(int32_t, QMsg&) {
    DropSceneLoading(m_LoadingData);
    World* world = GetWorld();
    if (DynamicSceneManager* streaming = StreamingManager()) {
        // Resetting destroys the streamed nodes and gives their archives back.
        streaming->Reset(false);
        world->Destroy(streaming->GetNode());
    }
    m_DynamicSceneManager = Ref<Component>();
    m_ModelRootObj = Ref<Node>();
    m_BridgeRoot = Ref<Node>();
    m_TerrainObj = Ref<Node>();
    // Their entries refer to nodes of the scene being closed, and a summary kept from this unit
    // would be applied to a bridge of the same name in the next one.
    m_DictQueryProgressRateSummaryResult.clear();
    m_DictUnitIsDone.clear();
    m_PendingInspections.clear();
    // From here on a main panel that finishes loading late no longer matches its captured
    // configuration, and a late model list returns early.
    m_Config.reset();
    m_LastUnitSelected = Ref<Node>();
    m_LastOutline = Ref<Component>();

    // Check mode may still be on: its models and a pending steel load go too.
    m_CheckMode.ClearModels(*GetWorld());
    m_CheckMode.CancelSteelLoad(*GetWorld());
    // Open requests are cancelled before the existing marks are destroyed, so that no mark arrives
    // after the list has been cleared.
    if (IPrefabLoader* loader = world->GetService<IPrefabLoader>())
        for (const PrefabRequest& request : m_LoadingMarks) loader->CancelLoadingRequest(request);
    m_LoadingMarks.clear();
    for (const Ref<Node>& mark : m_InspectionMarks)
        if (Node* node = mark.Get()) world->Destroy(node);
    m_InspectionMarks.clear();

    // Closed ahead of the main panel, because it hangs below that panel's Location.
    UIMgr::ClosePanel(UI_Minimap::NAME);
    UIMgr::ClosePanel(UI_BIMBridge::NAME);
    UIMgr::ClosePanel(UI_BIMBridge3D::NAME);
    UIMgr::ClosePanel(UI_BridgeInfo::NAME);
    UIMgr::ClosePanel(UI_CheckMode::NAME);
    m_Panel = Ref<Component>();
    m_PanelMinimap = Ref<Component>();
    m_Panel3D = Ref<Component>();
    m_PanelCheckMode = Ref<Component>();
    m_CheckMode.ForgetCamera();

    // Sent without a body, so it carries no pick callback, unlike the binding made when the scene
    // opened.
    SendEvent(QEventIDCamera::BindRaycastSucceesAction);
    m_bInit = false;
}

} // namespace orvex
