#pragma once

#include <framework/ui/UIManager.h>

#include <string>
#include <vector>

namespace orvex {

// The feature code's way to the panel manager: each call forwards to UIManager::Instance()
// and does nothing when there is no UI root.
struct UIMgr {
    static void OpenPanel(const std::string& panelName, Body uiData = {},
                          UILevel level = UILevel::Common,
                          UIManager::OnPanelLoaded onPanelLoaded = nullptr,
                          UIManager::OnPanelLoadFailed onPanelLoadFailed = nullptr);
    static void ShowPanel(const std::string& panelName);
    static void HidePanel(const std::string& panelName);
    static void ClosePanel(const std::string& panelName);
    static void CloseAllPanel();
    static UIPanel* GetPanel(const std::string& panelName);
    static void Push(IPanel* view);
    static void SetResolution(float width, float height, float matchOnWidthOrHeight);
    static Camera* UICamera();
    static std::vector<std::string> ArrayMatchers();
    static void SetArrayMatchers(std::vector<std::string> matchers);
};

} // namespace orvex
