#pragma once

#include <cstdint>

namespace orvex {

// Program-wide settings shared by panels: the full-screen flag (non-zero = on).
struct GlobalSetting {
    static inline int32_t bFullScrene = 0;
};

} // namespace orvex
