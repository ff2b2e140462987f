#pragma once

// The organisation feature's events (block 12000).
// The top-level states and the host bridge send the first three; the rest are exchanged between
// the organisation manager, its chart view and the chart's panels.
#define ORVEX_EVENTS_ORGANIZATION(X)                                                               \
    X(InitOrganization, 12000)                                                                     \
    X(RefreshOrganizationData, 12001)                                                              \
    X(ResetOrganization, 12002)                                                                    \
    X(OpenOrganizationView, 12003)                                                                 \
    X(CloseOrganizationView, 12004)                                                                \
    X(RefreshOrganizationView, 12005)                                                              \
    X(SelectOrganizationNode, 12006)                                                               \
    X(ShowOrganizationNodeMenu, 12007)                                                             \
    X(ShowOrganizationNodeGroupMenu, 12008)                                                        \
    X(HideOrganizationNodeMenu, 12009)                                                             \
    X(EditNodeData, 12010)                                                                         \
    X(AddSubNode, 12011)                                                                           \
    X(SetNodeGroup, 12012)                                                                         \
    X(RemoveSelectedNode, 12013)                                                                   \
    X(ShowSubNode, 12014)                                                                          \
    X(HideSubNode, 12015)                                                                          \
    X(BackPreviousNode, 12016)                                                                     \
    X(ShowBackButton, 12017)
