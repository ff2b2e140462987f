/*
 * Serves the yard view through events: a loaded configuration opens the view, and each later
 * request event becomes a web query whose reply goes back as another event. The queries take the
 * yard's id from the stored configuration, so they depend on it having been loaded first. Replies
 * for single beds are cached by scene node until the yard is reset. Reset undoes the opening,
 * whether the yard is already open or its configuration is still on the way.
 */
#include <features/beamyard/BIMBeamManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>

namespace orvex {

namespace {
constexpr const char* LOG_UNIT_ID_NULL = "Initialize BIMBeam failed! project_unit_id is null!";
constexpr const char* LOG_CONFIG_FAILED = "Load beam config failed!";
constexpr const char* LOG_STAT_ERROR = "QueryWisdomBeamFieldPieceStatResponse data is error!";

// The whole yard: every piece from not started to stored.
constexpr int32_t PIECE_STATUS_UPPER = 0;
// Upper is the smaller number here: the two bounds together span states 0 to 7.
constexpr int32_t PIECE_STATUS_LOWER = 7;
} // namespace

BIMBeamManager::BIMBeamManager()
    : BIMManagerBase({.waitConfigPrefix = WAIT_CONFIG_PREFIX,
                      .logUnitIdNull = LOG_UNIT_ID_NULL,
                      .logConfigFailed = LOG_CONFIG_FAILED,
                      .latestConfigOnly = true,
                      .logMissing = false}) {}

void BIMBeamManager::OnAwake() {
    RegisterNetRecords();
    RegisterOpening();
    RegisterEvent<&BIMBeamManager::Initialize>(QEventID::InitBIMBeam);
    RegisterEvent<&BIMBeamManager::ChangeFSMStateBIMBeam>(QEventID::ChangeFSMStateBIMBeam);
    RegisterEvent<&BIMBeamManager::RequestQueryWisdomBeamPieceInfo>(
        QEventID::RequestQueryWisdomBeamPieceInfo);
    RegisterEvent<&BIMBeamManager::RequestQueryWisdomBeamFieldPieceStat>(
        QEventID::RequestQueryWisdomBeamFieldPieceStat);
    RegisterEvent<&BIMBeamManager::RequestQueryWisdomBedPieceInfo>(
        QEventID::RequestQueryWisdomBedPieceInfo);
    RegisterEvent<&BIMBeamManager::Reset>(QEventID::ResetBIMBeam);
}

void BIMBeamManager::OnConfigLoaded(const Body& text) {
    // An unreadable or empty configuration opens nothing, without a word.
    std::shared_ptr<BIMBeamConfig> config = ReadConfig<BIMBeamConfig>(text);
    if (!config) return;
    m_Config = config;
    // The configuration is stored before this event, because the requests that the opened view
    // sends back read the yard id from it.
    SendEvent(QEventID::OpenBIMBeamView, Body(m_Config));
    m_bInit = true;
}

void BIMBeamManager::ChangeFSMStateBIMBeam(int32_t, QMsg& msg) {
    std::shared_ptr<XFSMStateDataBIMBeam> data = msg.Body.Share<XFSMStateDataBIMBeam>();
    if (!data) return;
    // Take what the change needs first: an action may allocate (and so reuse) this record.
    const XFSMStateBIMBeam state = data->state;
    const Body param = data->data;
    m_FSMBIMBeam.ChangeState(state, param);
    data->Recycle2Cache();
}

// The state machine runs from the configuration's arrival until Reset.
void BIMBeamManager::Update() {
    if (m_bInit) m_FSMBIMBeam.Update();
}

// Gives 0 while no configuration is held.
int32_t BIMBeamManager::UnitProjectId() const {
    return m_Config ? m_Config->projectData.unit_project_id : 0;
}

void BIMBeamManager::RequestQueryWisdomBeamPieceInfo(int32_t, QMsg&) {
    QueryWisdomBeamPieceInfoRequest request;
    request.beam_field_id = UnitProjectId();
    request.wisdom_beam_piece_status_upper = PIECE_STATUS_UPPER;
    request.wisdom_beam_piece_status_lower = PIECE_STATUS_LOWER;
    PostTracked(PostUrl::QueryWisdomBeamPieceInfo, request, [this](const Body& reply) {
        // The view ignores an empty body: a reply of another shape places nothing.
        if (auto response = reply.Share<QueryWisdomBeamPieceInfoResponse>())
            SendEvent(QEventID::OnQueryWisdomBeamPieceInfoLoaded, Body(response));
        else SendEvent(QEventID::OnQueryWisdomBeamPieceInfoLoaded);
    });
}

// Passes on the first record only, copied into its own allocation so that it does not depend on
// the reply's lifetime. An empty or misshapen reply is logged and sends no event.
void BIMBeamManager::RequestQueryWisdomBeamFieldPieceStat(int32_t, QMsg&) {
    QueryWisdomBeamFieldPieceStatRequest request;
    request.beam_field_id = UnitProjectId();
    PostTracked(PostUrl::QueryWisdomBeamFieldPieceStat, request, [this](const Body& reply) {
        auto* response = reply.As<QueryWisdomBeamFieldPieceStatResponse>();
        if (!response || response->result.empty()) {
            Log::Error(LOG_STAT_ERROR);
            return;
        }
        SendEvent(
            QEventID::OnQueryWisdomBeamFieldPieceStatLoaded,
            Body(std::make_shared<QueryWisdomBeamFieldPieceStatResult>(response->result.front())));
    });
}

// The picked bed's record travels the whole way: it is completed here, held by the reply callback,
// filled in OnBedLoaded and sent to the view.
void BIMBeamManager::RequestQueryWisdomBedPieceInfo(int32_t, QMsg& msg) {
    std::shared_ptr<UI_BedInfoData> data = msg.Body.Share<UI_BedInfoData>();
    if (!data) return;
    data->beam_field_id = UnitProjectId();
    // Only the latest pick is ever fetched.
    StopTracked(m_BedInfoRequest);
    // A bed fetched once is answered from the cache without a query. The event then carries the
    // record of the first fetch, not the one just received.
    if (auto cached = m_DictBedInfoData.find(data->unitTransform.Get());
        cached != m_DictBedInfoData.end()) {
        SendEvent(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded, Body(cached->second));
        return;
    }
    QueryWisdomBeamPieceInfoRequest request;
    request.beam_field_id = data->beam_field_id;
    request.daily_progress_info_bz_num = data->daily_progress_info_bz_num;
    request.daily_progress_info_lm_num = data->daily_progress_info_lm_num;
    request.daily_progress_info_cl_num = data->daily_progress_info_cl_num;
    // Both callbacks clear the handle, so BedRequestInFlight() turns false whichever of them runs.
    m_BedInfoRequest = PostTracked(
        PostUrl::QueryWisdomBeamPieceInfo, request,
        [this, data](const Body& reply) { OnBedLoaded(data, reply); },
        [this] { m_BedInfoRequest.reset(); });
}

void BIMBeamManager::OnBedLoaded(const std::shared_ptr<UI_BedInfoData>& data, const Body& reply) {
    m_BedInfoRequest.reset();
    auto* response = reply.As<QueryWisdomBeamPieceInfoResponse>();
    // A reply of another shape is dropped before anything is cached, so the next pick of this bed
    // asks again.
    if (!response) return;
    data->result = *response;
    data->hasResult = true;
    // The node address is the key, which is why Reset empties this map when the yard closes.
    m_DictBedInfoData.emplace(data->unitTransform.Get(), data);
    SendEvent(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded, Body(data));
}

void BIMBeamManager::Reset(int32_t, QMsg&) {
    // An open yard has its data dropped, its state machine sent to Idle and its view closed. The
    // other branch has no view to close and only gives up the opening.
    if (m_bInit) {
        m_Config.reset();
        m_BedInfoRequest.reset();
        m_DictBedInfoData.clear();
        DropOpening();
        SendEvent(QEventID::ChangeFSMStateBIMBeam,
                  Body(XFSMStateDataBIMBeam::Allocate(XFSMStateBIMBeam::Idle)));
        SendEvent(QEventID::CloseBIMBeamView);
    } else if (m_ConfigRequest) {
        // Left before the configuration arrived: it must not open the view afterwards.
        DropOpening();
    }
    m_bInit = false;
}

} // namespace orvex
