#include <features/tunnel/BIMTunnelManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/WaitingManagerData.h>
#include <net/RequestManager.h>
#include <net/XHttpManager.h>
#include <net/records/InspectionRecords.h>
#include <net/records/NetRecords.h>

#include <algorithm>

namespace orvex {

namespace {
// Between the parts of a host command's data.
constexpr const char* SPLIT_FLAG = "#@";
constexpr const char* LOG_PREFIX_EMPTY = "urlConfigPrefix is null or empty";
constexpr const char* LOG_UNIT_ID_NULL = "Initialize BIMTunnel failed! project_unit_id is null!";
constexpr const char* LOG_PARSE_UNIT_ID = "Parse project_unit_id to int error. ";
constexpr const char* LOG_TAG_NOT_FOUND = "TagData is not found! ";
constexpr const char* LOG_CONFIG_FAILED = "Load tunnel config failed!";
constexpr const char* LOG_PROGRESS_EMPTY = "queryProgressRateSummaryResponse.result.Length is 0!";
constexpr const char* LOG_ROCK_EMPTY =
    "QueryProjectInfoProjectBuildRockResponse.result.Length is 0!";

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

void BIMTunnelManager::OnAwake() {
    RegisterNetRecords();
    AddWaitingEventsInside(WAIT_CONFIG_PREFIX);
    RegisterEvent<&BIMTunnelManager::InitManagerConfig>(QEventID::InitManagerConfig);
    RegisterEvent<&BIMTunnelManager::SetTagConfigToBIM>(QEventID::SetTagConfigToBIM);
    RegisterEvent<&BIMTunnelManager::Initialize>(QEventID::InitBIMTunnel);
    RegisterEvent<&BIMTunnelManager::Reset>(QEventID::ResetBIMTunnel);
    RegisterEvent<&BIMTunnelManager::RequestTunnelProgress>(QEventID::RequestTunnelProgress);
    RegisterEvent<&BIMTunnelManager::RequestRockLevel>(QEventID::RequestRockLevel);
    RegisterEvent<&BIMTunnelManager::SendInspection>(QEventID::SendInspection);
}

// The callbacks of running requests point at this manager.
void BIMTunnelManager::OnBeforeDestroy() { StopAllHttpRequest(); }

void BIMTunnelManager::InitManagerConfig(int32_t, QMsg& msg) {
    const std::string* prefix = msg.Body.AsString();
    if (!prefix || prefix->empty()) {
        Log::Error(LOG_PREFIX_EMPTY);
        OnFinishEventsInside(WAIT_CONFIG_PREFIX, false);
        return;
    }
    m_UrlConfigPrefix = *prefix;
    OnFinishEventsInside(WAIT_CONFIG_PREFIX, true);
}

void BIMTunnelManager::OnFinishAllEventsInside() {
    SendEvent(QEventID::OnInitAnotherManager,
              Body(WaitingManagerData::Allocate(kManagerId, m_bInitEventsInside, -1)));
}

void BIMTunnelManager::SetTagConfigToBIM(int32_t, QMsg& msg) {
    std::shared_ptr<TagDataDictionary> dict = msg.Body.Share<TagDataDictionary>();
    if (ClassExtention::IsNull(dict)) return;
    m_TagConfigDict = std::move(dict);
}

void BIMTunnelManager::Initialize(int32_t, QMsg& msg) {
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
    auto it = m_TagConfigDict->find(*id);
    if (it == m_TagConfigDict->end() || !it->second) {
        Log::Error(LOG_TAG_NOT_FOUND + ToText(*id));
        return;
    }
    m_TagData = it->second;
    m_UnitProjectId = *id;
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    const std::string url = m_UrlConfigPrefix + m_TagData->urlConfig;
    Track([this, http, &url](std::function<void()> finish) {
        return http->GetText(url, XHttpSuccessCallback([this, finish](const Body& body) {
                                 finish();
                                 OnConfigLoaded(body);
                             }),
                             XHttpFailedCallback([finish] {
                                 finish();
                                 Log::Error(LOG_CONFIG_FAILED);
                             }));
    });
}

void BIMTunnelManager::OnConfigLoaded(const Body& text) {
    std::shared_ptr<BIMTunnelConfig> config =
        ReadJsonBody<BIMTunnelConfig>(text, [](const std::string&) {});
    if (ClassExtention::IsNull(config) || !m_TagData) return;
    config->projectData = m_TagData->projectData;
    config->tagConfigDict = *m_TagConfigDict;
    m_Config = config;
    SendEvent(QEventID::OpenBIMTunnelView, Body(m_Config));
    m_bInit = true;
}

void BIMTunnelManager::Reset(int32_t, QMsg&) {
    // Requests still running (a configuration, the progress file, the rock grades) belong to
    // the visit that is ending.
    StopAllHttpRequest();
    if (m_bInit) {
        m_TagData.reset();
        m_Config.reset();
        SendEvent(QEventID::CloseBIMTunnelView);
    }
    m_UnitProjectId = -1;
    m_bInit = false;
}

void BIMTunnelManager::RequestTunnelProgress(int32_t, QMsg&) {
    if (ClassExtention::IsNull(m_Config)) return;
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    const std::string url = m_UrlConfigPrefix + FILE_PROGRESS;
    Track([this, http, &url](std::function<void()> finish) {
        return http->GetText(url, XHttpSuccessCallback([this, finish](const Body& body) {
                                 finish();
                                 OnProgressLoaded(body);
                             }),
                             XHttpFailedCallback([finish] { finish(); }));
    });
}

void BIMTunnelManager::OnProgressLoaded(const Body& text) {
    std::shared_ptr<TunnelBuildSummaryResponse> response =
        ReadJsonBody<TunnelBuildSummaryResponse>(text, [](const std::string&) {});
    if (ClassExtention::IsNull(response)) return;
    if (response->result.empty()) {
        Log::Error(LOG_PROGRESS_EMPTY);
        return;
    }
    SendEvent(QEventID::OnTunnelProgressLoad, Body(response));
    // The marks stand along the built model: the inspections follow the model.
    RequestInspections(response->result.front().tunnel_unit_id);
}

void BIMTunnelManager::RequestInspections(int32_t tunnelId) {
    if (!m_bInit || !m_Config) return;
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    QueryInspectionRectificationUnitRequest request;
    request.project_unit_id = m_Config->projectData.unit_project_id;
    request.tunnel_id = tunnelId;
    Track([this, http, &request](std::function<void()> finish) {
        return http->Post(OperationUrl(PostUrl::QueryInspectionRectificationUnit), request,
                          XHttpSuccessCallback([this, finish](const Body& reply) {
                              finish();
                              if (auto response =
                                      reply.Share<QueryInspectionRectificationUnitResponse>())
                                  SendEvent(QEventID::OnTunnelInspectionLoad, Body(response));
                          }),
                          XHttpFailedCallback([finish] { finish(); }));
    });
}

void BIMTunnelManager::RequestRockLevel(int32_t, QMsg& msg) {
    const int32_t* id = msg.Body.AsInt32();
    if (ClassExtention::IsNull(id)) return;
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    QueryProjectInfoProjectBuildRockRequest request(*id);
    Track([this, http, &request](std::function<void()> finish) {
        return http->Post(OperationUrl(PostUrl::QueryProjectInfoProjectBuildRock), request,
                          XHttpSuccessCallback([this, finish](const Body& reply) {
                              finish();
                              auto response =
                                  reply.Share<QueryProjectInfoProjectBuildRockResponse>();
                              if (ClassExtention::IsNull(response)) return;
                              if (response->result.empty()) {
                                  Log::Error(LOG_ROCK_EMPTY);
                                  return;
                              }
                              SendEvent(QEventID::OnTunnelRockLeveLoad, Body(response));
                          }),
                          XHttpFailedCallback([finish] { finish(); }));
    });
}

void BIMTunnelManager::SendInspection(int32_t, QMsg& msg) {
    if (!m_bInit) return;
    const Inspection* inspection = msg.Body.As<Inspection>();
    if (ClassExtention::IsNull(inspection)) return;
    const std::string data = ToText(static_cast<int32_t>(inspection->inspection_type)) +
                             SPLIT_FLAG + inspection->inspection_id;
    SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(APICommand::Inspection, data)));
}

void BIMTunnelManager::Track(
    const std::function<std::shared_ptr<XHttpRequest>(std::function<void()>)>& start) {
    auto slot = std::make_shared<RequestSlot>();
    std::shared_ptr<XHttpRequest> handle = start([this, slot] {
        slot->done = true;
        Untrack(slot->request);
    });
    if (!handle || slot->done) return;
    slot->request = handle.get();
    m_ListXHttpRequest.push_back(handle);
}

void BIMTunnelManager::Untrack(const XHttpRequest* request) {
    if (!request) return;
    std::erase_if(m_ListXHttpRequest, [request](const std::shared_ptr<ICancellable>& r) {
        return r.get() == static_cast<const ICancellable*>(request);
    });
}

} // namespace orvex
