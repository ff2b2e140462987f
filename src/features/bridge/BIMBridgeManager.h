#pragma once

#include <features/bridge/BridgeRecords.h>
#include <features/bridge/XFSMBIMBridge.h>
#include <features/common/TagRecords.h>
#include <framework/QMgrBehaviour.h>
#include <net/records/PostUrl.h>

#include <cstdint>
#include <functional>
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
class BIMBridgeManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(BIMBridgeManager)
public:
    static constexpr int32_t kManagerId = 8000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "BIMBridgeManager";

    bool IsInit() const { return m_bInit; }
    const std::shared_ptr<BIMBridgeConfig>& Config() const { return m_Config; }
    const std::shared_ptr<TagData>& CurrentTagData() const { return m_TagData; }
    const XFSMBIMBridge& FSM() const { return m_FSMBIMBridge; }
    size_t CachedDetailCount() const { return m_DictBridgeInfoData.size(); }
    bool DetailInFlight() const { return m_BridgeUnitRequest != nullptr; }

protected:
    void OnAwake() override;
    void OnBeforeDestroy() override;
    void OnFinishAllEventsInside() override;
    void Update() override;

private:
    void InitManagerConfig(int32_t, QMsg& msg);
    void SetTagConfigToBIM(int32_t, QMsg& msg);
    void SendInspection(int32_t, QMsg& msg);
    void Initialize(int32_t, QMsg& msg);
    void ChangeFSMStateBIMBridge(int32_t, QMsg& msg);
    void RequestBridgeProgress(int32_t, QMsg& msg);
    void Reset(int32_t, QMsg& msg);
    void RequestBridgeSubProject(int32_t, QMsg& msg);
    void RequestBridgeProgressRateSummary(int32_t, QMsg& msg);
    void RequestProjectInfoBridgeComponentRateDailyDetail(int32_t, QMsg& msg);

    void OnConfigLoaded(const Body& text);
    void OnConfigLoadFailed();
    void RequestInspections();
    void OnDetailLoaded(const std::shared_ptr<UI_BridgeInfoData>& data, const Body& reply);

    // Posts a request record to an operation. The request stays in the running list until it
    // completes either way; the callbacks run after it has left the list.
    template <class Request>
    std::shared_ptr<XHttpRequest> PostTracked(PostUrl op, const Request& request,
                                              std::function<void(const Body&)> onSuccees,
                                              std::function<void()> onFailed = {});
    void Untrack(const XHttpRequest* request);

    bool m_bInit = false;
    std::shared_ptr<TagDataDictionary> m_TagConfigDict = std::make_shared<TagDataDictionary>();
    std::shared_ptr<TagData> m_TagData;
    std::shared_ptr<BIMBridgeConfig> m_Config;
    XFSMBIMBridge m_FSMBIMBridge;
    std::string m_UrlConfigPrefix;
    // Details already fetched, by the component's scene node.
    std::map<const Node*, std::shared_ptr<UI_BridgeInfoData>> m_DictBridgeInfoData;
    std::shared_ptr<XHttpRequest> m_BridgeUnitRequest;
    // The configuration download of the unit project being opened.
    std::shared_ptr<XHttpRequest> m_ConfigRequest;
};

} // namespace orvex
