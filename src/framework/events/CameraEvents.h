#pragma once

// The camera manager's events.
#define ORVEX_EVENTS_CAMERA(X)                                                                     \
    X(InitCamera, 6000)                                                                            \
    X(SetCameraConfig, 6001)                                                                       \
    X(ChangeScreenResolution, 6002)                                                                \
    X(BindDynamicSceneManager, 6003)                                                               \
    X(MoveCameraToPositionZoom, 6004)                                                              \
    X(MoveCameraToPositionDirectly, 6005)                                                          \
    X(ResetCamera, 6006)                                                                           \
    X(BindRaycastSucceesAction, 6007)                                                              \
    X(BindRaycastFailedAction, 6008)                                                               \
    X(AddComponentToCamera, 6009)                                                                  \
    X(SetCameraEnabled, 6010)                                                                      \
    X(SetCameraControlEnabled, 6011)                                                               \
    X(MoveToLastCameraPosition, 6012)
