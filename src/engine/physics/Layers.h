#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orvex {

// The 32 named layers of the project. A node carries one layer number; cameras and ray casts
// select layers with a mask of one bit per layer. Names are project settings shared by every
// World; the built-in ones are set from the start and the project registers its own.
class Layers {
public:
    static constexpr int COUNT = 32;
    static constexpr int DEFAULT = 0;
    static constexpr int TRANSPARENT_FX = 1;
    static constexpr int IGNORE_RAYCAST = 2;
    static constexpr int WATER = 4;
    static constexpr int UI = 5;
    static constexpr uint32_t ALL = 0xFFFFFFFFu;
    // Ray casts without a mask hit every layer but "Ignore Raycast".
    static constexpr uint32_t DEFAULT_RAYCAST_LAYERS = ~(1u << IGNORE_RAYCAST);

    // The number of a named layer, or -1.
    static int NameToLayer(std::string_view name);
    // The name of a layer, or "" for an unnamed or out-of-range one.
    static std::string LayerToName(int layer);
    // Names a layer (an empty name clears it). False for a number outside 0..31.
    static bool SetLayerName(int layer, std::string name);
    // The mask of the named layers; unknown names are skipped.
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
    // Back to the built-in names only.
    static void ResetToDefaults();
};

} // namespace orvex
