/*
 * Fetches tunnel data over the network and passes the replies on as events. OnAwake ties event ids
 * to handlers, some of them inherited from the base template, which receives its own event ids and
 * log texts through the constructor. Inspections are requested as a follow-up to the progress
 * data, while rock grades are requested when an event arrives with a tunnel id.
 */
#include <features/tunnel/BIMTunnelManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <net/records/InspectionRecords.h>
#include <net/records/NetRecords.h>

namespace orvex {

namespace {
constexpr const char* LOG_UNIT_ID_NULL = "Initialize BIMTunnel failed! project_unit_id is null!";
constexpr const char* LOG_CONFIG_FAILED = "Load tunnel config failed!";
constexpr const char* LOG_ROCK_EMPTY =
    "QueryProjectInfoProjectBuildRockResponse.result.Length is 0!";
} // namespace

// BIMTunnelView registers for the same three event ids, so an id changed here has to change there
// too.
BIMTunnelManager::BIMTunnelManager()
    : TunnelManagerBase({.waitConfigPrefix = WAIT_CONFIG_PREFIX,
                         .logUnitIdNull = LOG_UNIT_ID_NULL,
                         .logConfigFailed = LOG_CONFIG_FAILED,
                         .latestConfigOnly = false,
                         .logMissing = true},
                        {.openView = QEventID::OpenBIMTunnelView,
                         .closeView = QEventID::CloseBIMTunnelView,
                         .progressLoaded = QEventID::OnTunnelProgressLoad}) {}

void BIMTunnelManager::OnAwake() {
    RegisterNetRecords();
    RegisterOpening();
    RegisterEvent<&BIMTunnelManager::Initialize>(QEventID::InitBIMTunnel);
    RegisterEvent<&BIMTunnelManager::Reset>(QEventID::ResetBIMTunnel);
    RegisterEvent<&BIMTunnelManager::RequestProgress>(QEventID::RequestTunnelProgress);
    RegisterEvent<&BIMTunnelManager::RequestRockLevel>(QEventID::RequestRockLevel);
    RegisterEvent<&BIMTunnelManager::SendInspection>(QEventID::SendInspection);
}

void BIMTunnelManager::OnProgressSent(const TunnelBuildSummaryResponse& response) {
    // The marks stand along the built model: the inspections follow the model.
    RequestInspections(response.result.front().tunnel_unit_id);
}

// Returns without a request unless m_bInit is set and a configuration is held, because the request
// needs the configuration's unit project id next to the tunnel id.
void BIMTunnelManager::RequestInspections(int32_t tunnelId) {
    if (!m_bInit || !m_Config) return;
    QueryInspectionRectificationUnitRequest request;
    request.project_unit_id = m_Config->projectData.unit_project_id;
    request.tunnel_id = tunnelId;
    PostTracked(PostUrl::QueryInspectionRectificationUnit, request, [this](const Body& reply) {
        // A reply that does not hold this record is dropped without an event; one with an empty
        // list is still sent on.
        if (auto response = reply.Share<QueryInspectionRectificationUnitResponse>())
            SendEvent(QEventID::OnTunnelInspectionLoad, Body(response));
    });
}

void BIMTunnelManager::RequestRockLevel(int32_t, QMsg& msg) {
    const int32_t* id = msg.Body.AsInt32();
    if (ClassExtention::IsNull(id)) return;
    QueryProjectInfoProjectBuildRockRequest request(*id);
    PostTracked(PostUrl::QueryProjectInfoProjectBuildRock, request, [this](const Body& reply) {
        auto response = reply.Share<QueryProjectInfoProjectBuildRockResponse>();
        if (ClassExtention::IsNull(response)) return;
        // An empty list stops here with an error in the log, so the view gets no event and opens
        // no rock-grade panel.
        if (response->result.empty()) {
            Log::Error(LOG_ROCK_EMPTY);
            return;
        }
        SendEvent(QEventID::OnTunnelRockLeveLoad, Body(response));
    });
}

} // namespace orvex
