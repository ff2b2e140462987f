#pragma once

#include <engine/core/Log.h>
#include <engine/core/TypeName.h>
#include <engine/gui/Selectable.h>
#include <engine/scene/Component.h>
#include <engine/scene/Node.h>
#include <engine/scene/Object.h>
#include <engine/scene/World.h>
#include <framework/ui/IPanel.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvex {

// How a matcher changes a control: Active shows or hides the control's node, Interactive
// makes it interactable or not.
enum class MatcherApplyType { Active = 0, Interactive = 1 };

// A matcher on a selectable control field: when a name in the panel manager's matcher list
// equals m_Matcher, the control gets m_Enabled.
struct ComponentMatcherAttribute {
    std::string m_Matcher;
    bool m_Enabled = true;
    MatcherApplyType m_Type = MatcherApplyType::Active;

    bool Apply(std::string_view name) const { return name == m_Matcher; }
};

// One field of a component class that binding fills from a child node: the node named like
// the field (depth first, inactive nodes included), or the node at `path` below the
// component's node when a path is given.
struct BoundField {
    std::string_view name;
    std::string_view path;
    std::optional<ComponentMatcherAttribute> matcher;
    // Stores the node's component of the field's type; false (field untouched) when it has none.
    bool (*bind)(Component* self, Node* node) = nullptr;
    // The field's current control, for fields whose type is a selectable control.
    Selectable* (*selectable)(Component* self) = nullptr;

    // Adds a matcher (selectable control fields only; others ignore it).
    BoundField Matcher(std::string matcherName, bool enabled,
                       MatcherApplyType type = MatcherApplyType::Active) const {
        BoundField f = *this;
        f.matcher = ComponentMatcherAttribute{std::move(matcherName), enabled, type};
        return f;
    }
};

// The bound fields of a class, declared once beside the class:
//   static const BindingTable& BindingFields() {
//       static const BindingTable t = {ORVEX_BIND(UI_Loading, Button_Back),
//                                      ORVEX_BIND_PATH(UI_Loading, Text_Title, "Top/Title")};
//       return t;
//   }
// A derived class lists its base's fields first with InheritBindings.
using BindingTable = std::vector<BoundField>;

namespace detail {
template <class M>
struct BoundMember;
template <class C, class T>
struct BoundMember<Ref<T> C::*> {
    using Owner = C;
    using Field = T;
};
} // namespace detail

template <auto Member>
BoundField BindField(std::string_view name, std::string_view path = {}) {
    using Traits = detail::BoundMember<decltype(Member)>;
    using C = typename Traits::Owner;
    using T = typename Traits::Field;
    static_assert(std::is_base_of_v<Component, T>, "bound fields hold components");
    BoundField f;
    f.name = name;
    f.path = path;
    f.bind = [](Component* self, Node* node) {
        T* c = node->GetComponent<T>();
        if (!c) return false;
        static_cast<C*>(self)->*Member = Ref<T>(c);
        return true;
    };
    if constexpr (std::is_base_of_v<Selectable, T>) {
        f.selectable = [](Component* self) -> Selectable* {
            return (static_cast<C*>(self)->*Member).Get();
        };
    }
    return f;
}

inline BindingTable InheritBindings(const BindingTable& base, BindingTable own) {
    BindingTable all = base;
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

#define ORVEX_BIND(Class, Field) ::orvex::BindField<&Class::Field>(#Field)
#define ORVEX_BIND_PATH(Class, Field, Path) ::orvex::BindField<&Class::Field>(#Field, Path)

// A component class known by name: how to find it on a node, add it, and bind its fields.
// This registry is how a panel class is found from the name of its template.
struct ComponentClass {
    std::string name;
    TypeId type = nullptr;
    bool isPanel = false;
    Component* (*find)(Node* node) = nullptr;
    Component* (*add)(Node* node) = nullptr;
    const BindingTable* (*fields)() = nullptr;
};

template <class T>
concept HasBindingFields = requires {
    { T::BindingFields() } -> std::convertible_to<const BindingTable&>;
};

class ComponentClassRegistry {
public:
    // Registers T under T::kTypeName (again is harmless) and returns its description.
    template <class T>
    static const ComponentClass& Register();
    static const ComponentClass* Find(std::string_view name);
    // Forgets a class (tests).
    static void Remove(std::string_view name);

private:
    static const ComponentClass& Add(ComponentClass cls);
};

namespace detail {
const BindingTable& EmptyBindingTable();
bool IsPanelComponent(Component* c);
} // namespace detail

template <class T>
const ComponentClass& ComponentClassRegistry::Register() {
    static_assert(std::is_base_of_v<Component, T>);
    ComponentClass cls;
    cls.name = std::string(TypeName<T>());
    cls.type = TypeIdOf<T>();
    cls.isPanel = std::is_base_of_v<IPanel, T>;
    cls.find = [](Node* node) -> Component* { return node->GetComponent<T>(); };
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        cls.add = [](Node* node) -> Component* { return node->AddComponent<T>(); };
    cls.fields = []() -> const BindingTable* {
        if constexpr (HasBindingFields<T>) return &T::BindingFields();
        else return &detail::EmptyBindingTable();
    };
    return Add(std::move(cls));
}

// Binding of panel fields to child nodes, and matchers.
struct XCommonUtilityExtends {
    static constexpr const char* ERROR_TYPE_NOT_FOUND_NAME = "Type is not found! ";
    static constexpr const char* ERROR_TYPE_NOT_FOUND = "Type {0} is not found!";
    static constexpr const char* ERROR_TARGET_OBJECT_NULL = "Target object is null!";
    static constexpr const char* ERROR_TARGET_TYPE_NULL = "Target type is null!";
    static constexpr const char* ERROR_NODE_NOT_FOUND = "Can not find component node : ";

    // Finds the panel class called typeName and binds `obj` to it.
    static IPanel* BindComponentAutomatically(Node* obj, std::string_view typeName);
    // The panel of that class on `obj` (added when missing) with its fields filled.
    static IPanel* BindComponentAutomatically(Node* obj, const ComponentClass* type);
    // Fills the bound fields of `self` from the nodes below `obj`.
    static void BindFields(Node* obj, Component* self, const BindingTable& fields);
};

struct XCommonUtility {
    // The component T of `obj` (added when missing) with its fields filled; for components
    // that views place in the 3D scene.
    template <class T>
    static T* BindComponentAutomatically(Node* obj) {
        if (!obj) {
            Log::Error(XCommonUtilityExtends::ERROR_TARGET_OBJECT_NULL);
            return nullptr;
        }
        T* self = obj->GetComponent<T>();
        if (!self) self = obj->AddComponent<T>();
        if constexpr (HasBindingFields<T>)
            XCommonUtilityExtends::BindFields(obj, self, T::BindingFields());
        return self;
    }

    // Applies the first matching name of `arrayMatchers` to each matcher field of the class.
    static void ApplyMatcherAttribute(Node* obj, std::string_view typeName,
                                      const std::vector<std::string>& arrayMatchers);
    static void ApplyMatcherAttribute(Node* obj, const ComponentClass* type,
                                      const std::vector<std::string>& arrayMatchers);

    // An existing component T anywhere in the current World, else a new one on the node named
    // like the class (found or created).
    template <class T>
    static T* GetComponentSingleton() {
        World* world = World::Current();
        if (!world) return nullptr;
        for (auto& root : world->Roots())
            if (!root->IsDestroyed())
                if (T* t = root->GetComponentInChildren<T>()) return t;
        const std::string name(TypeName<T>());
        Node* node = world->FindAny(name);
        if (!node) node = world->CreateNode(name);
        return node->AddComponent<T>();
    }
};

// A component whose one operation hides a node; panel templates wire controls to it.
class UIBind : public Component {
    ORVEX_COMPONENT(UIBind)
public:
    void Hide(Node* node) {
        if (node) node->SetActive(false);
    }
};

} // namespace orvex
