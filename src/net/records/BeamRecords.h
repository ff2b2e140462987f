/*
 * Declares the requests and replies of three beam queries: counts of a yard, its beds, and the
 * beams themselves. A reply derives from XHttpResponseDataSplit, which brings the paging numbers,
 * and adds a `result` vector of row structs. ORVEX_RECORD is given the fields by name, so a new
 * field has to be added to that list as well as to the struct.
 */
#pragma once

#include <net/XHttpResponse.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

// Beam counts of a precast beam yard.
struct QueryWisdomBeamBeamFieldSummaryRequest {
    // Starts at -1 while the IDs start at 0, so a request with the page left unset differs from
    // one for page 0.
    int32_t page = -1;
    int32_t beam_field_id = 0;
    int32_t organ_id = 0;
    ORVEX_RECORD(QueryWisdomBeamBeamFieldSummaryRequest, page, beam_field_id, organ_id)
};

// The three counts are independent fields; setting one does not update the others.
struct QueryWisdomBeamBeamFieldSummaryResult {
    int32_t beam_count = 0;
    int32_t beam_finish_count = 0;
    int32_t beam_not_finish_count = 0;
    ORVEX_RECORD(QueryWisdomBeamBeamFieldSummaryResult, beam_count, beam_finish_count,
                 beam_not_finish_count)
};

// The macro lists just `result`; the paging fields are listed by the base's own macro, and
// BodyBase names that base.
struct QueryWisdomBeamBeamFieldSummaryResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    std::vector<QueryWisdomBeamBeamFieldSummaryResult> result;
    ORVEX_RECORD(QueryWisdomBeamBeamFieldSummaryResponse, result)
};

// Beds of a beam yard.
struct QueryWisdomBeamFieldPieceStatRequest {
    int32_t page = -1;
    int32_t beam_field_id = 0; // the unit project ID
    ORVEX_RECORD(QueryWisdomBeamFieldPieceStatRequest, page, beam_field_id)
};

struct QueryWisdomBeamFieldPieceStatResult {
    std::string beam_field_name;
    // A plain number has no state for "not given", so a 0 here may be a real zero or the default.
    int32_t beam_field_preset = 0;
    int32_t beam_field_cap = 0;
    ORVEX_RECORD(QueryWisdomBeamFieldPieceStatResult, beam_field_name, beam_field_preset,
                 beam_field_cap)
};

struct QueryWisdomBeamFieldPieceStatResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    std::vector<QueryWisdomBeamFieldPieceStatResult> result;
    ORVEX_RECORD(QueryWisdomBeamFieldPieceStatResponse, result)
};

// Beams of a yard: by status bounds (the beam list) or by the three bed numbers (a bed's detail).
struct QueryWisdomBeamPieceInfoRequest {
    // No field says which of the two uses is meant. The caller fills either the bounds or the bed
    // numbers and leaves the others at 0 or empty.
    int32_t beam_field_id = 0;
    // The upper bound stands before the lower one, here and in the macro's list, so code that goes
    // by position must keep that order.
    int32_t wisdom_beam_piece_status_upper = 0;
    int32_t wisdom_beam_piece_status_lower = 0;
    // The bed numbers are text, so "01" keeps its leading zero and an empty value differs from
    // "0".
    std::string daily_progress_info_bz_num;
    std::string daily_progress_info_lm_num;
    std::string daily_progress_info_cl_num;
    ORVEX_RECORD(QueryWisdomBeamPieceInfoRequest, beam_field_id, wisdom_beam_piece_status_upper,
                 wisdom_beam_piece_status_lower, daily_progress_info_bz_num,
                 daily_progress_info_lm_num, daily_progress_info_cl_num)
};

struct QueryWisdomBeamPieceInfoResult {
    int32_t beam_field_id = 0;
    std::string beam_field_name;
    std::string daily_progress_info_name;
    std::string daily_progress_info_serial;
    std::string daily_progress_info_type;
    int32_t wisdom_beam_piece_position = 0; // BeamPosition
    // Held as text; convert it before calculating or comparing by size.
    std::string daily_progress_info_length;
    std::string daily_progress_info_tong;
    // Kept as a raw number, so a code without a BeamState name can still be stored; code that
    // converts it has to handle that case.
    int32_t wisdom_beam_piece_status = 0; // BeamState
    // These three have the names and types of the request's bed numbers, so together with
    // beam_field_id they can be copied from a row into a detail request.
    std::string daily_progress_info_bz_num;
    std::string daily_progress_info_lm_num;
    std::string daily_progress_info_cl_num;
    // bz, lm and cl exist both with and without the _num ending. They are separate fields, and
    // since both forms are strings the compiler will not notice a mix-up.
    std::string daily_progress_info_bz;
    std::string daily_progress_info_lm;
    std::string daily_progress_info_jz;
    std::string daily_progress_info_yh;
    std::string daily_progress_info_zl;
    std::string daily_progress_info_yf;
    std::string daily_progress_info_cl;
    ORVEX_RECORD(QueryWisdomBeamPieceInfoResult, beam_field_id, beam_field_name,
                 daily_progress_info_name, daily_progress_info_serial, daily_progress_info_type,
                 wisdom_beam_piece_position, daily_progress_info_length, daily_progress_info_tong,
                 wisdom_beam_piece_status, daily_progress_info_bz_num, daily_progress_info_lm_num,
                 daily_progress_info_cl_num, daily_progress_info_bz, daily_progress_info_lm,
                 daily_progress_info_jz, daily_progress_info_yh, daily_progress_info_zl,
                 daily_progress_info_yf, daily_progress_info_cl)
};

struct QueryWisdomBeamPieceInfoResponse : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    // Its size is independent of the inherited total_count; nothing here keeps the two equal.
    std::vector<QueryWisdomBeamPieceInfoResult> result;
    ORVEX_RECORD(QueryWisdomBeamPieceInfoResponse, result)
};

} // namespace orvex
