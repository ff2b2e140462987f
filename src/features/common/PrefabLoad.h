#pragma once

#include <engine/scene/Object.h>
#include <framework/ui/IPrefabLoader.h>

#include <functional>
#include <string>

namespace orvex {

class Component;
class Node;
class World;

// One model a view loads by name and may cancel: what arrives while its owner lives and still
// wants it goes to the view, anything else is destroyed at once.
class PrefabLoad {
public:
    // Starts loading `name`. When it arrives, `wanted` says whether the view still takes it;
    // `onLoaded` gets it when so. Neither runs once `owner` (the component holding this load)
    // is gone.
    void Start(World& world, const std::string& name, Ref<Component> owner,
               std::function<bool()> wanted, std::function<void(Node*)> onLoaded);
    // Cancels a load still running.
    void Cancel(World* world);
    bool Running() const { return m_Request != nullptr; }

private:
    PrefabRequest m_Request;
};

} // namespace orvex
