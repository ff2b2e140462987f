#pragma once

// The beam yard feature's events (block 10000).
// The top-level states and the host bridge send some of them; the feature adds the rest of
// its block to this list as it is built.
#define ORVEX_EVENTS_BEAM(X)                                                                       \
    X(InitBIMBeam, 10000)                                                                          \
    X(ResetBIMBeam, 10008)                                                                         \
    X(EnableCheckMode, 10012)  /* UI_BeamInfoData (yard) or UI_BridgeInfoData (bridge) */          \
    X(DisableCheckMode, 10013) /* the record the check mode was entered with, or none */
