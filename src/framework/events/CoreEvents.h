#pragma once

// Events of the loading panel, the system manager, the host bridge, the user data and the
// scene manager.
#define ORVEX_EVENTS_CORE(X)                                                                       \
    X(LoadingFinish, 0)                                                                            \
    X(SetServerUrl, 2000)                                                                          \
    X(ChangeFSMState, 2001)                                                                        \
    X(ChangeToLastState, 2002)                                                                     \
    X(InitManagerConfig, 2003)                                                                     \
    X(OnInitAnotherManager, 2004)                                                                  \
    X(SendCommand, 3000)                                                                           \
    X(ExecuteCommandInternal, 3001)                                                                \
    X(ShowTerrain, 3002)                                                                           \
    X(APIShowTerrain, 3003)                                                                        \
    X(SetUserData, 4000)                                                                           \
    X(ChangeSceneToEmpty, 5000)                                                                    \
    X(OnChangeSceneSuccees, 5001)                                                                  \
    X(OnChangeSceneFailed, 5002)                                                                   \
    X(ChangeSceneToGIS, 5003)                                                                      \
    X(ChangeSceneToBIMBridge, 5004)                                                                \
    X(ChangeSceneToBIMTunnel, 5005)                                                                \
    X(ChangeSceneToBIMBeam, 5006)                                                                  \
    X(ChangeSceneToTrafficAssurance, 5007)                                                         \
    X(ChangeSceneToOrganization, 5008)                                                             \
    X(ChangeSceneToTunnelPrediction, 5009)
