/*
 * Declares the requests and replies of three bridge queries: the bridges of a unit project,
 * progress per component kind, and the daily entries of one component. The replies derive from
 * XHttpResponseDataSplit for the paging numbers and put their rows in `result`. The progress reply
 * nests one level deeper, as its rows hold a further list per component kind. That list carries
 * component types and numbers in the same form as the daily-entry request takes them.
 */
#pragma once

#include <net/XHttpResponse.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

// The bridges of a unit project.
struct QueryProjectInfoBridgeProjectRequest {
    int32_t bridge_project_bridge_unit_id_union = 0; // the unit project ID
    // Set to -1 by default, which keeps an unset page apart from page 0.
    int32_t page = -1;
    ORVEX_RECORD(QueryProjectInfoBridgeProjectRequest, bridge_project_bridge_unit_id_union, page)
};

struct QueryProjectInfoBridgeProjectResult {
    // Has the same name as the request's key, so rows gathered from several unit projects can
    // still be told apart.
    int32_t bridge_project_bridge_unit_id_union = 0;
    int32_t bridge_project_id = 0;
    std::string bridge_project_name;
    std::string bridge_project_bim_id;
    std::string bridge_project_pile_prefix;
    // Start and end are each split into a kilo and a meter part, both text. Convert them before
    // ordering: as strings, "9" sorts after "12".
    std::string bridge_project_pile_start_kilo;
    std::string bridge_project_pile_start_meter;
    std::string bridge_project_pile_end_kilo;
    std::string bridge_project_pile_end_meter;
    // A field of its own, not worked out from the start and end above, so changing those leaves it
    // as it was.
    std::string bridge_project_pile_length;
    ORVEX_RECORD(QueryProjectInfoBridgeProjectResult, bridge_project_bridge_unit_id_union,
                 bridge_project_id, bridge_project_name, bridge_project_bim_id,
                 bridge_project_pile_prefix, bridge_project_pile_start_kilo,
                 bridge_project_pile_start_meter, bridge_project_pile_end_kilo,
                 bridge_project_pile_end_meter, bridge_project_pile_length)
};

struct QueryProjectInfoBridgeProjectResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    std::vector<QueryProjectInfoBridgeProjectResult> result;
    ORVEX_RECORD(QueryProjectInfoBridgeProjectResponse, result)
};

// Progress of the components of a bridge unit, per component kind.
struct QueryProgressRateSummaryRequest {
    int32_t bridge_unit_id = 0;
    int32_t struct_type = 0;
    // A number, although the name reads like a yes or no; it is 0 unless the caller sets it.
    int32_t is_all_count = 0;
    int32_t bridge_unit_organ_id_union = 0;
    ORVEX_RECORD(QueryProgressRateSummaryRequest, bridge_unit_id, struct_type, is_all_count,
                 bridge_unit_organ_id_union)
};

// Has to be declared before QueryProgressRateSummaryResult, which holds a vector of it.
struct QueryProgressRateSummaryData {
    int32_t bridge_component_type = 0; // BridgeUnitType
    std::string bridge_component_type_string;
    std::string rate_daily_progress_detail_unit;
    int32_t total_num = 0;
    int32_t rate_month_plan_detail_num = 0;
    int32_t rate_daily_progress_detail_num = 0;
    // Stored beside total_num and the two progress numbers and not derived from them. The same
    // holds for total_finished_percent, so code that edits one value must update the others
    // itself.
    int32_t not_finished = 0;
    // This list and the next can differ in length, so match them by value and not by index: with
    // {"3"} here and {"1","2","3"} there, "3" is at index 0 in one and at index 2 in the other.
    std::vector<std::string> bridge_component_number_finish;
    std::vector<std::string> bridge_component_number_total;
    float total_finished_percent = 0.0f;
    ORVEX_RECORD(QueryProgressRateSummaryData, bridge_component_type, bridge_component_type_string,
                 rate_daily_progress_detail_unit, total_num, rate_month_plan_detail_num,
                 rate_daily_progress_detail_num, not_finished, bridge_component_number_finish,
                 bridge_component_number_total, total_finished_percent)
};

// One row per bridge unit, repeating the bridge's ID and name so that it can be shown without
// looking up the bridge list.
struct QueryProgressRateSummaryResult {
    int32_t bridge_unit_id = 0;
    int32_t bridge_project_id = 0;
    std::string bridge_project_name;
    std::string bridge_project_bim_id;
    std::vector<QueryProgressRateSummaryData> details;
    ORVEX_RECORD(QueryProgressRateSummaryResult, bridge_unit_id, bridge_project_id,
                 bridge_project_name, bridge_project_bim_id, details)
};

struct QueryProgressRateSummaryResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    // Two loops are needed to reach a figure: over these rows, then over the `details` of each.
    // Either list may be empty.
    std::vector<QueryProgressRateSummaryResult> result;
    ORVEX_RECORD(QueryProgressRateSummaryResponse, result)
};

// Daily progress entries of one bridge component.
struct QueryProjectInfoBridgeComponentRateDailyDetailRequest {
    int32_t bridge_component_project_id_union = 0;
    int32_t bridge_component_type = 0; // BridgeUnitType
    // Text, like the entries of the summary's component number lists, so one of those can be
    // passed on without conversion.
    std::string bridge_component_number;
    int32_t page = -1;
    ORVEX_RECORD(QueryProjectInfoBridgeComponentRateDailyDetailRequest,
                 bridge_component_project_id_union, bridge_component_type, bridge_component_number,
                 page)
};

struct QueryProjectInfoBridgeComponentRateDailyDetailResult {
    std::string bridge_component_number;
    // The day and the date further down are separate strings, and neither is checked or parsed
    // here. Code that sorts by time has to pick one and convert it.
    std::string rate_daily_progress_detail_day;
    std::string rate_daily_progress_detail_construction;
    std::string rate_daily_progress_detail_supervision;
    std::string rate_daily_progress_detail_date;
    ORVEX_RECORD(QueryProjectInfoBridgeComponentRateDailyDetailResult, bridge_component_number,
                 rate_daily_progress_detail_day, rate_daily_progress_detail_construction,
                 rate_daily_progress_detail_supervision, rate_daily_progress_detail_date)
};

struct QueryProjectInfoBridgeComponentRateDailyDetailResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    // An empty list is a valid value and is also the default, so it does not by itself show that
    // the query failed; the envelope's state tells that.
    std::vector<QueryProjectInfoBridgeComponentRateDailyDetailResult> result;
    ORVEX_RECORD(QueryProjectInfoBridgeComponentRateDailyDetailResponse, result)
};

} // namespace orvex
