#pragma once

#include <engine/scene/Component.h>
#include <engine/scene/Object.h>
#include <engine/scene/Transform.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class World;

// A scene node: a name, an own active flag, ordered children, a layer, a tag, a transform and
// components. Nodes are owned by their parent (or by the World as roots).
class Node : public Object {
public:
    Node(World* world, std::string name);
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    int Layer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; }
    void SetLayerRecursive(int layer);
    const std::string& Tag() const { return m_Tag; }
    void SetTag(std::string tag) { m_Tag = std::move(tag); }

    bool ActiveSelf() const { return m_ActiveSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    World* GetWorld() const { return m_World; }
    Transform& GetTransform() { return m_Transform; }
    const Transform& GetTransform() const { return m_Transform; }

    // Hierarchy.
    Node* Parent() const { return m_Parent; }
    size_t ChildCount() const { return m_Children.size(); }
    Node* Child(size_t index) const {
        return index < m_Children.size() ? m_Children[index].get() : nullptr;
    }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(-1); }
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    // Moves this node under `parent` (null: a scene root). With keepWorld the world placement is
    // kept, else the local values are kept.
    void SetParent(Node* parent, bool keepWorld = true);
    Node* Root();
    bool IsDescendantOf(const Node* ancestor) const;

    // The first direct child with that name.
    Node* FindChild(std::string_view name) const;
    // A path "A/B/C" of child names from this node.
    Node* FindPath(std::string_view path) const;
    // Depth-first search among all descendants (not this node), children in order.
    Node* FindDescendant(std::string_view name) const;
    // Path of this node from its root, names joined by "/".
    std::string Path() const;

    // Components.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    Component* AddComponent(std::unique_ptr<Component> c) { return Attach(std::move(c)); }
    template <class T>
    T* GetComponent() const {
        for (auto& c : m_Components) {
            if (c->m_Destroying) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : m_Components) {
            if (c->m_Destroying) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : m_Children) {
            if (ch->m_Destroyed || (!includeInactive && !ch->m_ActiveSelf)) continue;
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (auto& ch : m_Children) {
            if (ch->m_Destroyed || (!includeInactive && !ch->m_ActiveSelf)) continue;
            ch->GetComponentsInChildren<T>(out, includeInactive);
        }
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Node* n = this; n; n = n->m_Parent)
            if (auto* t = n->GetComponent<T>()) return t;
        return nullptr;
    }
    Component* GetComponentByTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_Components; }

    // Destroys a component of this node (its OnDestroy runs now, memory goes at frame end).
    void DestroyComponent(Component* c);

    bool IsDestroyed() const { return m_Destroyed; }

    // A deep copy of this node and its subtree with every copyable component, placed under
    // `parent` (null: a scene root). The copy keeps this node's name.
    Node* CloneTree(Node* parent) const;

private:
    friend class World;
    friend class Component;
    Component* Attach(std::unique_ptr<Component> c);
    Node* CloneInto(Node* parent, CloneMap& map) const;
    void PropagateActive(bool wasActive);
    void RunActivation(bool nowActive);
    void DestroyTreeStep(); // OnDestroy for the subtree, children first
    std::unique_ptr<Node> Detach();

    World* m_World;
    std::string m_Name;
    std::string m_Tag = "Untagged";
    int m_Layer = 0;
    bool m_ActiveSelf = true;
    bool m_Destroyed = false;
    Node* m_Parent = nullptr;
    Transform m_Transform;
    std::vector<std::unique_ptr<Node>> m_Children;
    std::vector<std::unique_ptr<Component>> m_Components;
};

} // namespace orvex
