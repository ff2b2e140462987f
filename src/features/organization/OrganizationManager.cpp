/*
 * Keeps the current organisation tree and the selected node, and turns incoming events into
 * changes of that state and into outgoing events. The first valid init parses the tree and opens
 * the view; later inits count as refreshes until a reset clears everything, and a refresh before
 * the init is refused with a log line. Folding a branch edits the held tree in place and sends it
 * out again, while the edit, add, group, remove and back choices only send a command.
 */
#include <features/organization/OrganizationManager.h>

#include <engine/core/Log.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>

namespace orvex {

void OrganizationManager::OnAwake() {
    RegisterEvent<&OrganizationManager::OnInitOrganization>(QEventID::InitOrganization);
    RegisterEvent<&OrganizationManager::OnRefreshOrganizationData>(
        QEventID::RefreshOrganizationData);
    RegisterEvent<&OrganizationManager::OnResetOrganization>(QEventID::ResetOrganization);
    RegisterEvent<&OrganizationManager::OnSelectOrganizationNode>(QEventID::SelectOrganizationNode);
    RegisterEvent<&OrganizationManager::OnEditNodeData>(QEventID::EditNodeData);
    RegisterEvent<&OrganizationManager::OnAddSubNode>(QEventID::AddSubNode);
    RegisterEvent<&OrganizationManager::OnSetNodeGroup>(QEventID::SetNodeGroup);
    RegisterEvent<&OrganizationManager::OnRemoveSelectedNode>(QEventID::RemoveSelectedNode);
    RegisterEvent<&OrganizationManager::OnShowSubNode>(QEventID::ShowSubNode);
    RegisterEvent<&OrganizationManager::OnHideSubNode>(QEventID::HideSubNode);
    RegisterEvent<&OrganizationManager::OnBackPreviousNode>(QEventID::BackPreviousNode);
}

std::shared_ptr<UI_NodeData> OrganizationManager::ParseTree(const Body& body) {
    std::shared_ptr<UI_NodeData> tree;
    if (const std::string* text = body.AsString()) {
        std::string error;
        tree = ReadNodeTree(*text, error);
        if (!tree) Log::Error(error);
    }
    // A body that is not text and a text that does not parse both end here with a null tree; in
    // the second case the reader's own message has been logged already.
    ClassExtention::IsNull(tree, LOG_INIT_FAILED);
    return tree;
}

std::shared_ptr<UI_NodeData>
OrganizationManager::GetNodeData(const std::shared_ptr<UI_NodeData>& root, int32_t organId) {
    if (ClassExtention::IsNull(root, LOG_GET_NODE_FAILED)) return nullptr;
    UI_NodeData* node = FindNode(*root, organId);
    if (!node) return nullptr;
    // The aliasing constructor points at the inner node but shares the root's reference count, so
    // holding one leaf keeps its whole tree alive.
    return std::shared_ptr<UI_NodeData>(root, node);
}

void OrganizationManager::OnInitOrganization(int32_t id, QMsg& msg) {
    if (m_bInit) {
        OnRefreshOrganizationData(id, msg);
        return;
    }
    std::shared_ptr<UI_NodeData> tree = ParseTree(msg.Body);
    // Returning before m_bInit is set lets the next init event try again from the start.
    if (!tree) return;
    m_Config = tree;
    SendEvent(QEventID::OpenOrganizationView, Body(m_Config));
    m_bInit = true;
}

void OrganizationManager::OnRefreshOrganizationData(int32_t, QMsg& msg) {
    if (!m_bInit) {
        Log::Error(LOG_NOT_INITIALIZED);
        return;
    }
    std::shared_ptr<UI_NodeData> tree = ParseTree(msg.Body);
    // A text that does not parse leaves the former tree and its view in place.
    if (!tree) return;
    m_Config = tree;
    SendEvent(QEventID::RefreshOrganizationView, Body(m_Config));
}

void OrganizationManager::OnResetOrganization(int32_t, QMsg&) {
    m_Config.reset();
    m_Selected.reset();
    SendEvent(QEventID::CloseOrganizationView);
    m_bInit = false;
}

void OrganizationManager::OnSelectOrganizationNode(int32_t, QMsg& msg) {
    const int32_t* organId = msg.Body.AsInt32();
    std::shared_ptr<UI_NodeData> node = organId ? GetNodeData(m_Config, *organId) : nullptr;
    // A body without an integer and an ID not in the tree both end here, and the earlier selection
    // stays.
    if (ClassExtention::IsNull(node, LOG_SELECT_FAILED)) return;
    m_Selected = node;
}

// Common path of the four menu requests. Only the selected node's ID is sent, so it works even
// when m_Selected belongs to a tree that a refresh has since replaced.
void OrganizationManager::RequestAboutSelected(APICommand command,
                                               const char* textWhenNothingSelected) {
    if (ClassExtention::IsNull(m_Selected, textWhenNothingSelected)) return;
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(command, Body(m_Selected->organ_id))));
}

void OrganizationManager::OnEditNodeData(int32_t, QMsg&) {
    RequestAboutSelected(APICommand::EditNodeData, LOG_EDIT_FAILED);
}

void OrganizationManager::OnAddSubNode(int32_t, QMsg&) {
    RequestAboutSelected(APICommand::AddSubNode, LOG_ADD_FAILED);
}

void OrganizationManager::OnSetNodeGroup(int32_t, QMsg&) {
    RequestAboutSelected(APICommand::SetNodeGroup, LOG_GROUP_FAILED);
}

void OrganizationManager::OnRemoveSelectedNode(int32_t, QMsg&) {
    RequestAboutSelected(APICommand::RemoveSelectedNode, LOG_REMOVE_FAILED);
}

// Uses the event's record for its ID alone and sets the flag on the node found in m_Config, so the
// change lands in the current tree even if the record comes from an earlier one. The next tree
// received brings its own flags and replaces this one.
void OrganizationManager::SetShowChildren(const Body& body, bool show, const char* textOnFailure) {
    const UI_NodeData* record = body.As<UI_NodeData>();
    if (ClassExtention::IsNull(record, textOnFailure)) return;
    // Without a tree there is nothing to fold; the search's own line says so.
    std::shared_ptr<UI_NodeData> node = GetNodeData(m_Config, record->organ_id);
    if (ClassExtention::IsNull(node, textOnFailure)) return;
    node->bShowChildren = show;
    SendEvent(QEventID::RefreshOrganizationView, Body(m_Config));
}

void OrganizationManager::OnShowSubNode(int32_t, QMsg& msg) {
    SetShowChildren(msg.Body, true, LOG_SHOW_FAILED);
}

void OrganizationManager::OnHideSubNode(int32_t, QMsg& msg) {
    SetShowChildren(msg.Body, false, LOG_HIDE_FAILED);
}

void OrganizationManager::OnBackPreviousNode(int32_t, QMsg&) {
    // Needs no selection, so it skips RequestAboutSelected and sends the command without a body.
    SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(APICommand::BackPreviousNode)));
}

} // namespace orvex
