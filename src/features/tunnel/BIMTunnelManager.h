#pragma once

#include <features/common/TagRecords.h>
#include <features/tunnel/TunnelPanelRecords.h>
#include <framework/QMgrBehaviour.h>

#include <cstdint>
#include <functional>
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
class BIMTunnelManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(BIMTunnelManager)
public:
    static constexpr int32_t kManagerId = 9000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "BIMTunnelManager";
    static constexpr const char* FILE_PROGRESS = "QueryProgressTunnelSummaryResponse.json";

    bool IsInit() const { return m_bInit; }
    int32_t UnitProjectId() const { return m_UnitProjectId; }
    const std::shared_ptr<BIMTunnelConfig>& Config() const { return m_Config; }

protected:
    void OnAwake() override;
    void OnBeforeDestroy() override;
    void OnFinishAllEventsInside() override;

private:
    void InitManagerConfig(int32_t, QMsg& msg);
    void SetTagConfigToBIM(int32_t, QMsg& msg);
    void Initialize(int32_t, QMsg& msg);
    void Reset(int32_t, QMsg& msg);
    void RequestTunnelProgress(int32_t, QMsg& msg);
    void RequestRockLevel(int32_t, QMsg& msg);
    void SendInspection(int32_t, QMsg& msg);

    void OnConfigLoaded(const Body& text);
    void OnProgressLoaded(const Body& text);
    void RequestInspections(int32_t tunnelId);

    // Keeps a started request in the running list until it completes either way; the
    // callbacks run after it has left the list.
    void Track(const std::function<std::shared_ptr<XHttpRequest>(std::function<void()>)>& start);
    void Untrack(const XHttpRequest* request);

    bool m_bInit = false;
    std::shared_ptr<TagDataDictionary> m_TagConfigDict = std::make_shared<TagDataDictionary>();
    std::shared_ptr<TagData> m_TagData;
    std::shared_ptr<BIMTunnelConfig> m_Config;
    std::string m_UrlConfigPrefix;
    int32_t m_UnitProjectId = -1;
};

} // namespace orvex
