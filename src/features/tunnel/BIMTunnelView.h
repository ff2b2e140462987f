#pragma once

#include <features/common/PrefabLoad.h>
#include <features/common/TunnelModel.h>
#include <features/tunnel/TunnelPanelRecords.h>
#include <framework/QViewBehaviour.h>
#include <framework/ui/IPrefabLoader.h>
#include <net/records/InspectionRecords.h>

#include <memory>
#include <vector>

namespace orvex {

class QMsg;
class UI_BIMTunnel;
struct UI_LoadingData;

// Presents the tunnel progress scene: the loading panel, the tunnel scene and its camera, the
// main panel, the tunnel model assembled from the finished stretches of each part, the 3D
// progress windows, the rock-grade markers and the inspection marks; releases it all on close.
class BIMTunnelView : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(BIMTunnelView)
public:
    static constexpr int32_t kManagerId = 9000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* LOADING_CONTENT = "正在加载 : ";
    static constexpr const char* INSPECTION_MARK = "UI_Inspection3D";
    // The tunnel is divided into this many stretches for its inspection marks.
    static constexpr int PARTCOUNT = 10;

    UI_BIMTunnel* MainPanel() const;
    const TunnelTemplates& Templates() const { return m_Templates; }
    const TunnelBuilt& Built() const { return m_Built; }
    Node* ModelRoot() const { return m_Templates.root.Get(); }
    const std::vector<Ref<Node>>& InspectionMarks() const { return m_InspectionMarks; }
    float StartPile() const { return m_StartPile; }
    float EndPile() const { return m_EndPile; }

protected:
    void OnAwake() override;
    void OnBeforeDestroy() override;

private:
    void Initialize(int32_t, QMsg& msg);
    void OnChangeSceneSuccees(int32_t, QMsg& msg);
    void OnTunnelProgressLoad(int32_t, QMsg& msg);
    void OnTunnelRockLeveLoad(int32_t, QMsg& msg);
    void OnTunnelInspectionLoad(int32_t, QMsg& msg);
    void OpenInspectionList(int32_t, QMsg& msg);
    void Dispose(int32_t, QMsg& msg);

    void LoadModel();
    void OnModelLoaded(Node* root);
    void GenerateInspectionMarks(const std::vector<std::pair<Vec3, std::vector<Inspection>>>& marks,
                                 InspectionType type);
    void CancelLoads();

    std::shared_ptr<BIMTunnelConfig> m_Config;
    std::shared_ptr<UI_LoadingData> m_LoadingData;
    std::shared_ptr<TunnelBuildSummaryResponse> m_Progress;
    Ref<Component> m_Panel;
    TunnelTemplates m_Templates;
    TunnelBuilt m_Built;
    float m_StartPile = 0;
    float m_EndPile = 0;
    PrefabLoad m_ModelLoad;
    std::vector<PrefabRequest> m_LoadingMarks;
    std::vector<Ref<Node>> m_InspectionMarks;
    // Set between the scene's arrival and the dispose: late loads find the view closed.
    bool m_bOpen = false;
};

} // namespace orvex
