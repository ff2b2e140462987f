#pragma once

#include <features/organization/OrganizationRecords.h>
#include <framework/APICommand.h>
#include <framework/QMgrBehaviour.h>

#include <cstdint>
#include <memory>

namespace orvex {

class QMsg;

// Holds the organisation tree the host sent and the selected node. Opens, redraws and closes
// the chart view, folds and unfolds branches in the tree, and turns the chart menu's choices
// into commands for the host, which owns the data and answers with a new tree.
class OrganizationManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(OrganizationManager)
public:
    static constexpr int32_t kManagerId = 12000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* LOG_INIT_FAILED = "Organization initialize failed!";
    static constexpr const char* LOG_NOT_INITIALIZED = "Organization has not been initialized!";
    static constexpr const char* LOG_GET_NODE_FAILED = "GetNodeData failed!";
    static constexpr const char* LOG_SELECT_FAILED = "SelectOrganizationNode failed!";
    static constexpr const char* LOG_EDIT_FAILED = "EditNodeDataRequest failed!";
    static constexpr const char* LOG_ADD_FAILED = "AddSubNodeRequest failed!";
    static constexpr const char* LOG_GROUP_FAILED = "SetNodeGroup failed!";
    static constexpr const char* LOG_REMOVE_FAILED = "RemoveSelectedNodeRequest failed!";
    static constexpr const char* LOG_SHOW_FAILED = "ShowSubNode failed!";
    static constexpr const char* LOG_HIDE_FAILED = "HideSubNode failed!";

    const std::shared_ptr<UI_NodeData>& Config() const { return m_Config; }
    const std::shared_ptr<UI_NodeData>& Selected() const { return m_Selected; }
    bool IsInit() const { return m_bInit; }

    // The first node with the ID in `root` (depth first: node, sub-root's tree, leaves), sharing
    // the tree's ownership; null, logged, when the tree is missing, and null when no node has it.
    static std::shared_ptr<UI_NodeData> GetNodeData(const std::shared_ptr<UI_NodeData>& root,
                                                    int32_t organId);

protected:
    void OnAwake() override;

private:
    void OnInitOrganization(int32_t, QMsg& msg);
    void OnRefreshOrganizationData(int32_t, QMsg& msg);
    void OnResetOrganization(int32_t, QMsg& msg);
    void OnSelectOrganizationNode(int32_t, QMsg& msg);
    void OnEditNodeData(int32_t, QMsg& msg);
    void OnAddSubNode(int32_t, QMsg& msg);
    void OnSetNodeGroup(int32_t, QMsg& msg);
    void OnRemoveSelectedNode(int32_t, QMsg& msg);
    void OnShowSubNode(int32_t, QMsg& msg);
    void OnHideSubNode(int32_t, QMsg& msg);
    void OnBackPreviousNode(int32_t, QMsg& msg);

    // The tree of a body holding the host's JSON text; null, logged, when it does not read.
    static std::shared_ptr<UI_NodeData> ParseTree(const Body& body);
    void RequestAboutSelected(APICommand command, const char* textWhenNothingSelected);
    void SetShowChildren(const Body& body, bool show, const char* textOnFailure);

    // The tree as last received; it is also the current root.
    std::shared_ptr<UI_NodeData> m_Config;
    // A node of the current tree or of one received earlier (kept alive by this reference).
    std::shared_ptr<UI_NodeData> m_Selected;
    bool m_bInit = false;
};

} // namespace orvex
