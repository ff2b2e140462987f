/*
 * Builds one framework per World and keeps two registries keyed by id, one for managers and one
 * for views. Create has to run first, because the header's CreateManager and CreateView add
 * components to the root nodes made in OnAwake. Registering stores a reference, unregistering only
 * drops it, and disposing drops it and also destroys the component.
 */
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/XFramework.h>

namespace orvex {

static constexpr const char* FRAMEWORK_NODE_NAME = "XFramework";
static constexpr const char* ROOT_MANAGER_NAME = "RootManager";
static constexpr const char* ROOT_VIEW_NAME = "RootView";
static constexpr const char* MANAGER_REGISTERED = "Manager {0} has been registered!";
static constexpr const char* MANAGER_NOT_REGISTERED = "Manager {0} has not been registered!";
static constexpr const char* VIEW_REGISTERED = "View {0} has been registered!";
static constexpr const char* VIEW_NOT_REGISTERED = "View {0} has not been registered!";

// The hook runs before the base class's teardown. It is called without a check, so it must hold a
// callable: an empty std::function would throw here and skip the base call.
void Framework::OnDestroy() {
    onDestroy();
    QMgrBehaviour::OnDestroy();
}

XFramework* XFramework::Instance() {
    World* world = World::Current();
    return world ? world->GetSingleton<XFramework>() : nullptr;
}

XFramework* XFramework::Create() {
    World* world = World::Current();
    if (!world) return nullptr;
    if (auto* fw = world->GetSingleton<XFramework>()) return fw;
    Node* node = world->CreateNode(FRAMEWORK_NODE_NAME);
    world->DontDestroyOnLoad(node);
    // The component's creation step makes the message centre, then the two root nodes.
    auto* fw = node->AddComponent<XFramework>();
    // Set only after AddComponent returns, so code run during the creation step cannot rely on
    // Instance().
    world->SetSingleton(fw);
    return fw;
}

void XFramework::OnAwake() {
    World* world = GetWorld();
    m_RootManager = world->CreateNode(ROOT_MANAGER_NAME, GetNode());
    m_RootView = world->CreateNode(ROOT_VIEW_NAME, GetNode());
}

bool XFramework::RegisterManager(QMgrBehaviour* manager) {
    if (!manager) return false;
    int32_t id = manager->ManagerId();
    auto it = m_DictManager.find(id);
    // An entry whose reference has become empty does not block its id; the assignment below
    // replaces it.
    if (it != m_DictManager.end() && it->second) {
        Log::Error(Format(MANAGER_REGISTERED, id));
        return false;
    }
    m_DictManager[id] = manager;
    return true;
}

bool XFramework::UnRegisterManager(int32_t id) {
    m_DictManager.erase(id);
    return true;
}

QMgrBehaviour* XFramework::GetManager(int32_t id) const {
    // Id 0 is answered without the map, so other managers need a different id.
    if (id == kManagerId) return const_cast<XFramework*>(this);
    auto it = m_DictManager.find(id);
    return it == m_DictManager.end() ? nullptr : it->second.Get();
}

bool XFramework::DisposeManager(int32_t id) {
    auto it = m_DictManager.find(id);
    if (it == m_DictManager.end()) {
        Log::Error(Format(MANAGER_NOT_REGISTERED, id));
        return false;
    }
    // Read before the erase, which invalidates the iterator. The entry is already gone when the
    // component is destroyed.
    QMgrBehaviour* mgr = it->second.Get();
    m_DictManager.erase(it);
    if (mgr && mgr->GetNode()) mgr->GetNode()->DestroyComponent(mgr);
    return true;
}

bool XFramework::RegisterView(QViewBehaviour* view) {
    if (!view) return false;
    int32_t id = view->Id();
    auto it = m_DictView.find(id);
    // CreateView's id counter moves on even after a refusal: if a live view already holds 1, the
    // second CreateView fails and the third gets 2.
    if (it != m_DictView.end() && it->second) {
        Log::Error(Format(VIEW_REGISTERED, id));
        return false;
    }
    m_DictView[id] = view;
    return true;
}

bool XFramework::UnRegisterView(int32_t id) {
    m_DictView.erase(id);
    return true;
}

QViewBehaviour* XFramework::GetView(int32_t id) const {
    auto it = m_DictView.find(id);
    return it == m_DictView.end() ? nullptr : it->second.Get();
}

bool XFramework::DisposeView(int32_t id) {
    auto it = m_DictView.find(id);
    if (it == m_DictView.end()) {
        Log::Error(Format(VIEW_NOT_REGISTERED, id));
        return false;
    }
    QViewBehaviour* view = it->second.Get();
    m_DictView.erase(it);
    if (view && view->GetNode()) view->GetNode()->DestroyComponent(view);
    return true;
}

} // namespace orvex
