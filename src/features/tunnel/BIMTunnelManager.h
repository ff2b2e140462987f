#pragma once

#include <features/common/BIMManagerBase.h>
#include <features/tunnel/TunnelPanelRecords.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orvex {

class QMsg;
class XHttpRequest;
struct Body;

// The manager of the tunnel progress scene: resolves the unit project the host asked for,
// downloads its tunnel configuration and hands it to the tunnel view, fetches the progress
// file, the rock grades and the inspections the view needs, and forwards a chosen inspection
// to the host. It owns no scene content.
class BIMTunnelManager : public BIMManagerBase {
    ORVEX_COMPONENT_NOCLONE(BIMTunnelManager)
public:
    static constexpr int32_t kManagerId = 9000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "BIMTunnelManager";
    static constexpr const char* FILE_PROGRESS = "QueryProgressTunnelSummaryResponse.json";

    BIMTunnelManager();

    int32_t UnitProjectId() const { return m_UnitProjectId; }
    const std::shared_ptr<BIMTunnelConfig>& Config() const { return m_Config; }

protected:
    void OnAwake() override;
    void OnUnitProjectChosen(int32_t id) override { m_UnitProjectId = id; }
    void OnConfigLoaded(const Body& text) override;

private:
    void Reset(int32_t, QMsg& msg);
    void RequestTunnelProgress(int32_t, QMsg& msg);
    void RequestRockLevel(int32_t, QMsg& msg);

    void OnProgressLoaded(const Body& text);
    void RequestInspections(int32_t tunnelId);

    std::shared_ptr<BIMTunnelConfig> m_Config;
    int32_t m_UnitProjectId = -1;
};

} // namespace orvex
