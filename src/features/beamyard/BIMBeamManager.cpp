#include <features/beamyard/BIMBeamManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/WaitingManagerData.h>
#include <net/RequestManager.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>

#include <algorithm>

namespace orvex {

namespace {
constexpr const char* LOG_PREFIX_EMPTY = "urlConfigPrefix is null or empty";
constexpr const char* LOG_UNIT_ID_NULL = "Initialize BIMBeam failed! project_unit_id is null!";
constexpr const char* LOG_PARSE_UNIT_ID = "Parse project_unit_id to int error. ";
constexpr const char* LOG_TAG_NOT_FOUND = "TagData is not found! ";
constexpr const char* LOG_CONFIG_FAILED = "Load beam config failed!";
constexpr const char* LOG_STAT_ERROR = "QueryWisdomBeamFieldPieceStatResponse data is error!";

// The whole yard: every piece from not started to stored.
constexpr int32_t PIECE_STATUS_UPPER = 0;
constexpr int32_t PIECE_STATUS_LOWER = 7;

// The address of a server operation: from the operation catalogue when it runs, else the
// scheduler's prefix.
std::string OperationUrl(PostUrl op) {
    if (RequestManager* catalogue = RequestManager::Instance()) return catalogue->GetUrl(op);
    XHttpManager* http = XHttpManager::Instance();
    return http ? http->GetUrlWithOperation(PostUrlName(op)) : std::string();
}

// Ties a request's callbacks to the request itself, which exists only once it has been
// started: the callbacks find it here to take it off the running list.
struct RequestSlot {
    const XHttpRequest* request = nullptr;
    bool done = false;
};
} // namespace

void BIMBeamManager::OnAwake() {
    RegisterNetRecords();
    AddWaitingEventsInside(WAIT_CONFIG_PREFIX);
    RegisterEvent<&BIMBeamManager::InitManagerConfig>(QEventID::InitManagerConfig);
    RegisterEvent<&BIMBeamManager::SetTagConfigToBIM>(QEventID::SetTagConfigToBIM);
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

// The callbacks of running requests point at this manager.
void BIMBeamManager::OnBeforeDestroy() { StopAllHttpRequest(); }

void BIMBeamManager::InitManagerConfig(int32_t, QMsg& msg) {
    const std::string* prefix = msg.Body.AsString();
    if (!prefix || prefix->empty()) {
        Log::Error(LOG_PREFIX_EMPTY);
        OnFinishEventsInside(WAIT_CONFIG_PREFIX, false);
        return;
    }
    m_UrlConfigPrefix = *prefix;
    OnFinishEventsInside(WAIT_CONFIG_PREFIX, true);
}

void BIMBeamManager::OnFinishAllEventsInside() {
    SendEvent(QEventID::OnInitAnotherManager,
              Body(WaitingManagerData::Allocate(kManagerId, m_bInitEventsInside, -1)));
}

void BIMBeamManager::SetTagConfigToBIM(int32_t, QMsg& msg) {
    std::shared_ptr<TagDataDictionary> dict = msg.Body.Share<TagDataDictionary>();
    if (!dict) return;
    m_TagConfigDict = std::move(dict);
}

void BIMBeamManager::Initialize(int32_t, QMsg& msg) {
    const std::string* text = msg.Body.AsString();
    if (!text || text->empty()) {
        Log::Error(LOG_UNIT_ID_NULL);
        return;
    }
    const std::optional<int32_t> id = ParseInt32(*text);
    if (!id) {
        Log::Error(LOG_PARSE_UNIT_ID);
        return;
    }
    auto it = m_TagConfigDict ? m_TagConfigDict->find(*id) : TagDataDictionary::iterator();
    if (!m_TagConfigDict || it == m_TagConfigDict->end() || !it->second) {
        Log::Error(LOG_TAG_NOT_FOUND + ToText(*id));
        return;
    }
    m_TagData = it->second;
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    // A second opening before the first configuration arrived: only the latest one opens.
    if (m_ConfigRequest) {
        http->StopRequest(m_ConfigRequest);
        Untrack(m_ConfigRequest.get());
    }
    auto slot = std::make_shared<RequestSlot>();
    auto finish = [this, slot] {
        slot->done = true;
        Untrack(slot->request);
        if (m_ConfigRequest.get() == slot->request) m_ConfigRequest.reset();
    };
    m_ConfigRequest = http->GetText(m_UrlConfigPrefix + m_TagData->urlConfig,
                                    XHttpSuccessCallback([this, finish](const Body& body) {
                                        finish();
                                        OnConfigLoaded(body);
                                    }),
                                    XHttpFailedCallback([finish] {
                                        finish();
                                        Log::Error(LOG_CONFIG_FAILED);
                                    }));
    if (!m_ConfigRequest || slot->done) {
        m_ConfigRequest.reset();
        return;
    }
    slot->request = m_ConfigRequest.get();
    m_ListXHttpRequest.push_back(m_ConfigRequest);
}

void BIMBeamManager::OnConfigLoaded(const Body& text) {
    // An unreadable or empty configuration opens nothing, without a word.
    std::shared_ptr<BIMBeamConfig> config =
        ReadJsonBody<BIMBeamConfig>(text, [](const std::string&) {});
    if (!config || !m_TagData) return;
    config->projectData = m_TagData->projectData;
    m_Config = config;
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

void BIMBeamManager::Update() {
    if (m_bInit) m_FSMBIMBeam.Update();
}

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

void BIMBeamManager::RequestQueryWisdomBedPieceInfo(int32_t, QMsg& msg) {
    std::shared_ptr<UI_BedInfoData> data = msg.Body.Share<UI_BedInfoData>();
    if (!data) return;
    data->beam_field_id = UnitProjectId();
    // Only the latest pick is ever fetched.
    if (m_BedInfoRequest) {
        if (XHttpManager* http = XHttpManager::Instance()) http->StopRequest(m_BedInfoRequest);
        Untrack(m_BedInfoRequest.get());
        m_BedInfoRequest.reset();
    }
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
    m_BedInfoRequest = PostTracked(
        PostUrl::QueryWisdomBeamPieceInfo, request,
        [this, data](const Body& reply) { OnBedLoaded(data, reply); },
        [this] { m_BedInfoRequest.reset(); });
}

void BIMBeamManager::OnBedLoaded(const std::shared_ptr<UI_BedInfoData>& data, const Body& reply) {
    m_BedInfoRequest.reset();
    auto* response = reply.As<QueryWisdomBeamPieceInfoResponse>();
    if (!response) return;
    data->result = *response;
    data->hasResult = true;
    m_DictBedInfoData.emplace(data->unitTransform.Get(), data);
    SendEvent(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded, Body(data));
}

void BIMBeamManager::Reset(int32_t, QMsg&) {
    if (m_bInit) {
        m_TagData.reset();
        m_Config.reset();
        m_BedInfoRequest.reset();
        m_DictBedInfoData.clear();
        StopAllHttpRequest();
        m_ConfigRequest.reset();
        SendEvent(QEventID::ChangeFSMStateBIMBeam,
                  Body(XFSMStateDataBIMBeam::Allocate(XFSMStateBIMBeam::Idle)));
        SendEvent(QEventID::CloseBIMBeamView);
    } else if (m_ConfigRequest) {
        // Left before the configuration arrived: it must not open the view afterwards.
        StopAllHttpRequest();
        m_ConfigRequest.reset();
        m_TagData.reset();
    }
    m_bInit = false;
}

template <class Request>
std::shared_ptr<XHttpRequest>
BIMBeamManager::PostTracked(PostUrl op, const Request& request,
                            std::function<void(const Body&)> onSuccees,
                            std::function<void()> onFailed) {
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return nullptr;
    auto slot = std::make_shared<RequestSlot>();
    std::shared_ptr<XHttpRequest> handle = http->Post(
        OperationUrl(op), request, XHttpSuccessCallback([this, slot, onSuccees](const Body& body) {
            slot->done = true;
            Untrack(slot->request);
            if (onSuccees) onSuccees(body);
        }),
        XHttpFailedCallback([this, slot, onFailed] {
            slot->done = true;
            Untrack(slot->request);
            if (onFailed) onFailed();
        }));
    if (!handle || slot->done) return nullptr;
    slot->request = handle.get();
    m_ListXHttpRequest.push_back(handle);
    return handle;
}

void BIMBeamManager::Untrack(const XHttpRequest* request) {
    if (!request) return;
    std::erase_if(m_ListXHttpRequest, [request](const std::shared_ptr<ICancellable>& r) {
        return r.get() == static_cast<const ICancellable*>(request);
    });
}

} // namespace orvex
