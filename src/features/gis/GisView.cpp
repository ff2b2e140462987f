/*
 * Shows the GIS scene from the configuration it is handed and takes it down again. Opening happens
 * in stages driven by events: OpenGisView stores the configuration and asks for the scene, the
 * scene's arrival sets up the camera, the panels and the streamed model, and the loaded model
 * yields the nodes that the terrain, fence and pipeline switches act on. Callbacks that may come
 * late hold a Ref to the view and test it first. Closing clears the node and panel references and
 * the load flag, so that the next opening starts afresh.
 */
#include <features/gis/GisView.h>

#include <content/DynamicSceneManager.h>
#include <engine/core/Log.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/Shader.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/common/SceneLoading.h>
#include <features/gis/UI_GISProgress.h>
#include <features/gis/UI_Location.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/GlobalSetting.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/ui/UIMgr.h>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>

namespace orvex {

namespace {
constexpr const char* LOG_LOADED_ALREADY = "GIS has been loaded!";
constexpr const char* LOG_NO_FENCE = "m_RootFence is null";

// A number body read as a switch: 0 off, anything else on; a missing body counts as off.
int32_t IntBody(const Body& body) {
    const int32_t* v = body.AsInt32();
    return v ? *v : 0;
}
} // namespace

// The panels and the streaming manager are held as plain component references and cast on use. The
// result is null before they are opened and after closing, so callers have to test it.
UI_Location* GisView::LocationPanel() const { return dynamic_cast<UI_Location*>(m_Panel.Get()); }
UI_GISProgress* GisView::ProgressPanel() const {
    return dynamic_cast<UI_GISProgress*>(m_PanelProgress.Get());
}
DynamicSceneManager* GisView::StreamingManager() const {
    return dynamic_cast<DynamicSceneManager*>(m_DynamicSceneManager.Get());
}

void GisView::OnAwake() {
    RegisterEvent<&GisView::OnOpenGisView>(QEventID::OpenGisView);
    RegisterEvent<&GisView::OnChangeSceneSuccees>(QEventID::OnChangeSceneSuccees);
    RegisterEvent<&GisView::OnCloseGisView>(QEventID::CloseGisView);
    RegisterEvent<&GisView::OnShowTerrain>(QEventID::ShowTerrain);
    RegisterEvent<&GisView::OnAPIShowTerrain>(QEventID::APIShowTerrain);
    RegisterEvent<&GisView::OnSwitchFullScreen>(QEventID::SwitchFullScreen);
    RegisterEvent<&GisView::OnXRayPipeline>(QEventID::XRayPipeline);
    RegisterEvent<&GisView::OnShowFence>(QEventID::ShowFence);
}

void GisView::OnOpenGisView(int32_t, QMsg& msg) {
    auto config = msg.Body.Share<GisConfig>();
    if (ClassExtention::IsNull(config)) return;
    // Stored before the scene change is requested, because OnChangeSceneSuccees does nothing
    // without a configuration.
    m_Config = config;

    m_LoadingData = OpenSceneLoading(*this, LOADING_CONTENT, APICommand::InitializeGIS);

    SendEvent(QEventID::ChangeSceneToGIS, Body(m_Config));

    m_ShaderXRay = Shader::Find(SHADER_XRAY);
    m_ShaderDiffuse = Shader::Find(SHADER_DIFFUSE);
    // If neither diffuse shader is found the pointer stays null, and pipeline restyling is then
    // skipped altogether.
    if (!m_ShaderDiffuse) m_ShaderDiffuse = Shader::Find(SHADER_DIFFUSE_FALLBACK);
}

void GisView::OnChangeSceneSuccees(int32_t, QMsg& msg) {
    auto type = msg.Body.AsEnum<SceneType>();
    // Scene changes of other features arrive here too; without the type test their scenes would
    // get the GIS panels and model.
    if (!type || *type != SceneType::GIS || !m_Config) return;
    // Points at the camera part but shares ownership of the whole configuration, so it outlives
    // the reset of m_Config on closing.
    SendEvent(QEventIDCamera::SetCameraConfig,
              Body(std::shared_ptr<CameraConfig>(m_Config, &m_Config->cameraConfig)));
    if (m_Config->moveToLastCameraPosition) SendEvent(QEventIDCamera::MoveToLastCameraPosition);
    CreateUI();
    LoadModel();
}

void GisView::CreateUI() {
    // Without the server's project list neither panel is opened, though LoadModel still runs.
    if (ClassExtention::IsNull(m_Config->projectGroupData)) return;
    if (!UIMgr::Ready()) return;
    Ref<GisView> self(this);
    // The callback gets its own share of the configuration, since OnCloseGisView may reset
    // m_Config before the panel is ready. It keeps the two marker arrays alive while their
    // addresses are handed over.
    std::shared_ptr<GisConfig> config = m_Config;
    UIMgr::OpenPanel<UI_Location>(Body(m_Config->projectGroupData), UILevel::Common,
                                  [self, config](UI_Location* panel) {
                                      if (!self || !panel) return;
                                      self->m_Panel = panel;
                                      panel->Refresh(&config->arrayTagData);
                                      panel->RefreshVideo(&config->arrayVideoData);
                                      panel->SetVideoVisible(self->m_bShowFence);
                                  });
    UIMgr::OpenPanel<UI_GISProgress>(Body(), UILevel::PopUI, [self](UI_GISProgress* panel) {
        if (self && panel) self->m_PanelProgress = panel;
    });
}

void GisView::LoadModel() {
    if (m_bInit) {
        Log::Error(LOG_LOADED_ALREADY);
        return;
    }
    DynamicSceneManager* streaming = StreamingManager();
    if (!streaming) {
        World* world = GetWorld();
        Node* node = world->Find(NODE_DYNAMIC_SCENE_MANAGER);
        // Node and component are looked up first and created only when absent, so a manager
        // already in the scene is reused.
        if (!node) node = world->CreateNode(NODE_DYNAMIC_SCENE_MANAGER);
        streaming = node->GetComponent<DynamicSceneManager>();
        if (!streaming) streaming = node->AddComponent<DynamicSceneManager>();
        m_DynamicSceneManager = streaming;
    }
    streaming->SetEachBlockRange(m_Config->EachBlockRange);
    streaming->SetInsideOffset(m_Config->InsideOffset);
    Ref<GisView> self(this);
    // Set before Initialize, so a second call is refused while the first load is still running.
    // OnCloseGisView clears it.
    m_bInit = true;
    streaming->Initialize(
        m_Config->arraySceneConfig,
        [self](const std::vector<DynamicSceneObject*>&) {
            if (self) self->OnModelLoaded();
        },
        nullptr);
}

void GisView::OnModelLoaded() {
    DynamicSceneManager* streaming = StreamingManager();
    if (!streaming || !m_Config || m_Config->arraySceneConfig.empty()) return;
    // The first entry of arraySceneConfig names the model that holds the switchable groups; groups
    // are not looked for under the other entries.
    Node* root = streaming->GetRootObject(m_Config->arraySceneConfig.front());
    if (!root) return;
    m_TerrainObj = root->FindPath(PATH_TERRAINS);
    m_RootPipeline = root->FindPath(PATH_PIPELINE);
    m_RootFence = root->FindPath(PATH_FENCE);
    m_RootJZ = root->FindPath(PATH_FIXED);

    // Pipeline pieces streamed in later take the mode current when they arrive.
    if (Node* pipeline = m_RootPipeline.Get()) {
        Ref<GisView> self(this);
        // Only direct children of the pipeline node that carry a DynamicSceneObject get the
        // callback.
        for (size_t i = 0; i < pipeline->ChildCount(); ++i)
            if (auto* placeholder = pipeline->Child(i)->GetComponent<DynamicSceneObject>())
                placeholder->OnLoaded = [self](Node* model) {
                    if (self) self->ApplyPipelineShader(model);
                };
    }
    // Sent as an event so that OnShowFence puts the groups in their starting state: fence hidden,
    // the switched siblings shown. It has to follow the lookups above, which give the handler its
    // nodes.
    SendEvent(QEventID::ShowFence, Body(int32_t(0)));
    SendEvent(QEventIDCamera::BindDynamicSceneManager, DynamicSceneManager::AsBody(streaming));
}

void GisView::ApplyPipelineShader(Node* node) const {
    if (!node || !m_ShaderXRay || !m_ShaderDiffuse) return;
    const std::string_view shader = m_bXRay ? m_ShaderXRay->name : m_ShaderDiffuse->name;
    std::vector<MeshRenderer*> renderers;
    node->GetComponentsInChildren<MeshRenderer>(renderers, true);
    for (MeshRenderer* r : renderers)
        for (auto& material : r->m_Materials) {
            // Materials already in the wanted style are skipped, so repeating a mode makes no
            // further copies.
            if (!material || material->shader == shader) continue;
            // Materials of one archive are shared by all its pieces: restyle a copy.
            material = std::make_shared<Material>(*material);
            material->shader = std::string(shader);
        }
}

void GisView::OnXRayPipeline(int32_t, QMsg& msg) {
    if (!m_RootPipeline || !m_ShaderXRay || !m_ShaderDiffuse) return;
    // The mode is remembered as well as applied, because pieces that stream in later read it
    // through their OnLoaded callback.
    m_bXRay = IntBody(msg.Body) != 0;
    ApplyPipelineShader(m_RootPipeline.Get());
}

void GisView::OnShowFence(int32_t, QMsg& msg) {
    Node* fence = m_RootFence.Get();
    if (!fence) {
        Log::Error(LOG_NO_FENCE);
        return;
    }
    m_bShowFence = IntBody(msg.Body) != 0;
    // The fence and its sibling groups take turns: 1 shows the fence and hides the pipeline, 0
    // does the reverse. The terrain and the fixed group are left as they are in both cases.
    if (Node* modelRoot = fence->Parent()) {
        for (size_t i = 0; i < modelRoot->ChildCount(); ++i) {
            Node* group = modelRoot->Child(i);
            if (group == m_TerrainObj.Get() || group == m_RootJZ.Get()) continue;
            const bool active = group == fence ? m_bShowFence : !m_bShowFence;
            if (group->ActiveSelf() != active) group->SetActive(active);
        }
    }
    // The video markers belong to the fence mode and follow the same flag. A panel that opens
    // later takes it from m_bShowFence in CreateUI.
    if (UI_Location* panel = LocationPanel()) panel->SetVideoVisible(m_bShowFence);
}

void GisView::OnShowTerrain(int32_t, QMsg& msg) {
    Node* terrain = m_TerrainObj.Get();
    if (!terrain) return;
    const bool show = IntBody(msg.Body) != 0;
    if (terrain->ActiveSelf() != show) terrain->SetActive(show);
}

void GisView::OnAPIShowTerrain(int32_t, QMsg& msg) {
    // The toggle is the inverse of the terrain: 1 turns it off, 0 or a missing body turns it on.
    // The terrain node itself is not touched here.
    if (UI_GISProgress* panel = ProgressPanel()) panel->SetXRayToggle(IntBody(msg.Body) == 0);
}

void GisView::OnSwitchFullScreen(int32_t, QMsg& msg) {
    const int32_t value = IntBody(msg.Body);
    // The number is kept and passed on as received, not reduced to 0 or 1.
    GlobalSetting::Of(*GetWorld()).bFullScrene = value;
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(APICommand::SwitchFullScreen, Body(value))));
}

void GisView::OnCloseGisView(int32_t, QMsg&) {
    DropSceneLoading(m_LoadingData);
    // The manager is reset and its node destroyed while the reference still leads to it; the
    // reference is cleared afterwards.
    if (DynamicSceneManager* streaming = StreamingManager()) {
        streaming->Reset(false);
        // The node goes with the scene; the next opening makes a new manager.
        GetWorld()->Destroy(streaming->GetNode());
    }
    m_DynamicSceneManager = Ref<Component>();
    m_Config.reset();
    UIMgr::ClosePanel<UI_Location>();
    UIMgr::ClosePanel<UI_GISProgress>();
    m_Panel = Ref<Component>();
    m_PanelProgress = Ref<Component>();
    m_TerrainObj = Ref<Node>();
    m_RootPipeline = Ref<Node>();
    m_RootFence = Ref<Node>();
    m_RootJZ = Ref<Node>();
    m_bInit = false;
    m_bShowFence = false;
}

} // namespace orvex
