#pragma once

#include <engine/scene/MathTypes.h>
#include <engine/scene/Object.h>
#include <features/bridge/BridgeRecords.h>
#include <features/common/CheckModeStage.h>
#include <framework/QViewBehaviour.h>
#include <framework/ui/IPrefabLoader.h>
#include <net/records/BridgeRecords.h>
#include <net/records/InspectionRecords.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

class Camera;
class Component;
class DynamicSceneManager;
class DynamicSceneObject;
class Node;
class OutlineMarker;
class QMsg;
class UI_BIMBridge;
class UI_BIMBridge3D;
class UI_CheckMode;
class UI_InspectionList;
class UI_Minimap;
struct RaycastHit;
struct Shader;
struct UI_LoadingData;

// Presents the bridge progress scene of one unit project: the loading panel, the bridge scene
// and its camera, the bridge models streamed in by blocks and coloured by construction state,
// picking a component for its daily record, camera moves between the unit's bridges, the
// terrain switch, check mode (one precast beam alone with its reinforcement under its own orbit
// camera) and the inspection marks; tears it all down when the scene closes.
class BIMBridgeView : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(BIMBridgeView)
public:
    static constexpr int32_t kManagerId = 8000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* LOADING_CONTENT = "正在加载 : ";
    static constexpr const char* NODE_DYNAMIC_SCENE_MANAGER = "DynamicSceneManager";
    static constexpr const char* PATH_BRIDGES = "Model/Bridges";
    static constexpr const char* PATH_TERRAINS = "Model/Terrains";
    static constexpr const char* PILE_POINT = "PilePoint";
    static constexpr const char* SHADER_TRANSPARENT = "Legacy Shaders/Transparent/Diffuse";
    static constexpr const char* SHADER_DIFFUSE = "Legacy Shaders/Diffuse";
    static constexpr const char* CHECK_CAMERA_OBJECT_NAME = "CheckCamera";
    static constexpr const char* CHECK_LAYER_MASK = "Check";
    static constexpr const char* STEEL_MODEL_FORMAT = "{0}_1";
    static constexpr const char* INSPECTION_MARK = "UI_Inspection3D";
    static constexpr int OUTLINE_COLOR_INDEX = 1;
    static constexpr float UNFINISHED_ALPHA = 0.25f;

    // The scene's state, for tests and tools.
    bool IsInit() const { return m_bInit; }
    const std::shared_ptr<BIMBridgeConfig>& Config() const { return m_Config; }
    DynamicSceneManager* StreamingManager() const;
    UI_BIMBridge* MainPanel() const;
    UI_BIMBridge3D* Panel3D() const;
    UI_CheckMode* CheckModePanel() const;
    UI_Minimap* MinimapPanel() const;
    Node* ModelRoot() const { return m_ModelRootObj.Get(); }
    Node* BridgeRoot() const { return m_BridgeRoot.Get(); }
    Node* TerrainObj() const { return m_TerrainObj.Get(); }
    Node* LastUnitSelected() const { return m_LastUnitSelected.Get(); }
    OutlineMarker* LastOutline() const;
    Camera* CheckCamera() const { return m_CheckMode.GetCamera(); }
    Node* CloneModel() const { return m_CheckMode.Clone(); }
    Node* SteelModel() const { return m_CheckMode.Steel(); }
    bool IsUnitDone(const Node* unit) const;

    // Colours every component of bridge model `bridge` from its progress summary.
    void SyncProgressDataToModel(const QueryProgressRateSummaryResult& result, Node* bridge);
    // Finished: opaque in its own colour; unfinished: white and three-quarters transparent.
    // Only the renderers' own material instances change, never a material other pieces share.
    void SetFinishState(Node* unit, bool finished) const;
    // The camera controller's tap callbacks.
    void HitUnit(const RaycastHit& hit);
    void UnHitUnit();
    // The check-mode panel's back button.
    void BackToRoaming();

protected:
    void OnAwake() override;

private:
    void Initialize(int32_t, QMsg& msg);
    void OnChangeSceneSuccees(int32_t, QMsg& msg);
    void Dispose(int32_t, QMsg& msg);
    void ShowTerrain(int32_t, QMsg& msg);
    void APIShowTerrain(int32_t, QMsg& msg);
    void ChangeBridgeLocation(int32_t, QMsg& msg);
    void APIChangeBridgeLocation(int32_t, QMsg& msg);
    void OnBridgeProgressRateSummaryLoaded(int32_t, QMsg& msg);
    void OnBridgeSubProjectInfoLoaded(int32_t, QMsg& msg);
    void OnProjectInfoBridgeComponentRateDailyDetailLoaded(int32_t, QMsg& msg);
    void BridgeInspection(int32_t, QMsg& msg);
    void OpenInspectionList(int32_t, QMsg& msg);
    void EnableCheckMode(int32_t, QMsg& msg);
    void DisableCheckMode(int32_t, QMsg& msg);

    void CreateUI();
    void LoadModel();
    void OnModelConfigLoaded(const std::vector<DynamicSceneObject*>& objects);
    void OnBridgeModelLoaded(Node* model);
    void InitCheckMode();
    // Marks by world position, in the order the positions were first met.
    using InspectionMarks = std::vector<std::pair<Vec3, std::vector<Inspection>>>;
    void GenerateInspectionMarks(const InspectionMarks& marks, InspectionType type);
    // Places one bridge's inspections along its "PilePoint" row; false while that bridge's
    // model has not streamed in.
    bool PlaceInspection(InspectionData& record);
    void PlacePendingInspections();

    std::shared_ptr<BIMBridgeConfig> m_Config;
    // The data of the loading panel this view opened; closing drops its finish action.
    std::shared_ptr<UI_LoadingData> m_LoadingData;
    Ref<Component> m_DynamicSceneManager;
    Ref<Component> m_Panel;
    Ref<Component> m_PanelMinimap;
    Ref<Component> m_PanelCheckMode;
    Ref<Component> m_Panel3D;
    Ref<Component> m_InspectionListPanel;
    const Shader* m_ShaderTransparent = nullptr;
    const Shader* m_ShaderDiffuse = nullptr;
    bool m_bInit = false;
    Ref<Node> m_ModelRootObj;
    Ref<Node> m_BridgeRoot;
    Ref<Node> m_TerrainObj;
    std::map<std::string, QueryProgressRateSummaryResult> m_DictQueryProgressRateSummaryResult;
    // Keyed by node identity; a destroyed node's entry reads empty and never matches again.
    std::map<const Node*, std::pair<Ref<Node>, std::string>> m_DictUnitIsDone;
    Ref<Node> m_LastUnitSelected;
    Ref<Component> m_LastOutline;
    CheckModeStage m_CheckMode;
    // Marks placed in this scene; they go with the scene or when the view closes.
    std::vector<Ref<Node>> m_InspectionMarks;
    // Inspection records whose bridge had not streamed in when they arrived.
    std::vector<InspectionData> m_PendingInspections;
    std::vector<PrefabRequest> m_LoadingMarks;
};

} // namespace orvex
