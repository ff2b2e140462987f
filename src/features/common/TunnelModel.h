#pragma once

#include <engine/core/EnumName.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/Node.h>
#include <net/records/TunnelRecords.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex {

class Node;
class World;

// The parts of a tunnel a progress record can name. A part template of the tunnel model is
// named by the code (optionally followed by "_" and more), server records carry the number.
#define ORVEX_TUNNEL_UNIT_TYPES(X)                                                                 \
    X(Default, 0)                                                                                  \
    X(CZS, 1)                                                                                      \
    X(CZX, 2)                                                                                      \
    X(ECGJ, 3)                                                                                     \
    X(EC, 4)                                                                                       \
    X(YGGJ, 5)                                                                                     \
    X(YG, 6)                                                                                       \
    X(YGHT, 7)                                                                                     \
    X(ZDLG, 8)                                                                                     \
    X(YDLG, 9)                                                                                     \
    X(ZPC, 10)                                                                                     \
    X(PSG, 11)
ORVEX_ENUM(TunnelUnitType_EN, int32_t, ORVEX_TUNNEL_UNIT_TYPES)

// The unexcavated rock of the two benches.
#define ORVEX_TUNNEL_UNFINISHED_UNIT_TYPES(X)                                                      \
    X(Default, 0)                                                                                  \
    X(STJ, 1)                                                                                      \
    X(XTJ, 2)
ORVEX_ENUM(TunnelUnfinishedUnitType_EN, int32_t, ORVEX_TUNNEL_UNFINISHED_UNIT_TYPES)

// One stretch of one tunnel part to be drawn: finished (state 1) from a progress record, or an
// unfinished gap between and around the finished ones (state 0).
struct UnitData {
    std::string typeName;
    Ref<Node> parent; // the anchor the stretch is placed along
    std::string part_proj;
    float startPile = 0;
    float endPile = 0;
    float length = 0; // endPile - startPile: negative where the chainage decreases
    std::string PileStartString;
    std::string PileEndString;
    int32_t state = 0;
    int32_t kind = 0;
};

// The stretch lists keyed by part code, in the fixed order every pass walks them.
using TunnelUnitLists = std::vector<std::pair<std::string, std::vector<UnitData>>>;

// The templates found in a loaded tunnel model template.
struct TunnelTemplates {
    Ref<Node> root;
    Ref<Node> tunnel;                       // "Tunnel": one part template per code
    Ref<Node> rock;                         // "Rock": the bench rock templates
    Ref<Node> rockLevelRoot;                // start node of the rock-grade markers
    Ref<Node> pivotPoint;                   // anchor of the 3D progress windows
    Ref<Node> rockSTJ;                      // upper-bench rock template
    Ref<Node> rockXTJ;                      // lower-bench rock template
    std::map<std::string, Ref<Node>> parts; // code -> part template
};

// The copies a build made: the two anchor copies hold every stretch copy.
struct TunnelBuilt {
    Ref<Node> tunnelCopy;
    Ref<Node> rockCopy;
    TunnelUnitLists lists;
    std::vector<Ref<Node>> pieces; // the shaped stretch copies, in placing order
};

// Builds a tunnel model from its progress records: the part templates are copied once per
// finished stretch and stretched along their anchors from start to end chainage; the gaps of
// the two excavation benches are drawn as rock. Used by the tunnel progress scene and the
// geology prediction scene.
struct TunnelModel {
    static constexpr const char* PATH_TUNNEL = "Tunnel";
    static constexpr const char* PATH_ROCK = "Rock";
    static constexpr const char* PATH_ROCK_LEVEL_ROOT = "TunnelProgressPivot/RockLevelRoot";
    static constexpr const char* PATH_3D_PIVOT = "TunnelProgressPivot/3DUIPivotPoint";
    static constexpr const char* TEX_MAIN = "_MainTex";
    static constexpr const char* TEX_AFTER = "_AfterTex";

    static constexpr const char* WARNING_NO_TYPE_NAME = "typeName is null or empty! ";
    static constexpr const char* WARNING_NO_LIST = "Current scene is not contains typeName : ";
    static constexpr const char* WARNING_NO_PARENT = "Parent is null! ";
    static constexpr const char* ERROR_NO_TEMPLATE = "Tunnel template is not found! ";

    // The order of the stretch lists and of every pass over them.
    static const std::vector<std::string_view>& ListOrder();
    // The code of a part number; empty when the number names no part.
    static std::string CodeOf(int32_t locationType);
    // The Chinese part name; the number in decimal for the parts that have none.
    static std::string PartName_CN(int32_t locationType);
    // What a code's copies add to their render queue; none for a code outside the table.
    static std::optional<int> DrawingOrder(std::string_view code);
    // The first child of `root`, in child order, whose name begins with `prefix`.
    static Node* FindByPrefix(const Node* root, std::string_view prefix);

    // Finds the templates, moves the progress pivot onto the rock, hides "Tunnel" and "Rock"
    // and keeps the first part template of each code.
    static TunnelTemplates PrepareTemplates(Node* root);
    // The stretch lists of one tunnel from S to E: the finished stretches in the order received,
    // then per code the gaps between neighbours (in list order, never sorted) and at both ends.
    static TunnelUnitLists BuildUnitLists(const std::vector<TunnelProgressData>& extra,
                                          const Node* anchorRoot, float S, float E);
    // Shows `copy` centred on its stretch along the anchor, stretched to its length, with its
    // textures tiled once per metre and the code's drawing order.
    static void ShapeAlong(Node* copy, const Node* anchor, const UnitData& unit, float S);
    // Copies "Tunnel" and "Rock", strips their children to anchors, builds and places the
    // stretches of `result`.
    static TunnelBuilt Build(const TunnelTemplates& templates,
                             const TunnelBuildSummaryResult& result);
};

} // namespace orvex
