#pragma once

#include <content/CameraRecords.h>
#include <engine/json/JsonRecord.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// One named path of a traffic scene: its node name in the streamed scene and the description
// shown when it is selected.
struct PathData {
    std::string pathName;
    std::string pathContent;
    ORVEX_RECORD(PathData, pathName, pathContent)
};

// One construction scene of the plan: its streamed terrain, its camera and its paths.
struct TrafficAssuranceData {
    std::string name;
    std::vector<std::string> arraySceneConfig;
    int32_t EachBlockRange = 0;
    int32_t InsideOffset = 0;
    CameraConfig cameraConfig;
    std::vector<PathData> arrayPathData;
    ORVEX_RECORD(TrafficAssuranceData, name, arraySceneConfig, EachBlockRange, InsideOffset,
                 cameraConfig, arrayPathData)
};

// The plan ("config_traffic_assurance.json"): the scenes in drop-down order. It opens the
// plan's panel as its data (any record can open a panel; this one keeps no panel link, so it
// is a plain record that the JSON reader can fill).
struct TrafficAssuranceConfig {
    std::vector<TrafficAssuranceData> arrayData;
    // Carried by the file; nothing reads it.
    std::vector<std::string> selectAsset;
    ORVEX_RECORD(TrafficAssuranceConfig, arrayData, selectAsset)
};

} // namespace orvex
