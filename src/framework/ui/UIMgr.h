#pragma once

#include <framework/ui/UIManager.h>

#include <functional>
#include <string>
#include <vector>

namespace orvex {

// The feature code's way to the panel manager: each call forwards to UIManager::Instance()
// and does nothing when there is no UI root. Finding, hiding and closing panels ask only for a
// manager that already exists: without a root nothing is open, and asking for one would build
// it (or log a missing template) just to find nothing.
struct UIMgr {
    // Whether there is a panel manager, made from its template when missing (false after the
    // missing template was logged), for callers that open several panels or none.
    static bool Ready() { return UIManager::Instance() != nullptr; }
    static void OpenPanel(const std::string& panelName, Body uiData = {},
                          UILevel level = UILevel::Common,
                          UIManager::OnPanelLoaded onPanelLoaded = nullptr,
                          UIManager::OnPanelLoadFailed onPanelLoadFailed = nullptr);
    static void ShowPanel(const std::string& panelName);
    static void HidePanel(const std::string& panelName);
    static void ClosePanel(const std::string& panelName);
    static void CloseAllPanel();
    // The same by panel class (the panel name is the class's name).
    template <class T>
    static void OpenPanel(Body uiData = {}, UILevel level = UILevel::Common,
                          std::function<void(T*)> onPanelLoaded = nullptr,
                          UIManager::OnPanelLoadFailed onPanelLoadFailed = nullptr) {
        if (UIManager* ui = UIManager::Instance())
            ui->OpenUI<T>(std::move(uiData), level, std::move(onPanelLoaded),
                          std::move(onPanelLoadFailed));
    }
    template <class T>
    static void ClosePanel() {
        if (UIManager* ui = UIManager::Existing()) ui->CloseUI<T>();
    }
    static UIPanel* GetPanel(const std::string& panelName);
    static void Push(IPanel* view);
    static void SetResolution(float width, float height, float matchOnWidthOrHeight);
    static Camera* UICamera();
    static std::vector<std::string> ArrayMatchers();
    static void SetArrayMatchers(std::vector<std::string> matchers);
};

} // namespace orvex
