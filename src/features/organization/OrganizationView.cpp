/*
 * Connects the organisation events to the chart panel. Opening takes two steps: the open event
 * stores the tree, puts up a loading panel and asks for the scene change, and the chart panel
 * opens once the organisation scene is reported. Refresh events store the new tree even without a
 * panel, so one opened later starts with it, while menu and back-button events do nothing then.
 */
#include <features/organization/OrganizationView.h>

#include <engine/core/Log.h>
#include <engine/gui/RectTransform.h>
#include <features/organization/UI_Organization.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/SceneType.h>
#include <framework/ui/UIMgr.h>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>

namespace orvex {

// Null before the open callback has stored a panel and again after a close, so callers test the
// result.
UI_Organization* OrganizationView::Panel() const {
    return dynamic_cast<UI_Organization*>(m_Panel.Get());
}

void OrganizationView::OnAwake() {
    RegisterEvent<&OrganizationView::OnOpenOrganizationView>(QEventID::OpenOrganizationView);
    RegisterEvent<&OrganizationView::OnChangeSceneSuccees>(QEventID::OnChangeSceneSuccees);
    RegisterEvent<&OrganizationView::OnRefreshOrganizationView>(QEventID::RefreshOrganizationView);
    RegisterEvent<&OrganizationView::OnShowOrganizationNodeMenu>(
        QEventID::ShowOrganizationNodeMenu);
    RegisterEvent<&OrganizationView::OnShowOrganizationNodeGroupMenu>(
        QEventID::ShowOrganizationNodeGroupMenu);
    RegisterEvent<&OrganizationView::OnHideOrganizationNodeMenu>(
        QEventID::HideOrganizationNodeMenu);
    RegisterEvent<&OrganizationView::OnShowBackButton>(QEventID::ShowBackButton);
    RegisterEvent<&OrganizationView::OnCloseOrganizationView>(QEventID::CloseOrganizationView);
}

void OrganizationView::OnOpenOrganizationView(int32_t, QMsg& msg) {
    auto tree = msg.Body.Share<UI_NodeData>();
    if (!tree) {
        Log::Error(LOG_TREE_NULL);
        return;
    }
    m_Tree = tree;
    auto loading = std::make_shared<UI_LoadingData>();
    loading->time = 2;
    loading->content = LOADING_CONTENT;
    // Cancelling hides the loading panel only; m_Tree stays, so the chart still opens when the
    // scene arrives.
    loading->OnCancel = [] { UIMgr::HidePanel(UI_Loading::NAME); };
    UIMgr::OpenPanel(UI_Loading::NAME, Body(loading), UILevel::Toast);
    SendEvent(QEventID::ChangeSceneToOrganization, Body(m_Tree));
}

void OrganizationView::OnChangeSceneSuccees(int32_t, QMsg& msg) {
    auto type = msg.Body.AsEnum<SceneType>();
    // Other scenes report through the same event and are ignored, as is an organisation scene that
    // arrives after a close has dropped the tree.
    if (!type || *type != SceneType::Organization || !m_Tree) return;
    // The callback holds a Ref and tests it, so m_Panel is written only if this component still
    // exists.
    Ref<OrganizationView> self(this);
    UIMgr::OpenPanel<UI_Organization>(Body(m_Tree), UILevel::Common,
                                      [self](UI_Organization* panel) {
                                          if (self && panel) self->m_Panel = panel;
                                      });
}

void OrganizationView::OnRefreshOrganizationView(int32_t, QMsg& msg) {
    auto tree = msg.Body.Share<UI_NodeData>();
    if (ClassExtention::IsNull(tree)) return;
    m_Tree = tree;
    if (UI_Organization* panel = Panel()) panel->Refresh(m_Tree);
}

void OrganizationView::OnShowOrganizationNodeMenu(int32_t, QMsg& msg) {
    if (UI_Organization* panel = Panel()) panel->ShowMenu(msg.Body.As<RectTransform>(), false);
}

void OrganizationView::OnShowOrganizationNodeGroupMenu(int32_t, QMsg& msg) {
    // Differs from the plain node menu only in the flag, which is true for a group.
    if (UI_Organization* panel = Panel()) panel->ShowMenu(msg.Body.As<RectTransform>(), true);
}

void OrganizationView::OnHideOrganizationNodeMenu(int32_t, QMsg&) {
    if (UI_Organization* panel = Panel()) panel->HideMenu();
}

void OrganizationView::OnShowBackButton(int32_t, QMsg& msg) {
    const bool* show = msg.Body.AsBool();
    // A body without a bool counts as false.
    if (UI_Organization* panel = Panel()) panel->ShowBackButton(show && *show);
}

void OrganizationView::OnCloseOrganizationView(int32_t, QMsg&) {
    m_Tree.reset();
    UIMgr::ClosePanel<UI_Organization>();
    // Clearing the reference makes Panel() return null, so later menu or refresh events do not
    // reach the closed panel.
    m_Panel = Ref<Component>();
}

} // namespace orvex
