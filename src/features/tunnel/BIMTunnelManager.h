#pragma once

#include <features/common/TunnelManagerBase.h>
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
class BIMTunnelManager : public TunnelManagerBase<BIMTunnelConfig> {
    ORVEX_COMPONENT_NOCLONE(BIMTunnelManager)
public:
    static constexpr int32_t kManagerId = 9000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "BIMTunnelManager";

    BIMTunnelManager();

protected:
    void OnAwake() override;
    void OnProgressSent(const TunnelBuildSummaryResponse& response) override;

private:
    void RequestRockLevel(int32_t, QMsg& msg);

    void RequestInspections(int32_t tunnelId);
};

} // namespace orvex
