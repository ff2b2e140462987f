#pragma once

#include <features/common/TagRecords.h>
#include <features/prediction/PredictionRecords.h>
#include <framework/QMgrBehaviour.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvex {

class QMsg;
class XHttpRequest;
struct Body;

// The manager of the geology prediction scene: resolves the unit project the host asked for,
// downloads its prediction configuration and hands it to the prediction view, and fetches the
// tunnel progress file on request. The prediction records themselves come from the host.
class TunnelPredictionManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(TunnelPredictionManager)
public:
    static constexpr int32_t kManagerId = 14000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "TunnelPredictionManager";
    static constexpr const char* FILE_PROGRESS = "QueryProgressTunnelSummaryResponse.json";

    bool IsInit() const { return m_bInit; }
    int32_t UnitProjectId() const { return m_UnitProjectId; }
    const std::shared_ptr<TunnelPredictionConfig>& Config() const { return m_Config; }

protected:
    void OnAwake() override;
    void OnBeforeDestroy() override;
    void OnFinishAllEventsInside() override;

private:
    void InitManagerConfig(int32_t, QMsg& msg);
    void SetTagConfigToBIM(int32_t, QMsg& msg);
    void Initialize(int32_t, QMsg& msg);
    void Reset(int32_t, QMsg& msg);
    void RequestTunnelPredictProgress(int32_t, QMsg& msg);

    void OnConfigLoaded(const Body& text);
    void OnProgressLoaded(const Body& text);

    // Keeps a started request in the running list until it completes either way.
    void Track(const std::function<std::shared_ptr<XHttpRequest>(std::function<void()>)>& start);

    bool m_bInit = false;
    std::shared_ptr<TagDataDictionary> m_TagConfigDict = std::make_shared<TagDataDictionary>();
    std::shared_ptr<TagData> m_TagData;
    std::shared_ptr<TunnelPredictionConfig> m_Config;
    std::string m_UrlConfigPrefix;
    int32_t m_UnitProjectId = -1;
};

} // namespace orvex
