#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/ui/ComponentBinding.h>
#include <framework/ui/IPanel.h>

#include <map>
#include <memory>
#include <mutex>

namespace orvex {

namespace {

// Classes by name, shared by every viewer of the process. Node-based containers keep the
// descriptions' addresses stable; a class registered again is left as it is, so a description
// another viewer holds never changes under it.
struct ClassTable {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<ComponentClass>, std::less<>> byName;
};
ClassTable& Classes() {
    static ClassTable classes;
    return classes;
}

// obj first, then every node below it depth first, inactive ones included.
void CollectNodes(Node* node, std::vector<Node*>& out) {
    out.push_back(node);
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        Node* child = node->Child(i);
        if (child && !child->IsDestroyed()) CollectNodes(child, out);
    }
}

} // namespace

namespace detail {
const BindingTable& EmptyBindingTable() {
    static const BindingTable empty;
    return empty;
}
bool IsPanelComponent(Component* c) { return dynamic_cast<IPanel*>(c) != nullptr; }
} // namespace detail

const ComponentClass& ComponentClassRegistry::Add(ComponentClass cls) {
    ClassTable& table = Classes();
    std::lock_guard lock(table.mutex);
    auto it = table.byName.find(cls.name);
    if (it != table.byName.end()) {
        // Another class under a known name replaces it (tests that redefine a panel).
        if (it->second->type != cls.type) *it->second = std::move(cls);
        return *it->second;
    }
    std::string name = cls.name;
    auto& slot = table.byName[name];
    slot = std::make_unique<ComponentClass>(std::move(cls));
    return *slot;
}

const ComponentClass* ComponentClassRegistry::Find(std::string_view name) {
    ClassTable& table = Classes();
    std::lock_guard lock(table.mutex);
    auto it = table.byName.find(name);
    return it == table.byName.end() ? nullptr : it->second.get();
}

void ComponentClassRegistry::Remove(std::string_view name) {
    ClassTable& table = Classes();
    std::lock_guard lock(table.mutex);
    auto it = table.byName.find(name);
    if (it != table.byName.end()) table.byName.erase(it);
}

IPanel* XCommonUtilityExtends::BindComponentAutomatically(Node* obj, std::string_view typeName) {
    const ComponentClass* type = ComponentClassRegistry::Find(typeName);
    if (!type) {
        Log::Error(std::string(ERROR_TYPE_NOT_FOUND_NAME) + std::string(typeName));
        return nullptr;
    }
    return BindComponentAutomatically(obj, type);
}

IPanel* XCommonUtilityExtends::BindComponentAutomatically(Node* obj, const ComponentClass* type) {
    if (!obj) {
        Log::Error(ERROR_TARGET_OBJECT_NULL);
        return nullptr;
    }
    if (!type) {
        Log::Error(ERROR_TARGET_TYPE_NULL);
        return nullptr;
    }
    // The panel is the node's component of that class; a class that is not a panel is refused
    // before anything is added to the node.
    Component* self = type->isPanel ? type->find(obj) : nullptr;
    if (!self && type->isPanel && type->add) self = type->add(obj);
    IPanel* panel = self ? dynamic_cast<IPanel*>(self) : nullptr;
    if (!panel) {
        Log::Error(Format(ERROR_TYPE_NOT_FOUND, type->name));
        return nullptr;
    }
    BindFields(obj, self, *type->fields());
    return panel;
}

void XCommonUtilityExtends::BindFields(Node* obj, Component* self, const BindingTable& fields) {
    if (!obj || !self || fields.empty()) return;
    std::vector<Node*> nodes;
    CollectNodes(obj, nodes);
    for (const BoundField& field : fields) {
        Node* node = nullptr;
        if (!field.path.empty()) {
            node = obj->FindPath(field.path);
        } else {
            for (Node* n : nodes)
                if (n->Name() == field.name) {
                    node = n;
                    break;
                }
        }
        if (!node) {
            Log::Error(std::string(ERROR_NODE_NOT_FOUND) + std::string(field.name));
            continue;
        }
        // A node without a component of the field's type leaves the field as it is.
        field.bind(self, node);
    }
}

void XCommonUtility::ApplyMatcherAttribute(Node* obj, std::string_view typeName,
                                           const std::vector<std::string>& arrayMatchers) {
    const ComponentClass* type = ComponentClassRegistry::Find(typeName);
    if (!type) {
        Log::Error(std::string(XCommonUtilityExtends::ERROR_TYPE_NOT_FOUND_NAME) +
                   std::string(typeName));
        return;
    }
    ApplyMatcherAttribute(obj, type, arrayMatchers);
}

void XCommonUtility::ApplyMatcherAttribute(Node* obj, const ComponentClass* type,
                                           const std::vector<std::string>& arrayMatchers) {
    if (!obj) {
        Log::Error(XCommonUtilityExtends::ERROR_TARGET_OBJECT_NULL);
        return;
    }
    if (!type) {
        Log::Error(XCommonUtilityExtends::ERROR_TARGET_TYPE_NULL);
        return;
    }
    Component* self = type->find(obj);
    if (!self && type->add) self = type->add(obj);
    if (!self) {
        Log::Error(Format(XCommonUtilityExtends::ERROR_TYPE_NOT_FOUND, type->name));
        return;
    }
    if (arrayMatchers.empty()) return;
    for (const BoundField& field : *type->fields()) {
        if (!field.matcher || !field.selectable) continue;
        for (const std::string& name : arrayMatchers) {
            if (!field.matcher->Apply(name)) continue;
            // A field left empty by binding has no control to change.
            if (Selectable* control = field.selectable(self)) {
                if (field.matcher->m_Type == MatcherApplyType::Interactive)
                    control->SetInteractable(field.matcher->m_Enabled);
                else control->GetNode()->SetActive(field.matcher->m_Enabled);
            }
            break;
        }
    }
}

} // namespace orvex
