#pragma once

#include <engine/core/TypeName.h>
#include <engine/scene/Object.h>
#include <engine/scene/Task.h>

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvex {

class Node;
class Transform;
class World;

// Old node -> new node, filled while a subtree is cloned, so cloned components can point at
// the copies of the nodes their originals pointed at.
using CloneMap = std::unordered_map<const Node*, Node*>;

// A behaviour attached to a node. Lifecycle, in the order the World calls it:
//   Awake      when added to a node active in the hierarchy (else at its first activation)
//   OnEnable   each time it becomes enabled and active
//   Start      once, before its first Update
//   Update     every frame while enabled and active
//   LateUpdate every frame after the task and polling steps
//   OnDisable  each time it stops being enabled and active
//   OnDestroy  when it or its node is destroyed
class Component : public Object {
public:
    Component() = default;
    Component(const Component& o) : Object(o), m_Enabled(o.m_Enabled) {}
    ~Component() override;

    Node* GetNode() const { return m_Node; }
    Transform& GetTransform() const;
    World* GetWorld() const;

    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    // Enabled and its node active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // The system's name of this component's class.
    virtual std::string_view GetTypeName() const { return "Component"; }
    // A copy for a cloned node, or null if this component cannot be copied.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    // Called on the copy once the whole subtree has been cloned.
    virtual void OnCloned(const CloneMap&) {}

    // Main-loop tasks owned by this component: cancelled when it is destroyed.
    void StartTask(Task task);
    void StopAllTasks();
    size_t RunningTaskCount() const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    // Only for a component that has awoken (its node was active at some point).
    virtual void OnDestroy() {}
    // Once for every component that is destroyed, awoken or not, after OnDestroy: for giving
    // back what the component holds from its creation on (a copy of a node that never became
    // active still holds what its copying took).
    virtual void OnDestroyed() {}

private:
    friend class Node;
    friend class World;
    Node* m_Node = nullptr;
    bool m_Enabled = true;
    bool m_Awoken = false;
    bool m_Started = false;
    bool m_EnableState = false; // whether OnEnable was the last of OnEnable/OnDisable called
    bool m_Destroying = false;
    std::vector<Task> m_Tasks;
};

// Declares a component class's system name and its copy for cloning.
#define ORVEX_COMPONENT(Class)                                                                     \
public:                                                                                            \
    static constexpr std::string_view kTypeName = #Class;                                          \
    std::string_view GetTypeName() const override { return kTypeName; }                            \
    std::unique_ptr<::orvex::Component> Clone() const override {                                   \
        return std::make_unique<Class>(*this);                                                     \
    }

// The same for components that are never copied (managers, views, panels with live state).
#define ORVEX_COMPONENT_NOCLONE(Class)                                                             \
public:                                                                                            \
    static constexpr std::string_view kTypeName = #Class;                                          \
    std::string_view GetTypeName() const override { return kTypeName; }

} // namespace orvex
