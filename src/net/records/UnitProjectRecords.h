/*
 * Data records for two list queries made for an organisation node: unit projects and video points.
 * Both requests have the same shape, a page and a node. Both responses put the same four paging
 * numbers beside a vector of results. The two pairs share no type of their own, so a change to the
 * paging has to be made in each response.
 */
#pragma once

#include <net/XHttpResponse.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

// Unit projects of the user's organisation node (the GIS markers).
struct QueryAllUnitProjectInfoRequest {
    // Starts at -1 rather than 0, so a request whose page was never set differs from one that
    // names page 0.
    int32_t page = -1;
    // Zero until the caller fills it in; UserData has a field of the same name and type.
    int32_t organ_node = 0;
    ORVEX_RECORD(QueryAllUnitProjectInfoRequest, page, organ_node)
};

struct QueryAllUnitProjectInfoResult {
    int32_t unit_project_id = 0;
    std::string organ;
    int32_t organ_id_union = 0;
    std::string unit_project_name;
    std::string unit_project_tag;
    // An integer rather than the enum, so an unknown scene type survives in the record and has to
    // be handled where it is used.
    int32_t unit_project_type = 0; // SceneType
    std::string unit_project_pile_prefix;
    // The start is split into two text parts, as is the end below. Parse both parts before
    // comparing positions: as text, "9" sorts after "10".
    std::string unit_project_pile_start_kilo;
    std::string unit_project_pile_start_meter;
    std::string unit_project_pile_end_kilo;
    std::string unit_project_pile_end_meter;
    std::string unit_project_pile_length;
    std::string unit_project_bed;
    std::string unit_project_slice;
    // An integer, unlike the bool after it, so it can hold values other than 0 and 1.
    int32_t unit_project_is_bim = 0;
    bool unit_project_is_show = false;
    std::string unit_project_plan;
    std::string unit_project_build;
    ORVEX_RECORD(QueryAllUnitProjectInfoResult, unit_project_id, organ, organ_id_union,
                 unit_project_name, unit_project_tag, unit_project_type, unit_project_pile_prefix,
                 unit_project_pile_start_kilo, unit_project_pile_start_meter,
                 unit_project_pile_end_kilo, unit_project_pile_end_meter, unit_project_pile_length,
                 unit_project_bed, unit_project_slice, unit_project_is_bim, unit_project_is_show,
                 unit_project_plan, unit_project_build)
};

// Declares the four paging fields itself (not built on XHttpResponseDataSplit).
struct QueryAllUnitProjectInfoResponse : XHttpResponseData {
    using BodyBase = XHttpResponseData;
    // These start at 0, so an unfilled response reads as having no rows and no pages; page also
    // starts at 0 here, not at the request's -1.
    int32_t total_count = 0;
    int32_t total_pages = 0;
    int32_t page = 0;
    int32_t page_size = 0;
    std::vector<QueryAllUnitProjectInfoResult> result;
    ORVEX_RECORD(QueryAllUnitProjectInfoResponse, total_count, total_pages, page, page_size, result)
};

// Video points of the user's organisation node.
struct QueryYsyVideoListRequest {
    int32_t page = -1;
    int32_t organ_node = 0;
    ORVEX_RECORD(QueryYsyVideoListRequest, page, organ_node)
};

struct QueryYsyVideoListResult {
    int32_t video_id = 0;
    std::string camera;
    // One text field for each form of the stream, all empty by default; no order of preference is
    // set here.
    std::string video_rtmp;
    std::string video_rtsp;
    std::string video_http;
    std::string video_ezopen;
    std::string camera_pic;
    std::string camera_dev_serial;
    std::string camera_channel;
    int32_t camera_control = 0;
    // Kept apart from organ_id below; nothing in the record makes the two agree.
    int32_t organ_id_union = 0;
    int32_t camera_order = 0;
    int32_t camera_status = 0;
    int32_t account_id_union = 0;
    std::string camera_submit_time;
    std::string url;
    int32_t organ_id = 0;
    std::string organ;
    int32_t organ_pid = 0;
    int32_t organ_type = 0;
    std::string video_tag_bim;
    // Follows the order of the declarations, which makes a forgotten member easier to spot.
    ORVEX_RECORD(QueryYsyVideoListResult, video_id, camera, video_rtmp, video_rtsp, video_http,
                 video_ezopen, camera_pic, camera_dev_serial, camera_channel, camera_control,
                 organ_id_union, camera_order, camera_status, account_id_union, camera_submit_time,
                 url, organ_id, organ, organ_pid, organ_type, video_tag_bim)
};

struct QueryYsyVideoListResponse : XHttpResponseData {
    using BodyBase = XHttpResponseData;
    int32_t total_count = 0;
    int32_t total_pages = 0;
    int32_t page = 0;
    int32_t page_size = 0;
    std::vector<QueryYsyVideoListResult> result;
    ORVEX_RECORD(QueryYsyVideoListResponse, total_count, total_pages, page, page_size, result)
};

} // namespace orvex
