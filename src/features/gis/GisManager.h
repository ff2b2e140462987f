#pragma once

#include <features/common/TagRecords.h>
#include <features/gis/GisRecords.h>
#include <framework/QMgrBehaviour.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orvex {

class QMsg;
class XHttpRequest;

// Holds the data of the GIS overview: the user's GIS configuration, the unit projects and video
// cameras of the user's organisation matched to the configuration's markers, and the map from
// unit project ID to marker that the feature managers open unit projects with. Opens and closes
// the GIS view when the GIS state is entered and left, turns a tapped marker into a state change
// or a camera flight, and loads the stored progress summaries for the summary panel.
class GisManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(GisManager)
public:
    static constexpr int32_t kManagerId = 7000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* FILE_NAME_CONFIG_GIS = "config_gis.json";
    static constexpr const char* WAIT_PROJECT_LIST = "QueryAllUnitProjectInfoResponse";
    static constexpr const char* WAIT_VIDEO_LIST = "QueryYsyVideoListResponse";
    static constexpr const char* FILE_BRIDGE_SUMMARY = "QueryProgressRateSummaryResponse.json";
    static constexpr const char* FILE_BEAM_SUMMARY = "QueryWisdomBeamBeamFieldSummaryResponse.json";
    static constexpr const char* FILE_ROAD_SUMMARY = "QueryRoadBaseBuildStatResponse.json";

    const std::shared_ptr<GisConfig>& Config() const { return m_Config; }
    const std::shared_ptr<TagDataDictionary>& TagConfigDict() const { return m_TagConfigDict; }
    int32_t SelectedOrganID() const { return m_SelectedOrganID; }
    int32_t OrganNode() const { return m_OrganNode; }
    const std::string& ConfigFileName() const { return m_ConfigFileName; }

protected:
    void OnAwake() override;
    void OnInitAllOtherManagers() override;
    void OnFinishAllEventsInside() override;

private:
    void OnInitManagerConfig(int32_t, QMsg& msg);
    void OnSetUserData(int32_t, QMsg& msg);
    void OnInitGIS(int32_t, QMsg& msg);
    void OnResetGIS(int32_t, QMsg& msg);
    void OnSceneTransfer(int32_t, QMsg& msg);
    void OnSendPosition2Camera(int32_t, QMsg& msg);
    void OnLoadGISProgress(int32_t, QMsg& msg);
    void OnSetProgressSummaryOrganID(int32_t, QMsg& msg);

    void OnConfigLoaded(const Body& text);
    void OnConfigLoadFailed();
    void OnProjectListLoaded(const Body& body);
    void OnProjectListFailed();
    void OnVideoListLoaded(const Body& body);
    void OnVideoListFailed();
    void SetProjectConfig(const std::shared_ptr<QueryAllUnitProjectInfoResponse>& response);
    void SetVideoConfig(const std::shared_ptr<QueryYsyVideoListResponse>& response);
    void RequestLists();
    void StopListRequests();

    // A stored summary arrived: its first result makes one card.
    template <class Response>
    void OnSummaryLoaded(const Body& text);

    std::string m_ConfigFileName;
    int32_t m_OrganNode = 0;
    std::string m_UrlConfigPrefix;
    std::shared_ptr<GisConfig> m_Config;
    bool m_bInit = false;
    std::shared_ptr<TagDataDictionary> m_TagConfigDict = std::make_shared<TagDataDictionary>();
    std::shared_ptr<XHttpRequest> m_LastHTTPRequest;
    std::shared_ptr<XHttpRequest> m_LastVideoHTTPRequest;
    int32_t m_SelectedOrganID = 0;
};

} // namespace orvex
