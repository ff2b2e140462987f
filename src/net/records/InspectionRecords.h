/*
 * Declares the records of the inspection query, whose reply lists model nodes that each carry
 * their safety and quality inspections in two separate lists.
 */
#pragma once

#include <net/XHttpResponse.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

// The numbers are written out because the type is stored as its int32_t code; renumbering would
// change what a received code means.
enum class InspectionType : int32_t {
    Safety = 0,
    Quality = 1,
};

struct QueryInspectionRectificationUnitRequest {
    int32_t project_unit_id = 0;
    int32_t tunnel_id = 0;
    ORVEX_RECORD(QueryInspectionRectificationUnitRequest, project_unit_id, tunnel_id)
};

struct Inspection {
    std::string inspection_id;
    std::string inspection_pile;
    std::string inspection_topic;
    std::string inspection_date;
    // Safety is also the default, so an entry whose type was not set looks like a safety
    // inspection.
    InspectionType inspection_type = InspectionType::Safety;
    ORVEX_RECORD(Inspection, inspection_id, inspection_pile, inspection_topic, inspection_date,
                 inspection_type)
};

// The inspections of one model node.
struct InspectionData {
    int32_t unit_id = 0;
    std::string orvex_flag;        // name of the model node
    int32_t project_unit_type = 0; // SceneType
    std::string pile_start;
    std::string pile_end;
    // Nothing here checks that an entry's inspection_type agrees with the list that holds it.
    std::vector<Inspection> safety_inspections;
    std::vector<Inspection> quality_inspections;
    ORVEX_RECORD(InspectionData, unit_id, orvex_flag, project_unit_type, pile_start, pile_end,
                 safety_inspections, quality_inspections)
};

// Not paged: only the result list.
struct QueryInspectionRectificationUnitResponse : XHttpResponseData {
    using BodyBase = XHttpResponseData;
    std::vector<InspectionData> result;
    ORVEX_RECORD(QueryInspectionRectificationUnitResponse, result)
};

} // namespace orvex
