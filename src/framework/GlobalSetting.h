#pragma once

#include <engine/scene/World.h>

#include <cstdint>

namespace orvex {

// Settings of one viewer shared by its panels: the full-screen flag (non-zero = on).
struct GlobalSetting {
    int32_t bFullScrene = 0;
    static GlobalSetting& Of(World& world) { return world.GetServices().State<GlobalSetting>(); }
};

} // namespace orvex
