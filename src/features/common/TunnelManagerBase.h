#pragma once

#include <engine/core/Log.h>
#include <features/common/BIMManagerBase.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <net/records/TunnelRecords.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orvex {

// What the managers of the two tunnel scenes (tunnel progress, geology prediction) share on top
// of the BIM manager base: the configuration carries the unit project table, leaving closes
// the view and stops every request of the visit, and the tunnel progress file is fetched from
// beside the configurations on request.
template <class ConfigRecord>
class TunnelManagerBase : public BIMManagerBase {
public:
    static constexpr const char* FILE_PROGRESS = "QueryProgressTunnelSummaryResponse.json";

    int32_t UnitProjectId() const { return m_UnitProjectId; }
    const std::shared_ptr<ConfigRecord>& Config() const { return m_Config; }

protected:
    // The events of one tunnel scene.
    struct SceneEvents {
        QEventID openView;
        QEventID closeView;
        QEventID progressLoaded;
    };

    TunnelManagerBase(const Opening& opening, const SceneEvents& events)
        : BIMManagerBase(opening), m_Events(events) {}

    void OnUnitProjectChosen(int32_t id) override { m_UnitProjectId = id; }

    void OnConfigLoaded(const Body& text) override {
        std::shared_ptr<ConfigRecord> config = ReadConfig<ConfigRecord>(text);
        if (!config) return;
        config->tagConfigDict = *m_TagConfigDict;
        OnConfigRead(*config);
        m_Config = config;
        SendEvent(m_Events.openView, Body(m_Config));
        m_bInit = true;
    }
    // The configuration has been read and given the project data and the table.
    virtual void OnConfigRead(ConfigRecord& /*config*/) {}

    void Reset(int32_t, QMsg&) {
        // Requests still running belong to the visit that is ending.
        StopAllHttpRequest();
        if (m_bInit) {
            m_TagData.reset();
            m_Config.reset();
            SendEvent(m_Events.closeView);
        }
        m_UnitProjectId = -1;
        m_bInit = false;
    }

    void RequestProgress(int32_t, QMsg&) {
        if (ClassExtention::IsNull(m_Config)) return;
        GetTextTracked(m_UrlConfigPrefix + FILE_PROGRESS,
                       [this](const Body& body) { OnProgressLoaded(body); });
    }
    // The progress has been handed to the view.
    virtual void OnProgressSent(const TunnelBuildSummaryResponse& /*response*/) {}

    std::shared_ptr<ConfigRecord> m_Config;
    int32_t m_UnitProjectId = -1;

private:
    void OnProgressLoaded(const Body& text) {
        std::shared_ptr<TunnelBuildSummaryResponse> response =
            ReadJsonBody<TunnelBuildSummaryResponse>(text, [](const std::string&) {});
        if (ClassExtention::IsNull(response)) return;
        if (response->result.empty()) {
            Log::Error("queryProgressRateSummaryResponse.result.Length is 0!");
            return;
        }
        SendEvent(m_Events.progressLoaded, Body(response));
        OnProgressSent(*response);
    }

    SceneEvents m_Events;
};

} // namespace orvex
