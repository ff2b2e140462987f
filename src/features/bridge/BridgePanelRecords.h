#pragma once

#include <framework/ui/UIPanelData.h>
#include <net/records/InspectionRecords.h>

#include <string_view>
#include <utility>
#include <vector>

namespace orvex {

// Opening data of the inspection list: the inspections of one mark, in mark order, and the
// mark's type, which decides the list's title and the type reported to the host.
struct UI_InspectionListData : UIPanelData {
    static constexpr std::string_view kTypeName = "UI_InspectionListData";
    using BodyBase = UIPanelData;

    UI_InspectionListData(std::vector<Inspection> list, InspectionType type)
        : inspectionList(std::move(list)), inspectionType(type) {}

    std::vector<Inspection> inspectionList;
    InspectionType inspectionType = InspectionType::Safety;
};

} // namespace orvex
