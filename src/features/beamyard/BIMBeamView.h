#pragma once

#include <engine/scene/MathTypes.h>
#include <engine/scene/Object.h>
#include <features/beamyard/BeamYardRecords.h>
#include <features/common/CheckModeStage.h>
#include <framework/QViewBehaviour.h>
#include <framework/ui/IPrefabLoader.h>
#include <net/records/BeamRecords.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

class Camera;
class Component;
class Node;
class OutlineMarker;
class ParticleEmitter;
class QMsg;
class UI_BIMBeam;
class UI_CheckMode;
class UI_Minimap;
struct RaycastHit;
struct Shader;
struct UI_LoadingData;

// Presents the precast beam yard of one unit project: the loading panel, the yard scene and its
// camera, the yard model (one template), a model of every beam piece on the bed where it stands
// in production or stacked in rows on its storage bed, the curing sprays of the casting beds
// whose beam is being cured, picking a beam (its record is already known) or a bed (its beams
// are fetched), camera moves between the configured locations, check mode (the picked beam
// see-through with its steel cage under its own orbit camera); tears it all down when the scene
// closes, so that no beam template stays loaded.
class BIMBeamView : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(BIMBeamView)
public:
    static constexpr int32_t kManagerId = 10000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* TAG_BEAM = "YZL";
    static constexpr float STORE_BEAM_WIDTH = 3.4f;
    static constexpr int STORE_BEAM_ROW_COUNT = 4;
    static constexpr float BEAM_25_HEIGHT = 1.42333f;
    static constexpr float BEAM_30_HEIGHT = 1.623418f;
    static constexpr const char* CHECK_CAMERA_OBJECT_NAME = "CheckCamera";
    static constexpr const char* CHECK_LAYER_MASK = "Check";

    static constexpr const char* ROOT_STEEL_BINDING = "ManufactureRoot_SteelBinding";
    static constexpr const char* ROOT_NORMAL = "ManufactureRoot_Normal";
    static constexpr const char* ROOT_SPRAY = "SprayRoot_Normal";
    static constexpr const char* ROOT_STORE_25 = "StoreRoot_25";
    static constexpr const char* ROOT_STORE_30 = "StoreRoot_30";
    static constexpr const char* LENGTH_25 = "25";
    static constexpr const char* LENGTH_30 = "30";
    static constexpr const char* LOADING_CONTENT = "正在加载 : ";
    static constexpr const char* SHADER_TRANSPARENT = "Legacy Shaders/Transparent/Diffuse";
    static constexpr int OUTLINE_COLOR_INDEX = 1;
    static constexpr float CHECK_ALPHA = 0.25f;

    // The scene's state, for tests and tools.
    bool IsInit() const { return m_bInit; }
    const std::shared_ptr<BIMBeamConfig>& Config() const { return m_Config; }
    UI_BIMBeam* MainPanel() const;
    UI_CheckMode* CheckModePanel() const;
    UI_Minimap* MinimapPanel() const;
    Node* BeamObj() const { return m_BeamObj.Get(); }
    Node* StoreRoot(const std::string& length) const;
    Node* LastUnitSelected() const { return m_LastUnitSelected.Get(); }
    OutlineMarker* LastOutline() const;
    Camera* CheckCamera() const { return m_CheckMode.GetCamera(); }
    Node* CloneModel() const { return m_CheckMode.Clone(); }
    Node* SteelModel() const { return m_CheckMode.Steel(); }
    size_t LoadingCount() const { return m_ListLoadingRequest.size(); }
    // Every placed beam model with its record, in no particular order.
    std::vector<std::pair<Node*, const QueryWisdomBeamPieceInfoResult*>> BeamModels() const;
    // The emitters of one casting bed's spray; empty for an unknown bed.
    std::vector<ParticleEmitter*> Spray(const std::string& bedNumber) const;

    // Shows the storage area of beams of `length` ("25" or "30") and hides the other; returns
    // the area shown, or nothing (with an error) for any other length.
    Node* SwitchStoreRoot(const std::string& length);
    static float GetBeamModelHeight(const std::string& length);
    // Starts or stops every emitter of a casting bed's spray.
    void SetSprayEnabled(const std::string& bedNumber, bool on);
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
    void ChangeBeamLocation(int32_t, QMsg& msg);
    void OnQueryWisdomBeamPieceInfoLoaded(int32_t, QMsg& msg);
    void OnQueryWisdomBeamBeamFieldSummaryLoaded(int32_t, QMsg& msg);
    void OnQueryWisdomBedPieceInfoLoaded(int32_t, QMsg& msg);
    void EnableCheckMode(int32_t, QMsg& msg);
    void DisableCheckMode(int32_t, QMsg& msg);
    void Dispose(int32_t, QMsg& msg);

    void CreateUI();
    void LoadModel();
    void OnModelLoaded(Node* model);
    void Reset();
    // Loads one beam template and keeps the load in m_ListLoadingRequest until it ends; the
    // model goes to `place` (with its record) only while its bed still stands.
    void LoadBeam(const QueryWisdomBeamPieceInfoResult& record, BridgeUnitType kind, Node* bed,
                  std::function<void(Node* model, Node* bed)> place);
    void SelectBeam(Node* unit);
    void SelectBed(Node* unit);
    void InitCheckMode();

    std::shared_ptr<BIMBeamConfig> m_Config;
    // The data of the loading panel this view opened; closing drops its finish action.
    std::shared_ptr<UI_LoadingData> m_LoadingData;
    Ref<Component> m_Panel;
    Ref<Component> m_PanelMinimap;
    Ref<Component> m_PanelCheckMode;
    Ref<Node> m_LastUnitSelected;
    Ref<Node> m_BeamObj;
    Ref<Node> m_BeamRoot;
    Ref<Node> m_ManufactureRoot_SteelBinding;
    Ref<Node> m_ManufactureRoot_Normal;
    Ref<Node> m_SprayRoot;
    Ref<Node> m_StoreRoot_25;
    Ref<Node> m_StoreRoot_30;
    // Keyed by node identity; a destroyed model's entry reads empty and never matches again.
    std::map<const Node*, std::pair<Ref<Node>, QueryWisdomBeamPieceInfoResult>> m_DictBeamModel;
    std::map<std::string, std::vector<Ref<ParticleEmitter>>> m_DictSprayPS;
    std::vector<PrefabRequest> m_ListLoadingRequest;
    // The yard model's own load while it is in flight.
    PrefabRequest m_LoadingRequestModel;
    bool m_bInit = false;
    Ref<Component> m_LastOutline;
    CheckModeStage m_CheckMode;
    const Shader* m_ShaderTransparent = nullptr;
};

} // namespace orvex
