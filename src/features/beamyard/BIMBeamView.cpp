/*
 * Builds the beam yard scene and reacts to picks in it. The opening event stores the configuration
 * and asks for a scene change; once the scene is up, the panels and the yard model load side by
 * side. When the model's roots are found the beam records are requested, and the reply loads one
 * prefab per placed beam onto its bed. A pick outlines a node and leads to an info panel, and
 * check mode works on the node picked last. Loads and panels finish in callbacks that may outlive
 * the view or its configuration, so they test both before touching anything. Dispose takes it all
 * down again.
 */
#include <features/beamyard/BIMBeamView.h>

#include <content/CameraRecords.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/physics/Layers.h>
#include <engine/physics/Physics.h>
#include <engine/render/Outline.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/Shader.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/beamyard/UI_BIMBeam.h>
#include <features/beamyard/UI_BeamInfo.h>
#include <features/beamyard/UI_BedInfo.h>
#include <features/bridge/UI_CheckMode.h>
#include <features/common/NodeStyling.h>
#include <features/common/SceneLoading.h>
#include <features/common/ScenePicking.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/SceneType.h>
#include <framework/ui/UIMgr.h>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>
#include <ui/UI_Minimap.h>

#include <algorithm>

namespace orvex {

namespace {
constexpr const char* ERROR_NO_ASSET = "Array assetName in beam config is less than 1!";
constexpr const char* ERROR_NO_NODE_FORMAT = "Can not find {0} node!";
constexpr const char* ERROR_NO_STORE_ROOT = "No store root found with target length! ";
constexpr const char* ERROR_STATUS = "Beam status error! ";
constexpr const char* ERROR_NO_BED = "Can not find bed number : {0}";
constexpr const char* ERROR_NO_STORE_BED = "Can not find store bed number : {0}";
constexpr const char* ERROR_PARSE_KIND = "Can not parse BridgeUnitType_CN ";
constexpr const char* ERROR_STORE_LENGTH =
    "Store beam {0} length {1} is not same with current beam field store length {2}!";
constexpr const char* ERROR_NO_SPRAY = "Can not find spray! ";
constexpr const char* ERROR_NO_BEAM_DATA = "Can not find beam data : ";
constexpr const char* ERROR_CHECK_DATA = "SetCheckModeEnabled data is null!";
// Beam templates: kind code, position code, length, state; the steel cage is state 1.
constexpr const char* BEAM_MODEL_FORMAT = "{0}_{1}_{2}_{3}";
// Uses three of the four values ModelName supplies; the state is passed too but finds no
// placeholder.
constexpr const char* STEEL_MODEL_FORMAT = "{0}_{1}_{2}_1";

// Check-mode orbit: the beam seen from above at an angle, along its length.
constexpr CheckModeStage::Orbit CHECK_ORBIT{
    .distance = 16.0f, .pitch = 45.0f, .yaw = 0.0f, .pinchZoomSensitivity = 0.25f};

// Replaces the first occurrence of each placeholder, in argument order. A value without a
// placeholder is skipped, which lets the two model name formats share one argument list.
std::string Format(std::string format, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string key = "{" + std::to_string(i) + "}";
        if (auto at = format.find(key); at != std::string::npos)
            format.replace(at, key.size(), args[i]);
    }
    return format;
}

// Builds the prefab name from the record. With kind K, position P, length "30" and state 4, the
// beam format gives "K_P_30_4" and the steel format "K_P_30_1".
std::string ModelName(const char* format, BridgeUnitType kind,
                      const QueryWisdomBeamPieceInfoResult& record) {
    return Format(format,
                  {EnumToString(kind),
                   EnumToString(static_cast<BeamPosition>(record.wisdom_beam_piece_position)),
                   record.daily_progress_info_length,
                   std::to_string(record.wisdom_beam_piece_status)});
}
} // namespace

// Null until the panel's open callback has run and again after Dispose, so callers test the
// result. The other panel getters work the same way.
UI_BIMBeam* BIMBeamView::MainPanel() const { return dynamic_cast<UI_BIMBeam*>(m_Panel.Get()); }
UI_CheckMode* BIMBeamView::CheckModePanel() const {
    return dynamic_cast<UI_CheckMode*>(m_PanelCheckMode.Get());
}
UI_Minimap* BIMBeamView::MinimapPanel() const {
    return dynamic_cast<UI_Minimap*>(m_PanelMinimap.Get());
}
OutlineMarker* BIMBeamView::LastOutline() const {
    return dynamic_cast<OutlineMarker*>(m_LastOutline.Get());
}
Node* BIMBeamView::StoreRoot(const std::string& length) const {
    if (length == LENGTH_25) return m_StoreRoot_25.Get();
    if (length == LENGTH_30) return m_StoreRoot_30.Get();
    return nullptr;
}

// Leaves out models whose node is gone. The record pointers lead into m_DictBeamModel itself, so
// they must not be kept past the next Reset, which clears that map.
std::vector<std::pair<Node*, const QueryWisdomBeamPieceInfoResult*>>
BIMBeamView::BeamModels() const {
    std::vector<std::pair<Node*, const QueryWisdomBeamPieceInfoResult*>> out;
    for (const auto& [key, entry] : m_DictBeamModel)
        if (Node* node = entry.first.Get()) out.emplace_back(node, &entry.second);
    return out;
}

// An unknown bed gives an empty list here, where SetSprayEnabled logs an error.
std::vector<ParticleEmitter*> BIMBeamView::Spray(const std::string& bedNumber) const {
    std::vector<ParticleEmitter*> out;
    if (auto it = m_DictSprayPS.find(bedNumber); it != m_DictSprayPS.end())
        for (const Ref<ParticleEmitter>& e : it->second)
            if (ParticleEmitter* emitter = e.Get()) out.push_back(emitter);
    return out;
}

void BIMBeamView::OnAwake() {
    RegisterEvent<&BIMBeamView::Initialize>(QEventID::OpenBIMBeamView);
    RegisterEvent<&BIMBeamView::OnChangeSceneSuccees>(QEventID::OnChangeSceneSuccees);
    RegisterEvent<&BIMBeamView::ChangeBeamLocation>(QEventID::ChangeBeamLocation);
    RegisterEvent<&BIMBeamView::OnQueryWisdomBeamPieceInfoLoaded>(
        QEventID::OnQueryWisdomBeamPieceInfoLoaded);
    RegisterEvent<&BIMBeamView::OnQueryWisdomBeamBeamFieldSummaryLoaded>(
        QEventID::OnQueryWisdomBeamFieldPieceStatLoaded);
    RegisterEvent<&BIMBeamView::OnQueryWisdomBedPieceInfoLoaded>(
        QEventID::OnRequestQueryWisdomBedPieceInfoLoaded);
    RegisterEvent<&BIMBeamView::EnableCheckMode>(QEventID::EnableCheckMode);
    RegisterEvent<&BIMBeamView::DisableCheckMode>(QEventID::DisableCheckMode);
    RegisterEvent<&BIMBeamView::Dispose>(QEventID::CloseBIMBeamView);
}

// ---- opening --------------------------------------------------------------------------------

void BIMBeamView::Initialize(int32_t, QMsg& msg) {
    // Nothing is built yet at this point. The configuration has to be stored before the scene
    // change is requested, since OnChangeSceneSuccees does nothing without it.
    auto config = msg.Body.Share<BIMBeamConfig>();
    if (!config) return;
    m_Config = config;

    m_LoadingData =
        OpenSceneLoading(*this, LOADING_CONTENT + config->projectData.unit_project_name,
                         APICommand::InitializeBIMBeam, Body(config->projectData.unit_project_id));

    SendEvent(QEventID::ChangeSceneToBIMBeam, Body(m_Config));
}

void BIMBeamView::OnChangeSceneSuccees(int32_t, QMsg& msg) {
    auto type = msg.Body.AsEnum<SceneType>();
    // Changes to another scene are ignored, and so is a change to this one that completes after
    // Dispose has dropped the configuration.
    if (!type || *type != SceneType::BIMBeam || !m_Config) return;
    // This pointer shares ownership of the whole configuration while pointing at its camera part:
    // nothing is copied, and the part stays valid for as long as the receiver holds it.
    SendEvent(QEventIDCamera::SetCameraConfig,
              Body(std::shared_ptr<CameraConfig>(m_Config, &m_Config->cameraConfig)));
    auto outline = std::make_shared<AddComponentData>();
    outline->type = ComponentType::Of<OutlineEffect>();
    SendEvent(QEventIDCamera::AddComponentToCamera, Body(outline));

    CreateUI();
    LoadModel();

    BindScenePicking(
        *this, [this](const RaycastHit& hit) { HitUnit(hit); }, [this] { UnHitUnit(); });

    InitCheckMode();
    SendEvent(QEventID::ChangeFSMStateBIMBeam,
              Body(XFSMStateDataBIMBeam::Allocate(XFSMStateBIMBeam::Roaming)));
    // Opens the gate for EnableCheckMode and DisableCheckMode, which ignore their events until the
    // scene has been set up.
    m_bInit = true;
}

void BIMBeamView::CreateUI() {
    // Without a UI manager the yard still loads and can be picked; the panel getters then stay
    // null.
    if (!UIMgr::Ready()) return;
    Ref<BIMBeamView> self(this);
    std::shared_ptr<BIMBeamConfig> config = m_Config;

    UIMgr::OpenPanel<UI_BeamInfo>(Body(), UILevel::Common);
    UIMgr::OpenPanel<UI_BedInfo>(Body(), UILevel::Common);
    // The back button is bound once the panel exists. Its action holds the view by a Ref and tests
    // it, because the panel may outlast the view.
    UIMgr::OpenPanel<UI_CheckMode>(Body(), UILevel::Common, [self](UI_CheckMode* panel) {
        if (!self || !panel) return;
        self->m_PanelCheckMode = panel;
        panel->BindBackAction([self] {
            if (self) self->BackToRoaming();
        });
    });
    UIMgr::OpenPanel<UI_BIMBeam>(
        Body(std::shared_ptr<UI_BIMBeamData>(config, &config->uiData)), UILevel::Common,
        [self, config](UI_BIMBeam* panel) {
            // Comparing configurations turns away a panel that arrives after the view was closed,
            // or after it was opened again with another yard.
            if (!self || !panel || self->m_Config != config) return;
            self->m_Panel = panel;
            // Opened from inside the main panel's callback because the minimap is attached to that
            // panel's location list, which must exist first.
            UIMgr::OpenPanel<UI_Minimap>(
                Body(config->minimapData.ToPanelData()), UILevel::Common,
                [self](UI_Minimap* minimap) {
                    if (!self || !minimap) return;
                    self->m_PanelMinimap = minimap;
                    // The minimap slides with the location list.
                    if (UI_BIMBeam* main = self->MainPanel(); main && main->Location)
                        minimap->GetNode()->SetParent(main->Location->GetNode(), false);
                });
            // Shows the same storage area that OnModelLoaded starts with, so the panel and the
            // scene agree whichever finishes first.
            panel->SwitchStoreRoot(LENGTH_30);
            // The totals are requested only now: their handler writes straight to the main panel
            // and would drop a reply that came before it.
            self->SendEvent(QEventID::RequestQueryWisdomBeamFieldPieceStat);
        });
}

void BIMBeamView::LoadModel() {
    World* world = GetWorld();
    // A yard model from an earlier opening goes first, and its references are cleared so that a
    // failed load does not leave them pointing at the old one.
    if (Node* previous = m_BeamObj.Get()) world->Destroy(previous);
    m_BeamObj = m_BeamRoot = Ref<Node>();
    if (m_Config->assetName.empty()) {
        Log::Error(ERROR_NO_ASSET);
        return;
    }
    IPrefabLoader* loader = world->GetService<IPrefabLoader>();
    if (!loader) return;
    // An earlier load still running is cancelled, or it could deliver its model on top of the new
    // one.
    if (m_LoadingRequestModel) loader->CancelLoadingRequest(m_LoadingRequestModel);
    Ref<BIMBeamView> self(this);
    // The loader may answer before it returns: the handle is kept only while the load runs.
    auto done = std::make_shared<bool>(false);
    PrefabRequest request = loader->LoadPrefabAsync(
        m_Config->assetName.front(),
        [self, done](Node* model) {
            *done = true;
            // The yard was closed during the load. The model is already in the world with no
            // owner, so it is destroyed here.
            if (!self || !self->m_Config) {
                if (model) model->GetWorld()->Destroy(model);
                return;
            }
            self->m_LoadingRequestModel.reset();
            self->OnModelLoaded(model);
        },
        [self, done] {
            *done = true;
            if (self) self->m_LoadingRequestModel.reset();
        });
    // If a callback has already run, it has also cleared the field; storing the request now would
    // bring back a finished load.
    if (!*done) m_LoadingRequestModel = std::move(request);
}

void BIMBeamView::OnModelLoaded(Node* model) {
    if (!model) return;
    m_BeamObj = m_BeamRoot = model;
    struct Named {
        const char* name;
        Ref<Node>* field;
    };
    // Pairs each root's node name with the field that receives it. The loop below works through
    // them in this order.
    const Named roots[] = {{ROOT_STEEL_BINDING, &m_ManufactureRoot_SteelBinding},
                           {ROOT_NORMAL, &m_ManufactureRoot_Normal},
                           {ROOT_SPRAY, &m_SprayRoot},
                           {ROOT_STORE_25, &m_StoreRoot_25},
                           {ROOT_STORE_30, &m_StoreRoot_30}};
    for (const Named& r : roots) {
        Node* node = model->FindChild(r.name);
        // One missing root ends the setup: the roots after it stay unset and the beam records are
        // never requested.
        if (!node) {
            Log::Error(Format(ERROR_NO_NODE_FORMAT, {r.name}));
            return;
        }
        *r.field = node;
        if (r.field != &m_SprayRoot) continue;
        // Every emitter below a spray belongs to its casting bed, inactive ones included.
        for (size_t i = 0; i < node->ChildCount(); ++i) {
            Node* spray = node->Child(i);
            std::vector<ParticleEmitter*> emitters;
            spray->GetComponentsInChildren<ParticleEmitter>(emitters, true);
            // The spray node's name is the key, and SetSprayEnabled looks it up by the bed number
            // in a beam's record, so the two must match.
            auto& list = m_DictSprayPS[spray->Name()];
            list.clear();
            for (ParticleEmitter* e : emitters) list.emplace_back(e);
        }
    }
    SwitchStoreRoot(LENGTH_30);
    // Requested only after the roots are known, because placing a beam means finding its bed below
    // one of them.
    SendEvent(QEventID::RequestQueryWisdomBeamPieceInfo);
}

// ---- the yard -------------------------------------------------------------------------------

Node* BIMBeamView::SwitchStoreRoot(const std::string& length) {
    // Shows one storage area and hides the other. An unknown length changes neither and returns
    // null, which the beam placement takes as a sign to leave storage out. Null also comes back
    // for a known length whose root has not been found.
    Node* shown = nullptr;
    Node* hidden = nullptr;
    if (length == LENGTH_25) {
        shown = m_StoreRoot_25.Get();
        hidden = m_StoreRoot_30.Get();
    } else if (length == LENGTH_30) {
        shown = m_StoreRoot_30.Get();
        hidden = m_StoreRoot_25.Get();
    } else {
        Log::Error(ERROR_NO_STORE_ROOT + length);
        return nullptr;
    }
    SetActiveIfDiffers(shown, true);
    SetActiveIfDiffers(hidden, false);
    return shown;
}

// The height of one storage layer, used to stack beams. The 0 for an unknown length is not reached
// from the placement code, which stops earlier when SwitchStoreRoot refuses the length.
float BIMBeamView::GetBeamModelHeight(const std::string& length) {
    if (length == LENGTH_25) return BEAM_25_HEIGHT;
    if (length == LENGTH_30) return BEAM_30_HEIGHT;
    return 0.0f;
}

void BIMBeamView::SetSprayEnabled(const std::string& bedNumber, bool on) {
    auto it = m_DictSprayPS.find(bedNumber);
    if (it == m_DictSprayPS.end()) {
        Log::Error(ERROR_NO_SPRAY + bedNumber);
        return;
    }
    for (const Ref<ParticleEmitter>& e : it->second)
        if (ParticleEmitter* emitter = e.Get()) on ? emitter->Play() : emitter->Stop();
}

// Empties the yard of beams but keeps the yard model, its beds and the configuration. It runs
// before each new set of records is placed and again on closing.
void BIMBeamView::Reset() {
    // Loads under way are cancelled before the placed beams are destroyed, so that a beam of the
    // old set does not turn up among the new ones.
    if (IPrefabLoader* loader = GetWorld()->GetService<IPrefabLoader>())
        for (const PrefabRequest& request : m_ListLoadingRequest)
            loader->CancelLoadingRequest(request);
    m_ListLoadingRequest.clear();
    World* world = GetWorld();
    for (auto& [key, entry] : m_DictBeamModel)
        if (Node* node = entry.first.Get()) world->Destroy(node);
    m_DictBeamModel.clear();
    // The emitters are stopped but stay listed, since they belong to the yard model and the next
    // set of records may need them again.
    for (auto& [bed, emitters] : m_DictSprayPS)
        for (const Ref<ParticleEmitter>& e : emitters)
            if (ParticleEmitter* emitter = e.Get()) emitter->Stop();
}

// Loads one beam and leaves its positioning to the place callback, so production and storage beds
// share the same handling of late, failed and cancelled loads. The record is copied into the
// callback because the load can outlast the reply it came from.
void BIMBeamView::LoadBeam(const QueryWisdomBeamPieceInfoResult& record, BridgeUnitType kind,
                           Node* bed, std::function<void(Node* model, Node* bed)> place) {
    IPrefabLoader* loader = GetWorld()->GetService<IPrefabLoader>();
    if (!loader) return;
    Ref<BIMBeamView> self(this);
    Ref<Node> bedRef(bed);
    // The handle leaves the list when the load ends; the loader may end it before returning.
    // The callbacks know the request by its address only: they live inside the request, and a
    // reference to it from there would keep both alive for good.
    auto handle = std::make_shared<const void*>(nullptr);
    auto done = std::make_shared<bool>(false);
    auto finish = [self, handle, done] {
        *done = true;
        // A null address means the load ended before the request was listed, so there is nothing
        // to take out.
        if (!self || !*handle) return;
        auto& list = self->m_ListLoadingRequest;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const PrefabRequest& r) { return r.get() == *handle; }),
                   list.end());
    };
    PrefabRequest request = loader->LoadPrefabAsync(
        ModelName(BEAM_MODEL_FORMAT, kind, record),
        [self, bedRef, record, place, finish](Node* model) {
            finish();
            if (!model) return;
            // Both the bed and the view may have gone while the model loaded; the model then has
            // no place and is destroyed.
            Node* target = bedRef.Get();
            if (!self || !target) {
                model->GetWorld()->Destroy(model);
                return;
            }
            place(model, target);
            // The node address becomes the key by which SelectBeam finds the record of a tapped
            // beam, so a tap needs no search by name.
            self->m_DictBeamModel[model] = {Ref<Node>(model), record};
        },
        finish);
    // A load that has already ended is not listed, because its finish callback has run and would
    // never remove it.
    if (*done || !request) return;
    *handle = request.get();
    m_ListLoadingRequest.push_back(std::move(request));
}

void BIMBeamView::OnQueryWisdomBeamPieceInfoLoaded(int32_t, QMsg& msg) {
    auto* response = msg.Body.As<QueryWisdomBeamPieceInfoResponse>();
    // A message without a response leaves the current beams standing, whereas a response with no
    // records goes on to Reset and empties the yard.
    if (!response) return;
    Reset();
    if (response->result.empty()) return;

    // Production: each beam on the bed of its step, in the bed's frame.
    auto onProductionBed = [](Node* model, Node* bed) { model->SetParent(bed, false); };
    // Groups stored beams by bed number, in order of first appearance. Order inside a group
    // matters too, as it decides each beam's place in the stack. The pointers lead into the
    // response and are used only during this call.
    std::vector<std::pair<std::string, std::vector<const QueryWisdomBeamPieceInfoResult*>>> stores;
    for (const QueryWisdomBeamPieceInfoResult& r : response->result) {
        const int32_t status = r.wisdom_beam_piece_status;
        if (status == static_cast<int32_t>(BeamState::Store)) {
            auto group = std::find_if(stores.begin(), stores.end(), [&r](const auto& g) {
                return g.first == r.daily_progress_info_cl_num;
            });
            if (group == stores.end()) {
                stores.emplace_back(r.daily_progress_info_cl_num,
                                    std::vector<const QueryWisdomBeamPieceInfoResult*>{});
                group = std::prev(stores.end());
            }
            group->second.push_back(&r);
            continue;
        }
        // A beam not yet started has no bed, so it is passed over without an error.
        if (status == static_cast<int32_t>(BeamState::None)) continue;
        Node* bed = nullptr;
        std::string number;
        // The state decides both the root to search and the number to search for: steel binding
        // uses the bz number, the steps from template installation to grouting use the lm number.
        if (status == static_cast<int32_t>(BeamState::SteelBinding)) {
            number = r.daily_progress_info_bz_num;
            if (Node* root = m_ManufactureRoot_SteelBinding.Get()) bed = root->FindChild(number);
        } else if (status >= static_cast<int32_t>(BeamState::TemplateInstallation) &&
                   status <= static_cast<int32_t>(BeamState::Grouting)) {
            number = r.daily_progress_info_lm_num;
            if (Node* root = m_ManufactureRoot_Normal.Get()) bed = root->FindChild(number);
        } else {
            // An unexpected state leaves the bed null, so the record is logged here, logged again
            // below as having no bed, and then skipped.
            Log::Error(ERROR_STATUS + r.daily_progress_info_serial);
            number = r.daily_progress_info_bz_num;
        }
        if (!bed) {
            Log::Error(Format(ERROR_NO_BED, {number}));
            continue;
        }
        // Only beams in the maintaining step switch on their bed's spray. Reset stopped all of
        // them before, so beds without such a beam stay dry.
        if (status == static_cast<int32_t>(BeamState::Maintaining))
            SetSprayEnabled(r.daily_progress_info_lm_num, true);
        auto kind = BridgeUnitTypeFromName(r.daily_progress_info_type);
        // Unlike a missing bed, an unreadable kind ends the whole placement: loads already started
        // carry on, but later records and the storage area are not reached.
        if (!kind) {
            Log::Error(ERROR_PARSE_KIND + r.daily_progress_info_type);
            return;
        }
        LoadBeam(r, *kind, bed, onProductionBed);
    }

    // Storage: the area of the first record's length is the one shown.
    const std::string length = response->result.front().daily_progress_info_length;
    Node* storeRoot = SwitchStoreRoot(length);
    // Keeps the panel's choice of storage area in step with the scene. The panel is told even when
    // no root was found.
    if (UI_BIMBeam* panel = MainPanel()) panel->SwitchStoreRoot(length);
    if (!storeRoot) return;
    const float height = GetBeamModelHeight(length);
    for (const auto& [number, records] : stores) {
        Node* bed = storeRoot->FindChild(number);
        if (!bed) {
            Log::Error(Format(ERROR_NO_STORE_BED, {number}));
            continue;
        }
        // Beams are spread along the bed's own right axis, so the row follows the bed when it is
        // turned.
        const Vec3 across = bed->GetTransform().Right();
        // A row of four stands centred on the bed.
        const Vec3 start = bed->GetTransform().Position() -
                           across * (STORE_BEAM_WIDTH * (STORE_BEAM_ROW_COUNT - 1) * 0.5f);
        int k = 0;
        for (const QueryWisdomBeamPieceInfoResult* s : records) {
            // Only one storage area is visible, so a beam of another length is logged and left
            // out. It does not advance k and leaves no gap in the stack.
            if (s->daily_progress_info_length != length) {
                Log::Error(Format(ERROR_STORE_LENGTH, {s->daily_progress_info_serial,
                                                       s->daily_progress_info_length, length}));
                continue;
            }
            auto kind = BridgeUnitTypeFromName(s->daily_progress_info_type);
            if (!kind) {
                Log::Error(ERROR_PARSE_KIND + s->daily_progress_info_type);
                return;
            }
            // Fills a row before starting the next layer. With four to a row, k = 5 gives column 1
            // and layer 1: half a beam width to the left of the bed's centre and one beam height
            // up.
            const int column = k % STORE_BEAM_ROW_COUNT;
            const int layer = k / STORE_BEAM_ROW_COUNT;
            const Vec3 at = start + across * (static_cast<float>(column) * STORE_BEAM_WIDTH) +
                            Vec3(0.0f, height * static_cast<float>(layer), 0.0f);
            // The slot is captured by value and fixed by record order, so beams may finish loading
            // in any order and still stand in their own places.
            LoadBeam(*s, *kind, bed, [at](Node* model, Node* target) {
                model->SetParent(target, true);
                // A zero local rotation lines the beam up with its bed. The position comes last
                // and is set in world space, the space in which the slot was computed.
                model->GetTransform().SetLocalRotation(Quat(1, 0, 0, 0));
                model->GetTransform().SetPosition(at);
            });
            ++k;
        }
    }
}

void BIMBeamView::OnQueryWisdomBeamBeamFieldSummaryLoaded(int32_t, QMsg& msg) {
    auto* result = msg.Body.As<QueryWisdomBeamFieldPieceStatResult>();
    if (!result) return;
    // With no main panel open the totals are dropped; they are not kept for later.
    if (UI_BIMBeam* panel = MainPanel()) panel->RefreshProjectPanel(*result);
}

void BIMBeamView::ChangeBeamLocation(int32_t, QMsg& msg) {
    auto* location = msg.Body.As<BIMBeamLocationData>();
    if (!location) return;
    // The location is copied into a fresh camera record, so the camera does not work on the
    // configuration's own data.
    auto move = std::make_shared<CameraAnimationData>();
    move->position = location->position.ToVec3();
    move->rotation = location->rotation.ToVec3();
    move->distance = location->distance;
    move->bSaveData = false;
    SendEvent(QEventIDCamera::MoveCameraToPositionDirectly, Body(move));
}

// ---- picking --------------------------------------------------------------------------------

void BIMBeamView::HitUnit(const RaycastHit& hit) {
    Node* unit = hit.collider ? hit.collider->GetNode() : hit.node.Get();
    // A second tap on the selected node changes nothing: outline and panel stay, and no new bed
    // query goes out.
    if (!unit || unit == m_LastUnitSelected.Get()) return;

    // The old marker is switched off before it is destroyed, so its outline is off even if the
    // component outlives this call.
    if (Component* last = m_LastOutline.Get()) {
        last->SetEnabled(false);
        GetWorld()->Destroy(last);
    }
    // A marker already on the node is reused, so a node never gets a second one here.
    OutlineMarker* marker = unit->GetComponent<OutlineMarker>();
    if (marker) {
        marker->SetEnabled(true);
    } else {
        marker = unit->AddComponent<OutlineMarker>();
    }
    marker->m_ColorIndex = OUTLINE_COLOR_INDEX;
    m_LastOutline = marker;
    m_LastUnitSelected = unit;

    // The name prefix alone tells a beam from a bed. Anything that can be hit and lacks the prefix
    // is treated as a bed.
    if (StartsWith(unit->Name(), TAG_BEAM)) SelectBeam(unit);
    else SelectBed(unit);
}

void BIMBeamView::SelectBeam(Node* unit) {
    auto it = m_DictBeamModel.find(unit);
    // The second test guards against a reused address: an entry for a destroyed node no longer
    // resolves to it, so a new node at that address does not inherit the old record.
    if (it == m_DictBeamModel.end() || it->second.first.Get() != unit) {
        Log::Error(ERROR_NO_BEAM_DATA + unit->Name());
        return;
    }
    // The yard already holds the beam's record: no request.
    auto data = std::make_shared<UI_BeamInfoData>();
    data->unitTransform = unit;
    data->bridge_component_type = BridgeUnitType::YZL;
    data->beam_component_number = unit->Name();
    // The record is copied, so the panel's data survives a Reset that clears the map.
    data->result = it->second.second;
    SendEvent(QEventID::ShowInfoPanel, Body(data));
}

void BIMBeamView::SelectBed(Node* unit) {
    auto data = std::make_shared<UI_BedInfoData>();
    data->unitTransform = unit;
    // A bed carries no type of its own: its parent root gives the type, and its name is the number
    // the query filters by. One number field is filled for each known root.
    const std::string parent = unit->Parent() ? unit->Parent()->Name() : std::string();
    if (parent == ROOT_STEEL_BINDING) {
        data->bedType = BedType::SteelBinding;
        data->daily_progress_info_bz_num = unit->Name();
    } else if (parent == ROOT_NORMAL) {
        data->bedType = BedType::Normal;
        data->daily_progress_info_lm_num = unit->Name();
    } else if (parent == ROOT_STORE_25 || parent == ROOT_STORE_30) {
        data->bedType = BedType::Store;
        data->daily_progress_info_cl_num = unit->Name();
    }
    // No panel is shown yet. The manager answers from its cache or after a query, and
    // OnQueryWisdomBedPieceInfoLoaded then shows it.
    SendEvent(QEventID::RequestQueryWisdomBedPieceInfo, Body(data));
}

// Runs for a tap that hits nothing and at the end of EnableCheckMode. Forgetting the node matters
// as much as removing the outline, since HitUnit would otherwise ignore the next tap on it.
void BIMBeamView::UnHitUnit() {
    if (Component* last = m_LastOutline.Get()) GetWorld()->Destroy(last);
    m_LastOutline = Ref<Component>();
    m_LastUnitSelected = Ref<Node>();
    SendEvent(QEventID::HideInfoPanel);
}

void BIMBeamView::OnQueryWisdomBedPieceInfoLoaded(int32_t, QMsg& msg) {
    if (auto data = msg.Body.Share<UI_BedInfoData>())
        SendEvent(QEventID::ShowInfoPanel, Body(data));
}

// ---- check mode -----------------------------------------------------------------------------

void BIMBeamView::InitCheckMode() {
    // The shader is looked up only when the check stage could be set up; EnableCheckMode goes no
    // further without the stage's camera.
    if (m_CheckMode.Init(*GetWorld(), CHECK_CAMERA_OBJECT_NAME, CHECK_ORBIT))
        m_ShaderTransparent = Shader::Find(SHADER_TRANSPARENT);
}

void BIMBeamView::EnableCheckMode(int32_t, QMsg& msg) {
    if (!m_bInit) return;
    auto data = msg.Body.Share<UI_BeamInfoData>();
    if (!data) {
        Log::Error(ERROR_CHECK_DATA);
        return;
    }
    // The beam shown is the one picked, whatever node the record names.
    Node* unit = m_LastUnitSelected.Get();
    // The last refusal before anything changes: up to here the yard camera and the panels are
    // untouched, so returning leaves the normal view as it was.
    if (!unit || !m_CheckMode.GetCamera()) return;

    // The yard camera is switched off before the check stage takes over, and DisableCheckMode
    // switches it on again.
    SendEvent(QEventIDCamera::SetCameraEnabled, Body(false));
    m_CheckMode.Enter(unit);
    if (UI_BIMBeam* panel = MainPanel()) panel->Hide();
    if (UI_Minimap* minimap = MinimapPanel()) minimap->Hide();
    if (UI_CheckMode* panel = CheckModePanel()) panel->Show();

    World* world = GetWorld();
    // Models of an earlier check are removed first, so entering twice in a row does not pile them
    // up.
    m_CheckMode.ClearModels(*world);
    // Cloned at the top first: a copy made straight under its own original would copy itself.
    Node* clone = world->Instantiate(*unit);
    clone->SetParent(unit, false);
    // Resetting position, rotation and scale below the original makes the clone coincide with it
    // exactly, whatever transform the original has on its bed.
    clone->GetTransform().SetLocalPosition(Vec3(0.0f));
    clone->GetTransform().SetLocalRotation(Quat(1, 0, 0, 0));
    clone->GetTransform().SetLocalScale(Vec3(1.0f));
    // The clone is no beam of the yard: a tap never selects it.
    if (auto* outline = clone->GetComponent<OutlineMarker>()) world->Destroy(outline);
    // The returned layer is handed on to LoadSteel, so the cage ends up on the same layer as the
    // see-through clone.
    const int checkLayer =
        m_CheckMode.AdoptClone(clone, CHECK_LAYER_MASK, m_ShaderTransparent, CHECK_ALPHA);

    // Done before the kind is tested, so that a cage still loading for the previous beam cannot
    // appear inside this one, even when no new cage can be named.
    m_CheckMode.CancelSteelLoad(*world);
    auto kind = BridgeUnitTypeFromName(data->result.daily_progress_info_type);
    if (!kind) {
        // The see-through beam stays on its own, and so does the pick.
        Log::Error(ERROR_PARSE_KIND + data->result.daily_progress_info_type);
        return;
    }
    m_CheckMode.LoadSteel(*world, ModelName(STEEL_MODEL_FORMAT, *kind, data->result),
                          Ref<Component>(this), checkLayer);
    // The pick is released only now because the code above needed its node. This also hides the
    // info panel.
    UnHitUnit();
}

// Reverses EnableCheckMode: yard camera on, panels swapped back, and the stage left last. Like
// entering, it does nothing before the scene is set up.
void BIMBeamView::DisableCheckMode(int32_t, QMsg&) {
    if (!m_bInit) return;
    SendEvent(QEventIDCamera::SetCameraEnabled, Body(true));
    if (UI_CheckMode* panel = CheckModePanel()) panel->Hide();
    if (UI_BIMBeam* panel = MainPanel()) panel->Show();
    if (UI_Minimap* minimap = MinimapPanel()) minimap->Show();
    m_CheckMode.Leave(*GetWorld());
}

// Only requests the state change; the camera and the panels are restored in DisableCheckMode when
// its own event arrives.
void BIMBeamView::BackToRoaming() {
    SendEvent(QEventID::ChangeFSMStateBIMBeam,
              Body(XFSMStateDataBIMBeam::Allocate(XFSMStateBIMBeam::Roaming)));
}

// ---- closing --------------------------------------------------------------------------------

void BIMBeamView::Dispose(int32_t, QMsg&) {
    DropSceneLoading(m_LoadingData);
    // Has to come before the spray map is cleared, because Reset finds the running emitters
    // through that map.
    Reset();
    m_DictSprayPS.clear();
    // Check mode may still be on: its models and a pending cage load go too, as does a yard
    // model still loading.
    World* world = GetWorld();
    m_CheckMode.ClearModels(*world);
    m_CheckMode.CancelSteelLoad(*world);
    // The request is moved out of the field before it is cancelled, so a callback that runs during
    // the cancel finds the field already empty.
    if (PrefabRequest request = std::move(m_LoadingRequestModel)) {
        m_LoadingRequestModel.reset();
        if (IPrefabLoader* loader = world->GetService<IPrefabLoader>())
            loader->CancelLoadingRequest(request);
    }
    // The roots were found below this model and go with it, so the lines that follow only clear
    // references and destroy nothing more.
    if (Node* model = m_BeamObj.Get()) world->Destroy(model);
    m_BeamObj = m_BeamRoot = Ref<Node>();
    m_ManufactureRoot_SteelBinding = m_ManufactureRoot_Normal = m_SprayRoot = Ref<Node>();
    m_StoreRoot_25 = m_StoreRoot_30 = Ref<Node>();
    // Dropping the configuration is also what turns away late arrivals: the scene change handler,
    // the main panel callback and the yard model callback all check it.
    m_Config.reset();
    m_LastUnitSelected = Ref<Node>();
    m_LastOutline = Ref<Component>();

    // The minimap is closed before the main panel because it was attached below that panel's
    // location list.
    UIMgr::ClosePanel(UI_Minimap::NAME);
    UIMgr::ClosePanel(UI_BIMBeam::NAME);
    UIMgr::ClosePanel(UI_BeamInfo::NAME);
    UIMgr::ClosePanel(UI_BedInfo::NAME);
    UIMgr::ClosePanel(UI_CheckMode::NAME);
    m_Panel = Ref<Component>();
    m_PanelMinimap = Ref<Component>();
    m_PanelCheckMode = Ref<Component>();
    m_CheckMode.ForgetCamera();

    // The event goes out without a body, so it carries no handler of this view.
    SendEvent(QEventIDCamera::BindRaycastSucceesAction);
    m_bInit = false;
}

} // namespace orvex
