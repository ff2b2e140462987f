/*
 * Runs one visit to the prediction scene as a chain of events: the opening config starts a scene
 * change, the scene's arrival opens the main panel, the panel's arrival loads the model, and the
 * loaded model triggers the requests for records and progress. The records are indexed by
 * prediction id, and one prediction at a time is turned into sleeves and a 3D display. Both
 * measure along the tunnel from the start chainage that Build3DData picks, so it has to run before
 * the sleeves are made. Picks and outline requests meet in m_DictOutLine, keyed by situation id.
 * Dispose undoes the visit and leaves the component ready for another.
 */
#include <features/prediction/TunnelPredictionView.h>

#include <content/CameraRecords.h>
#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/physics/Physics.h>
#include <engine/render/Outline.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/common/PrefabLoad.h>
#include <features/common/SceneLoading.h>
#include <features/common/ScenePicking.h>
#include <features/prediction/UI_TunnelPredict3DUI.h>
#include <features/prediction/UI_TunnelPrediction.h>
#include <features/tunnel/TunnelPanelRecords.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/SceneType.h>
#include <framework/ui/UIMgr.h>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>

#include <cmath>

namespace orvex {

namespace {
constexpr const char* LOG_NO_ASSET = "Array assetName in beam config is less than 1!";
constexpr const char* LOG_NO_PREDICTION = "QueryGeologyPredictResponse data is null";
constexpr const char* LOG_OUTLINE_NO_GP =
    "OutLinePredict Current PredictData do not contains this gp_id :";
constexpr const char* LOG_OUTLINE_NO_SITUATION =
    "OutLinePredict Current GeologyPredictData do not contains this gpsituation_id :";
constexpr const char* LOG_OUTLINE_NOT_DRAWN =
    "OutLinePredict Current PredictOutLineData do not contains this gpsituation_id :";
constexpr const char* LOG_CHANGE_NO_GP =
    "ChangePredictionPile Current PredictData do not contains this gp_id :";
constexpr const char* LOG_DATA_ERROR = "Data Error.";

// These paths are resolved from the root of the loaded model, so their spelling has to match its
// node names exactly. A name changed here alone makes the lookup return null, and the matching
// part of the 3D display is then left out.
constexpr const char* PATH_LINE_UP = "GeoglyPredict/GeoglyPredictRockLevelLine/PredictRockUp";
constexpr const char* PATH_LINE_DOWN = "GeoglyPredict/GeoglyPredictRockLevelLine/PredictRockDown";
constexpr const char* PATH_LEVEL_UP = "GeoglyPredict/GeoglyPredictRockLevel/PredictRockUp";
constexpr const char* PATH_LEVEL_DOWN = "GeoglyPredict/GeoglyPredictRockLevel/PredictRockDown";
constexpr const char* PATH_DISASTER = "GeoglyPredict/GeoglyPredictDisaster";
constexpr const char* PATH_START_TEXT = "GeoglyPredict/Info/StartPile/StartPileText";
constexpr const char* PATH_END_TEXT = "GeoglyPredict/Info/EndPile/EndPileText";

// A chainage that reads completely: kilometres, "+", metres, both numbers. Unlike the general
// conversion it tells a bad text from a real chainage, and it logs nothing.
bool ParsePile(std::string_view text, float& out) {
    // Exactly one plus sign is accepted, and `out` is written only on success. "103+335.46" gives
    // 103 * 1000 + 335.46 = 103335.46, while "103335.46" and "1+2+3" are refused. At this size a
    // float has steps of about 0.008, so chainages near 100 km are good to roughly a centimetre.
    const size_t plus = text.find('+');
    if (plus == std::string_view::npos || text.find('+', plus + 1) != std::string_view::npos)
        return false;
    float km = 0, m = 0;
    if (!PileUtility::TryParseFloat(text.substr(0, plus), km) ||
        !PileUtility::TryParseFloat(text.substr(plus + 1), m))
        return false;
    out = km * 1000.0f + m;
    return true;
}

Node* FindUnder(Node* root, const char* path) { return root ? root->FindPath(path) : nullptr; }

// Removes what draws a node, so that it stays only as a position and an axis.
void StripToAnchor(Node* node) {
    if (auto* renderer = node->GetComponent<MeshRenderer>()) node->DestroyComponent(renderer);
    if (auto* filter = node->GetComponent<MeshFilter>()) node->DestroyComponent(filter);
}

// The last child whose name begins with `prefix` and not with `unless`.
Node* LastByPrefix(Node* root, std::string_view prefix, std::string_view unless = {}) {
    Node* found = nullptr;
    for (size_t i = 0; i < root->ChildCount(); ++i) {
        Node* child = root->Child(i);
        if (!StartsWith(child->Name(), prefix)) continue;
        // The empty case is tested first because every name begins with an empty string, which
        // would rule out all children.
        if (!unless.empty() && StartsWith(child->Name(), unless)) continue;
        found = child;
    }
    return found;
}
} // namespace

// The array is built on the first call and then shared. MakeSleeve takes its modulus from the
// array's size, so a longer table needs no change there, just a new size in the return type and in
// the declaration.
const std::array<Vec4, 3>& TunnelPredictionView::ColorTable() {
    static const std::array<Vec4, 3> colors = {
        Vec4(0.4745098f, 0.2196079f, 0.9921569f, 1.0f),
        Vec4(0.3843138f, 0.9058824f, 0.9647059f, 1.0f),
        Vec4(0.9764706f, 0.6235294f, 0.1333333f, 1.0f),
    };
    return colors;
}

// Gives null before the panel has opened, after Dispose, and when the reference no longer leads to
// a panel of this type. Callers have to test the result each time and not keep it.
UI_TunnelPrediction* TunnelPredictionView::MainPanel() const {
    return dynamic_cast<UI_TunnelPrediction*>(m_Panel.Get());
}

UI_TunnelPredict3DUI* TunnelPredictionView::Panel3D() const {
    return dynamic_cast<UI_TunnelPredict3DUI*>(m_Panel3D.Get());
}

// The handlers are registered once for the component's life, not per visit. Between visits they
// can still be called, which is why those that need a loaded model or an open view check for it
// themselves.
void TunnelPredictionView::OnAwake() {
    RegisterEvent<&TunnelPredictionView::Initialize>(QEventID::OpenTunnelPredictionView);
    RegisterEvent<&TunnelPredictionView::OnChangeSceneSuccees>(QEventID::OnChangeSceneSuccees);
    RegisterEvent<&TunnelPredictionView::GetGeoglyPredictData>(QEventID::GetGeoglyPredictData);
    RegisterEvent<&TunnelPredictionView::OutLinePredict>(QEventID::OutLinePredict);
    RegisterEvent<&TunnelPredictionView::ChangePredcitonPile>(QEventID::ChangePredcitonPile);
    RegisterEvent<&TunnelPredictionView::OnTunnelPredictProgressLoad>(
        QEventID::OnTunnelPredictProgressLoad);
    RegisterEvent<&TunnelPredictionView::Dispose>(QEventID::CloseTunnelPredictionView);
}

// The component can go away without a close event having arrived. The model load holds callbacks
// that capture `this`, so it has to be cancelled here as well as in Dispose.
void TunnelPredictionView::OnBeforeDestroy() { CancelLoads(); }

// ---- opening --------------------------------------------------------------------------------

void TunnelPredictionView::Initialize(int32_t, QMsg& msg) {
    // Nothing is built yet: the config is kept for the later steps, which start when the scene
    // reports its arrival. A message without a config leaves the current state untouched.
    auto config = msg.Body.Share<TunnelPredictionConfig>();
    if (ClassExtention::IsNull(config)) return;
    m_Config = config;

    m_LoadingData = OpenSceneLoading(*this, LOADING_CONTENT + config->projectData.unit_project_name,
                                     APICommand::InitTunnelPrediction,
                                     Body(config->projectData.unit_project_id));

    SendEvent(QEventID::ChangeSceneToTunnelPrediction, Body(m_Config));
}

void TunnelPredictionView::OnChangeSceneSuccees(int32_t, QMsg& msg) {
    auto type = msg.Body.AsEnum<SceneType>();
    // Scene changes are announced for other scenes too, so the type is compared. The config test
    // covers an arrival without a preceding open request, or one that comes after Dispose has
    // dropped the config.
    if (!type || *type != SceneType::TunnelPrediction || !m_Config) return;
    m_bOpen = true;
    // The aliasing shared_ptr points at the member but shares ownership of the whole config. The
    // receiver can hold on to the camera settings even after Dispose has reset m_Config. The panel
    // data below is passed in the same way.
    SendEvent(QEventIDCamera::SetCameraConfig,
              Body(std::shared_ptr<CameraConfig>(m_Config, &m_Config->cameraConfig)));
    Ref<TunnelPredictionView> self(this);
    std::shared_ptr<TunnelPredictionConfig> config = m_Config;
    UIMgr::OpenPanel<UI_TunnelPrediction>(
        Body(std::shared_ptr<UI_TunnelPredictionData>(config, &config->uiData)), UILevel::Common,
        [self, config](UI_TunnelPrediction* panel) {
            // The panel may arrive after the view was destroyed, closed or opened again. Comparing
            // config pointers tells these visits apart: a panel requested for an earlier config is
            // ignored and does not start a second model load.
            if (!self || !panel || self->m_Config != config) return;
            self->m_Panel = panel;
            self->LoadModel();
        });
}

void TunnelPredictionView::LoadModel() {
    // m_Config is set here, since the one caller has just compared it with a non-null config. The
    // first asset name is the one loaded. With an empty list the visit stops at this point: no
    // templates exist, so records and progress that arrive later are ignored.
    if (m_Config->assetName.empty()) {
        Log::Error(LOG_NO_ASSET);
        return;
    }
    m_ModelLoad.Start(
        *GetWorld(), m_Config->assetName.front(), Ref<Component>(this), [this] { return m_bOpen; },
        [this](Node* root) { OnModelLoaded(root); });
}

void TunnelPredictionView::OnModelLoaded(Node* root) {
    Node* predict = root->FindPath(PATH_PREDICT_ROOT);
    if (predict) {
        // The prediction display is moved to the rock's world position, so that distances measured
        // along both start from the same place. Without a rock node it stays where the model put
        // it.
        if (Node* rock = root->FindPath(TunnelModel::PATH_ROCK))
            predict->GetTransform().SetPosition(rock->GetTransform().Position());
        predict->SetActive(true);
    }
    m_PredictRoot = predict;
    // The templates have to be stored before the two requests below are sent, because the handlers
    // of both answers return at once while m_Templates.root is empty.
    m_Templates = TunnelModel::PrepareTemplates(root);
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(APICommand::RefreshPredictionData,
                                            Body(m_Config->projectData.unit_project_id))));
    // The tunnel itself is drawn from its progress, along the same anchors as the sleeves.
    SendEvent(QEventID::RequestTunnelPredictProgress);
}

// ---- the prediction records -----------------------------------------------------------------

void TunnelPredictionView::GetGeoglyPredictData(int32_t, QMsg& msg) {
    if (!m_bOpen || !m_Templates.root) return;
    auto response = ReadJsonBody<QueryGeologyPredictResponse>(msg.Body);
    if (ClassExtention::IsNull(response)) return;

    // Records sent again in the same visit replace what the earlier ones built.
    if (m_PredictModel || !m_DictPredict.empty()) {
        HideOutlines();
        ResetDisplay();
    }

    auto outline = std::make_shared<AddComponentData>();
    outline->type = ComponentType::Of<OutlineEffect>();
    outline->OnAdded = [](Component* added) {
        auto* effect = dynamic_cast<OutlineEffect*>(added);
        if (ClassExtention::IsNull(effect)) return;
        effect->m_LineThickness = 1.0f;
        effect->m_LineIntensity = 1.0f;
    };
    SendEvent(QEventIDCamera::AddComponentToCamera, Body(outline));

    IndexPredictions(*response);
    // With no predictions the id becomes 0 and the calls below still run: Build3DData then carries
    // null data with the default range, and BuildPredictionModel logs and returns.
    m_CurrentGpId = m_DictPredict.empty() ? 0 : m_DictPredict.begin()->first;
    std::shared_ptr<UI_TunnelPredict3DUIata> data = Build3DData(m_CurrentGpId);
    BuildPredictionModel(m_CurrentGpId);

    // A panel that is already open is refilled in place, which works because ResetDisplay has
    // emptied it. Otherwise the data travels as the opening body and the panel's OnInit starts the
    // same routine. The Ref guards against the view being gone when the panel arrives.
    if (UI_TunnelPredict3DUI* panel = Panel3D()) {
        panel->StartToCreate(data);
    } else {
        Ref<TunnelPredictionView> self(this);
        UIMgr::OpenPanel<UI_TunnelPredict3DUI>(Body(data), UILevel::Common,
                                               [self](UI_TunnelPredict3DUI* panel) {
                                                   if (self && panel) self->m_Panel3D = panel;
                                               });
    }

    // Bound after the sleeves are made, since OnPick resolves a hit through m_DictOutLine.
    BindScenePicking(*this, [this](const RaycastHit& hit) { OnPick(hit); });
}

// Turns the flat answer into a two-level lookup: prediction id to prediction, then situation id to
// situation. Switching predictions and checking an outline request both read this index, so
// neither needs a new query.
void TunnelPredictionView::IndexPredictions(const QueryGeologyPredictResponse& response) {
    m_DictPredict.clear();
    for (const QueryGeologyPredictResult& r : response.result) {
        auto data = std::make_shared<GeologyPredictData>();
        for (const QueryGeologyPredictList& situation : r.situation_list) {
            data->Start_Pile = r.pre_start;
            data->Start_Time = r.pre_start;
            data->End_Plie = r.pre_end;
            data->Pre_Date = r.pre_date;
            data->TunnelStart_Pile = r.unit_proj_pile_start;
            data->TunnelEnd_Pile = r.unit_proj_pile_end;
            data->situationDic.Add(situation.gpsituation_id, situation);
        }
        m_DictPredict.Add(r.gp_id, std::move(data));
    }
}

// Besides returning the panel's data, this sets m_DisplayStart and m_DisplayEnd, and MakeSleeve
// measures from m_DisplayStart. Call it for a prediction before BuildPredictionModel, or the
// sleeves are placed from the previous range.
std::shared_ptr<UI_TunnelPredict3DUIata> TunnelPredictionView::Build3DData(int32_t gpId) {
    auto data = std::make_shared<UI_TunnelPredict3DUIata>();
    const std::shared_ptr<GeologyPredictData>* found = m_DictPredict.Find(gpId);
    data->Data = found ? *found : nullptr;
    // The prediction's own unit project range when it carries one that reads completely.
    float start = DEFAULT_START_PILE, end = DEFAULT_END_PILE;
    if (data->Data) {
        float s = 0, e = 0;
        // Both ends have to read, or both defaults stay. Mixing one parsed end with one default
        // could give a range that belongs to no tunnel.
        if (ParsePile(data->Data->TunnelStart_Pile, s) &&
            ParsePile(data->Data->TunnelEnd_Pile, e)) {
            start = s;
            end = e;
        }
    }
    data->TunnelStartPile = start;
    data->TunnelEndPile = end;
    m_DisplayStart = start;
    m_DisplayEnd = end;
    // A path that is not found leaves its reference null. The panel tests each one, so a model
    // lacking some of these nodes still shows the rest.
    Node* root = m_Templates.root.Get();
    data->PredictRockUpPviot = FindUnder(root, PATH_LINE_UP);
    data->PredictRockDownPviot = FindUnder(root, PATH_LINE_DOWN);
    data->PredictRockLevelUpPviot = FindUnder(root, PATH_LEVEL_UP);
    data->PredictRockLevelDownPviot = FindUnder(root, PATH_LEVEL_DOWN);
    data->PredictDisasaterPviot = FindUnder(root, PATH_DISASTER);
    data->StartPileTxt = FindUnder(root, PATH_START_TEXT);
    data->EndPileTxt = FindUnder(root, PATH_END_TEXT);
    return data;
}

// Makes a copy of the tunnel template whose direct children serve as invisible anchors, then hangs
// one sleeve per situation and heading under them. Being a child of the template root, the copy
// goes away with it in Dispose. ResetDisplay must have removed an earlier copy first, since
// m_PredictModel remembers just one.
void TunnelPredictionView::BuildPredictionModel(int32_t gpId) {
    const std::shared_ptr<GeologyPredictData>* found = m_DictPredict.Find(gpId);
    if (!found || !*found) {
        Log::Info(LOG_NO_PREDICTION);
        return;
    }
    Node* root = m_Templates.root.Get();
    Node* tunnel = m_Templates.tunnel.Get();
    if (!root || !tunnel) return;
    World* world = GetWorld();
    Node* model = world->Instantiate(*tunnel, root);
    model->SetName(PREDICTION_MODEL);
    model->SetActive(true);
    m_PredictModel = model;
    const std::string upperCode = EnumToString(TunnelUnitType_EN::CZS);
    const std::string lowerCode = EnumToString(TunnelUnitType_EN::CZX);
    Node* upper = LastByPrefix(model, upperCode);
    Node* lower = LastByPrefix(model, lowerCode, upperCode);
    // Only the copy's children lose their mesh. The sleeves are made from m_Templates.parts, which
    // keep theirs, and they are added after this loop, so it cannot strip them.
    for (size_t i = 0; i < model->ChildCount(); ++i) StripToAnchor(model->Child(i));

    auto upperTemplate = m_Templates.parts.find(upperCode);
    auto lowerTemplate = m_Templates.parts.find(lowerCode);
    Node* upperSource =
        upperTemplate != m_Templates.parts.end() ? upperTemplate->second.Get() : nullptr;
    Node* lowerSource =
        lowerTemplate != m_Templates.parts.end() ? lowerTemplate->second.Get() : nullptr;

    // Counts situations, not sleeves, so the upper and lower sleeve of one situation get the same
    // colour. They also share one material object.
    size_t i = 0;
    for (const auto& [id, situation] : (*found)->situationDic) {
        auto material = std::make_shared<Material>();
        material->shader = SLEEVE_SHADER;
        const float start = PileUtility::PileStr2Num(situation.situation_start);
        const float length = std::fabs(PileUtility::PileStr2Num(situation.situation_start) -
                                       PileUtility::PileStr2Num(situation.situation_end));
        PredictOutLineData drawn;
        drawn.data = situation;
        if (upperSource && upper)
            drawn.OutLineList.push_back(
                MakeSleeve(upperSource, upper, i, material, start, length, id));
        if (lowerSource && lower)
            drawn.OutLineList.push_back(
                MakeSleeve(lowerSource, lower, i, material, start, length, id));
        // The entry is added even when no sleeve could be made. An outline request for it then
        // clears the previous highlight and leaves the camera where it is.
        m_DictOutLine.Add(id, std::move(drawn));
        ++i;
    }
}

Node* TunnelPredictionView::MakeSleeve(Node* source, Node* anchor, size_t index,
                                       const std::shared_ptr<Material>& material, float start,
                                       float length, int32_t situationId) {
    Node* copy = GetWorld()->Instantiate(*source, anchor);
    // The name is the link from a picked object back to its record: OnPick parses it as the
    // situation id. Renaming sleeves breaks picking.
    copy->SetName(ToText(situationId));
    copy->SetActive(true);
    // The source's name is tested because the copy now carries the situation id. Upper sleeves are
    // shifted up and all others down by the same amount.
    const float y = StartsWith(source->Name(), EnumToString(TunnelUnitType_EN::CZS))
                        ? SLEEVE_OFFSET_Y
                        : -SLEEVE_OFFSET_Y;
    Transform& t = copy->GetTransform();
    // The sleeve is centred on its stretch. With a display start of 100000 and a situation from
    // 100200 to 100240, the length is 40 and z is 200 + 20 = 220. The z scale of 40 makes a
    // centred mesh of unit length cover 200 to 240.
    t.SetLocalPosition(Vec3(0.0f, y, std::fabs(start - m_DisplayStart) + length * 0.5f));
    t.SetLocalScale(Vec3(SLEEVE_SCALE, SLEEVE_SCALE, length));
    // Picking needs a collider with the sleeve's own mesh, so one is added when the template has
    // none.
    auto* collider = copy->GetComponent<MeshCollider>();
    if (!collider) collider = copy->AddComponent<MeshCollider>();
    if (auto* filter = copy->GetComponent<MeshFilter>()) collider->m_Mesh = filter->m_Mesh;
    // Colours repeat after the table's end: index 3 gives 3 % 3 = 0, so the fourth situation looks
    // like the first.
    material->color = ColorTable()[index % ColorTable().size()];
    material->renderQueue += SLEEVE_QUEUE_RAISE;
    auto* renderer = copy->GetComponent<MeshRenderer>();
    if (!renderer) renderer = copy->AddComponent<MeshRenderer>();
    // Every existing material slot is replaced, so that no part of the mesh keeps its template
    // look. A renderer without slots gets one.
    renderer->m_Materials.assign(renderer->m_Materials.empty() ? 1 : renderer->m_Materials.size(),
                                 material);
    return copy;
}

// ---- highlighting ---------------------------------------------------------------------------

void TunnelPredictionView::HideOutlines() {
    for (const Ref<Component>& outline : m_ShownOutlines)
        if (Component* c = outline.Get()) c->SetEnabled(false);
    m_ShownOutlines.clear();
}

// Hiding the previous set first keeps at most one situation highlighted.
void TunnelPredictionView::ShowOutlines(const PredictOutLineData& situation) {
    HideOutlines();
    for (const Ref<Node>& sleeve : situation.OutLineList) {
        Node* node = sleeve.Get();
        if (!node) continue;
        auto* marker = node->GetComponent<OutlineMarker>();
        if (!marker) marker = node->AddComponent<OutlineMarker>();
        marker->m_ColorIndex = OUTLINE_COLOR_INDEX;
        marker->SetEnabled(true);
        m_ShownOutlines.push_back(marker);
    }
}

// Ignores whatever is not a sleeve: names that are no number, and numbers that m_DictOutLine does
// not know. The record is sent as a copy, so it stays valid for the receiver after ResetDisplay
// clears the dictionary. Unlike OutLinePredict, a pick does not move the camera.
void TunnelPredictionView::OnPick(const RaycastHit& hit) {
    Node* node = hit.collider ? hit.collider->GetNode() : hit.node.Get();
    if (!node) return;
    const std::optional<int32_t> id = ParseInt32(node->Name());
    if (!id) return;
    const PredictOutLineData* situation = m_DictOutLine.Find(*id);
    if (!situation) return;
    ShowOutlines(*situation);
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(
                  APICommand::ChangePrediction,
                  Body(std::make_shared<QueryGeologyPredictList>(situation->data)))));
}

void TunnelPredictionView::OutLinePredict(int32_t, QMsg& msg) {
    const std::string* text = msg.Body.AsString();
    if (!text) return;
    // Empty text is the request to clear the highlight. Text that is not a number is ignored and
    // leaves the highlight as it is.
    if (text->empty()) {
        HideOutlines();
        return;
    }
    const std::optional<int32_t> id = ParseInt32(*text);
    if (!id) return;
    // The id is looked up twice, in the records of the current prediction and then among the drawn
    // situations. This tells an id that does not belong here from one that is known but was not
    // built, for example because the tunnel template was missing.
    const std::shared_ptr<GeologyPredictData>* prediction = m_DictPredict.Find(m_CurrentGpId);
    if (!prediction || !*prediction) {
        Log::Error(LOG_OUTLINE_NO_GP + ToText(m_CurrentGpId));
        return;
    }
    if (!(*prediction)->situationDic.Contains(*id)) {
        Log::Error(LOG_OUTLINE_NO_SITUATION + ToText(*id));
        return;
    }
    const PredictOutLineData* situation = m_DictOutLine.Find(*id);
    if (!situation) {
        Log::Info(LOG_OUTLINE_NOT_DRAWN + ToText(*id));
        return;
    }
    ShowOutlines(*situation);
    if (situation->OutLineList.empty()) return;
    // The first entry is the upper sleeve if one was made, otherwise the lower. Its position is
    // the middle of the situation's stretch, so the camera centres on that and not on its start.
    Node* first = situation->OutLineList.front().Get();
    if (!first) return;
    auto fly = std::make_shared<CameraAnimationData>();
    fly->position = first->GetTransform().Position();
    fly->distance = FOCUS_DISTANCE;
    fly->bSaveData = true;
    SendEvent(QEventIDCamera::MoveCameraToPositionZoom, Body(fly));
}

// ---- switching ------------------------------------------------------------------------------

void TunnelPredictionView::ChangePredcitonPile(int32_t, QMsg& msg) {
    const int32_t* id = msg.Body.AsInt32();
    if (ClassExtention::IsNull(id)) return;
    // Asking for the prediction already selected is a no-op, which spares a full rebuild and keeps
    // the highlight.
    if (*id == m_CurrentGpId) return;
    m_CurrentGpId = *id;
    if (!m_DictPredict.Contains(*id)) {
        Log::Error(LOG_CHANGE_NO_GP + ToText(*id));
        return;
    }
    // The order matters: the old copies go first, because the panel adds to what is under its
    // pivots. Build3DData then sets the range that both the panel and the sleeves measure from.
    ResetDisplay();
    std::shared_ptr<UI_TunnelPredict3DUIata> data = Build3DData(*id);
    if (UI_TunnelPredict3DUI* panel = Panel3D()) panel->StartToCreate(data);
    BuildPredictionModel(*id);
}

// Clears what is drawn but keeps m_DictPredict, so another prediction can be built from the same
// records. Destroying the model takes the sleeves and their outline markers with it, so their
// references are simply dropped.
void TunnelPredictionView::ResetDisplay() {
    m_DictOutLine.clear();
    m_ShownOutlines.clear();
    if (Node* model = m_PredictModel.Get()) GetWorld()->Destroy(model);
    m_PredictModel = Ref<Node>();
    if (UI_TunnelPredict3DUI* panel = Panel3D()) panel->Reset();
}

// ---- the tunnel's progress ------------------------------------------------------------------

void TunnelPredictionView::OnTunnelPredictProgressLoad(int32_t, QMsg& msg) {
    auto response = msg.Body.Share<TunnelBuildSummaryResponse>();
    if (!m_bOpen || !m_Templates.root) return;
    if (!response || response->result.empty()) {
        Log::Info(LOG_DATA_ERROR);
        return;
    }
    // The first result supplies the range and the drawn tunnel, while the panel below receives the
    // whole response.
    const TunnelBuildSummaryResult& result = response->result.front();
    m_DisplayStart = PileUtility::PileStr2Num(result.pile_start);
    m_DisplayEnd = PileUtility::PileStr2Num(result.pile_end);
    m_Built = TunnelModel::Build(m_Templates, result);
    if (UI_TunnelPrediction* panel = MainPanel()) {
        auto data = std::make_shared<UI_BIMTunnelData>();
        data->progressData = response;
        // m_Config can be read without a test: m_bOpen becomes true only while a config is held,
        // and Dispose clears both.
        data->tagConfigDict = m_Config->tagConfigDict;
        panel->InjectData(Body(data));
    }
}

// ---- closing --------------------------------------------------------------------------------

void TunnelPredictionView::CancelLoads() { m_ModelLoad.Cancel(GetWorld()); }

void TunnelPredictionView::Dispose(int32_t, QMsg&) {
    // Pending work is stopped and the view marked closed before anything is torn down, so that a
    // late model cannot be installed into a visit that is ending.
    DropSceneLoading(m_LoadingData);
    CancelLoads();
    m_bOpen = false;
    UIMgr::ClosePanel(UI_TunnelPrediction::NAME);
    UIMgr::ClosePanel(UI_TunnelPredict3DUI::NAME);
    // Everything built lives under the template root: destroying it gives the model template's
    // archive back at once, also when the next scene is the prediction again.
    if (Node* root = m_Templates.root.Get()) GetWorld()->Destroy(root);
    // These references point into the tree just destroyed. Emptying m_Templates also makes the
    // record and progress handlers ignore answers until the next model is loaded.
    m_Templates = TunnelTemplates();
    m_Built = TunnelBuilt();
    m_PredictRoot = Ref<Node>();
    m_PredictModel = Ref<Node>();
    m_DictOutLine.clear();
    m_DictPredict.clear();
    m_ShownOutlines.clear();
    m_CurrentGpId = 0;
    m_Panel = Ref<Component>();
    m_Panel3D = Ref<Component>();
    m_Config.reset();
    SendEvent(QEventIDCamera::BindRaycastSucceesAction);
}

} // namespace orvex
