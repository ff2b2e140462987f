#pragma once

// The tunnel feature's events (block 9000), shared by the tunnel progress scene and the
// geology prediction scene.
#define ORVEX_EVENTS_TUNNEL(X)                                                                     \
    X(InitBIMTunnel, 9000)                                                                         \
    X(ResetBIMTunnel, 9001)                                                                        \
    X(RequestTunnelProgress, 9002)                                                                 \
    X(RequestTunnelPredictProgress, 9003)                                                          \
    X(OpenBIMTunnelView, 9004)                                                                     \
    X(CloseBIMTunnelView, 9005)                                                                    \
    X(OnTunnelProgressLoad, 9006)                                                                  \
    X(OnTunnelPredictProgressLoad, 9007)                                                           \
    X(OnTunnelInspectionLoad, 9008)                                                                \
    X(RequestGeoglyPredict, 9009)                                                                  \
    X(GetGeoglyPredictData, 9010)                                                                  \
    X(OutLinePredict, 9011)                                                                        \
    X(ChangePredcitonPile, 9012)                                                                   \
    X(RequestRockLevel, 9013)                                                                      \
    X(OnTunnelRockLeveLoad, 9014)
