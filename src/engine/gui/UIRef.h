#pragma once

#include <engine/scene/Component.h>
#include <engine/scene/Node.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace orvex {

// Finds a node by a path relative to `from`: names separated by "/", ".." for the parent and
// "." for the node itself ("../Viewport/Content"). An empty path is `from`.
Node* ResolveRelativePath(Node* from, std::string_view path);
// The path from `from` to `to` in the form ResolveRelativePath reads.
std::string RelativePath(const Node* from, const Node* to);

// A control's reference to a node or a component elsewhere in its panel. It is either set
// directly, or read from an archive as a relative path and resolved on first use (archive
// nodes are built parents first, so a sibling named by a path may not exist yet when the
// control is read). Copies made while a subtree is cloned are pointed at the copy of the
// referenced object when it lies inside the cloned subtree.
template <class T>
class UIRef {
public:
    UIRef() = default;
    UIRef(T* obj) : m_Ref(obj) {}

    void Set(T* obj) {
        m_Ref = Ref<T>(obj);
        m_Path.clear();
    }
    void SetPath(std::string path) {
        m_Ref.Reset();
        m_Path = std::move(path);
    }
    const std::string& Path() const { return m_Path; }

    // The object, resolving the path from `owner` when needed.
    T* Get(Node* owner) const {
        if (T* t = m_Ref.Get()) return t;
        if (m_Path.empty() || !owner) return nullptr;
        Node* n = ResolveRelativePath(owner, m_Path);
        if (!n) return nullptr;
        if constexpr (std::is_same_v<T, Node>) {
            m_Ref = Ref<T>(n);
        } else {
            m_Ref = Ref<T>(n->template GetComponent<T>());
        }
        return m_Ref.Get();
    }
    T* GetResolved() const { return m_Ref.Get(); }

    void Remap(const CloneMap& map) {
        T* t = m_Ref.Get();
        if (!t) return;
        const Node* node;
        if constexpr (std::is_same_v<T, Node>) {
            node = t;
        } else {
            node = t->GetNode();
        }
        auto it = map.find(node);
        if (it == map.end()) return;
        if constexpr (std::is_same_v<T, Node>) {
            m_Ref = Ref<T>(it->second);
        } else {
            m_Ref = Ref<T>(it->second->template GetComponent<T>());
        }
    }

private:
    mutable Ref<T> m_Ref;
    std::string m_Path;
};

} // namespace orvex
