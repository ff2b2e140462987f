#pragma once

#include <features/traffic/TrafficRecords.h>
#include <framework/QMgrBehaviour.h>

#include <cstdint>
#include <memory>

namespace orvex {

class QMsg;

// Loads the traffic assurance plan at start-up and opens or closes its view when the plan's
// top-level state is entered and left.
class TrafficAssuranceManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(TrafficAssuranceManager)
public:
    static constexpr int32_t kManagerId = 13000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* FILE_NAME_CONFIG_TRAFFIC_ASSURANCE =
        "config_traffic_assurance.json";

    const std::shared_ptr<TrafficAssuranceConfig>& Config() const { return m_Config; }

protected:
    void OnAwake() override;
    void OnFinishAllEventsInside() override;

private:
    void OnInitManagerConfig(int32_t, QMsg& msg);
    void OnInitTrafficAssurance(int32_t, QMsg& msg);
    void OnResetTrafficAssurance(int32_t, QMsg& msg);
    void OnConfigLoaded(const Body& text);
    void OnConfigLoadFailed();

    std::shared_ptr<TrafficAssuranceConfig> m_Config;
};

} // namespace orvex
