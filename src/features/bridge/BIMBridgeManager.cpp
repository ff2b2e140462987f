/*
 * Runs the data side of the bridge scene: events from the view become server requests, and the
 * replies go back out as events. OnConfigLoaded stores the configuration and opens the view; the
 * unit-wide requests then take their id from m_Config, while the detail of a picked component is
 * cached by its scene node. The inspections have to follow the progress summary, so the summary's
 * reply starts that request. Reset drops the configuration and the cache, and m_bInit gates the
 * state machine's update.
 */
#include <features/bridge/BIMBridgeManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <net/XHttpManager.h>
#include <net/records/InspectionRecords.h>
#include <net/records/NetRecords.h>

namespace orvex {

namespace {
constexpr const char* LOG_UNIT_ID_NULL = "Initialize BIMBridge failed! project_unit_id is null!";
constexpr const char* LOG_CONFIG_FAILED = "Load bim bridge config failed!";
constexpr const char* LOG_UNIT_NOT_IMPORTED =
    "Bridge unit json has not been imported to server! id:{0}, type:{1}, number:{2}";
} // namespace

BIMBridgeManager::BIMBridgeManager()
    : BIMManagerBase({.waitConfigPrefix = WAIT_CONFIG_PREFIX,
                      .logUnitIdNull = LOG_UNIT_ID_NULL,
                      .logConfigFailed = LOG_CONFIG_FAILED,
                      .latestConfigOnly = true,
                      .logMissing = false}) {}

void BIMBridgeManager::OnAwake() {
    RegisterNetRecords();
    RegisterOpening();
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

void BIMBridgeManager::OnConfigLoaded(const Body& text) {
    // An unreadable or empty configuration opens nothing, without a word.
    std::shared_ptr<BIMBridgeConfig> config = ReadConfig<BIMBridgeConfig>(text);
    if (!config) return;
    // Stored before the view is opened, because the view's own requests for bridges and progress
    // return at once while m_Config is null.
    m_Config = config;
    SendEvent(QEventID::OpenBIMBridgeView, Body(m_Config));
    m_bInit = true;
}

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
    // Without a loaded configuration the machine is not ticked.
    if (m_bInit) m_FSMBIMBridge.Update();
}

void BIMBridgeManager::Reset(int32_t, QMsg&) {
    if (m_bInit) {
        // Cleared before the events go out: with m_Config null, a request for bridges, summary or
        // inspections that arrives while the scene closes sends nothing.
        m_Config.reset();
        m_BridgeUnitRequest.reset();
        m_DictBridgeInfoData.clear();
        DropOpening();
        SendEvent(QEventID::ChangeFSMStateBIMBridge,
                  Body(XFSMStateDataBIMBridge::Allocate(XFSMStateBIMBridge::Idle)));
        SendEvent(QEventID::CloseBIMBridgeView);
    } else if (m_ConfigRequest) {
        // Left before the configuration arrived: it must not open the view afterwards.
        DropOpening();
    }
    m_bInit = false;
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
        // A reply without a usable response ends the chain here: no summary event and no
        // inspection request.
        if (!response) return;
        SendEvent(QEventID::OnBridgeProgressRateSummaryLoaded, Body(response));
        // The marks need the components coloured first: the inspections follow the summary.
        RequestInspections();
    });
}

void BIMBridgeManager::RequestInspections() {
    // This runs from a reply, and Reset may have come in between; then there is no unit left to
    // ask for.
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
    StopTracked(m_BridgeUnitRequest);
    const Node* node = data->unitTransform.Get();
    // A hit sends the record cached at the first fetch, not the one in this message; both refer to
    // the same node.
    if (auto cached = m_DictBridgeInfoData.find(node); cached != m_DictBridgeInfoData.end()) {
        SendEvent(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded,
                  Body(cached->second));
        return;
    }
    QueryProjectInfoBridgeComponentRateDailyDetailRequest request;
    request.bridge_component_project_id_union = data->bridge_component_project_id_union;
    request.bridge_component_type = static_cast<int32_t>(data->bridge_component_type);
    request.bridge_component_number = data->bridge_component_number;
    // The handle is kept so that the next pick can stop this request, and both callbacks clear it.
    // The captured data keeps the record of the pick alive until the reply is written into it.
    m_BridgeUnitRequest = PostTracked(
        PostUrl::QueryProjectInfoBridgeComponentRateDailyDetail, request,
        [this, data](const Body& reply) { OnDetailLoaded(data, reply); },
        [this] { m_BridgeUnitRequest.reset(); });
}

void BIMBridgeManager::OnDetailLoaded(const std::shared_ptr<UI_BridgeInfoData>& data,
                                      const Body& reply) {
    // Cleared before the reply is judged, so DetailInFlight is false on the failure path and while
    // the loaded event is handled.
    m_BridgeUnitRequest.reset();
    auto* response = reply.As<QueryProjectInfoBridgeComponentRateDailyDetailResponse>();
    // Nothing is cached for an empty reply, so a later request for this component asks the server
    // again.
    if (!response || response->result.empty()) {
        Log::Error(Format(LOG_UNIT_NOT_IMPORTED, data->bridge_component_project_id_union,
                          EnumToString(data->bridge_component_type),
                          data->bridge_component_number));
        return;
    }
    // Only the first entry of the reply is used. It is written into the record of the pick itself,
    // and that same record goes into the cache and out with the event.
    data->result = response->result.front();
    m_DictBridgeInfoData.emplace(data->unitTransform.Get(), data);
    SendEvent(QEventID::OnProjectInfoBridgeComponentRateDailyDetailLoaded, Body(data));
}

} // namespace orvex
