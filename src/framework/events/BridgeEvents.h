#pragma once

// The bridge feature's events (block 8000), with the body each carries.
#define ORVEX_EVENTS_BRIDGE(X)                                                                     \
    X(InitBIMBridge, 8000)                     /* string: the unit project id */                   \
    X(ChangeFSMStateBIMBridge, 8001)           /* XFSMStateDataBIMBridge (pooled) */               \
    X(RequestBridgeProgress, 8002)             /* none; accepted, no effect */                     \
    X(SearchUnitBridge, 8003)                  /* none; nobody sends or handles it */              \
    X(ResetBIMBridge, 8004)                    /* none */                                          \
    X(RequestBridgeSubProject, 8005)           /* none */                                          \
    X(OnBridgeSubProjectInfoLoaded, 8006)      /* QueryProjectInfoBridgeProjectResponse */         \
    X(RequestBridgeProgressRateSummary, 8007)  /* none */                                          \
    X(OnBridgeProgressRateSummaryLoaded, 8008) /* QueryProgressRateSummaryResponse */              \
    X(QueryProjectInfoBridgeComponentRateDailyDetail, 8009)    /* UI_BridgeInfoData */             \
    X(OnProjectInfoBridgeComponentRateDailyDetailLoaded, 8010) /* UI_BridgeInfoData, filled */     \
    X(OpenBIMBridgeView, 8011)                                 /* BIMBridgeConfig */               \
    X(CloseBIMBridgeView, 8012)                                /* none */                          \
    X(OnBridgeInspectionLoaded, 8013) /* QueryInspectionRectificationUnitResponse */               \
    X(ChangeBridgeLocation, 8014)     /* BIMBridgeLocationData */                                  \
    X(APIChangeBridgeLocation, 8015)  /* int32: a bridge_project_id */                             \
    X(ShowInfoPanel, 8016)            /* UI_BridgeInfoData (beam yard: its own records) */         \
    X(HideInfoPanel, 8017)            /* none */
