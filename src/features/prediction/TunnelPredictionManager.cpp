/*
 * Adapts TunnelManagerBase to the prediction scene. The constructor hands the base its log texts
 * and its open, close and progress events, and OnAwake ties the scene's request events to handlers
 * inherited from the base. The base runs the flow and calls back through OnConfigRead and
 * OnProgressSent.
 */
#include <features/prediction/TunnelPredictionManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <net/records/NetRecords.h>

namespace orvex {

namespace {
constexpr const char* LOG_UNIT_ID_NULL = "Initialize BIMTunnel failed! project_unit_id is null!";
constexpr const char* LOG_CONFIG_FAILED = "Load tunnel config failed!";
constexpr const char* LOG_PROGRESS_DONE = "TunnelProgress Data is Download finish!";
} // namespace

TunnelPredictionManager::TunnelPredictionManager()
    : TunnelManagerBase({.waitConfigPrefix = WAIT_CONFIG_PREFIX,
                         .logUnitIdNull = LOG_UNIT_ID_NULL,
                         .logConfigFailed = LOG_CONFIG_FAILED,
                         .latestConfigOnly = false,
                         .logMissing = true},
                        {.openView = QEventID::OpenTunnelPredictionView,
                         .closeView = QEventID::CloseTunnelPredictionView,
                         .progressLoaded = QEventID::OnTunnelPredictProgressLoad}) {}

void TunnelPredictionManager::OnAwake() {
    RegisterNetRecords();
    RegisterOpening();
    RegisterEvent<&TunnelPredictionManager::Initialize>(QEventID::InitTunnelPrediction);
    RegisterEvent<&TunnelPredictionManager::Reset>(QEventID::ResetTunnelPrediction);
    RegisterEvent<&TunnelPredictionManager::RequestProgress>(
        QEventID::RequestTunnelPredictProgress);
}

void TunnelPredictionManager::OnConfigRead(TunnelPredictionConfig& config) {
    // Replaces the panel's tag dictionary with a copy of the manager's. The entries are shared
    // pointers, so the tag records themselves are shared, not duplicated. The manager's dictionary
    // has to exist before a configuration is read.
    config.uiData.tagConfigDict = *m_TagConfigDict;
}

void TunnelPredictionManager::OnProgressSent(const TunnelBuildSummaryResponse&) {
    Log::Info(LOG_PROGRESS_DONE);
}

} // namespace orvex
