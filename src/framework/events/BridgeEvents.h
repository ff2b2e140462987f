#pragma once

// The bridge feature's events (block 8000).
// The top-level states and the host bridge send some of them; the feature adds the rest of
// its block to this list as it is built.
#define ORVEX_EVENTS_BRIDGE(X)                                                                     \
    X(InitBIMBridge, 8000)                                                                         \
    X(ResetBIMBridge, 8004)                                                                        \
    X(APIChangeBridgeLocation, 8015)
