/*
 * Declares the road-base progress query, whose reply rows hold an overall percentage and a list of
 * details per kind of work, along with the display names of those kinds.
 */
#pragma once

#include <net/XHttpResponse.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Kinds of road-base work.
enum class RoadBasePartType : int32_t {
    // The codes have gaps, such as 102 to 110, so they cannot serve as array indexes.
    Fill = 101,
    Excavation = 102,
    Culvert = 110,
    Protection = 120,
    Drainage = 130,
};

// Display name of a road-base work kind; empty for a code without one.
constexpr std::string_view RoadProgressType_CN(RoadBasePartType type) {
    // Without a default, a compiler can warn when a new kind has no name here. Codes outside the
    // enum reach the empty return below.
    switch (type) {
    case RoadBasePartType::Fill: return "填方";
    case RoadBasePartType::Excavation: return "挖方";
    case RoadBasePartType::Culvert: return "涵洞";
    case RoadBasePartType::Protection: return "边坡防护";
    case RoadBasePartType::Drainage: return "排水";
    }
    return {};
}

struct QueryRoadBaseBuildStatRequest {
    int32_t page = -1;
    int32_t organ_id = 0;
    ORVEX_RECORD(QueryRoadBaseBuildStatRequest, page, organ_id)
};

struct QueryRoadBaseBuildStatDetail {
    // No enumerator has the value 0, so an unset kind gets an empty display name and is not taken
    // for Fill.
    RoadBasePartType road_base_part_type = static_cast<RoadBasePartType>(0);
    // The amounts are text while the percentage is a float; convert them before calculating, and
    // keep the unit below with them.
    std::string rate_month_plan_detail_num;
    std::string rate_daily_progress_detail_num;
    float rate_month_plan_detail_percent = 0.0f;
    std::string rate_daily_progress_detail_unit;
    ORVEX_RECORD(QueryRoadBaseBuildStatDetail, road_base_part_type, rate_month_plan_detail_num,
                 rate_daily_progress_detail_num, rate_month_plan_detail_percent,
                 rate_daily_progress_detail_unit)
};

struct QueryRoadBaseBuildStatResult {
    // Separate from the percentages in `details`; it is not computed from them here.
    float rate_month_plan_detail_percent = 0.0f;
    std::vector<QueryRoadBaseBuildStatDetail> details;
    ORVEX_RECORD(QueryRoadBaseBuildStatResult, rate_month_plan_detail_percent, details)
};

struct QueryRoadBaseBuildStatResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    std::vector<QueryRoadBaseBuildStatResult> result;
    ORVEX_RECORD(QueryRoadBaseBuildStatResponse, result)
};

} // namespace orvex
