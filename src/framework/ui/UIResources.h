#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvex {

class Node;
class World;

// Templates that ship inside the application instead of coming from downloaded archives
// (the UI root). A builder makes a new top-level node in the World.
class UIResources {
public:
    using Builder = std::function<Node*(World&)>;

    // Replaces the builder of that name; an empty builder removes it.
    static void Register(std::string name, Builder builder);
    // A new node made from the built-in template, or null when there is none of that name.
    static Node* Load(World& world, std::string_view name);
    static bool Has(std::string_view name);
    // Back to the templates the application ships with.
    static void ResetToDefaults();
};

// The built-in "UIRoot": a screen canvas with scaler and raycaster, the layer nodes Bg,
// AnimationUnder, Common, AnimationOn, PopUI, Const, Toast, Forward (drawn in that order),
// a "UICamera" child with an orthographic camera for the UI layer, the UIManager component
// and, when the World has none, the event system that routes the pointer to the panels.
Node* BuildUIRoot(World& world);

} // namespace orvex
