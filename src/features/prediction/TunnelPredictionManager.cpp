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
constexpr const char* LOG_PROGRESS_EMPTY = "queryProgressRateSummaryResponse.result.Length is 0!";
constexpr const char* LOG_PROGRESS_DONE = "TunnelProgress Data is Download finish!";
} // namespace

TunnelPredictionManager::TunnelPredictionManager()
    : BIMManagerBase({.waitConfigPrefix = WAIT_CONFIG_PREFIX,
                      .logUnitIdNull = LOG_UNIT_ID_NULL,
                      .logConfigFailed = LOG_CONFIG_FAILED,
                      .latestConfigOnly = false,
                      .logMissing = true}) {}

void TunnelPredictionManager::OnAwake() {
    RegisterNetRecords();
    RegisterOpening();
    RegisterEvent<&TunnelPredictionManager::Initialize>(QEventID::InitTunnelPrediction);
    RegisterEvent<&TunnelPredictionManager::Reset>(QEventID::ResetTunnelPrediction);
    RegisterEvent<&TunnelPredictionManager::RequestTunnelPredictProgress>(
        QEventID::RequestTunnelPredictProgress);
}

void TunnelPredictionManager::OnConfigLoaded(const Body& text) {
    std::shared_ptr<TunnelPredictionConfig> config = ReadConfig<TunnelPredictionConfig>(text);
    if (!config) return;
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
    GetTextTracked(m_UrlConfigPrefix + FILE_PROGRESS,
                   [this](const Body& body) { OnProgressLoaded(body); });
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

} // namespace orvex
