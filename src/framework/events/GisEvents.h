#pragma once

// The GIS overview's events (block 7000).
// The top-level states and the host bridge send some of them; the feature adds the rest of
// its block to this list as it is built.
#define ORVEX_EVENTS_GIS(X)                                                                        \
    X(InitGIS, 7000)                                                                               \
    X(ResetGIS, 7001)                                                                              \
    X(SceneTransfer, 7003)                                                                         \
    X(SendPosition2Camera, 7004)                                                                   \
    X(LoadGISProgress, 7005)                                                                       \
    X(SetTagConfigToBIM, 7006)                                                                     \
    X(XRayPipeline, 7007)                                                                          \
    X(ShowFence, 7008)                                                                             \
    X(OpenGisView, 7009)                                                                           \
    X(CloseGisView, 7010)                                                                          \
    X(SwitchFullScreen, 7011)                                                                      \
    X(SendInspection, 7012)                                                                        \
    X(OpenInspectionList, 7013)                                                                    \
    X(SetProgressSummaryOrganID, 7014)                                                             \
    X(AddBridgePanel, 7015)                                                                        \
    X(AddTunnelPanel, 7016)                                                                        \
    X(AddBeamPanel, 7017)                                                                          \
    X(AddRoadPanel, 7018)
