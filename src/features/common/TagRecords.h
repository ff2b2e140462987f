#pragma once

#include <content/CameraRecords.h>
#include <engine/json/JsonRecord.h>
#include <framework/SceneType.h>
#include <net/records/UnitProjectRecords.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The marker of one unit project in the GIS configuration: where the camera flies to for it,
// what kind it is and which configuration file the feature managers read for it. The server
// record and its name are filled in at run time, once the unit project list has arrived.
struct TagData {
    std::string projectName;
    std::string project_orvex; // the marker key, matched against the server's unit_project_tag
    Vector3Data position;
    Vector3Data rotation;
    float distance = 0;
    SceneType sceneType = SceneType::Empty;
    std::string urlConfig;
    QueryAllUnitProjectInfoResult projectData;
    ORVEX_RECORD(TagData, projectName, project_orvex, position, rotation, distance, sceneType,
                 urlConfig, projectData)
};

// The marker of one video camera; serverData is filled in at run time from the video list.
struct VideoData {
    std::string video_tag_bim;
    Vector3Data position;
    Vector3Data rotation;
    float distance = 0;
    QueryYsyVideoListResult serverData;
    ORVEX_RECORD(VideoData, video_tag_bim, position, rotation, distance, serverData)

    // A video marker is shown only once a server record with a tag has been matched to it.
    bool HasServerData() const { return !serverData.video_tag_bim.empty(); }
};

// A list of markers as a file may hold them; kept for the data model, nothing reads it.
struct TagConfig {
    std::vector<TagData> arrayData;
    ORVEX_RECORD(TagConfig, arrayData)
};

// Unit project ID -> marker, as the GIS manager hands it to the feature managers. The markers
// are the same objects as those of the GIS configuration (each pointer keeps the configuration
// it belongs to alive), so a feature sees the server data matched into them.
struct TagDataDictionary : std::map<int32_t, std::shared_ptr<TagData>> {
    static constexpr std::string_view kTypeName = "TagDataDictionary";
};

} // namespace orvex
