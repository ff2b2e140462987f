/*
 * Defines one macro list per feature. Code that expands a list passes in a macro X taking a name
 * and an id, which is applied to each pair in turn. The ids are written out, so adding or removing
 * an entry does not shift the others. Headers such as BridgeEvents.h define the same macro names,
 * several with longer lists, and C++ forbids redefining a macro with a different body, so one
 * translation unit cannot take both versions of such a list.
 */
#pragma once

// The feature events that the top-level states and the host bridge send. Each feature adds the
// rest of its block here as it is built, one list per feature.
#define ORVEX_EVENTS_GIS(X)                                                                       \
    X(InitGIS, 7000)                                                                             \
    X(ResetGIS, 7001)                                                                            \
    X(SceneTransfer, 7003)                                                                       \
    X(SendPosition2Camera, 7004)                                                                 \
    X(LoadGISProgress, 7005)                                                                     \
    X(SetTagConfigToBIM, 7006)                                                                   \
    X(XRayPipeline, 7007)                                                                        \
    X(ShowFence, 7008)                                                                           \
    X(OpenGisView, 7009)                                                                         \
    X(CloseGisView, 7010)                                                                        \
    X(SwitchFullScreen, 7011)                                                                    \
    X(SendInspection, 7012)                                                                      \
    X(OpenInspectionList, 7013)                                                                  \
    X(SetProgressSummaryOrganID, 7014)                                                           \
    X(AddBridgePanel, 7015)                                                                      \
    X(AddTunnelPanel, 7016)                                                                      \
    X(AddBeamPanel, 7017)                                                                        \
    X(AddRoadPanel, 7018)

// A gap here is not a free number: BridgeEvents.h uses every id from 8000 to 8017, with 8001 going
// to ChangeFSMStateBIMBridge, for example.
#define ORVEX_EVENTS_BRIDGE(X)                                                                    \
    X(InitBIMBridge, 8000)                                                                       \
    X(ResetBIMBridge, 8004)                                                                      \
    X(APIChangeBridgeLocation, 8015)

// Lines are joined at the backslashes before comments are removed, so a note inside a list must
// use the block form; a line comment would swallow the entries after it.
#define ORVEX_EVENTS_TUNNEL(X)                                                                    \
    X(InitBIMTunnel, 9000)                                                                       \
    X(ResetBIMTunnel, 9001)                                                                      \
    X(GetGeoglyPredictData, 9010)                                                                \
    X(OutLinePredict, 9011)

// In BeamEvents.h the first of these carries the unit project id as a string and the second
// carries no body.
#define ORVEX_EVENTS_BEAM(X)                                                                      \
    X(InitBIMBeam, 10000)                                                                        \
    X(ResetBIMBeam, 10008)

// OrganizationEvents.h continues from 12003 to 12017, so the first number past both lists is
// 12018.
#define ORVEX_EVENTS_ORGANIZATION(X)                                                              \
    X(InitOrganization, 12000)                                                                   \
    X(RefreshOrganizationData, 12001)                                                            \
    X(ResetOrganization, 12002)

// 13001 is absent here but taken in TrafficEvents.h by ChangeTrafficAssurancePath.
#define ORVEX_EVENTS_TRAFFIC(X)                                                                   \
    X(InitTrafficAssurance, 13000)                                                               \
    X(ResetTrafficAssurance, 13002)

// PredictionEvents.h uses 14002 and 14003 for opening and closing the view, so a further event
// would start at 14004.
#define ORVEX_EVENTS_PREDICTION(X)                                                                \
    X(InitTunnelPrediction, 14000)                                                               \
    X(ResetTunnelPrediction, 14001)
