/*
 * Builds the tunnel scene step by step, with each step started by an event or by the end of a
 * load: configuration, scene change, main panel, model, progress, then rock grades. Inspections
 * come in through an event of their own and become marks along the tunnel. Once the scene has been
 * left, m_bOpen stops the handlers of late data, and the panel callback compares the configuration
 * it was started with. Dispose withdraws the loads, closes the panels, destroys the nodes and
 * clears the state for the next opening.
 */
#include <features/tunnel/BIMTunnelView.h>

#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/bridge/UI_Inspection3D.h>
#include <features/bridge/UI_InspectionList.h>
#include <features/common/PrefabLoad.h>
#include <features/common/SceneLoading.h>
#include <features/tunnel/UI_BIMTunnel.h>
#include <features/tunnel/UI_BIMTunnel3D.h>
#include <features/tunnel/UI_RockLevel3D.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/SceneType.h>
#include <framework/ui/ComponentBinding.h>
#include <framework/ui/UIMgr.h>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>
#include <ui/UI_Minimap.h>

namespace orvex {

namespace {
constexpr const char* LOG_NO_ASSET = "Array assetName in beam config is less than 1!";
constexpr const char* LOG_DATA_ERROR = "Data Error.";
constexpr const char* LOG_INSPECTION_DATA = "SafetyInspection Data Error. ";
constexpr int32_t PROJECT_UNIT_TYPE_TUNNEL = static_cast<int32_t>(SceneType::BIMTunnel);

using Marks = std::vector<std::pair<Vec3, std::vector<Inspection>>>;

// Moves into this stretch's list every inspection still in `source` that lies no further than
// half a step past the stretch start, so each inspection joins the first stretch taking it.
std::vector<Inspection> TakeStretch(std::vector<Inspection>& source, float d, float step) {
    std::vector<Inspection> taken;
    for (auto it = source.begin(); it != source.end();) {
        // With a stretch start of 10 and a step of 10, an inspection at 12 is taken because 5 >=
        // 2, and one at 16 stays because 5 < 6. No lower bound is tested: nearer inspections were
        // removed by the earlier calls, and one lying before the tunnel start joins the first
        // stretch.
        if (step * 0.5f >= PileUtility::PileStr2Num(it->inspection_pile) - d) {
            taken.push_back(std::move(*it));
            // erase gives the element after the removed one, so the iterator is advanced by hand
            // only in the other branch.
            it = source.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}
} // namespace

// Gives null until the panel has opened and again after Dispose, so callers have to test the
// result.
UI_BIMTunnel* BIMTunnelView::MainPanel() const {
    return dynamic_cast<UI_BIMTunnel*>(m_Panel.Get());
}

void BIMTunnelView::OnAwake() {
    RegisterEvent<&BIMTunnelView::Initialize>(QEventID::OpenBIMTunnelView);
    RegisterEvent<&BIMTunnelView::OnChangeSceneSuccees>(QEventID::OnChangeSceneSuccees);
    RegisterEvent<&BIMTunnelView::OnTunnelProgressLoad>(QEventID::OnTunnelProgressLoad);
    RegisterEvent<&BIMTunnelView::OnTunnelRockLeveLoad>(QEventID::OnTunnelRockLeveLoad);
    RegisterEvent<&BIMTunnelView::OnTunnelInspectionLoad>(QEventID::OnTunnelInspectionLoad);
    RegisterEvent<&BIMTunnelView::OpenInspectionList>(QEventID::OpenInspectionList);
    RegisterEvent<&BIMTunnelView::Dispose>(QEventID::CloseBIMTunnelView);
}

// A view destroyed without a Dispose must still withdraw its pending loads, because their
// callbacks capture this.
void BIMTunnelView::OnBeforeDestroy() { CancelLoads(); }

void BIMTunnelView::Initialize(int32_t, QMsg& msg) {
    auto config = msg.Body.Share<BIMTunnelConfig>();
    if (ClassExtention::IsNull(config)) return;
    m_Config = config;

    m_LoadingData = OpenSceneLoading(*this, LOADING_CONTENT + config->projectData.unit_project_name,
                                     APICommand::InitializeBIMTunnel,
                                     Body(config->projectData.unit_project_id));

    // The rest of the set-up waits for OnChangeSceneSuccees; m_Config has to be stored before this
    // event goes out, since that handler returns without it.
    SendEvent(QEventID::ChangeSceneToBIMTunnel, Body(m_Config));
}

void BIMTunnelView::OnChangeSceneSuccees(int32_t, QMsg& msg) {
    auto type = msg.Body.AsEnum<SceneType>();
    // The event names the scene that has arrived, so other scene types are ignored, as is a tunnel
    // scene for which Initialize has stored no configuration.
    if (!type || *type != SceneType::BIMTunnel || !m_Config) return;
    m_bOpen = true;
    // The pointer aims at the camera part but shares ownership of the whole configuration, so a
    // receiver can keep it after Dispose has released m_Config.
    SendEvent(QEventIDCamera::SetCameraConfig,
              Body(std::shared_ptr<CameraConfig>(m_Config, &m_Config->cameraConfig)));
    Ref<BIMTunnelView> self(this);
    std::shared_ptr<BIMTunnelConfig> config = m_Config;
    UIMgr::OpenPanel<UI_BIMTunnel>(Body(std::shared_ptr<UI_BIMTunnelData>(config, &config->uiData)),
                                   UILevel::Common, [self, config](UI_BIMTunnel* panel) {
                                       // By the time the panel is ready the view may be gone,
                                       // disposed, or opened again with another configuration.
                                       // Dispose clears m_Config, so comparing it with the
                                       // captured pointer covers the last two cases.
                                       if (!self || !panel || self->m_Config != config) return;
                                       self->m_Panel = panel;
                                       self->LoadModel();
                                   });
}

// Loads the first asset name only. With an empty list the scene gets no model and no progress
// either, because RequestTunnelProgress is sent from OnModelLoaded.
void BIMTunnelView::LoadModel() {
    if (m_Config->assetName.empty()) {
        Log::Error(LOG_NO_ASSET);
        return;
    }
    m_ModelLoad.Start(
        *GetWorld(), m_Config->assetName.front(), Ref<Component>(this), [this] { return m_bOpen; },
        [this](Node* root) { OnModelLoaded(root); });
}

void BIMTunnelView::OnModelLoaded(Node* root) {
    // The templates have to be ready before progress is requested, since OnTunnelProgressLoad
    // ignores its data while the template root is null.
    m_Templates = TunnelModel::PrepareTemplates(root);
    SendEvent(QEventID::RequestTunnelProgress);
}

void BIMTunnelView::OnTunnelProgressLoad(int32_t, QMsg& msg) {
    auto response = msg.Body.Share<TunnelBuildSummaryResponse>();
    if (!m_bOpen || !m_Templates.root) return;
    m_Progress = response;
    if (!response || response->result.empty()) {
        Log::Info(LOG_DATA_ERROR);
        return;
    }
    const TunnelBuildSummaryResult& result = response->result.front();
    // Both chainages are kept as members because OnTunnelRockLeveLoad needs them; the request
    // leading to it is therefore sent at the end of this method.
    m_StartPile = PileUtility::PileStr2Num(result.pile_start);
    m_EndPile = PileUtility::PileStr2Num(result.pile_end);
    m_Built = TunnelModel::Build(m_Templates, result);

    auto windows = std::make_shared<UI_BIMTunnel3DData>();
    windows->Data = response;
    windows->PivotPoint = m_Templates.pivotPoint;
    UIMgr::OpenPanel<UI_BIMTunnel3D>(Body(windows), UILevel::Common);
    // The panel gets a fresh record that joins the tags of the configuration with the progress
    // just received, so the configuration's own uiData stays unchanged.
    if (UI_BIMTunnel* panel = MainPanel()) {
        auto data = std::make_shared<UI_BIMTunnelData>();
        data->progressData = response;
        data->tagConfigDict = m_Config->tagConfigDict;
        panel->InjectData(Body(data));
    }
    SendEvent(QEventID::RequestRockLevel, Body(result.tunnel_unit_id));
}

void BIMTunnelView::OnTunnelRockLeveLoad(int32_t, QMsg& msg) {
    if (!m_bOpen) return;
    auto data = std::make_shared<UI_RockLevel3DData>();
    data->data = msg.Body.Share<QueryProjectInfoProjectBuildRockResponse>();
    data->startPile = m_StartPile;
    data->endPile = m_EndPile;
    data->SpawPoint = m_Templates.rockLevelRoot;
    UIMgr::OpenPanel<UI_RockLevel3D>(Body(data), UILevel::Common);
}

// Cuts each tunnel record into PARTCOUNT stretches and gives every stretch with inspections one
// mark per inspection type. For a record from 0 to 100 the step is 10: an inspection at 12 is too
// far for c = 0, joins c = 1, and its mark stands 10 along the tunnel's right axis.
void BIMTunnelView::OnTunnelInspectionLoad(int32_t, QMsg& msg) {
    auto response = msg.Body.Share<QueryInspectionRectificationUnitResponse>();
    if (!response) {
        Log::Error(LOG_INSPECTION_DATA);
        return;
    }
    if (!m_bOpen) return;
    Node* tunnel = m_Templates.tunnel.Get();
    // Without a tunnel node the marks are laid out from the world origin along the X axis.
    const Vec3 origin = tunnel ? tunnel->GetTransform().Position() : Vec3(0.0f);
    const Vec3 right = tunnel ? tunnel->GetTransform().Right() : Vec3(1, 0, 0);
    for (const InspectionData& record : response->result) {
        if (record.project_unit_type != PROJECT_UNIT_TYPE_TUNNEL) continue;
        const float a = PileUtility::PileStr2Num(record.pile_start);
        const float b = PileUtility::PileStr2Num(record.pile_end);
        const float step = (b - a) / static_cast<float>(PARTCOUNT);
        // These are working copies, because TakeStretch removes what it takes and the response is
        // shared through the event.
        std::vector<Inspection> safetyLeft = record.safety_inspections;
        std::vector<Inspection> qualityLeft = record.quality_inspections;
        Marks safety, quality;
        for (int c = 0; c < PARTCOUNT; ++c) {
            const float d = a + step * static_cast<float>(c);
            const Vec3 position = origin + right * (d - a);
            if (auto list = TakeStretch(safetyLeft, d, step); !list.empty())
                safety.emplace_back(position, std::move(list));
            if (auto list = TakeStretch(qualityLeft, d, step); !list.empty())
                quality.emplace_back(position, std::move(list));
        }
        GenerateInspectionMarks(safety, InspectionType::Safety);
        GenerateInspectionMarks(quality, InspectionType::Quality);
    }
}

// The two lists passed here are the ones Dispose and CancelLoads go through, and the predicate
// lets a load that ends late see that the view has closed.
void BIMTunnelView::GenerateInspectionMarks(const Marks& marks, InspectionType type) {
    UI_Inspection3D::PlaceMarks(
        marks, type, Ref<Component>(this), [this] { return m_bOpen; }, m_InspectionMarks,
        m_LoadingMarks);
}

// A tapped mark holding several inspections: the list to pick one from, as in the bridge scene.
void BIMTunnelView::OpenInspectionList(int32_t, QMsg& msg) {
    if (!m_bOpen) return;
    Body data;
    // Without list data the panel is still opened, with an empty body.
    if (auto list = msg.Body.Share<UI_InspectionListData>()) data = Body(list);
    UIMgr::OpenPanel<UI_InspectionList>(std::move(data), UILevel::Common);
}

// Called from both Dispose and OnBeforeDestroy. A second call finds the mark requests already
// cleared, and a missing loader skips their cancelling but not the clearing.
void BIMTunnelView::CancelLoads() {
    World* world = GetWorld();
    IPrefabLoader* loader = world ? world->GetService<IPrefabLoader>() : nullptr;
    m_ModelLoad.Cancel(world);
    if (loader)
        for (const PrefabRequest& request : m_LoadingMarks) loader->CancelLoadingRequest(request);
    m_LoadingMarks.clear();
}

void BIMTunnelView::Dispose(int32_t, QMsg&) {
    DropSceneLoading(m_LoadingData);
    // Loads are withdrawn before any node is destroyed, so that no model or mark arrives in a
    // scene already cleared.
    CancelLoads();
    m_bOpen = false;
    UIMgr::ClosePanel(UI_Minimap::NAME);
    UIMgr::ClosePanel(UI_BIMTunnel::NAME);
    UIMgr::ClosePanel(UI_BIMTunnel3D::NAME);
    UIMgr::ClosePanel(UI_RockLevel3D::NAME);
    UIMgr::ClosePanel(UI_InspectionList::NAME);

    // The copies, the windows and the markers all live under the template root: destroying
    // it gives the model template's archive back at once, also when the next scene is the
    // tunnel again.
    World* world = GetWorld();
    // Each reference is resolved first, as a mark may already be gone.
    for (const Ref<Node>& mark : m_InspectionMarks)
        if (Node* node = mark.Get()) world->Destroy(node);
    m_InspectionMarks.clear();
    if (Node* root = m_Templates.root.Get()) world->Destroy(root);
    m_Templates = TunnelTemplates();
    m_Built = TunnelBuilt();
    m_Progress.reset();
    m_Panel = Ref<Component>();
    m_Config.reset();
}

} // namespace orvex
