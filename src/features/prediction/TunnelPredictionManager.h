#pragma once

#include <features/common/TunnelManagerBase.h>
#include <features/prediction/PredictionRecords.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orvex {

class QMsg;
class XHttpRequest;
struct Body;

// The manager of the geology prediction scene: resolves the unit project the host asked for,
// downloads its prediction configuration and hands it to the prediction view, and fetches the
// tunnel progress file on request. The prediction records themselves come from the host.
class TunnelPredictionManager : public TunnelManagerBase<TunnelPredictionConfig> {
    ORVEX_COMPONENT_NOCLONE(TunnelPredictionManager)
public:
    static constexpr int32_t kManagerId = 14000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "TunnelPredictionManager";

    TunnelPredictionManager();

protected:
    void OnAwake() override;
    void OnConfigRead(TunnelPredictionConfig& config) override;
    void OnProgressSent(const TunnelBuildSummaryResponse& response) override;
};

} // namespace orvex
