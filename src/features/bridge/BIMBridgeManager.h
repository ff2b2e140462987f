#pragma once

#include <features/bridge/BridgeRecords.h>
#include <features/bridge/XFSMBIMBridge.h>
#include <features/common/BIMManagerBase.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace orvex {

class QMsg;
class XHttpRequest;

// The manager of the bridge progress scene: resolves the unit project the host asked for,
// downloads its bridge configuration and hands it to the bridge view, fetches the server
// records the view asks for (the bridges of the unit, their progress per component kind, the
// daily detail of a picked component, the inspections of the unit), forwards a chosen
// inspection to the host, and runs the bridge sub-state machine. It owns no scene content.
class BIMBridgeManager : public BIMManagerBase {
    ORVEX_COMPONENT_NOCLONE(BIMBridgeManager)
public:
    static constexpr int32_t kManagerId = 8000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "BIMBridgeManager";

    BIMBridgeManager();

    const std::shared_ptr<BIMBridgeConfig>& Config() const { return m_Config; }
    const XFSMBIMBridge& FSM() const { return m_FSMBIMBridge; }
    size_t CachedDetailCount() const { return m_DictBridgeInfoData.size(); }
    bool DetailInFlight() const { return m_BridgeUnitRequest != nullptr; }

protected:
    void OnAwake() override;
    void Update() override;
    void OnConfigLoaded(const Body& text) override;

private:
    void ChangeFSMStateBIMBridge(int32_t, QMsg& msg);
    void RequestBridgeProgress(int32_t, QMsg& msg);
    void Reset(int32_t, QMsg& msg);
    void RequestBridgeSubProject(int32_t, QMsg& msg);
    void RequestBridgeProgressRateSummary(int32_t, QMsg& msg);
    void RequestProjectInfoBridgeComponentRateDailyDetail(int32_t, QMsg& msg);

    void RequestInspections();
    void OnDetailLoaded(const std::shared_ptr<UI_BridgeInfoData>& data, const Body& reply);

    std::shared_ptr<BIMBridgeConfig> m_Config;
    XFSMBIMBridge m_FSMBIMBridge;
    // Details already fetched, by the component's scene node.
    std::map<const Node*, std::shared_ptr<UI_BridgeInfoData>> m_DictBridgeInfoData;
    std::shared_ptr<XHttpRequest> m_BridgeUnitRequest;
};

} // namespace orvex
