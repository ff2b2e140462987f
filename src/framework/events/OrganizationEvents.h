#pragma once

// The organisation feature's events (block 12000).
// The top-level states and the host bridge send some of them; the feature adds the rest of
// its block to this list as it is built.
#define ORVEX_EVENTS_ORGANIZATION(X)                                                               \
    X(InitOrganization, 12000)                                                                     \
    X(RefreshOrganizationData, 12001)                                                              \
    X(ResetOrganization, 12002)
