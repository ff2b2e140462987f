#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// One node of the organisation tree the host sends, with its sub-tree. Nested nodes have the
// same shape. A node with a sub-root is a group: a frame around the sub-root's own tree, with
// the node's leaves below it.
//
// Trees come from outside and may nest arbitrarily deep, so nothing here recurses: reading,
// searching and destroying a tree all walk it with an explicit stack.
struct UI_NodeData {
    static constexpr std::string_view kTypeName = "UI_NodeData";

    int32_t organ_id = 0;
    std::string organ;
    int32_t organ_pid = 0;
    int32_t organ_type = 0;
    std::string organ_company;
    int32_t account_counts = 0;
    // Child nodes in display order.
    std::vector<UI_NodeData> leaves;
    // Set for a group.
    std::unique_ptr<UI_NodeData> subRoot;
    // Whether the leaves are shown; true when the host's object has no such key.
    bool bShowChildren = true;

    UI_NodeData() = default;
    UI_NodeData(UI_NodeData&& other) noexcept = default;
    UI_NodeData& operator=(UI_NodeData&& other) noexcept;
    ~UI_NodeData();

    bool HasLeaves() const { return !leaves.empty(); }
    bool IsGroup() const { return subRoot != nullptr; }
};

// Reads a tree from the host's JSON text: an object whose keys are the field names, nested
// objects of the same shape in "leaves" and "subRoot". Missing keys and nulls keep the
// defaults, unknown keys are skipped. Null (with `error` set) when the text is not JSON, is not
// an object, or a known key holds a value of the wrong kind.
std::shared_ptr<UI_NodeData> ReadNodeTree(std::string_view text, std::string& error);

// The first node with the ID in depth-first order: the node, then its sub-root's tree, then
// each of its leaves in order. Null when there is none.
UI_NodeData* FindNode(UI_NodeData& root, int32_t organId);

} // namespace orvex
