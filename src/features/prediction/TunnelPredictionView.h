#pragma once

#include <features/common/PrefabLoad.h>
#include <features/common/TunnelModel.h>
#include <features/prediction/PredictionRecords.h>
#include <framework/QViewBehaviour.h>
#include <framework/ui/IPrefabLoader.h>

#include <array>
#include <memory>
#include <vector>

namespace orvex {

class QMsg;
class OutlineMarker;
class UI_TunnelPrediction;
class UI_TunnelPredict3DUI;
struct RaycastHit;
struct UI_LoadingData;

// Presents the geology prediction scene: the loading panel, the scene and its camera, the main
// panel, the model template, and, once the host has sent the prediction records, one coloured
// pickable sleeve per predicted situation over the upper and the lower heading, with the 3D
// display of the current prediction. Picks and the host's requests highlight a situation or
// switch to another prediction; the tunnel's progress is drawn along the same anchors.
class TunnelPredictionView : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(TunnelPredictionView)
public:
    static constexpr int32_t kManagerId = 14000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* LOADING_CONTENT = "正在加载 : ";
    static constexpr const char* PATH_PREDICT_ROOT = "GeoglyPredict";
    static constexpr const char* PREDICTION_MODEL = "PredicatTunnel";
    static constexpr const char* SLEEVE_SHADER = "Legacy Shaders/Diffuse";
    // The display range used when a prediction does not carry a usable one.
    static constexpr float DEFAULT_START_PILE = 103335.46f;
    static constexpr float DEFAULT_END_PILE = 106570.0f;
    static constexpr int OUTLINE_COLOR_INDEX = 1;
    static constexpr int SLEEVE_QUEUE_RAISE = 1000;
    static constexpr float SLEEVE_SCALE = 1.05f;
    static constexpr float SLEEVE_OFFSET_Y = 0.05f;
    static constexpr float FOCUS_DISTANCE = 100.0f;
    // The sleeve colours, taken in turn by the situations of a prediction.
    static const std::array<Vec4, 3>& ColorTable();

    UI_TunnelPrediction* MainPanel() const;
    UI_TunnelPredict3DUI* Panel3D() const;
    Node* ModelRoot() const { return m_Templates.root.Get(); }
    Node* PredictionModel() const { return m_PredictModel.Get(); }
    int32_t CurrentPredictionId() const { return m_CurrentGpId; }
    const OrderedDict<int32_t, std::shared_ptr<GeologyPredictData>>& Predictions() const {
        return m_DictPredict;
    }
    const OrderedDict<int32_t, PredictOutLineData>& Situations() const { return m_DictOutLine; }
    const std::vector<Ref<Component>>& ShownOutlines() const { return m_ShownOutlines; }
    float DisplayStartPile() const { return m_DisplayStart; }
    float DisplayEndPile() const { return m_DisplayEnd; }
    const TunnelBuilt& ProgressModel() const { return m_Built; }

protected:
    void OnAwake() override;
    void OnBeforeDestroy() override;

private:
    void Initialize(int32_t, QMsg& msg);
    void OnChangeSceneSuccees(int32_t, QMsg& msg);
    void GetGeoglyPredictData(int32_t, QMsg& msg);
    void OutLinePredict(int32_t, QMsg& msg);
    void ChangePredcitonPile(int32_t, QMsg& msg);
    void OnTunnelPredictProgressLoad(int32_t, QMsg& msg);
    void Dispose(int32_t, QMsg& msg);

    void LoadModel();
    void OnModelLoaded(Node* root);
    void IndexPredictions(const QueryGeologyPredictResponse& response);
    std::shared_ptr<UI_TunnelPredict3DUIata> Build3DData(int32_t gpId);
    void BuildPredictionModel(int32_t gpId);
    Node* MakeSleeve(Node* source, Node* anchor, size_t index,
                     const std::shared_ptr<Material>& material, float start, float length,
                     int32_t situationId);
    void OnPick(const RaycastHit& hit);
    void HideOutlines();
    void ShowOutlines(const PredictOutLineData& situation);
    void ResetDisplay();
    void CancelLoads();

    std::shared_ptr<TunnelPredictionConfig> m_Config;
    std::shared_ptr<UI_LoadingData> m_LoadingData;
    Ref<Component> m_Panel;
    Ref<Component> m_Panel3D;
    TunnelTemplates m_Templates;
    Ref<Node> m_PredictRoot;
    Ref<Node> m_PredictModel;
    TunnelBuilt m_Built;
    int32_t m_CurrentGpId = 0;
    OrderedDict<int32_t, std::shared_ptr<GeologyPredictData>> m_DictPredict;
    OrderedDict<int32_t, PredictOutLineData> m_DictOutLine;
    std::vector<Ref<Component>> m_ShownOutlines;
    float m_DisplayStart = DEFAULT_START_PILE;
    float m_DisplayEnd = DEFAULT_END_PILE;
    PrefabLoad m_ModelLoad;
    // Set between the scene's arrival and the dispose: late loads find the view closed.
    bool m_bOpen = false;
};

} // namespace orvex
