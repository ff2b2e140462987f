#include <features/bridge/BIMBridgeManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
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
constexpr const char* LOG_UNIT_ID_NULL = "Initialize BIMBridge failed! project_unit_id is null!";
constexpr const char* LOG_PARSE_UNIT_ID = "Parse project_unit_id to int error. ";
constexpr const char* LOG_TAG_NOT_FOUND = "TagData is not found! ";
constexpr const char* LOG_CONFIG_FAILED = "Load bim bridge config failed!";
constexpr const char* LOG_UNIT_NOT_IMPORTED =
    "Bridge unit json has not been imported to server! id:{0}, type:{1}, number:{2}";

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

void BIMBridgeManager::OnAwake() {
    RegisterNetRecords();
    AddWaitingEventsInside(WAIT_CONFIG_PREFIX);
    RegisterEvent<&BIMBridgeManager::InitManagerConfig>(QEventID::InitManagerConfig);
    RegisterEvent<&BIMBridgeManager::SetTagConfigToBIM>(QEventID::SetTagConfigToBIM);
    RegisterEvent<&BIMBridgeManager::SendInspection>(QEventID::SendInspection);
    RegisterEvent<&BIMBridgeManager::Initialize>(QEventID::InitBIMBridge);
    RegisterEvent<&BIMBridgeManager::ChangeFSMStateBIMBridge>(QEventID::ChangeFSMStateBIMBridge);
    RegisterEvent<&BIMBridgeManager::RequestBridgeProgress>(QEventID::RequestBridgeProgress);
    RegisterEvent<&BIMBridgeManager::Reset>(QEventID::ResetBIMBridge);
    RegisterEvent<&BIMBridgeManager::RequestBridgeSubProject>(QEventID::RequestBridgeSubProject);
    RegisterEvent<&BIMBridgeManager::RequestBridgeProgressRateSummary>(
        QEventID::RequestBridgeProgressRateSummary);
    RegisterEvent<&BIMBridgeManager::RequestProjectInfoBridgeComponentRateDailyDetail>(
        QEventID::QueryProjectInfoBridgeComponentRateDailyDetail);
}

// The callbacks of running requests point at this manager.
void BIMBridgeManager::OnBeforeDestroy() { StopAllHttpRequest(); }

void BIMBridgeManager::InitManagerConfig(int32_t, QMsg& msg) {
    const std::string* prefix = msg.Body.AsString();
    if (!prefix || prefix->empty()) {
        Log::Error(LOG_PREFIX_EMPTY);
        OnFinishEventsInside(WAIT_CONFIG_PREFIX, false);
        return;
    }
    m_UrlConfigPrefix = *prefix;
    OnFinishEventsInside(WAIT_CONFIG_PREFIX, true);
}

void BIMBridgeManager::OnFinishAllEventsInside() {
    SendEvent(QEventID::OnInitAnotherManager,
              Body(WaitingManagerData::Allocate(kManagerId, m_bInitEventsInside, -1)));
}

void BIMBridgeManager::SetTagConfigToBIM(int32_t, QMsg& msg) {
    std::shared_ptr<TagDataDictionary> dict = msg.Body.Share<TagDataDictionary>();
    if (!dict) return;
    m_TagConfigDict = std::move(dict);
}

void BIMBridgeManager::SendInspection(int32_t, QMsg& msg) {
    if (!m_bInit) return;
    const Inspection* inspection = msg.Body.As<Inspection>();
    if (ClassExtention::IsNull(inspection)) return;
    const std::string data = ToText(static_cast<int32_t>(inspection->inspection_type)) +
                             SPLIT_FLAG + inspection->inspection_id;
    SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(APICommand::Inspection, data)));
}

void BIMBridgeManager::Initialize(int32_t, QMsg& msg) {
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
                                    XHttpFailedCallback([this, finish] {
                                        finish();
                                        OnConfigLoadFailed();
                                    }));
    if (!m_ConfigRequest || slot->done) {
        m_ConfigRequest.reset();
        return;
    }
    slot->request = m_ConfigRequest.get();
    m_ListXHttpRequest.push_back(m_ConfigRequest);
}

void BIMBridgeManager::OnConfigLoaded(const Body& text) {
    // An unreadable or empty configuration opens nothing, without a word.
    std::shared_ptr<BIMBridgeConfig> config =
        ReadJsonBody<BIMBridgeConfig>(text, [](const std::string&) {});
    if (!config || !m_TagData) return;
    config->projectData = m_TagData->projectData;
    m_Config = config;
    SendEvent(QEventID::OpenBIMBridgeView, Body(m_Config));
    m_bInit = true;
}

void BIMBridgeManager::OnConfigLoadFailed() { Log::Error(LOG_CONFIG_FAILED); }

void BIMBridgeManager::ChangeFSMStateBIMBridge(int32_t, QMsg& msg) {
    std::shared_ptr<XFSMStateDataBIMBridge> data = msg.Body.Share<XFSMStateDataBIMBridge>();
    if (!data) return;
    // Take what the change needs first: an action may allocate (and so reuse) this record.
    const XFSMStateBIMBridge state = data->state;
    const Body param = data->data;
    m_FSMBIMBridge.ChangeState(state, param);
    data->Recycle2Cache();
}

void BIMBridgeManager::RequestBridgeProgress(int32_t, QMsg&) {}

void BIMBridgeManager::Update() {
    if (m_bInit) m_FSMBIMBridge.Update();
}

void BIMBridgeManager::Reset(int32_t, QMsg&) {
    if (m_bInit) {
        m_TagData.reset();
        m_Config.reset();
        m_BridgeUnitRequest.reset();
        m_DictBridgeInfoData.clear();
        StopAllHttpRequest();
        m_ConfigRequest.reset();
        SendEvent(QEventID::ChangeFSMStateBIMBridge,
                  Body(XFSMStateDataBIMBridge::Allocate(XFSMStateBIMBridge::Idle)));
        SendEvent(QEventID::CloseBIMBridgeView);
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
BIMBridgeManager::PostTracked(PostUrl op, const Request& request,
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

void BIMBridgeManager::Untrack(const XHttpRequest* request) {
    if (!request) return;
    std::erase_if(m_ListXHttpRequest, [request](const std::shared_ptr<ICancellable>& r) {
        return r.get() == static_cast<const ICancellable*>(request);
    });
}

void BIMBridgeManager::RequestBridgeSubProject(int32_t, QMsg&) {
    if (!m_Config) return;
    QueryProjectInfoBridgeProjectRequest request;
    request.bridge_project_bridge_unit_id_union = m_Config->projectData.unit_project_id;
    PostTracked(PostUrl::QueryProjectInfoBridgeProject, request, [this](const Body& reply) {
        if (auto response = reply.Share<QueryProjectInfoBridgeProjectResponse>())
            SendEvent(QEventID::OnBridgeSubProjectInfoLoaded, Body(response));
    });
}

void BIMBridgeManager::RequestBridgeProgressRateSummary(int32_t, QMsg&) {
    if (!m_Config) return;
    QueryProgressRateSummaryRequest request;
    request.bridge_unit_id = m_Config->projectData.unit_project_id;
    request.struct_type = 1;
    PostTracked(PostUrl::QueryProgressRateSummary, request, [this](const Body& reply) {
        auto response = reply.Share<QueryProgressRateSummaryResponse>();
        if (!response) return;
        SendEvent(QEventID::OnBridgeProgressRateSummaryLoaded, Body(response));
        // The marks need the components coloured first: the inspections follow the summary.
        RequestInspections();
    });
}

void BIMBridgeManager::RequestInspections() {
    if (!m_bInit || !m_Config) return;
    QueryInspectionRectificationUnitRequest request;
    request.project_unit_id = m_Config->projectData.unit_project_id;
    PostTracked(PostUrl::QueryInspectionRectificationUnit, request, [this](const Body& reply) {
        if (auto response = reply.Share<QueryInspectionRectificationUnitResponse>())
            SendEvent(QEventID::OnBridgeInspectionLoaded, Body(response));
    });
}

void BIMBridgeManager::RequestProjectInfoBridgeComponentRateDailyDetail(int32_t, QMsg& msg) {
    std::shared_ptr<UI_BridgeInfoData> data = msg.Body.Share<UI_BridgeInfoData>();
    if (!data) return;
    // Only the latest pick is ever fetched.
    if (m_BridgeUnitRequest) {
        if (XHttpManager* http = XHttpManager::Instance()) http->StopRequest(m_BridgeUnitRequest);
        Untrack(m_BridgeUnitRequest.get());
        m_BridgeUnitRequest.reset();
    }
    const Node* node = data->unitTransform.Get();
    if (auto cached = m_DictBridgeInfoData.find(node); cached != m_DictBridgeInfoData.end()) {
        SendEvent(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded,
                  Body(cached->second));
        return;
    }
    QueryProjectInfoBridgeComponentRateDailyDetailRequest request;
    request.bridge_component_project_id_union = data->bridge_component_project_id_union;
    request.bridge_component_type = static_cast<int32_t>(data->bridge_component_type);
    request.bridge_component_number = data->bridge_component_number;
    m_BridgeUnitRequest = PostTracked(
        PostUrl::QueryProjectInfoBridgeComponentRateDailyDetail, request,
        [this, data](const Body& reply) { OnDetailLoaded(data, reply); },
        [this] { m_BridgeUnitRequest.reset(); });
}

void BIMBridgeManager::OnDetailLoaded(const std::shared_ptr<UI_BridgeInfoData>& data,
                                      const Body& reply) {
    m_BridgeUnitRequest.reset();
    auto* response = reply.As<QueryProjectInfoBridgeComponentRateDailyDetailResponse>();
    if (!response || response->result.empty()) {
        Log::Error(Format(LOG_UNIT_NOT_IMPORTED, data->bridge_component_project_id_union,
                          EnumToString(data->bridge_component_type),
                          data->bridge_component_number));
        return;
    }
    data->result = response->result.front();
    m_DictBridgeInfoData.emplace(data->unitTransform.Get(), data);
    SendEvent(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded, Body(data));
}

} // namespace orvex
