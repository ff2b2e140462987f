#include <features/prediction/TunnelPredictionManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/WaitingManagerData.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>

#include <algorithm>

namespace orvex {

namespace {
constexpr const char* LOG_PREFIX_EMPTY = "urlConfigPrefix is null or empty";
constexpr const char* LOG_UNIT_ID_NULL = "Initialize BIMTunnel failed! project_unit_id is null!";
constexpr const char* LOG_PARSE_UNIT_ID = "Parse project_unit_id to int error. ";
constexpr const char* LOG_TAG_NOT_FOUND = "TagData is not found! ";
constexpr const char* LOG_CONFIG_FAILED = "Load tunnel config failed!";
constexpr const char* LOG_PROGRESS_EMPTY = "queryProgressRateSummaryResponse.result.Length is 0!";
constexpr const char* LOG_PROGRESS_DONE = "TunnelProgress Data is Download finish!";

// Ties a request's callbacks to the request itself, which exists only once it has been
// started: the callbacks find it here to take it off the running list.
struct RequestSlot {
    const XHttpRequest* request = nullptr;
    bool done = false;
};
} // namespace

void TunnelPredictionManager::OnAwake() {
    RegisterNetRecords();
    AddWaitingEventsInside(WAIT_CONFIG_PREFIX);
    RegisterEvent<&TunnelPredictionManager::InitManagerConfig>(QEventID::InitManagerConfig);
    RegisterEvent<&TunnelPredictionManager::SetTagConfigToBIM>(QEventID::SetTagConfigToBIM);
    RegisterEvent<&TunnelPredictionManager::Initialize>(QEventID::InitTunnelPrediction);
    RegisterEvent<&TunnelPredictionManager::Reset>(QEventID::ResetTunnelPrediction);
    RegisterEvent<&TunnelPredictionManager::RequestTunnelPredictProgress>(
        QEventID::RequestTunnelPredictProgress);
}

// The callbacks of running requests point at this manager.
void TunnelPredictionManager::OnBeforeDestroy() { StopAllHttpRequest(); }

void TunnelPredictionManager::InitManagerConfig(int32_t, QMsg& msg) {
    const std::string* prefix = msg.Body.AsString();
    if (!prefix || prefix->empty()) {
        Log::Error(LOG_PREFIX_EMPTY);
        OnFinishEventsInside(WAIT_CONFIG_PREFIX, false);
        return;
    }
    m_UrlConfigPrefix = *prefix;
    OnFinishEventsInside(WAIT_CONFIG_PREFIX, true);
}

void TunnelPredictionManager::OnFinishAllEventsInside() {
    SendEvent(QEventID::OnInitAnotherManager,
              Body(WaitingManagerData::Allocate(kManagerId, m_bInitEventsInside, -1)));
}

void TunnelPredictionManager::SetTagConfigToBIM(int32_t, QMsg& msg) {
    std::shared_ptr<TagDataDictionary> dict = msg.Body.Share<TagDataDictionary>();
    if (ClassExtention::IsNull(dict)) return;
    m_TagConfigDict = std::move(dict);
}

void TunnelPredictionManager::Initialize(int32_t, QMsg& msg) {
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

void TunnelPredictionManager::OnConfigLoaded(const Body& text) {
    std::shared_ptr<TunnelPredictionConfig> config =
        ReadJsonBody<TunnelPredictionConfig>(text, [](const std::string&) {});
    if (ClassExtention::IsNull(config) || !m_TagData) return;
    config->projectData = m_TagData->projectData;
    config->tagConfigDict = *m_TagConfigDict;
    config->uiData.tagConfigDict = *m_TagConfigDict;
    m_Config = config;
    SendEvent(QEventID::OpenTunnelPredictionView, Body(m_Config));
    m_bInit = true;
}

void TunnelPredictionManager::Reset(int32_t, QMsg&) {
    // A configuration or progress file still loading belongs to the visit that is ending.
    StopAllHttpRequest();
    if (m_bInit) {
        m_TagData.reset();
        m_Config.reset();
        SendEvent(QEventID::CloseTunnelPredictionView);
    }
    m_UnitProjectId = -1;
    m_bInit = false;
}

void TunnelPredictionManager::RequestTunnelPredictProgress(int32_t, QMsg&) {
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

void TunnelPredictionManager::OnProgressLoaded(const Body& text) {
    std::shared_ptr<TunnelBuildSummaryResponse> response =
        ReadJsonBody<TunnelBuildSummaryResponse>(text, [](const std::string&) {});
    if (ClassExtention::IsNull(response)) return;
    if (response->result.empty()) {
        Log::Error(LOG_PROGRESS_EMPTY);
        return;
    }
    SendEvent(QEventID::OnTunnelPredictProgressLoad, Body(response));
    Log::Info(LOG_PROGRESS_DONE);
}

void TunnelPredictionManager::Track(
    const std::function<std::shared_ptr<XHttpRequest>(std::function<void()>)>& start) {
    auto slot = std::make_shared<RequestSlot>();
    std::shared_ptr<XHttpRequest> handle = start([this, slot] {
        slot->done = true;
        if (!slot->request) return;
        const XHttpRequest* request = slot->request;
        std::erase_if(m_ListXHttpRequest, [request](const std::shared_ptr<ICancellable>& r) {
            return r.get() == static_cast<const ICancellable*>(request);
        });
    });
    if (!handle || slot->done) return;
    slot->request = handle.get();
    m_ListXHttpRequest.push_back(handle);
}

} // namespace orvex
