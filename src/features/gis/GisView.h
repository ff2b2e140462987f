#pragma once

#include <features/gis/GisRecords.h>
#include <framework/QViewBehaviour.h>

#include <memory>

namespace orvex {

class DynamicSceneManager;
class Node;
class QMsg;
class UI_GISProgress;
class UI_Location;
struct Shader;
struct UI_LoadingData;

// Presents the GIS overview: the loading panel, the GIS scene, its camera, the road model
// streamed around the camera, the location panel and the progress summary panel; switches the
// terrain, the X-ray display of the pipelines and the fence mode; tears it all down on close.
class GisView : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(GisView)
public:
    static constexpr int32_t kManagerId = 7000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* LOADING_CONTENT = "正在加载 : GIS";
    static constexpr const char* NODE_DYNAMIC_SCENE_MANAGER = "DynamicSceneManager";
    static constexpr const char* PATH_TERRAINS = "Model/Terrains";
    static constexpr const char* PATH_PIPELINE = "Model/GD";
    static constexpr const char* PATH_FENCE = "Model/WD";
    static constexpr const char* PATH_FIXED = "Model/JZ";
    static constexpr const char* SHADER_XRAY = "Custom/XRay";
    static constexpr const char* SHADER_DIFFUSE = "BuiltIn/Standard";
    static constexpr const char* SHADER_DIFFUSE_FALLBACK = "Legacy Shaders/Diffuse";

    UI_Location* LocationPanel() const;
    UI_GISProgress* ProgressPanel() const;
    DynamicSceneManager* StreamingManager() const;
    Node* TerrainObj() const { return m_TerrainObj.Get(); }
    Node* RootPipeline() const { return m_RootPipeline.Get(); }
    Node* RootFence() const { return m_RootFence.Get(); }
    bool IsXRay() const { return m_bXRay; }
    bool IsShowFence() const { return m_bShowFence; }

protected:
    void OnAwake() override;

private:
    void OnOpenGisView(int32_t, QMsg& msg);
    void OnChangeSceneSuccees(int32_t, QMsg& msg);
    void OnCloseGisView(int32_t, QMsg& msg);
    void OnShowTerrain(int32_t, QMsg& msg);
    void OnAPIShowTerrain(int32_t, QMsg& msg);
    void OnSwitchFullScreen(int32_t, QMsg& msg);
    void OnXRayPipeline(int32_t, QMsg& msg);
    void OnShowFence(int32_t, QMsg& msg);

    void CreateUI();
    void LoadModel();
    void OnModelLoaded();
    // Gives every material under the node the X-ray or the normal shader, by the current mode.
    void ApplyPipelineShader(Node* node) const;

    std::shared_ptr<GisConfig> m_Config;
    // The data of the loading panel this view opened; closing drops its finish action.
    std::shared_ptr<UI_LoadingData> m_LoadingData;
    Ref<Component> m_Panel;
    Ref<Component> m_PanelProgress;
    Ref<Component> m_DynamicSceneManager;
    Ref<Node> m_TerrainObj;
    Ref<Node> m_RootPipeline;
    Ref<Node> m_RootFence;
    Ref<Node> m_RootJZ;
    const Shader* m_ShaderXRay = nullptr;
    const Shader* m_ShaderDiffuse = nullptr;
    bool m_bXRay = false;
    bool m_bShowFence = false;
    bool m_bInit = false;
};

} // namespace orvex
