#pragma once

// The tunnel feature's events (block 9000).
// The top-level states and the host bridge send some of them; the feature adds the rest of
// its block to this list as it is built.
#define ORVEX_EVENTS_TUNNEL(X)                                                                     \
    X(InitBIMTunnel, 9000)                                                                         \
    X(ResetBIMTunnel, 9001)                                                                        \
    X(GetGeoglyPredictData, 9010)                                                                  \
    X(OutLinePredict, 9011)
