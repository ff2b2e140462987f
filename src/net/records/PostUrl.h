#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvex {

// The server's operations. The operation name in the address is the member name; the request
// and response record classes are the member name followed by "Request" and "Response".
enum class PostUrl : int32_t {
    QueryAllUnitProjectInfo = 0,
    TunnelBuildSummary = 1,
    QueryProjectInfoBridgeProject = 2,
    QueryProgressRateSummary = 3,
    QueryRoadBaseBuildStat = 4,
    QueryWisdomBeamBeamFieldSummary = 5,
    QueryProjectInfoBridgeComponentRateDailyDetail = 6,
    QueryInspectionRectificationUnit = 7,
    QueryWisdomBeamFieldPieceStat = 8,
    QueryWisdomBeamPieceInfo = 9,
    QueryProjectInfoProjectBuildRock = 10,
    QueryGeologyPredict = 11,
    QueryYsyVideoList = 12,
};

inline constexpr std::array<std::string_view, 13> POST_URL_NAMES = {
    "QueryAllUnitProjectInfo",
    "TunnelBuildSummary",
    "QueryProjectInfoBridgeProject",
    "QueryProgressRateSummary",
    "QueryRoadBaseBuildStat",
    "QueryWisdomBeamBeamFieldSummary",
    "QueryProjectInfoBridgeComponentRateDailyDetail",
    "QueryInspectionRectificationUnit",
    "QueryWisdomBeamFieldPieceStat",
    "QueryWisdomBeamPieceInfo",
    "QueryProjectInfoProjectBuildRock",
    "QueryGeologyPredict",
    "QueryYsyVideoList",
};

// The member name of an operation ("" for a value outside the list).
constexpr std::string_view PostUrlName(PostUrl op) {
    const auto i = static_cast<size_t>(op);
    return i < POST_URL_NAMES.size() ? POST_URL_NAMES[i] : std::string_view();
}

} // namespace orvex
