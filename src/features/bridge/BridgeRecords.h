#pragma once

#include <engine/core/Body.h>
#include <engine/core/EnumName.h>
#include <engine/json/JsonRecord.h>
#include <engine/scene/Object.h>
#include <features/common/BIMRecords.h>
#include <framework/XFSMStateData.h>
#include <net/records/BridgeRecords.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class Node;

// One bridge location of the bridge configuration. subProjectData never comes from the file:
// the main panel attaches the bridge's server record when the sub-project list arrives.
struct BIMBridgeLocationData : BIMLocationData {
    using BodyBase = BIMLocationData;
    ORVEX_RECORD_EMPTY(BIMBridgeLocationData)

    QueryProjectInfoBridgeProjectResult subProjectData;
};

// Opening data of the bridge main panel. Only the location list is shown; the three strings
// are carried as the file has them.
struct UI_BIMBridgeData {
    std::string projectName;
    std::string pile;
    std::string length;
    std::vector<BIMBridgeLocationData> arrayBridgeLocationData;
    ORVEX_RECORD(UI_BIMBridgeData, projectName, pile, length, arrayBridgeLocationData)
};

// The bridge configuration file: the BIM scene settings and the main panel's data.
struct BIMBridgeConfig : BIMConfig {
    using BodyBase = BIMConfig;
    UI_BIMBridgeData uiData;
    ORVEX_RECORD(BIMBridgeConfig, uiData)
};

// One picked component: filled by the view on a pick, its result completed by the manager
// once the component's daily detail has arrived.
struct UI_BridgeInfoData {
    static constexpr std::string_view kTypeName = "UI_BridgeInfoData";
    Ref<Node> unitTransform;                       // the component's scene node
    int32_t bridge_component_project_id_union = 0; // bridge_project_id of the component's bridge
    BridgeUnitType bridge_component_type = BridgeUnitType::QM;
    std::string bridge_component_number; // the component node's name
    QueryProjectInfoBridgeComponentRateDailyDetailResult result;
};

// The bridge sub-states.
#define ORVEX_XFSM_STATES_BIMBRIDGE(X)                                                             \
    X(Idle, 0)                                                                                     \
    X(Roaming, 1)                                                                                  \
    X(Check, 2)
ORVEX_ENUM(XFSMStateBIMBridge, int32_t, ORVEX_XFSM_STATES_BIMBRIDGE)

// A pooled request to change the bridge sub-state; the receiver returns it to its pool.
class XFSMStateDataBIMBridge : public XFSMStateDataT<XFSMStateDataBIMBridge, XFSMStateBIMBridge> {
public:
    static constexpr std::string_view kTypeName = "XFSMStateDataBIMBridge";
};

} // namespace orvex
