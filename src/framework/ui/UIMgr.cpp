/*
 * Passes panel calls from feature code on to the panel manager and keeps no state of its own.
 * Opening, showing, pushing and the canvas and matcher settings go through Instance(), which may
 * build the UI root first; hiding, closing and looking up a panel go through Existing() and leave
 * a missing root missing.
 */
#include <framework/ui/UIMgr.h>

namespace orvex {

void UIMgr::OpenPanel(const std::string& panelName, Body uiData, UILevel level,
                      UIManager::OnPanelLoaded onPanelLoaded,
                      UIManager::OnPanelLoadFailed onPanelLoadFailed) {
    // Without a manager neither callback runs, so a caller that waits for one of them can ask
    // Ready() first.
    if (UIManager* ui = UIManager::Instance())
        ui->OpenUI(panelName, std::move(uiData), level, std::move(onPanelLoaded),
                   std::move(onPanelLoadFailed));
}

void UIMgr::ShowPanel(const std::string& panelName) {
    if (UIManager* ui = UIManager::Instance()) ui->ShowUI(panelName);
}

void UIMgr::HidePanel(const std::string& panelName) {
    if (UIManager* ui = UIManager::Existing()) ui->HideUI(panelName);
}

void UIMgr::ClosePanel(const std::string& panelName) {
    if (UIManager* ui = UIManager::Existing()) ui->CloseUI(panelName);
}

void UIMgr::CloseAllPanel() {
    if (UIManager* ui = UIManager::Existing()) ui->CloseAllUI();
}

UIPanel* UIMgr::GetPanel(const std::string& panelName) {
    UIManager* ui = UIManager::Existing();
    // Null also when no manager exists yet, so callers check the result before using it.
    return ui ? ui->GetUI(panelName) : nullptr;
}

void UIMgr::Push(IPanel* view) {
    if (UIManager* ui = UIManager::Instance()) ui->Push(view);
}

void UIMgr::SetResolution(float width, float height, float matchOnWidthOrHeight) {
    if (UIManager* ui = UIManager::Instance()) {
        ui->SetResolution(width, height);
        ui->SetMatchOnWidthOrHeight(matchOnWidthOrHeight);
    }
}

Camera* UIMgr::UICamera() {
    UIManager* ui = UIManager::Instance();
    return ui ? ui->UICamera() : nullptr;
}

std::vector<std::string> UIMgr::ArrayMatchers() {
    UIManager* ui = UIManager::Instance();
    // The empty list stands for a missing manager too; the result alone does not tell the two
    // cases apart.
    return ui ? ui->ArrayMatchers() : std::vector<std::string>{};
}

void UIMgr::SetArrayMatchers(std::vector<std::string> matchers) {
    if (UIManager* ui = UIManager::Instance()) ui->SetArrayMatchers(std::move(matchers));
}

} // namespace orvex
