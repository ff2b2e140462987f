/*
 * Reacts to events to load the plan's scene, stream the terrain of one construction scene and draw
 * the chosen path over it. Opening stores the plan and asks for the scene change; once the scene
 * is there, the line templates and marker are collected and the panel opens, which starts
 * streaming the first construction scene. Only when streaming has delivered its placeholders is
 * m_ModelRoot known, and path selections are looked up below it. Drawn lines and markers are
 * copies held in two lists, which are emptied before another path or scene is shown and on
 * closing.
 */
#include <features/traffic/TrafficAssuranceView.h>

#include <content/DynamicSceneManager.h>
#include <engine/core/Log.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/traffic/UI_TrafficAssurance.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/SceneType.h>
#include <framework/ui/UIMgr.h>
#include <ui/BillBoard.h>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>

#include <cmath>

namespace orvex {

namespace {
constexpr const char* LOG_NOT_FOUND = " is not found!";
constexpr const char* LOG_PATH_NOT_FOUND = "Path is not found! ";
constexpr const char* LOG_NO_TEMPLATE =
    "TrafficAssurance lineRenderer template gameobject is null!";
constexpr float LOADING_TIME = 2;
} // namespace

UI_TrafficAssurance* TrafficAssuranceView::Panel() const {
    // The reference is held as a plain Component, so the cast restores the type. It gives null
    // when the panel is not open.
    return dynamic_cast<UI_TrafficAssurance*>(m_Panel.Get());
}
DynamicSceneManager* TrafficAssuranceView::StreamingManager() const {
    return dynamic_cast<DynamicSceneManager*>(m_DynamicSceneManager.Get());
}

void TrafficAssuranceView::OnAwake() {
    RegisterEvent<&TrafficAssuranceView::OnOpenTrafficAssuranceView>(
        QEventID::OpenTrafficAssuranceView);
    RegisterEvent<&TrafficAssuranceView::OnChangeSceneSuccees>(QEventID::OnChangeSceneSuccees);
    RegisterEvent<&TrafficAssuranceView::OnRefreshTrafficAssuranceView>(
        QEventID::RefreshTrafficAssuranceView);
    RegisterEvent<&TrafficAssuranceView::OnChangeTrafficAssurancePath>(
        QEventID::ChangeTrafficAssurancePath);
    RegisterEvent<&TrafficAssuranceView::OnCloseTrafficAssuranceView>(
        QEventID::CloseTrafficAssuranceView);
}

void TrafficAssuranceView::OpenLoading(const std::string& content) {
    auto loading = std::make_shared<UI_LoadingData>();
    loading->time = LOADING_TIME;
    loading->content = content;
    // Cancelling only hides the loading panel; the scene change or streaming behind it goes on.
    loading->OnCancel = [] { UIMgr::HidePanel(UI_Loading::NAME); };
    UIMgr::OpenPanel(UI_Loading::NAME, Body(loading), UILevel::Toast);
}

void TrafficAssuranceView::OnOpenTrafficAssuranceView(int32_t, QMsg& msg) {
    auto config = msg.Body.Share<TrafficAssuranceConfig>();
    if (ClassExtention::IsNull(config)) return;
    m_Config = config;
    OpenLoading(LOADING_CONTENT);
    // The scene manager ignores the body; a plan without scenes still loads the plan's scene,
    // whose panel then lists nothing.
    Body first;
    // This pointer addresses the first scene but shares ownership of the whole plan, so the scene
    // stays alive for as long as the body is held. The same form is used wherever a part of the
    // plan is sent.
    if (!m_Config->arrayData.empty())
        first = Body(std::shared_ptr<TrafficAssuranceData>(m_Config, &m_Config->arrayData[0]));
    SendEvent(QEventID::ChangeSceneToTrafficAssurance, std::move(first));
}

bool TrafficAssuranceView::FindLineTemplate(const char* name, LineTemplate& out,
                                            std::shared_ptr<Material>& material) {
    Node* node = GetWorld()->FindAny(name);
    LineRenderer* line = node ? node->GetComponent<LineRenderer>() : nullptr;
    if (!line) {
        Log::Error(std::string(name) + LOG_NOT_FOUND);
        return false;
    }
    // The outputs are written only after both node and line were found, so a failed search leaves
    // the caller's template untouched.
    out.node = node;
    out.line = line;
    material = line->m_Material;
    if (node->ActiveSelf()) node->SetActive(false);
    return true;
}

void TrafficAssuranceView::OnChangeSceneSuccees(int32_t, QMsg& msg) {
    auto type = msg.Body.AsEnum<SceneType>();
    // The event reports scene changes of other types too; those are ignored.
    if (!type || *type != SceneType::TrafficAssurance) return;
    World* world = GetWorld();
    // A streaming manager already held is reused, then one found in the scene, and only then is a
    // new one created. This keeps a second manager from being added beside an existing one.
    if (!StreamingManager()) {
        Node* node = world->Find(NODE_DYNAMIC_SCENE_MANAGER);
        if (!node) node = world->CreateNode(NODE_DYNAMIC_SCENE_MANAGER);
        auto* streaming = node->GetComponent<DynamicSceneManager>();
        if (!streaming) streaming = node->AddComponent<DynamicSceneManager>();
        m_DynamicSceneManager = streaming;
    }
    // Each missing template or marker ends the set-up here, before the panel is opened and before
    // m_bInit lets Update run.
    if (!FindLineTemplate(NODE_LINE_ORIGINAL, m_LineOriginal, m_MaterialOriginal)) return;
    if (!FindLineTemplate(NODE_LINE_NOW, m_LineNow, m_MaterialNow)) return;
    if (!FindLineTemplate(NODE_LINE_BLOCK, m_LineBlock, m_MaterialBlock)) return;
    Node* marker = world->FindAny(NODE_PATH_BLOCK);
    if (!marker) {
        Log::Error(std::string(NODE_PATH_BLOCK) + LOG_NOT_FOUND);
        return;
    }
    m_UIPathBlockObj = marker;
    if (marker->ActiveSelf()) marker->SetActive(false);

    Ref<TrafficAssuranceView> self(this);
    UIMgr::OpenPanel<UI_TrafficAssurance>(
        Body(m_Config), UILevel::Common, [self](UI_TrafficAssurance* panel) {
            if (!self || !panel) return;
            self->m_Panel = panel;
            // The plan is read when the panel is ready, not when it was requested. If the view was
            // closed in between, m_Config is null and no streaming starts.
            std::shared_ptr<TrafficAssuranceConfig> config = self->m_Config;
            if (config && !config->arrayData.empty())
                self->ChangeTrafficAssuranceScene(
                    std::shared_ptr<TrafficAssuranceData>(config, &config->arrayData[0]));
        });
    m_bInit = true;
}

void TrafficAssuranceView::OnRefreshTrafficAssuranceView(int32_t, QMsg& msg) {
    ChangeTrafficAssuranceScene(msg.Body.Share<TrafficAssuranceData>());
    m_bInit = true;
}

void TrafficAssuranceView::ChangeTrafficAssuranceScene(
    const std::shared_ptr<TrafficAssuranceData>& data) {
    if (!m_Config || m_Config->arrayData.empty()) return;
    DynamicSceneManager* streaming = StreamingManager();
    // Parsed configurations stay cached: switching back to a scene builds it at once.
    if (streaming) streaming->Reset(false);
    // Forgetting the root makes path selections do nothing until the new terrain has been
    // streamed, so none is looked up below the old scene.
    m_ModelRoot = Ref<Node>();
    ClearPaths();
    // Null data therefore still removes the old terrain and paths, but loads nothing in their
    // place.
    if (!data) return;
    OpenLoading(LOADING_PREFIX + data->name);
    SendEvent(QEventIDCamera::SetCameraConfig,
              Body(std::shared_ptr<CameraConfig>(data, &data->cameraConfig)));
    // Without a streaming manager the loading notice and the camera settings have already gone
    // out; only the terrain is left out.
    if (!streaming) return;
    streaming->SetEachBlockRange(data->EachBlockRange);
    streaming->SetInsideOffset(data->InsideOffset);
    Ref<TrafficAssuranceView> self(this);
    streaming->Initialize(
        data->arraySceneConfig,
        [self](const std::vector<DynamicSceneObject*>& placeholders) {
            if (self) self->OnSceneStreamed(placeholders);
        },
        nullptr);
}

void TrafficAssuranceView::OnSceneStreamed(const std::vector<DynamicSceneObject*>& placeholders) {
    // A placeholder sits under its group, the group under the model root, that under the
    // configuration's root, which holds the path nodes.
    Node* root = placeholders.empty() ? nullptr : placeholders.front()->GetNode();
    // The three steps lead from the placeholder to its group, to the model root and to the
    // configuration's root. An empty list, or a hierarchy with fewer levels, gives null, and path
    // selections are then ignored.
    for (int up = 0; up < 3 && root; ++up) root = root->Parent();
    m_ModelRoot = root;
    SendEvent(QEventIDCamera::BindDynamicSceneManager,
              DynamicSceneManager::AsBody(StreamingManager()));
}

void TrafficAssuranceView::OnChangeTrafficAssurancePath(int32_t, QMsg& msg) {
    Node* root = m_ModelRoot.Get();
    const std::string* name = msg.Body.AsString();
    if (!root || !name) return;
    // A root named "A" and a path named "B" are looked up as "A/B", so the configured name must
    // match the node's name exactly.
    const std::string path = root->Name() + "/" + *name;
    Node* node = GetWorld()->Find(path);
    if (!node) {
        Log::Error(LOG_PATH_NOT_FOUND + path);
        return;
    }
    // Cleared only after the new path was found; an unknown name leaves the present drawing in
    // place.
    ClearPaths();
    DrawPath(node);
}

void TrafficAssuranceView::DrawPath(Node* path) {
    // Each child is one segment of the path, and each of its three parts is optional. A segment
    // with only a current route adds just one line.
    for (size_t i = 0; i < path->ChildCount(); ++i) {
        Node* segment = path->Child(i);
        if (Node* original = segment->FindChild(LINE_ORIGINAL)) DrawLine(m_LineOriginal, original);
        if (Node* now = segment->FindChild(LINE_NOW)) DrawLine(m_LineNow, now);
        if (Node* block = segment->FindChild(LINE_BLOCK)) {
            DrawLine(m_LineBlock, block);
            // A blocked section of a single point has no ends to mark.
            if (block->ChildCount() >= 2) {
                // With five points the markers stand at children 0 and 4, the first and last of
                // the section.
                AddBlockMarker(block->Child(0)->GetTransform().Position());
                AddBlockMarker(block->Child(block->ChildCount() - 1)->GetTransform().Position());
            }
        }
    }
}

void TrafficAssuranceView::DrawLine(const LineTemplate& tpl, Node* points) {
    Node* source = tpl.node.Get();
    if (!source || !tpl.line) {
        Log::Error(LOG_NO_TEMPLATE);
        return;
    }
    Node* copy = GetWorld()->Instantiate(*source, nullptr);
    if (auto* line = copy->GetComponent<LineRenderer>()) {
        // The copy brings the template's own points along, so they are dropped before the
        // children's positions are added in order. The child order is thus the course of the line.
        line->m_Positions.clear();
        line->m_Positions.reserve(points->ChildCount());
        for (size_t i = 0; i < points->ChildCount(); ++i)
            line->m_Positions.push_back(points->Child(i)->GetTransform().Position());
    }
    // The template is hidden, so the copy is switched on explicitly, after its points are in
    // place.
    copy->SetActive(true);
    m_ListLineRenderer.push_back(copy);
}

void TrafficAssuranceView::AddBlockMarker(const Vec3& position) {
    Node* source = m_UIPathBlockObj.Get();
    if (!source) return;
    Node* marker = GetWorld()->Instantiate(*source, nullptr);
    marker->GetTransform().SetPosition(position);
    // Added only when the marker does not carry one already, so that a copy never ends up with
    // two.
    if (!marker->GetComponent<BillBoard>()) marker->AddComponent<BillBoard>();
    marker->SetActive(true);
    m_ListPathBlock3D.push_back(marker);
}

void TrafficAssuranceView::ClearPaths() {
    for (auto& line : m_ListLineRenderer)
        if (Node* n = line.Get()) GetWorld()->Destroy(n);
    for (auto& marker : m_ListPathBlock3D)
        if (Node* n = marker.Get()) GetWorld()->Destroy(n);
    m_ListLineRenderer.clear();
    m_ListPathBlock3D.clear();
}

void TrafficAssuranceView::Update() {
    if (!m_bInit || m_ListLineRenderer.empty() || !m_MaterialNow) return;
    // The current route's texture runs along the line at one texture length per second.
    TextureSlot& slot = m_MaterialNow->textures[MAIN_TEX];
    // fmod keeps the offset between -1 and 1 however long the view runs. From -0.95 a frame of 0.1
    // seconds gives -1.05, which becomes -0.05; on a repeating texture the dropped whole length is
    // not visible.
    slot.offset.x = std::fmod(slot.offset.x - static_cast<float>(GetWorld()->DeltaTime()), 1.0f);
}

void TrafficAssuranceView::OnCloseTrafficAssuranceView(int32_t, QMsg&) {
    if (m_bInit) {
        // The terrain is reset while the manager can still be reached. Dropping the reference next
        // makes the following opening look for a manager in its own scene.
        if (DynamicSceneManager* streaming = StreamingManager()) streaming->Reset(false);
        m_DynamicSceneManager = Ref<Component>();
        ClearPaths();
        m_LineNow = LineTemplate();
        m_MaterialNow.reset();
        UIMgr::ClosePanel<UI_TrafficAssurance>();
        // A panel callback that arrives after this finds no plan and starts no streaming.
        m_Config.reset();
        m_Panel = Ref<Component>();
        m_ModelRoot = Ref<Node>();
    }
    m_bInit = false;
}

} // namespace orvex
