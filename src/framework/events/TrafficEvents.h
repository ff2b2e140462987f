#pragma once

// The traffic assurance feature's events (block 13000).
// The top-level states and the host bridge send some of them; the feature adds the rest of
// its block to this list as it is built.
#define ORVEX_EVENTS_TRAFFIC(X)                                                                    \
    X(InitTrafficAssurance, 13000)                                                                 \
    X(ChangeTrafficAssurancePath, 13001)                                                           \
    X(ResetTrafficAssurance, 13002)                                                                \
    X(OpenTrafficAssuranceView, 13003)                                                             \
    X(RefreshTrafficAssuranceView, 13004)                                                          \
    X(CloseTrafficAssuranceView, 13005)
