/*
 * Fetches the traffic assurance configuration over HTTP, reports the outcome to the start-up
 * sequence and hands the parsed plan to the view on request. The file name serves as the key of
 * the pending step: OnAwake adds it, and the load handlers finish it with success or failure. The
 * opening and closing requests only pass on as view events.
 */
#include <features/traffic/TrafficAssuranceManager.h>

#include <engine/core/Log.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/WaitingManagerData.h>
#include <net/XHttpManager.h>

namespace orvex {

namespace {
constexpr const char* LOG_PREFIX_EMPTY = "urlConfigPrefix is null or empty";
constexpr const char* LOG_CONFIG_FAILED = "Load traffic assurance config failed!";
constexpr int32_t SYSTEM_MANAGER_ID = 2000;
} // namespace

void TrafficAssuranceManager::OnAwake() {
    // The same key must be given to OnFinishEventsInside, otherwise this step stays pending.
    AddWaitingEventsInside(FILE_NAME_CONFIG_TRAFFIC_ASSURANCE);
    RegisterEvent<&TrafficAssuranceManager::OnInitManagerConfig>(QEventID::InitManagerConfig);
    RegisterEvent<&TrafficAssuranceManager::OnInitTrafficAssurance>(QEventID::InitTrafficAssurance);
    RegisterEvent<&TrafficAssuranceManager::OnResetTrafficAssurance>(
        QEventID::ResetTrafficAssurance);
}

void TrafficAssuranceManager::OnInitManagerConfig(int32_t, QMsg& msg) {
    const std::string* prefix = msg.Body.AsString();
    if (!prefix || prefix->empty()) {
        Log::Error(LOG_PREFIX_EMPTY);
        // A missing prefix still finishes the step, as a failure, so that start-up is not left
        // waiting for a request that was never sent.
        OnFinishEventsInside(FILE_NAME_CONFIG_TRAFFIC_ASSURANCE, false);
        return;
    }
    XHttpManager* http = XHttpManager::Instance();
    if (!http) {
        OnConfigLoadFailed();
        return;
    }
    auto request = http->GetText(
        *prefix + FILE_NAME_CONFIG_TRAFFIC_ASSURANCE,
        XHttpSuccessCallback::Bind<&TrafficAssuranceManager::OnConfigLoaded>(this),
        XHttpFailedCallback::Bind<&TrafficAssuranceManager::OnConfigLoadFailed>(this));
    if (request) m_ListXHttpRequest.push_back(request);
}

void TrafficAssuranceManager::OnConfigLoaded(const Body& text) {
    std::shared_ptr<TrafficAssuranceConfig> config = ReadJsonBody<TrafficAssuranceConfig>(text);
    // Text that cannot be parsed leaves the stored plan as it was and finishes the step as failed.
    if (config) m_Config = config;
    OnFinishEventsInside(FILE_NAME_CONFIG_TRAFFIC_ASSURANCE, config != nullptr);
}

void TrafficAssuranceManager::OnConfigLoadFailed() {
    Log::Error(LOG_CONFIG_FAILED);
    OnFinishEventsInside(FILE_NAME_CONFIG_TRAFFIC_ASSURANCE, false);
}

void TrafficAssuranceManager::OnFinishAllEventsInside() {
    SendEvent(
        QEventID::OnInitAnotherManager,
        Body(WaitingManagerData::Allocate(kManagerId, m_bInitEventsInside, SYSTEM_MANAGER_ID)));
}

void TrafficAssuranceManager::OnInitTrafficAssurance(int32_t, QMsg&) {
    // The plan is null when loading failed; the view ignores an opening event without one.
    SendEvent(QEventID::OpenTrafficAssuranceView, Body(m_Config));
}

void TrafficAssuranceManager::OnResetTrafficAssurance(int32_t, QMsg&) {
    SendEvent(QEventID::CloseTrafficAssuranceView);
}

} // namespace orvex
