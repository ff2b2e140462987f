/*
 * Turns the state and position numbers of beam records into Chinese display names, and a kind's
 * display name back into its enum value. Unknown input yields an empty string or no value: state 4
 * gives "养护", while -1 and 9 give nothing.
 */
#include <features/beamyard/BeamYardRecords.h>

namespace orvex {

std::string BeamState_CN(int32_t state) {
    static constexpr const char* NAMES[] = {"空闲", "绑扎", "立模", "浇筑", "养护",
                                            "张拉", "压浆", "存梁", "架梁"};
    if (state < 0 || state >= static_cast<int32_t>(std::size(NAMES))) return {};
    return NAMES[state];
}

std::string BeamPosition_CN(int32_t position) {
    switch (static_cast<BeamPosition>(position)) {
    case BeamPosition::N: return "内边梁";
    case BeamPosition::Z: return "中梁";
    case BeamPosition::W: return "外边梁";
    }
    return {};
}

std::optional<BridgeUnitType> BridgeUnitTypeFromName(std::string_view name) {
    for (const BridgeUnitTypeEntry& e : BRIDGE_UNIT_TYPES)
        if (e.name_CN == name) return e.type;
    return std::nullopt;
}

} // namespace orvex
