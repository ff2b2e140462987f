// Every JSON record reader: server replies, configuration files and the host's own JSON (the
// organisation tree of the organisation commands, the prediction records of the prediction
// commands, the user data). The first input byte picks the record type, the rest is the text.
// Checked on every text that reads: writing the record and reading that back gives the same
// record, field by field, and writing it again gives the same text (read(write(r)) == r).
// The organisation tree has a reader of its own (trees nest without limit); it gets the same
// check through a writer here, and each node's ID finds a node with that ID.
#include <content/CameraRecords.h>
#include <content/SceneConfig.h>
#include <engine/json/JsonRecord.h>
#include <features/beamyard/BeamYardRecords.h>
#include <features/bridge/BridgeRecords.h>
#include <features/common/BIMRecords.h>
#include <features/common/TagRecords.h>
#include <features/gis/GisRecords.h>
#include <features/organization/OrganizationRecords.h>
#include <features/prediction/PredictionRecords.h>
#include <features/traffic/TrafficRecords.h>
#include <features/tunnel/TunnelPanelRecords.h>
#include <net/XHttpResponse.h>
#include <net/records/BeamRecords.h>
#include <net/records/BridgeRecords.h>
#include <net/records/InspectionRecords.h>
#include <net/records/RoadRecords.h>
#include <net/records/SystemRecords.h>
#include <net/records/TunnelRecords.h>
#include <net/records/UnitProjectRecords.h>
#include <net/records/UserRecords.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

// The condition is evaluated exactly once and in every build, unlike assert, which NDEBUG removes;
// this matters because calls that do real work, such as WriteJson, sit inside it. The do/while (0)
// makes the macro a single statement, so it can stand in an unbraced if.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

// Declared ahead because the two templates call each other: EqualValue hands nested records to
// EqualRecord, which hands each field back to EqualValue.
template <class T>
bool EqualRecord(const T& a, const T& b);

// Picks the comparison from the type at compile time and recurses through containers, so a vector
// of optional records is taken apart layer by layer. Branches not taken are discarded, so a record
// needs no operator== of its own.
template <class V>
bool EqualValue(const V& a, const V& b) {
    namespace json = orvex::json;
    if constexpr (json::Record<V>) return EqualRecord(a, b);
    else if constexpr (json::IsVector<V>::value) {
        if (a.size() != b.size()) return false;
        // The size check above keeps b[i] in range.
        for (size_t i = 0; i < a.size(); ++i)
            if (!EqualValue(a[i], b[i])) return false;
        return true;
    } else if constexpr (json::IsOptional<V>::value) {
        // Once both sides agree on having a value, testing a alone is enough: either both are
        // empty, or both can be dereferenced.
        if (a.has_value() != b.has_value()) return false;
        return !a || EqualValue(*a, *b);
    } else if constexpr (std::is_floating_point_v<V>) {
        // NaN differs from itself under ==, so without the second half a field holding NaN would
        // be reported as changed by the round trip.
        return a == b || (std::isnan(a) && std::isnan(b));
    } else {
        return a == b;
    }
}

// Compares the fields listed in kFields through their member pointers. A field added to that list
// is compared without any change here, while a member left out of it goes unnoticed.
template <class T>
bool EqualRecord(const T& a, const T& b) {
    if constexpr (orvex::json::HasRecordBase<T>) {
        using B = typename T::BodyBase;
        // The cast to a base reference makes the call deduce B and so use B's own field list; the
        // recursion climbs until a type has no record base.
        if (!EqualRecord(static_cast<const B&>(a), static_cast<const B&>(b))) return false;
    }
    // The && fold stops at the first differing field, and gives true for a record with an empty
    // field list.
    return std::apply(
        [&](const auto&... f) { return (EqualValue(a.*(f.member), b.*(f.member)) && ...); },
        orvex::json::kFields<T>);
}

// Reads the text into first, writes that as written, reads it into second and writes that as
// again. Both the records and the two texts must then agree.
template <class T>
void RoundTrip(std::string_view text) {
    T first;
    std::string error;
    // Text that does not read as a T is an ordinary outcome for arbitrary input, not a failure.
    if (!orvex::ReadJson(text, first, error)) return;
    std::string written;
    FUZZ_CHECK(orvex::WriteJson(first, written));
    T second;
    // Spelled out instead of using FUZZ_CHECK so that the report names the record type, which the
    // input shows only through its first byte.
    if (!orvex::ReadJson(written, second, error)) {
        std::fprintf(stderr, "%s: written text does not read back: %s\n%s\n",
                     std::string(T::kTypeName).c_str(), error.c_str(), written.c_str());
        __builtin_trap();
    }
    std::string again;
    FUZZ_CHECK(orvex::WriteJson(second, again));
    // Both halves are needed. If the writer dropped a field, second would hold the default and
    // both texts would still match, so only the field comparison would notice; the text comparison
    // catches differences in output that == on the fields does not see.
    if (!EqualRecord(first, second) || again != written) {
        std::fprintf(stderr, "%s: read back differs\nwritten: %s\nagain:   %s\n",
                     std::string(T::kTypeName).c_str(), written.c_str(), again.c_str());
        __builtin_trap();
    }
}

// The organisation tree ---------------------------------------------------------------------

using orvex::UI_NodeData;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes a tree with every key, without recursion (trees may nest deeper than the stack).
std::string WriteTree(const UI_NodeData& root) {
    rapidjson::StringBuffer sb;
    Writer w(sb);
    struct Step {
        const UI_NodeData* node;
        int stage; // 0: open and fields, 1: sub-root, 2..: leaves, then close
        size_t leaf;
    };
    // The explicit stack lives on the heap, so nesting depth is limited by memory and not by the
    // call stack. Steps point into the tree, which must stay unchanged while it is written.
    std::vector<Step> stack{{&root, 0, 0}};
    // Passing the length keeps strings with embedded NUL characters whole.
    auto str = [&](const std::string& s) {
        w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
    };
    while (!stack.empty()) {
        // push_back may reallocate the stack and leave s dangling, so each branch updates s before
        // pushing and then goes straight to continue. n stays valid because it refers to the tree
        // and not to the stack.
        Step& s = stack.back();
        const UI_NodeData& n = *s.node;
        if (s.stage == 0) {
            w.StartObject();
            w.Key("organ_id"), w.Int(n.organ_id);
            w.Key("organ"), str(n.organ);
            w.Key("organ_pid"), w.Int(n.organ_pid);
            w.Key("organ_type"), w.Int(n.organ_type);
            w.Key("organ_company"), str(n.organ_company);
            w.Key("account_counts"), w.Int(n.account_counts);
            w.Key("bShowChildren"), w.Bool(n.bShowChildren);
            // Advanced before the push, so that when the sub-root is finished this node resumes at
            // its leaves instead of writing its fields again.
            s.stage = 1;
            if (n.subRoot) {
                w.Key("subRoot");
                stack.push_back({n.subRoot.get(), 0, 0});
            }
            continue;
        }
        // Runs once per node, after any sub-root has been closed. The array is opened even for a
        // node without leaves, which gives an empty list.
        if (s.stage == 1) {
            w.Key("leaves");
            w.StartArray();
            s.stage = 2;
        }
        // A node with two leaves passes here three times: with leaf at 0 and 1 it pushes a child,
        // and at 2 it falls through to close the array and the object.
        if (s.leaf < n.leaves.size()) {
            const UI_NodeData* next = &n.leaves[s.leaf++];
            stack.push_back({next, 0, 0});
            continue;
        }
        w.EndArray();
        w.EndObject();
        stack.pop_back();
    }
    return std::string(sb.GetString(), sb.GetSize());
}

// Walks both trees in step with a list of pending pairs, again without recursion. Along the way
// ids collects the organ_id of each matched node of a, repeats included; it is complete only when
// the result is true.
bool SameTree(const UI_NodeData& a, const UI_NodeData& b, std::vector<int32_t>& ids) {
    std::vector<std::pair<const UI_NodeData*, const UI_NodeData*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Comparing the leaf counts here is what lets the loop below index y's leaves by x's
        // count.
        if (x->organ_id != y->organ_id || x->organ != y->organ || x->organ_pid != y->organ_pid ||
            x->organ_type != y->organ_type || x->organ_company != y->organ_company ||
            x->account_counts != y->account_counts || x->bShowChildren != y->bShowChildren ||
            x->leaves.size() != y->leaves.size() || x->IsGroup() != y->IsGroup())
            return false;
        ids.push_back(x->organ_id);
        if (x->subRoot) pending.push_back({x->subRoot.get(), y->subRoot.get()});
        for (size_t i = 0; i < x->leaves.size(); ++i)
            pending.push_back({&x->leaves[i], &y->leaves[i]});
    }
    return true;
}

// Does for the tree what RoundTrip does for records, with WriteTree as the writer and SameTree as
// the comparison, and also requires a refused text to come with a reason.
void TreeRoundTrip(std::string_view text) {
    std::string error;
    std::shared_ptr<UI_NodeData> first = orvex::ReadNodeTree(text, error);
    if (!first) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    const std::string written = WriteTree(*first);
    std::shared_ptr<UI_NodeData> second = orvex::ReadNodeTree(written, error);
    FUZZ_CHECK(second != nullptr);
    std::vector<int32_t> ids;
    FUZZ_CHECK(SameTree(*first, *second, ids));
    FUZZ_CHECK(WriteTree(*second) == written);
    // The cap of 64 bounds the number of lookups a large tree can cause. The IDs come in
    // SameTree's order: the root first, then the last leaf before the earlier ones.
    for (size_t i = 0; i < ids.size() && i < 64; ++i) {
        UI_NodeData* found = orvex::FindNode(*first, ids[i]);
        // Compares the ID and not the node's address, since arbitrary input may give several nodes
        // the same ID.
        FUZZ_CHECK(found != nullptr && found->organ_id == ids[i]);
    }
}

// Turns a number known only at run time into a call of RoundTrip for the type at that position.
template <class... T>
struct TypeList {
    static constexpr size_t size = sizeof...(T);
    static void Run(size_t index, std::string_view text) {
        // The comma fold runs left to right, so i matches each type's position. With index 2, the
        // first two types do nothing, the third is read and the rest are skipped; an index of size
        // or more runs nothing.
        size_t i = 0;
        ((i++ == index ? RoundTrip<T>(text) : void()), ...);
    }
};

using Records = TypeList<
    orvex::QueryWisdomBeamBeamFieldSummaryRequest, orvex::QueryWisdomBeamBeamFieldSummaryResult,
    orvex::QueryWisdomBeamBeamFieldSummaryResponse, orvex::QueryWisdomBeamFieldPieceStatRequest,
    orvex::QueryWisdomBeamFieldPieceStatResult, orvex::QueryWisdomBeamFieldPieceStatResponse,
    orvex::QueryWisdomBeamPieceInfoRequest, orvex::QueryWisdomBeamPieceInfoResult,
    orvex::QueryWisdomBeamPieceInfoResponse, orvex::QueryProjectInfoBridgeProjectRequest,
    orvex::QueryProjectInfoBridgeProjectResult, orvex::QueryProjectInfoBridgeProjectResponse,
    orvex::QueryProgressRateSummaryRequest, orvex::QueryProgressRateSummaryData,
    orvex::QueryProgressRateSummaryResult, orvex::QueryProgressRateSummaryResponse,
    orvex::QueryProjectInfoBridgeComponentRateDailyDetailRequest,
    orvex::QueryProjectInfoBridgeComponentRateDailyDetailResult,
    orvex::QueryProjectInfoBridgeComponentRateDailyDetailResponse,
    orvex::QueryInspectionRectificationUnitRequest, orvex::Inspection, orvex::InspectionData,
    orvex::QueryInspectionRectificationUnitResponse, orvex::QueryRoadBaseBuildStatRequest,
    orvex::QueryRoadBaseBuildStatDetail, orvex::QueryRoadBaseBuildStatResult,
    orvex::QueryRoadBaseBuildStatResponse, orvex::SystemConfig, orvex::TunnelProgressData,
    orvex::TunnelBuildSummaryRequest, orvex::TunnelBuildSummaryResult,
    orvex::TunnelBuildSummaryResponse, orvex::QueryProjectInfoProjectBuildRockRequest,
    orvex::TunnelRockLevelResult, orvex::QueryProjectInfoProjectBuildRockResponse,
    orvex::QueryGeologyPredictRequest, orvex::QueryGeologyPredictList,
    orvex::QueryGeologyPredictResult, orvex::QueryGeologyPredictResponse,
    orvex::QueryAllUnitProjectInfoRequest, orvex::QueryAllUnitProjectInfoResult,
    orvex::QueryAllUnitProjectInfoResponse, orvex::QueryYsyVideoListRequest,
    orvex::QueryYsyVideoListResult, orvex::QueryYsyVideoListResponse, orvex::UserData,
    orvex::XHttpResponseDataSplit, orvex::Vector3Data, orvex::BoundsData, orvex::CameraConfig,
    orvex::SceneObjectData, orvex::SceneObjectRootData, orvex::PointData, orvex::PointDataGroup,
    orvex::SceneConfig, orvex::BIMBeamLocationData, orvex::UI_BIMBeamData, orvex::BIMBeamConfig,
    orvex::UI_BedInfoData, orvex::UI_BIMBridgeData, orvex::BIMBridgeConfig, orvex::Vector2Data,
    orvex::BIMMinimapData, orvex::BIMLocationData, orvex::BIMConfig, orvex::TagData,
    orvex::VideoData, orvex::TagConfig, orvex::GisConfig, orvex::QuerySumTunnelTypeProgressResult,
    orvex::QuerySumTunnelTypeProgressResponse, orvex::TunnelPredictionConfig, orvex::PathData,
    orvex::TrafficAssuranceData, orvex::TrafficAssuranceConfig, orvex::BIMTunnelConfig>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no type to pick, and size - 1 below would wrap around.
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The extra slot after the last record type stands for the organisation tree. With three types
    // the divisor would be 4: bytes 0 to 2 pick a type, 3 the tree, and 4 starts over at the first
    // type. Adding or reordering types changes what saved inputs exercise, and one byte reaches
    // every slot only while the list has at most 255 types.
    const size_t pick = data[0] % (Records::size + 1);
    if (pick == Records::size) TreeRoundTrip(text);
    else Records::Run(pick, text);
    return 0;
}
