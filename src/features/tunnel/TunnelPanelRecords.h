#pragma once

#include <engine/json/JsonRecord.h>
#include <engine/scene/Node.h>
#include <features/common/BIMRecords.h>
#include <features/common/TagRecords.h>
#include <net/records/TunnelRecords.h>

#include <memory>
#include <string_view>

namespace orvex {

// Opening and injected data of the tunnel main panel. Neither field comes from the
// configuration file: the view fills both once the model has been built.
struct UI_BIMTunnelData {
    ORVEX_RECORD_EMPTY(UI_BIMTunnelData)
    std::shared_ptr<TunnelBuildSummaryResponse> progressData;
    std::map<int32_t, std::shared_ptr<TagData>> tagConfigDict;
};

// The tunnel configuration file: the BIM scene settings and the main panel's data.
struct BIMTunnelConfig : BIMConfig {
    using BodyBase = BIMConfig;
    UI_BIMTunnelData uiData;
    ORVEX_RECORD(BIMTunnelConfig, uiData)
};

// Opening data of the 3D progress windows.
struct UI_BIMTunnel3DData {
    static constexpr std::string_view kTypeName = "UI_BIMTunnel3DData";
    std::shared_ptr<TunnelBuildSummaryResponse> Data;
    Ref<Node> PivotPoint;
};

// Opening data of the rock-grade markers.
struct UI_RockLevel3DData {
    static constexpr std::string_view kTypeName = "UI_RockLevel3DData";
    std::shared_ptr<QueryProjectInfoProjectBuildRockResponse> data;
    float startPile = 0;
    float endPile = 0;
    Ref<Node> SpawPoint;
};

} // namespace orvex
