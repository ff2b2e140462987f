#pragma once

#include <engine/core/EnumName.h>

#include <cstdint>

namespace orvex {

// Scene kinds; the scene asset of a kind is named exactly like the kind. The scene manager
// loads them, the top-level states and the feature panels name them, and the server's unit
// project records carry them as numbers.
#define ORVEX_SCENE_TYPES(X)                                                                       \
    X(Empty, 0)                                                                                    \
    X(GIS, 1)                                                                                      \
    X(BIMBridge, 2)                                                                                \
    X(BIMTunnel, 3)                                                                                \
    X(BIMBeam, 4)                                                                                  \
    X(BIMRoad, 5)                                                                                  \
    X(TrafficAssurance, 6)                                                                         \
    X(Organization, 7)                                                                             \
    X(TunnelPrediction, 8)
ORVEX_ENUM(SceneType, int32_t, ORVEX_SCENE_TYPES)

// The user's rights; bit (count - 1 - right) of the authority digits.
#define ORVEX_USER_RIGHTS(X) X(GIS, 0) X(Tunnel, 1) X(Bridge, 2) X(Beam, 3)
ORVEX_ENUM(UserRights, int32_t, ORVEX_USER_RIGHTS)

} // namespace orvex
