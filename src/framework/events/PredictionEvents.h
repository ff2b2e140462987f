#pragma once

// The geology prediction feature's events (block 14000).
// The top-level states and the host bridge send some of them; the feature adds the rest of
// its block to this list as it is built.
#define ORVEX_EVENTS_PREDICTION(X)                                                                 \
    X(InitTunnelPrediction, 14000)                                                                 \
    X(ResetTunnelPrediction, 14001)
