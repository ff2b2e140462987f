#pragma once

#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/QMgrBehaviour.h>
#include <framework/QViewBehaviour.h>

#include <functional>
#include <map>
#include <unordered_map>

namespace orvex {

// Hooks the framework node calls each frame, after the per-frame pass, and when it is
// destroyed. Nothing in the system adds to them; they are there for embedding code.
class Framework : public QMgrBehaviour {
public:
    std::function<void()> onUpdate = [] {};
    std::function<void()> onFixedUpdate = [] {};
    std::function<void()> onLateUpdate = [] {};
    std::function<void()> onGUI = [] {};
    std::function<void()> onDestroy = [] {};
    std::function<void()> onApplicationQuit = [] {};

protected:
    void Update() override { onUpdate(); }
    void LateUpdate() override { onLateUpdate(); }
    void OnDestroy() override;
};

// The framework singleton: registry of managers (by ManagerId) and views (by view ID), and the
// two persistent root nodes "RootManager" and "RootView" they live on.
class XFramework : public Framework {
    ORVEX_COMPONENT_NOCLONE(XFramework)
public:
    static constexpr int32_t kManagerId = 0;
    int32_t ManagerId() const override { return kManagerId; }

    // Makes the framework of the current World (its node, the message centre, the two root
    // nodes), or returns the one it has; null when no World is current.
    static XFramework* Create();
    // The framework of the current World; null until Create made it.
    static XFramework* Instance();
    static XFramework* Existing() { return Instance(); }

    Node* RootManager() const { return m_RootManager.Get(); }
    Node* RootView() const { return m_RootView.Get(); }

    template <class T>
    T* CreateManager() {
        T* mgr = RootManager()->AddComponent<T>();
        if (!RegisterManager(mgr)) {
            RootManager()->DestroyComponent(mgr);
            return nullptr;
        }
        return mgr;
    }
    bool RegisterManager(QMgrBehaviour* manager);
    bool UnRegisterManager(int32_t id);
    QMgrBehaviour* GetManager(int32_t id) const;
    template <class T>
    T* GetManager() const {
        return dynamic_cast<T*>(GetManager(T::kManagerId));
    }
    bool DisposeManager(int32_t id);

    template <class T>
    T* CreateView() {
        T* view = RootView()->AddComponent<T>();
        int32_t id = m_NextViewId++;
        view->SetId(id);
        if (!RegisterView(view)) {
            RootView()->DestroyComponent(view);
            return nullptr;
        }
        return view;
    }
    bool RegisterView(QViewBehaviour* view);
    bool UnRegisterView(int32_t id);
    QViewBehaviour* GetView(int32_t id) const;
    bool DisposeView(int32_t id);

    void Dispose() { m_DictManager.clear(); }

    int32_t NextViewId() const { return m_NextViewId; }
    size_t ManagerCount() const { return m_DictManager.size(); }
    size_t ViewCount() const { return m_DictView.size(); }

protected:
    void OnAwake() override;

private:
    int32_t m_NextViewId = 0;
    Ref<Node> m_RootManager;
    Ref<Node> m_RootView;
    std::map<int32_t, Ref<QMgrBehaviour>> m_DictManager;
    std::map<int32_t, Ref<QViewBehaviour>> m_DictView;
};

} // namespace orvex
