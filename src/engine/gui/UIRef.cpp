/*
 * Turns a relative path into a node by walking it part by part, and builds such a path by climbing
 * to a shared ancestor and then descending by name.
 */
#include <engine/gui/UIRef.h>

#include <vector>

namespace orvex {

Node* ResolveRelativePath(Node* from, std::string_view path) {
    Node* n = from;
    size_t pos = 0;
    while (n && pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string_view part = path.substr(
            pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (part == "..") {
            n = n->Parent();
        } else if (!part.empty() && part != ".") {
            n = n->FindChild(part);
        }
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return n;
}

std::string RelativePath(const Node* from, const Node* to) {
    if (!from || !to) return {};
    // Walk up from `from` until an ancestor of `to` (or `to` itself) is reached.
    std::string up;
    const Node* common = from;
    // With `from` at A/B and `to` at A/C/D, one step up reaches A, and the result is "../C/D".
    while (common && !(to == common || to->IsDescendantOf(common))) {
        up += up.empty() ? ".." : "/..";
        common = common->Parent();
    }
    // No shared ancestor gives an empty string, which is why two equal nodes yield "." below.
    if (!common) return {};
    std::vector<std::string_view> down;
    for (const Node* n = to; n != common; n = n->Parent()) down.push_back(n->Name());
    std::string out = up;
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += *it;
    }
    return out.empty() ? "." : out;
}

} // namespace orvex
