/*
 * Data records for three tunnel queries: build summary, rock grades and geology predictions. A
 * request carries one tunnel's ID, and the matching response holds a vector of results. Build
 * summaries nest a list of finished stretches, and predictions nest a list of situations. Apart
 * from the optional text, members start as zeros, empty strings or empty vectors. Each struct
 * names its members again in ORVEX_RECORD, so a new member has to be added in both places to be
 * part of the record.
 */
#pragma once

#include <net/XHttpResponse.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

// One finished stretch of one tunnel part.
struct TunnelProgressData {
    int32_t dig_method = 0;
    std::string part_proj;
    std::string part_date;
    std::string end_date;
    // Lengths and locations are text, so they have to be parsed before any arithmetic or
    // comparison by size.
    std::string pile_length;
    std::string location_start;
    std::string location_end;
    std::string length;
    // Held as a plain integer, so it can carry a number the enum doesn't define; check the value
    // before casting.
    int32_t location_type = 0; // TunnelUnitType_EN
    ORVEX_RECORD(TunnelProgressData, dig_method, part_proj, part_date, end_date, pile_length,
                 location_start, location_end, length, location_type)
};

struct TunnelBuildSummaryRequest {
    int32_t tunnel_unit_id = 0;
    ORVEX_RECORD(TunnelBuildSummaryRequest, tunnel_unit_id)
};

struct TunnelBuildSummaryResult {
    int32_t tunnel_unit_id = 0;
    std::string pile_start;
    std::string pile_end;
    // A number, unlike the pile fields beside it, and not clamped to a range here.
    float progress = 0.0f;
    std::vector<TunnelProgressData> extra;
    ORVEX_RECORD(TunnelBuildSummaryResult, tunnel_unit_id, pile_start, pile_end, progress, extra)
};

// BodyBase repeats the direct base, so the two have to change together.
struct TunnelBuildSummaryResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    std::vector<TunnelBuildSummaryResult> result;
    // Names only the member declared here; the base's own fields are left to the base.
    ORVEX_RECORD(TunnelBuildSummaryResponse, result)
};

// Rock grades along a tunnel.
struct QueryProjectInfoProjectBuildRockRequest {
    int32_t project_build_id_union = 0; // the tunnel's unit ID
    // The constructor below suppresses the implicit default one, so it is asked for here to allow
    // an empty request that is filled in later.
    QueryProjectInfoProjectBuildRockRequest() = default;
    explicit QueryProjectInfoProjectBuildRockRequest(int32_t id) : project_build_id_union(id) {}
    ORVEX_RECORD(QueryProjectInfoProjectBuildRockRequest, project_build_id_union)
};

struct TunnelRockLevelResult {
    int32_t project_build_id_union = 0;
    int32_t project_build_rock_id = 0;
    std::string rock_pile_start;
    std::string rock_pile_end;
    std::string lining_pile_length;
    std::string rock;
    ORVEX_RECORD(TunnelRockLevelResult, project_build_id_union, project_build_rock_id,
                 rock_pile_start, rock_pile_end, lining_pile_length, rock)
};

struct QueryProjectInfoProjectBuildRockResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    std::vector<TunnelRockLevelResult> result;
    ORVEX_RECORD(QueryProjectInfoProjectBuildRockResponse, result)
};

// Geology predictions ahead of a tunnel face.
struct QueryGeologyPredictRequest {
    int32_t project_build_id_union = 0;
    QueryGeologyPredictRequest() = default;
    // Explicit, so a bare integer can't silently turn into a request.
    explicit QueryGeologyPredictRequest(int32_t id) : project_build_id_union(id) {}
    ORVEX_RECORD(QueryGeologyPredictRequest, project_build_id_union)
};

struct QueryGeologyPredictList {
    int32_t geology_predict_id_union = 0;
    int32_t gpsituation_id = 0;
    std::string situation_start;
    std::string situation_end;
    std::string situation_length;
    std::string situation_rock_dst;
    std::string situation_rock_src;
    // Being optional keeps "no value" apart from an empty string; test it before dereferencing.
    std::optional<std::string> disasters; // nothing when the key is missing or null
    ORVEX_RECORD(QueryGeologyPredictList, geology_predict_id_union, gpsituation_id, situation_start,
                 situation_end, situation_length, situation_rock_dst, situation_rock_src, disasters)
};

struct QueryGeologyPredictResult {
    int32_t gp_id = 0;
    int32_t project_build_id_union = 0;
    std::string pre_date;
    std::string pre_start;
    std::string pre_end;
    std::string pre_length;
    std::string unit_proj_name;
    std::string unit_proj_pile_start;
    std::string unit_proj_pile_end;
    // Each prediction owns its situations by value, so copying a result copies the whole list.
    std::vector<QueryGeologyPredictList> situation_list;
    ORVEX_RECORD(QueryGeologyPredictResult, gp_id, project_build_id_union, pre_date, pre_start,
                 pre_end, pre_length, unit_proj_name, unit_proj_pile_start, unit_proj_pile_end,
                 situation_list)
};

struct QueryGeologyPredictResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    std::vector<QueryGeologyPredictResult> result;
    ORVEX_RECORD(QueryGeologyPredictResponse, result)
};

} // namespace orvex
