#pragma once

#include <engine/core/Body.h>
#include <framework/QMonoBehaviour.h>
#include <framework/ui/ComponentBinding.h>
#include <framework/ui/IPanel.h>
#include <framework/ui/IPrefabLoader.h>
#include <framework/ui/UIPanelData.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvex {

class UIManager;

// Base of every panel class. Life cycle, driven by the panel manager:
//   Init(data)   once, when the panel has been made from its template: keeps the data, then
//                OnInit and RegisterUIEvent
//   Open(data)   at every opening: OnOpen
//   Close(destroy) keeps the data in PanelInfo, runs the one-shot close callback, OnClose,
//                destroys the node when asked, forgets the data
// When the node is destroyed, ClearUIComponents runs and every event registration goes.
// A panel class declares its bound controls as Ref<...> fields listed in BindingFields(),
// and its name (the template's) with ORVEX_COMPONENT_NOCLONE.
class UIPanel : public QMonoBehaviour, public IPanel {
public:
    using OnPanelLoaded = std::function<void(Node*)>;
    using OnPanelLoadFailed = std::function<void()>;

    QMgrBehaviour* Manager() override;

    Node* Transform() override { return GetNode(); }
    std::shared_ptr<UIPanelInfo> PanelInfo() override { return m_PanelInfo; }
    void SetPanelInfo(std::shared_ptr<UIPanelInfo> info) override { m_PanelInfo = std::move(info); }
    void Init(Body uiData) override;
    void Open(Body uiData) override;
    void Close(bool destroyed) override;
    void Show() override { QMonoBehaviour::Show(); }
    void Hide() override { QMonoBehaviour::Hide(); }
    Component* PanelComponent() override { return this; }

    // Closes this panel through the manager, by the name of its node.
    void CloseSelf();
    // Returns to the panel below on the manager's back stack.
    void Back();
    // A callback for the next close only.
    void OnClosed(std::function<void()> onPanelClosed) { mOnClosed = std::move(onPanelClosed); }

    const Body& UIData() const { return m_UIData; }

    // Asks the World's template loader for `panelName`; null when no loader is installed.
    static PrefabRequest Load(const std::string& panelName, OnPanelLoaded onLoaded,
                              OnPanelLoadFailed onLoadFailed);

protected:
    virtual void ClearUIComponents() {}
    virtual void OnInit(const Body& uiData) { (void)uiData; }
    virtual void RegisterUIEvent() {}
    virtual void OnOpen(const Body& uiData) { (void)uiData; }
    virtual void OnClose() = 0;

    void OnBeforeDestroy() override { ClearUIComponents(); }

    std::shared_ptr<UIPanelInfo> m_PanelInfo = std::make_shared<UIPanelInfo>();
    Body m_UIData;
    std::function<void()> mOnClosed;
};

} // namespace orvex
