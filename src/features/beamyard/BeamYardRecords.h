#pragma once

// The beam yard's records and kinds, shared by its manager, view and panels.
//
// Names the yard model and the sample data agree on (the yard model generator builds exactly
// these, the server's beam records use exactly these numbers):
//   steel binding beds  children of "ManufactureRoot_SteelBinding": BZ-01 .. BZ-04
//   casting beds        children of "ManufactureRoot_Normal":       LM-01 .. LM-06
//   sprays              children of "SprayRoot_Normal", one per casting bed, named as the bed
//   storage beds 30 m   children of "StoreRoot_30":                 CL-01 .. CL-04
//   storage beds 25 m   children of "StoreRoot_25":                 CL-05 .. CL-06
//   beam templates      "YZL_{N|Z|W}_{25|30}_{1..7}", the steel cage being state 1
// The server's beams are of the kind "预制梁" except one of the unknown kind "T梁".

#include <engine/core/Body.h>
#include <engine/core/EnumName.h>
#include <engine/json/JsonRecord.h>
#include <engine/scene/Object.h>
#include <features/common/BIMRecords.h>
#include <framework/XFSMStateData.h>
#include <net/records/BeamRecords.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class Node;

// The kind of a bed, and of the area a camera location shows.
#define ORVEX_BED_TYPES(X)                                                                         \
    X(SteelBinding, 1)                                                                             \
    X(Normal, 2)                                                                                   \
    X(Store, 3)
ORVEX_ENUM(BedType, int32_t, ORVEX_BED_TYPES)

// The production step of a beam piece. None and Setup are not shown in the yard; 1 stands on a
// steel binding bed, 2 to 6 on a casting bed (4 with the bed's spray running), 7 on a storage
// bed.
#define ORVEX_BEAM_STATES(X)                                                                       \
    X(None, 0)                                                                                     \
    X(SteelBinding, 1)                                                                             \
    X(TemplateInstallation, 2)                                                                     \
    X(Pouring, 3)                                                                                  \
    X(Maintaining, 4)                                                                              \
    X(Stretching, 5)                                                                               \
    X(Grouting, 6)                                                                                 \
    X(Store, 7)                                                                                    \
    X(Setup, 8)
ORVEX_ENUM(BeamState, int32_t, ORVEX_BEAM_STATES)

// The display name of a step (BeamState_CN); empty for a number outside 0 to 8.
std::string BeamState_CN(int32_t state);

// Where a beam sits across the deck; the code is part of a beam model's name.
#define ORVEX_BEAM_POSITIONS(X)                                                                    \
    X(N, 1)                                                                                        \
    X(Z, 2)                                                                                        \
    X(W, 3)
ORVEX_ENUM(BeamPosition, int32_t, ORVEX_BEAM_POSITIONS)

// The display name of a position (BeamPosition_CN); empty for a number outside 1 to 3.
std::string BeamPosition_CN(int32_t position);

// The kind whose display name is exactly `name` ("预制梁"), or none.
std::optional<BridgeUnitType> BridgeUnitTypeFromName(std::string_view name);

// One camera location of the yard. For a storage location (bedType Store) projectName holds
// the beam length of the storage area it shows ("25" or "30").
struct BIMBeamLocationData : BIMLocationData {
    using BodyBase = BIMLocationData;
    BedType bedType = BedType::Normal;
    ORVEX_RECORD(BIMBeamLocationData, bedType)
};

// Opening data of the yard main panel. projectName is the title until the yard totals arrive;
// pile and length are carried as the file has them.
struct UI_BIMBeamData {
    std::string projectName;
    std::string pile;
    std::string length;
    std::vector<BIMBeamLocationData> arrayBeamLocationData;
    ORVEX_RECORD(UI_BIMBeamData, projectName, pile, length, arrayBeamLocationData)
};

// The yard configuration file: the BIM scene settings and the main panel's data.
struct BIMBeamConfig : BIMConfig {
    using BodyBase = BIMConfig;
    UI_BIMBeamData uiData;
    ORVEX_RECORD(BIMBeamConfig, uiData)
};

// One picked bed: built by the view from the pick (the bed's number in the field of its kind,
// the other two empty), beam_field_id set by the manager, result filled once the beams on the
// bed have arrived. The node is not part of the JSON form: the host reads the numbers, the kind
// and the result.
struct UI_BedInfoData {
    int32_t beam_field_id = 0;
    std::string daily_progress_info_bz_num;
    std::string daily_progress_info_lm_num;
    std::string daily_progress_info_cl_num;
    BedType bedType = static_cast<BedType>(0);
    QueryWisdomBeamPieceInfoResponse result;
    ORVEX_RECORD(UI_BedInfoData, beam_field_id, daily_progress_info_bz_num,
                 daily_progress_info_lm_num, daily_progress_info_cl_num, bedType, result)

    Ref<Node> unitTransform; // the bed's scene node
    bool hasResult = false;  // result holds the server's reply
};

// One picked beam, with the record the yard already holds for it (no request is made).
struct UI_BeamInfoData {
    static constexpr std::string_view kTypeName = "UI_BeamInfoData";
    Ref<Node> unitTransform;                       // the beam model's node
    int32_t bridge_component_project_id_union = 0; // left 0 by the yard
    BridgeUnitType bridge_component_type = BridgeUnitType::YZL;
    std::string beam_component_number; // the model node's name
    QueryWisdomBeamPieceInfoResult result;
};

// The yard sub-states.
#define ORVEX_XFSM_STATES_BIMBEAM(X)                                                               \
    X(Idle, 0)                                                                                     \
    X(Roaming, 1)                                                                                  \
    X(Check, 2)
ORVEX_ENUM(XFSMStateBIMBeam, int32_t, ORVEX_XFSM_STATES_BIMBEAM)

// A pooled request to change the yard sub-state; the receiver returns it to its pool.
class XFSMStateDataBIMBeam : public XFSMStateDataT<XFSMStateDataBIMBeam, XFSMStateBIMBeam> {
public:
    static constexpr std::string_view kTypeName = "XFSMStateDataBIMBeam";
};

} // namespace orvex
