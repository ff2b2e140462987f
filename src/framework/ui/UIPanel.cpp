/*
 * Carries out the life cycle steps that panel classes share and calls their hooks at fixed points.
 * The data given to Init stays readable through UIData() until Close has copied it into PanelInfo
 * and run the hooks. A panel that closes itself or goes back does so through the manager, under
 * its node's name.
 */
#include <engine/core/Log.h>
#include <engine/scene/World.h>
#include <framework/ui/UIManager.h>
#include <framework/ui/UIPanel.h>

namespace orvex {

static constexpr const char* ERROR_NO_LOADER = "No template loader is installed! ";

QMgrBehaviour* UIPanel::Manager() { return UIManager::Existing(); }

void UIPanel::Init(Body uiData) {
    // Stored before the hooks run, so OnInit and RegisterUIEvent can already read UIData().
    m_UIData = uiData;
    OnInit(m_UIData);
    RegisterUIEvent();
}

void UIPanel::Open(Body uiData) { OnOpen(uiData); }

void UIPanel::Close(bool destroyed) {
    if (m_PanelInfo) m_PanelInfo->UIData = m_UIData;
    if (mOnClosed) {
        // Cleared before it runs, so a callback that opens another close sees none.
        auto callback = std::move(mOnClosed);
        // A moved-from std::function holds an unspecified value, so it is emptied explicitly.
        mOnClosed = nullptr;
        callback();
    }
    OnClose();
    if (destroyed && GetNode() && GetWorld()) GetWorld()->Destroy(GetNode());
    // Comes last because the close callback and OnClose may still read the data.
    m_UIData.Reset();
}

void UIPanel::CloseSelf() {
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(GetNode()->Name());
}

void UIPanel::Back() {
    if (UIManager* ui = UIManager::Instance()) ui->Back(GetNode()->Name());
}

PrefabRequest UIPanel::Load(const std::string& panelName, OnPanelLoaded onLoaded,
                            OnPanelLoadFailed onLoadFailed) {
    World* world = World::Current();
    IPrefabLoader* loader = world ? world->GetService<IPrefabLoader>() : nullptr;
    // Here the failure callback runs before Load returns, so the caller must be ready for it
    // during the call itself.
    if (!loader) {
        Log::Error(ERROR_NO_LOADER + panelName);
        if (onLoadFailed) onLoadFailed();
        return nullptr;
    }
    return loader->LoadPrefabAsync(panelName, std::move(onLoaded), std::move(onLoadFailed));
}

} // namespace orvex
