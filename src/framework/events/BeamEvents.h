#pragma once

// The beam yard feature's events (block 10000), with the body each carries.
#define ORVEX_EVENTS_BEAM(X)                                                                       \
    X(InitBIMBeam, 10000)                          /* string: the unit project id */               \
    X(ChangeFSMStateBIMBeam, 10001)                /* XFSMStateDataBIMBeam (pooled) */             \
    X(RequestQueryWisdomBeamPieceInfo, 10002)      /* none */                                      \
    X(OnQueryWisdomBeamPieceInfoLoaded, 10003)     /* QueryWisdomBeamPieceInfoResponse, or none */ \
    X(RequestQueryWisdomBeamFieldPieceStat, 10004) /* none */                                      \
    X(OnQueryWisdomBeamFieldPieceStatLoaded, 10005)  /* QueryWisdomBeamFieldPieceStatResult */     \
    X(RequestQueryWisdomBedPieceInfo, 10006)         /* UI_BedInfoData */                          \
    X(OnRequestQueryWisdomBedPieceInfoLoaded, 10007) /* UI_BedInfoData, result filled */           \
    X(ResetBIMBeam, 10008)                           /* none */                                    \
    X(OpenBIMBeamView, 10009)                        /* BIMBeamConfig */                           \
    X(ShowBeamInfoPanel, 10010)                      /* nobody sends or handles it */              \
    X(HideBeamInfoPanel, 10011)                      /* nobody sends or handles it */              \
    X(EnableCheckMode, 10012)    /* UI_BeamInfoData (yard) or UI_BridgeInfoData (bridge) */        \
    X(DisableCheckMode, 10013)   /* the record the check mode was entered with, or none */         \
    X(ChangeBeamLocation, 10014) /* BIMBeamLocationData */                                         \
    X(CloseBIMBeamView, 10015)   /* none */
