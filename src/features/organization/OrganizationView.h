#pragma once

#include <features/organization/OrganizationRecords.h>
#include <framework/QViewBehaviour.h>

#include <memory>

namespace orvex {

class QMsg;
class UI_Organization;

// Presents the organisation chart: the loading panel and the scene change when the chart opens,
// the chart panel once the scene is up, its redraws, the node menu and the back button; closes
// the panel when the chart is left.
class OrganizationView : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(OrganizationView)
public:
    static constexpr int32_t kManagerId = 12000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* LOADING_CONTENT = "正在加载 : 组织架构";
    static constexpr const char* LOG_TREE_NULL = "OrganizationTreeConfig is null!";

    UI_Organization* Panel() const;
    const std::shared_ptr<UI_NodeData>& Tree() const { return m_Tree; }

protected:
    void OnAwake() override;

private:
    void OnOpenOrganizationView(int32_t, QMsg& msg);
    void OnChangeSceneSuccees(int32_t, QMsg& msg);
    void OnRefreshOrganizationView(int32_t, QMsg& msg);
    void OnShowOrganizationNodeMenu(int32_t, QMsg& msg);
    void OnShowOrganizationNodeGroupMenu(int32_t, QMsg& msg);
    void OnHideOrganizationNodeMenu(int32_t, QMsg& msg);
    void OnShowBackButton(int32_t, QMsg& msg);
    void OnCloseOrganizationView(int32_t, QMsg& msg);

    std::shared_ptr<UI_NodeData> m_Tree;
    Ref<Component> m_Panel;
};

} // namespace orvex
