/*
 * Turns tunnel progress records into placed scene pieces. PrepareTemplates runs first on a loaded
 * model and collects the nodes to copy. Build then copies the two template groups to serve as
 * anchors, lets BuildUnitLists turn the records into finished stretches and gaps, and has
 * ShapeAlong place one copy for each stretch that can be drawn. Part codes tie the steps together:
 * they key the lists, pick the template and, as name prefixes, find the anchors. Apart from
 * constant tables, no state is kept between calls.
 */
#include <features/common/TunnelModel.h>

#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>
#include <memory>

namespace orvex {

namespace {
struct PartEntry {
    TunnelUnitType_EN type;
    std::string_view name_CN; // empty: TunnelUnitType_CN has no name for it
    int drawingOrder;
};

// One row per drawable part; Default has none. The last column is added to a material's render
// queue, so it ranks the parts against each other and does not follow the enum's numbers.
constexpr PartEntry PARTS[] = {
    {TunnelUnitType_EN::CZS, "上导", 1},
    {TunnelUnitType_EN::CZX, "下导", 2},
    {TunnelUnitType_EN::ECGJ, "二衬钢筋绑扎", 4},
    {TunnelUnitType_EN::EC, "二衬", 3},
    {TunnelUnitType_EN::YGGJ, "仰拱钢筋绑扎", 6},
    {TunnelUnitType_EN::YG, "仰拱", 5},
    {TunnelUnitType_EN::YGHT, "仰拱回填", 7},
    {TunnelUnitType_EN::ZDLG, "", 10},
    {TunnelUnitType_EN::YDLG, "", 9},
    {TunnelUnitType_EN::ZPC, "", 11},
    {TunnelUnitType_EN::PSG, "", 8},
};

const PartEntry* FindPart(std::string_view code) {
    for (const PartEntry& e : PARTS)
        if (EnumToString(e.type) == code) return &e;
    return nullptr;
}

// The length keeps its sign: a gap from 80 to 60 gets -20, which ShapeAlong relies on. The name
// and chainage texts stay empty, as no record stands behind a gap.
UnitData Unfinished(const std::string& code, Node* anchor, float start, float end) {
    UnitData u;
    u.typeName = code;
    u.parent = anchor;
    u.startPile = start;
    u.endPile = end;
    u.length = end - start;
    u.state = 0;
    return u;
}

// The gaps at both ends of a tunnel's finished stretches, for S < E (increasing chainage).
void AddEndGapsIncreasing(std::vector<UnitData>& list, const std::vector<UnitData>& done,
                          const std::string& code, Node* anchor, float S, float E) {
    // Starting from the opposite ends makes an empty `done` fall out right: F = E and L = S give
    // one gap over the whole tunnel.
    float F = E;
    float L = S;
    for (const UnitData& u : done) {
        F = std::min(F, u.startPile);
        L = std::max(L, u.endPile);
    }
    if (F > S && L < E) {
        list.push_back(Unfinished(code, anchor, S, F));
        // For S = 0, E = 100 and one stretch from 10 to 20, F = 10 and L = 20 give the gaps 0 to
        // 10 and 20 to 100. With nothing finished F is not below L, and the second gap, which
        // would repeat the first, is left out.
        if (F < L) list.push_back(Unfinished(code, anchor, L, E));
    } else if (F > S) {
        list.push_back(Unfinished(code, anchor, S, F));
    } else if (L < E) {
        list.push_back(Unfinished(code, anchor, L, E));
    }
}

// The same for S >= E (decreasing chainage, or a tunnel of length zero).
void AddEndGapsDecreasing(std::vector<UnitData>& list, const std::vector<UnitData>& done,
                          const std::string& code, Node* anchor, float S, float E) {
    // Mirror image of the increasing case: F becomes the highest start and L the lowest end. For S
    // = 100, E = 0 and a stretch from 80 to 60, the gaps are 60 to 0 and then 100 to 80.
    float F = E;
    float L = S;
    for (const UnitData& u : done) {
        F = std::max(F, u.startPile);
        L = std::min(L, u.endPile);
    }
    if (L > E && F < S) {
        list.push_back(Unfinished(code, anchor, L, E));
        if (L < F) list.push_back(Unfinished(code, anchor, S, F));
    } else if (L > E) {
        list.push_back(Unfinished(code, anchor, L, E));
    } else {
        // Also reached when no gap is left: a stretch from 100 to 0 gives F = S, and the entry has
        // length 0. ShapeAlong hides such a piece.
        list.push_back(Unfinished(code, anchor, S, F));
    }
}

// Removes what draws a node, so that it stays only as a position and an axis.
void StripToAnchor(Node* node) {
    if (auto* renderer = node->GetComponent<MeshRenderer>()) node->DestroyComponent(renderer);
    if (auto* filter = node->GetComponent<MeshFilter>()) node->DestroyComponent(filter);
}
} // namespace

const std::vector<std::string_view>& TunnelModel::ListOrder() {
    static const std::vector<std::string_view> order = {
        "CZS", "CZX", "YG", "EC", "ECGJ", "YGGJ", "YGHT", "ZDLG", "YDLG", "ZPC", "PSG"};
    return order;
}

// A number outside the enum matches no entry and gives the empty string. Zero gives "Default",
// which passes the empty check in BuildUnitLists but has no list there, so such a record is
// dropped with the other warning.
std::string TunnelModel::CodeOf(int32_t locationType) {
    const auto type = static_cast<TunnelUnitType_EN>(locationType);
    for (auto* p = EnumNames<TunnelUnitType_EN>::Begin(); p != EnumNames<TunnelUnitType_EN>::End();
         ++p)
        if (p->first == type) return p->second;
    return {};
}

// A part whose table name is empty falls through to the number as well: 8 (ZDLG) gives "8".
std::string TunnelModel::PartName_CN(int32_t locationType) {
    for (const PartEntry& e : PARTS)
        if (static_cast<int32_t>(e.type) == locationType && !e.name_CN.empty())
            return std::string(e.name_CN);
    return std::to_string(locationType);
}

std::optional<int> TunnelModel::DrawingOrder(std::string_view code) {
    if (const PartEntry* e = FindPart(code)) return e->drawingOrder;
    return std::nullopt;
}

Node* TunnelModel::FindByPrefix(const Node* root, std::string_view prefix) {
    if (!root) return nullptr;
    for (size_t i = 0; i < root->ChildCount(); ++i)
        if (StartsWith(root->Child(i)->Name(), prefix)) return root->Child(i);
    return nullptr;
}

TunnelTemplates TunnelModel::PrepareTemplates(Node* root) {
    TunnelTemplates t;
    if (!root) return t;
    t.root = root;
    Node* tunnel = root->FindPath(PATH_TUNNEL);
    Node* rock = root->FindPath(PATH_ROCK);
    Node* pivot = root->FindPath(PATH_3D_PIVOT);
    t.tunnel = tunnel;
    t.rock = rock;
    t.rockLevelRoot = root->FindPath(PATH_ROCK_LEVEL_ROOT);
    t.pivotPoint = pivot;
    if (pivot && pivot->Parent()) {
        Node* pivotParent = pivot->Parent();
        // The pivot's parent is moved, not the pivot, so the pivot keeps its offset from that
        // parent.
        if (rock) pivotParent->GetTransform().SetPosition(rock->GetTransform().Position());
        pivotParent->SetActive(true);
    }
    if (rock)
        for (size_t i = 0; i < rock->ChildCount(); ++i) {
            Node* child = rock->Child(i);
            if (StartsWith(child->Name(), EnumToString(TunnelUnfinishedUnitType_EN::STJ)))
                t.rockSTJ = child;
            // The last child with a matching prefix wins here, whereas `parts` below keeps the
            // first.
            if (StartsWith(child->Name(), EnumToString(TunnelUnfinishedUnitType_EN::XTJ)))
                t.rockXTJ = child;
        }
    // Hidden because these are only patterns to copy from; Build switches its own copies on.
    if (tunnel) tunnel->SetActive(false);
    if (rock) rock->SetActive(false);
    if (tunnel)
        for (size_t i = 0; i < tunnel->ChildCount(); ++i) {
            Node* child = tunnel->Child(i);
            const std::string& name = child->Name();
            // "ECGJ_01" gives "ECGJ". Without an underscore find returns npos, and substr then
            // takes the whole name.
            const std::string code = name.substr(0, name.find('_'));
            t.parts.emplace(code, child); // a later child of the same code is passed over
        }
    return t;
}

TunnelUnitLists TunnelModel::BuildUnitLists(const std::vector<TunnelProgressData>& extra,
                                            const Node* anchorRoot, float S, float E) {
    TunnelUnitLists lists;
    // Each code gets its list up front, so a part with no record still ends up with a gap over the
    // whole tunnel. No list is added later, which keeps the pointers from listOf valid.
    for (std::string_view code : ListOrder())
        lists.emplace_back(std::string(code), std::vector<UnitData>());
    auto listOf = [&lists](const std::string& code) -> std::vector<UnitData>* {
        for (auto& [c, list] : lists)
            if (c == code) return &list;
        return nullptr;
    };

    for (const TunnelProgressData& d : extra) {
        const std::string code = CodeOf(d.location_type);
        if (code.empty()) {
            Log::Warning(WARNING_NO_TYPE_NAME + std::to_string(d.location_type));
            continue;
        }
        // A missing anchor does not drop the record: the stretch stays in the list with a null
        // parent, and Build warns and skips it.
        Node* anchor = FindByPrefix(anchorRoot, code);
        std::vector<UnitData>* list = listOf(code);
        if (!list) {
            Log::Warning(WARNING_NO_LIST + code);
            continue;
        }
        UnitData u;
        u.typeName = code;
        u.parent = anchor;
        u.part_proj = PartName_CN(d.location_type);
        u.startPile = PileUtility::PileStr2Num(d.location_start);
        u.endPile = PileUtility::PileStr2Num(d.location_end);
        u.PileStartString = d.location_start;
        u.PileEndString = d.location_end;
        u.length = u.endPile - u.startPile;
        u.state = 1;
        list->push_back(std::move(u));
    }

    for (auto& [code, list] : lists) {
        // A copy, because the gaps are appended to `list` while the finished stretches are being
        // walked; the end-gap search must see only finished ones too.
        const std::vector<UnitData> done = list;
        Node* anchor = FindByPrefix(anchorRoot, code);
        // Stretches 0 to 10 and 15 to 20 give the gap 10 to 15. The bound is written i + 1 < size
        // so that an empty list does not wrap the unsigned size.
        for (size_t i = 0; i + 1 < done.size(); ++i)
            if (done[i].endPile != done[i + 1].startPile)
                list.push_back(Unfinished(code, anchor, done[i].endPile, done[i + 1].startPile));
        if (S < E) AddEndGapsIncreasing(list, done, code, anchor, S, E);
        else AddEndGapsDecreasing(list, done, code, anchor, S, E);
    }
    return lists;
}

void TunnelModel::ShapeAlong(Node* copy, const Node* anchor, const UnitData& unit, float S) {
    if (!copy || !anchor) return;
    copy->SetActive(true);
    Transform& t = copy->GetTransform();
    const Transform& a = anchor->GetTransform();
    const Vec3 f = a.Forward();
    // The piece's centre lies half a length past its start, measured from the tunnel start S. With
    // S = 100, a stretch from 120 to 130 sits 20 + 5 = 25 along the anchor's forward axis; one
    // from 80 to 60 sits at -20 - 10 = -30.
    t.SetPosition(a.Position() + f * (unit.startPile - S) + f * (unit.length * 0.5f));
    t.SetRotation(a.RotationWorld());
    const Vec3 own = t.LocalScale();
    t.SetLocalScale(Vec3(own.x, own.y, unit.length));
    if (unit.length == 0.0f) copy->SetActive(false);

    auto* renderer = copy->GetComponent<MeshRenderer>();
    if (!renderer) return;
    const std::optional<int> order = DrawingOrder(unit.typeName);
    for (auto& material : renderer->m_Materials) {
        if (!material) continue;
        // Materials are shared with the template and every other copy: tile a copy of them.
        material = std::make_shared<Material>(*material);
        material->SetTextureScale(TEX_MAIN, Vec2(1.0f, unit.length));
        if (material->FindTexture(TEX_AFTER))
            material->SetTextureScale(TEX_AFTER, Vec2(1.0f, unit.length));
        // Added to the queue value copied from the template. On a shared material the offset would
        // pile up with every piece.
        if (order) material->renderQueue += *order;
    }
}

TunnelBuilt TunnelModel::Build(const TunnelTemplates& templates,
                               const TunnelBuildSummaryResult& result) {
    TunnelBuilt built;
    Node* root = templates.root.Get();
    Node* tunnel = templates.tunnel.Get();
    Node* rock = templates.rock.Get();
    // All three nodes are needed, so templates from a null root or a model lacking "Tunnel" or
    // "Rock" give an empty result.
    if (!root || !tunnel || !rock) return built;
    World* world = root->GetWorld();
    const float S = PileUtility::PileStr2Num(result.pile_start);
    const float E = PileUtility::PileStr2Num(result.pile_end);

    Node* tunnelCopy = world->Instantiate(*tunnel, root);
    Node* rockCopy = world->Instantiate(*rock, root);
    built.tunnelCopy = tunnelCopy;
    built.rockCopy = rockCopy;
    Node* upperAnchor = FindByPrefix(rockCopy, EnumToString(TunnelUnfinishedUnitType_EN::STJ));
    Node* lowerAnchor = FindByPrefix(rockCopy, EnumToString(TunnelUnfinishedUnitType_EN::XTJ));
    // Only the direct children are stripped; they would otherwise draw the unshaped templates
    // among the pieces.
    for (Node* copy : {tunnelCopy, rockCopy})
        for (size_t i = 0; i < copy->ChildCount(); ++i) StripToAnchor(copy->Child(i));
    // PrepareTemplates left the originals inactive, so the copies are switched on explicitly.
    tunnelCopy->SetActive(true);
    rockCopy->SetActive(true);

    // Searching the anchors under the copy makes each finished piece a child of this build's nodes
    // and leaves the templates untouched.
    built.lists = BuildUnitLists(result.extra, tunnelCopy, S, E);

    const std::string upper = EnumToString(TunnelUnitType_EN::CZS);
    const std::string lower = EnumToString(TunnelUnitType_EN::CZX);
    for (const auto& [code, list] : built.lists)
        for (const UnitData& unit : list) {
            if (!unit.parent) {
                Log::Warning(WARNING_NO_PARENT + code);
                continue;
            }
            // Gaps pass this check as well: a bench without its own part template gets no rock
            // either.
            auto part = templates.parts.find(code);
            if (part == templates.parts.end() || !part->second) {
                Log::Error(ERROR_NO_TEMPLATE + code);
                continue;
            }
            Node* source = nullptr;
            Node* anchor = nullptr;
            if (unit.state == 1) {
                // Taken from the original template, since the copy's child has lost its renderer
                // and serves only as the anchor.
                source = part->second.Get();
                anchor = unit.parent.Get();
            } else if (code == upper) {
                source = templates.rockSTJ.Get();
                anchor = upperAnchor;
            } else if (code == lower) {
                source = templates.rockXTJ.Get();
                anchor = lowerAnchor;
            }
            // Gaps of parts other than the two benches have no source and are passed over without
            // a message; they remain in `lists`.
            if (!source || !anchor) continue;
            Node* copy = world->Instantiate(*source, anchor);
            ShapeAlong(copy, anchor, unit, S);
            built.pieces.push_back(copy);
        }
    return built;
}

} // namespace orvex
