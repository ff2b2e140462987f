/*
 * Keeps a process-wide table from template names to builder functions and supplies the one
 * built-in entry, the UI root. Load looks a builder up and runs it in the given World, while
 * Register and ResetToDefaults change the table for later loads only; nodes already built are not
 * touched. One mutex guards the table in all of these calls.
 */
#include <engine/gui/Canvas.h>
#include <engine/gui/EventSystem.h>
#include <engine/gui/RectTransform.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/World.h>
#include <framework/ui/GraphicRaycaster.h>
#include <framework/ui/UIInputModule.h>
#include <framework/ui/UIManager.h>
#include <framework/ui/UIResources.h>

#include <map>
#include <mutex>

namespace orvex {

namespace {

// The layer the UI draws on (cameras select it by mask).
constexpr int UI_LAYER = 5;
// The order is the drawing order, because BuildUIRoot creates the layer nodes in this sequence;
// moving a name changes what covers what.
constexpr const char* LAYER_NAMES[] = {"Bg",    "AnimationUnder", "Common", "AnimationOn",
                                       "PopUI", "Const",          "Toast",  "Forward"};
constexpr float REFERENCE_WIDTH = 1920.0f;
constexpr float REFERENCE_HEIGHT = 1080.0f;

// Makes a fresh map at each call, so a reset does not depend on what was registered before. The
// std::less<> comparator lets find() take a string_view without building a string.
std::map<std::string, UIResources::Builder, std::less<>> Defaults() {
    return {{UIManager::ROOT_NAME, &BuildUIRoot}};
}

// Builders by name, shared by every viewer of the process; a builder runs outside the lock
// (it builds nodes in the calling viewer's World).
struct BuilderTable {
    std::mutex mutex;
    std::map<std::string, UIResources::Builder, std::less<>> byName = Defaults();
};
BuilderTable& Builders() {
    // A function-local static is built at the first call, and the language makes that safe when
    // several threads arrive together.
    static BuilderTable builders;
    return builders;
}

} // namespace

void UIResources::Register(std::string name, Builder builder) {
    BuilderTable& t = Builders();
    std::lock_guard lock(t.mutex);
    // The name is moved from only in the branch that stores it, so the lookup for removal still
    // sees it whole. Removing an unknown name does nothing.
    if (builder) t.byName[std::move(name)] = std::move(builder);
    else if (auto it = t.byName.find(name); it != t.byName.end()) t.byName.erase(it);
}

Node* UIResources::Load(World& world, std::string_view name) {
    Builder builder;
    {
        BuilderTable& t = Builders();
        std::lock_guard lock(t.mutex);
        auto it = t.byName.find(name);
        if (it == t.byName.end()) return nullptr;
        // Copied under the lock, so the builder stays valid if another thread replaces the entry
        // meanwhile. Because it then runs unlocked, it may call Register or Load itself without
        // blocking on this mutex.
        builder = it->second;
    }
    return builder(world);
}

bool UIResources::Has(std::string_view name) {
    BuilderTable& t = Builders();
    std::lock_guard lock(t.mutex);
    return t.byName.find(name) != t.byName.end();
}

void UIResources::ResetToDefaults() {
    BuilderTable& t = Builders();
    std::lock_guard lock(t.mutex);
    t.byName = Defaults();
}

Node* BuildUIRoot(World& world) {
    Node* root = world.CreateNode(UIManager::ROOT_NAME);
    root->SetLayer(UI_LAYER);
    root->AddComponent<RectTransform>();
    auto* canvas = root->AddComponent<Canvas>();
    canvas->m_RenderMode = Canvas::RenderMode::ScreenSpaceOverlay;
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->m_UiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->SetReferenceResolution({REFERENCE_WIDTH, REFERENCE_HEIGHT});
    scaler->SetMatchWidthOrHeight(0.0f);
    root->AddComponent<GraphicRaycaster>();

    // Children draw in order, so the layers stack from Bg at the bottom to Forward on top.
    for (const char* name : LAYER_NAMES) {
        Node* layer = world.CreateNode(name, root);
        layer->SetLayer(UI_LAYER);
        layer->AddComponent<RectTransform>()->StretchToParent();
    }
    Node* cameraNode = world.CreateNode(UIManager::UI_CAMERA_NAME, root);
    cameraNode->SetLayer(UI_LAYER);
    auto* camera = cameraNode->AddComponent<Camera>();
    camera->m_Orthographic = true;
    camera->m_Depth = 100.0f;
    // One bit per layer: 1u << 5 is 32, so this camera selects layer 5 alone.
    camera->m_CullingMask = 1u << UI_LAYER;

    // An event system that is already current is reused, so building another root does not add a
    // second one.
    if (!UIEventSystem::Current()) {
        Node* events = world.CreateNode("EventSystem", root);
        events->AddComponent<UIEventSystem>();
        events->AddComponent<UIInputModule>();
    }
    // Added last, when the layers, the camera and the event system already exist.
    root->AddComponent<UIManager>();
    return root;
}

} // namespace orvex
