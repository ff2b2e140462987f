#pragma once

#include <engine/core/Body.h>
#include <engine/scene/Object.h>
#include <framework/QEventID.h>
#include <framework/QMgrBehaviour.h>
#include <framework/ui/ComponentBinding.h>
#include <framework/ui/IPanel.h>
#include <framework/ui/IPrefabLoader.h>
#include <framework/ui/UILevel.h>
#include <framework/ui/UIPanel.h>
#include <framework/ui/UIPanelData.h>

#include <functional>
#include <map>
#include <memory>
#include <stack>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class Camera;
class Canvas;
class CanvasScaler;
class GraphicRaycaster;

// Owns the screen canvas of the UI root and the registry of panels: open by name with opening
// data, show, hide, close, and a small back stack. A panel name is at any moment absent,
// loading (a template request is pending) or open; closing returns it to absent from either.
// The manager lives on the persistent node "UIRoot", made from the built-in template of the
// same name the first time Instance() is asked.
class UIManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(UIManager)
public:
    static constexpr int32_t kManagerId = QMgrID::UI;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* ROOT_NAME = "UIRoot";
    static constexpr const char* UI_CAMERA_NAME = "UICamera";
    static constexpr const char* ERROR_LOAD_ROOT = "Load UIRoot form resources failed!";
    static constexpr const char* ERROR_PANEL_LOADING = "UI panel is loading! ";

    using OnPanelLoaded = std::function<void(IPanel*)>;
    using OnPanelLoadFailed = std::function<void()>;

    // The manager of the current World: an existing one, else one made from "UIRoot"; null
    // (after logging) when the built-in template is missing.
    static UIManager* Instance();
    // The manager when one exists, without making one.
    static UIManager* Existing();

    void OpenUI(const std::string& uiBehaviourName, Body uiData = {},
                UILevel canvasLevel = UILevel::Common, OnPanelLoaded onPanelLoaded = nullptr,
                OnPanelLoadFailed onPanelLoadFailed = nullptr);
    void CreateUI(const std::string& uiBehaviourName, Body uiData, OnPanelLoaded onPanelLoaded,
                  OnPanelLoadFailed onPanelLoadFailed, UILevel level);
    void ShowUI(const std::string& name);
    void HideUI(const std::string& name);
    void CloseUI(const std::string& name);
    void CloseAllUI();
    UIPanel* GetUI(const std::string& name) const;

    void Push(IPanel* view);
    void Back(const std::string& currentPanelName);

    void SetResolution(float width, float height);
    void SetMatchOnWidthOrHeight(float heightPercent);
    Canvas* RootCanvas() const { return mCanvas.Get(); }
    Camera* UICamera() const { return mUICamera.Get(); }
    CanvasScaler* RootCanvasScaler() const { return mCanvasScaler.Get(); }
    GraphicRaycaster* RootGraphicRaycaster() const { return mGraphicRaycaster.Get(); }

    // Names of the matchers applied to every panel made from now on (empty: none).
    const std::vector<std::string>& ArrayMatchers() const { return m_ArrayMatchers; }
    void SetArrayMatchers(std::vector<std::string> matchers) {
        m_ArrayMatchers = std::move(matchers);
    }
    void SetMatchers(std::vector<std::string> matchers) { SetArrayMatchers(std::move(matchers)); }

    bool IsOpen(const std::string& name) const { return m_DictUI.count(name) != 0; }
    bool IsLoading(const std::string& name) const { return m_DictLoadingRequest.count(name) != 0; }
    size_t BackStackCount() const { return mUIStack.size(); }
    // The layer node of a level; null for Guide and values outside the table.
    Node* LevelNode(UILevel level) const;

    // The same by class: the panel name is the class's name (its template's), registered on
    // the way so no separate registration is needed.
    template <class T>
    void OpenUI(Body uiData = {}, UILevel level = UILevel::Common,
                std::function<void(T*)> onPanelLoaded = nullptr,
                OnPanelLoadFailed onPanelLoadFailed = nullptr, std::string templateName = {}) {
        ComponentClassRegistry::Register<T>();
        std::string name = templateName.empty() ? PanelNameOf<T>() : std::move(templateName);
        OnPanelLoaded loaded;
        if (onPanelLoaded)
            loaded = [cb = std::move(onPanelLoaded)](IPanel* p) { cb(dynamic_cast<T*>(p)); };
        OpenUI(name, std::move(uiData), level, std::move(loaded), std::move(onPanelLoadFailed));
    }
    template <class T>
    void ShowUI() {
        ShowUI(PanelNameOf<T>());
    }
    template <class T>
    void HideUI() {
        HideUI(PanelNameOf<T>());
    }
    template <class T>
    void CloseUI() {
        CloseUI(PanelNameOf<T>());
    }
    template <class T>
    T* GetUI() const {
        return dynamic_cast<T*>(GetUI(PanelNameOf<T>()));
    }
    template <class T>
    void Push() {
        Push(GetUI<T>());
    }

    // The panel name of a class: the last dot-separated segment of its name, cached.
    template <class T>
    std::string PanelNameOf() const {
        return PanelNameOf(TypeName<T>());
    }
    std::string PanelNameOf(std::string_view fullName) const;

protected:
    void OnBeforeDestroy() override;

private:
    struct LoadingEntry {
        uint64_t token = 0;
        PrefabRequest request;
    };

    bool InitRoot();
    void OnPanelTemplateLoaded(const std::string& name, uint64_t token, Node* node, Body uiData,
                               OnPanelLoaded onPanelLoaded, OnPanelLoadFailed onPanelLoadFailed,
                               UILevel level);
    void OnPanelTemplateFailed(const std::string& name, uint64_t token,
                               OnPanelLoadFailed onPanelLoadFailed);
    bool ForgetLoading(const std::string& name, uint64_t token);
    void MoveToLevel(IPanel* panel, UILevel level);
    IPanel* OpenPanel(const std::string& name) const;
    void CancelRequest(const PrefabRequest& request);

    std::map<std::string, Ref<Component>> m_DictUI;
    std::map<std::string, LoadingEntry> m_DictLoadingRequest;
    Ref<Node> mBgTrans, mAnimationUnderTrans, mCommonTrans, mAnimationOnTrans, mPopUITrans,
        mConstTrans, mToastTrans, mForwardTrans;
    Ref<Camera> mUICamera;
    Ref<Canvas> mCanvas;
    Ref<CanvasScaler> mCanvasScaler;
    Ref<GraphicRaycaster> mGraphicRaycaster;
    std::stack<std::shared_ptr<UIPanelInfo>> mUIStack;
    std::vector<std::string> m_ArrayMatchers;
    mutable std::map<std::string, std::string, std::less<>> mFullname4UIBehaviourName;
    uint64_t m_NextToken = 1;
};

} // namespace orvex
