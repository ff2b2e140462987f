#include <features/organization/OrganizationRecords.h>

#include <limits>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace orvex {

namespace {

// Moves the nodes below `node` onto `pending`, leaving it without children.
void TakeChildren(UI_NodeData& node, std::vector<UI_NodeData>& pending) {
    for (UI_NodeData& leaf : node.leaves) pending.push_back(std::move(leaf));
    node.leaves.clear();
    if (node.subRoot) {
        pending.push_back(std::move(*node.subRoot));
        node.subRoot.reset();
    }
}

// Destroys the nodes below `node` one at a time, so a deep chain does not nest destructors.
void DismantleChildren(UI_NodeData& node) {
    if (node.leaves.empty() && !node.subRoot) return;
    std::vector<UI_NodeData> pending;
    TakeChildren(node, pending);
    while (!pending.empty()) {
        UI_NodeData next = std::move(pending.back());
        pending.pop_back();
        TakeChildren(next, pending);
    }
}

using JsonValue = rapidjson::Value;

bool ReadInt(const JsonValue& v, int32_t& out) {
    if (v.IsNull()) return true;
    if (!v.IsInt64()) return false;
    const int64_t n = v.GetInt64();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(n);
    return true;
}

bool ReadString(const JsonValue& v, std::string& out) {
    if (v.IsNull()) return true;
    if (!v.IsString()) return false;
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

bool ReadBool(const JsonValue& v, bool& out) {
    if (v.IsNull()) return true;
    if (!v.IsBool()) return false;
    out = v.GetBool();
    return true;
}

} // namespace

UI_NodeData& UI_NodeData::operator=(UI_NodeData&& other) noexcept {
    if (this == &other) return *this;
    DismantleChildren(*this);
    organ_id = other.organ_id;
    organ = std::move(other.organ);
    organ_pid = other.organ_pid;
    organ_type = other.organ_type;
    organ_company = std::move(other.organ_company);
    account_counts = other.account_counts;
    leaves = std::move(other.leaves);
    subRoot = std::move(other.subRoot);
    bShowChildren = other.bShowChildren;
    return *this;
}

UI_NodeData::~UI_NodeData() { DismantleChildren(*this); }

std::shared_ptr<UI_NodeData> ReadNodeTree(std::string_view text, std::string& error) {
    rapidjson::Document doc;
    // The iterative parser keeps its own stack: a deeply nested text cannot exhaust the call
    // stack while it is read.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        error = std::string("UI_NodeData: not JSON (") +
                rapidjson::GetParseError_En(doc.GetParseError()) + " at offset " +
                std::to_string(doc.GetErrorOffset()) + ")";
        return nullptr;
    }
    if (!doc.IsObject()) {
        error = "UI_NodeData: the tree is not a JSON object";
        return nullptr;
    }
    auto root = std::make_shared<UI_NodeData>();
    struct Pending {
        const JsonValue* value;
        UI_NodeData* node;
    };
    std::vector<Pending> pending{{&doc, root.get()}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        if (!p.value->IsObject()) {
            error = "UI_NodeData: a leaf is not a JSON object";
            return nullptr;
        }
        // A key given twice counts once, with its last value (as for every record read).
        // The children are taken only after all keys are read: a second "leaves" or "subRoot"
        // would otherwise replace nodes the stack still points to.
        const JsonValue* leaves = nullptr;
        const JsonValue* subRoot = nullptr;
        for (auto it = p.value->MemberBegin(); it != p.value->MemberEnd(); ++it) {
            const std::string_view key(it->name.GetString(), it->name.GetStringLength());
            const JsonValue& v = it->value;
            bool ok = true;
            if (key == "organ_id") ok = ReadInt(v, p.node->organ_id);
            else if (key == "organ") ok = ReadString(v, p.node->organ);
            else if (key == "organ_pid") ok = ReadInt(v, p.node->organ_pid);
            else if (key == "organ_type") ok = ReadInt(v, p.node->organ_type);
            else if (key == "organ_company") ok = ReadString(v, p.node->organ_company);
            else if (key == "account_counts") ok = ReadInt(v, p.node->account_counts);
            else if (key == "bShowChildren") ok = ReadBool(v, p.node->bShowChildren);
            else if (key == "leaves") {
                ok = v.IsArray() || v.IsNull();
                leaves = v.IsArray() ? &v : nullptr;
            } else if (key == "subRoot") {
                ok = v.IsObject() || v.IsNull();
                subRoot = v.IsObject() ? &v : nullptr;
            }
            if (!ok) {
                error = "UI_NodeData: \"" + std::string(key) + "\" of a node has the wrong type";
                return nullptr;
            }
        }
        if (leaves) {
            // Sized once, so the addresses handed to the stack stay valid.
            p.node->leaves.resize(leaves->Size());
            for (rapidjson::SizeType i = leaves->Size(); i-- > 0;)
                pending.push_back({&(*leaves)[i], &p.node->leaves[i]});
        }
        if (subRoot) {
            p.node->subRoot = std::make_unique<UI_NodeData>();
            pending.push_back({subRoot, p.node->subRoot.get()});
        }
    }
    return root;
}

UI_NodeData* FindNode(UI_NodeData& root, int32_t organId) {
    std::vector<UI_NodeData*> pending{&root};
    while (!pending.empty()) {
        UI_NodeData* node = pending.back();
        pending.pop_back();
        if (node->organ_id == organId) return node;
        // Pushed in reverse so that the sub-root's tree comes out first, then the leaves in
        // order.
        for (auto it = node->leaves.rbegin(); it != node->leaves.rend(); ++it)
            pending.push_back(&*it);
        if (node->subRoot) pending.push_back(node->subRoot.get());
    }
    return nullptr;
}

} // namespace orvex
