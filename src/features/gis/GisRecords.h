#pragma once

#include <content/CameraRecords.h>
#include <engine/json/JsonRecord.h>
#include <features/common/TagRecords.h>
#include <framework/ui/UIPanelData.h>
#include <net/XHttpResponse.h>
#include <net/records/UnitProjectRecords.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The GIS configuration of a user ("config_gis.json" or the file the user data names): the
// streaming configurations of the road model, the camera, and the unit-project and video
// markers. The last two members never come from the file: the manager sets them at run time.
struct GisConfig {
    std::vector<std::string> arraySceneConfig;
    int32_t EachBlockRange = 0;
    int32_t InsideOffset = 0;
    CameraConfig cameraConfig;
    std::vector<TagData> arrayTagData;
    std::vector<VideoData> arrayVideoData;
    ORVEX_RECORD(GisConfig, arraySceneConfig, EachBlockRange, InsideOffset, cameraConfig,
                 arrayTagData, arrayVideoData)

    // The cleaned unit project list of the server; null until it has arrived.
    std::shared_ptr<QueryAllUnitProjectInfoResponse> projectGroupData;
    // Whether the view flies back to the last saved camera position when it opens.
    bool moveToLastCameraPosition = false;
};

// The tunnel summary card's input: progress lengths of one organisation's tunnels.
struct QuerySumTunnelTypeProgressResult {
    std::string organ_name;
    float length_percent = 0;
    float length_finish_day = 0;
    float length_finish_week = 0;
    float length_finish_month = 0;
    float length_finish_year = 0;
    float length_finish_total = 0;
    float length_left = 0;
    std::string rate_daily_progress_detail_unit;
    ORVEX_RECORD(QuerySumTunnelTypeProgressResult, organ_name, length_percent, length_finish_day,
                 length_finish_week, length_finish_month, length_finish_year, length_finish_total,
                 length_left, rate_daily_progress_detail_unit)
};

struct QuerySumTunnelTypeProgressResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    std::vector<QuerySumTunnelTypeProgressResult> result;
    ORVEX_RECORD(QuerySumTunnelTypeProgressResponse, result)
};

// Opening data of the progress summary panel; it carries nothing the panel reads.
struct UI_GISProgressData : UIPanelData {
    static constexpr std::string_view kTypeName = "UI_GISProgressData";
    using BodyBase = UIPanelData;
};

} // namespace orvex
