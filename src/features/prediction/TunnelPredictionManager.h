#pragma once

#include <features/common/BIMManagerBase.h>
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
class TunnelPredictionManager : public BIMManagerBase {
    ORVEX_COMPONENT_NOCLONE(TunnelPredictionManager)
public:
    static constexpr int32_t kManagerId = 14000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "TunnelPredictionManager";
    static constexpr const char* FILE_PROGRESS = "QueryProgressTunnelSummaryResponse.json";

    TunnelPredictionManager();

    int32_t UnitProjectId() const { return m_UnitProjectId; }
    const std::shared_ptr<TunnelPredictionConfig>& Config() const { return m_Config; }

protected:
    void OnAwake() override;
    void OnUnitProjectChosen(int32_t id) override { m_UnitProjectId = id; }
    void OnConfigLoaded(const Body& text) override;

private:
    void Reset(int32_t, QMsg& msg);
    void RequestTunnelPredictProgress(int32_t, QMsg& msg);

    void OnProgressLoaded(const Body& text);

    std::shared_ptr<TunnelPredictionConfig> m_Config;
    int32_t m_UnitProjectId = -1;
};

} // namespace orvex
