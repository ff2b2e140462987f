#pragma once

// The geology prediction feature's events (block 14000). The prediction scene also handles
// events of the tunnel block (the progress model, the records the host sends, highlighting and
// switching the prediction): see TunnelEvents.h.
#define ORVEX_EVENTS_PREDICTION(X)                                                                 \
    X(InitTunnelPrediction, 14000)                                                                 \
    X(ResetTunnelPrediction, 14001)                                                                \
    X(OpenTunnelPredictionView, 14002)                                                             \
    X(CloseTunnelPredictionView, 14003)
