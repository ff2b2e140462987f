#pragma once

#include <engine/json/JsonRecord.h>

#include <string>

namespace orvex {

// The content of "config_system.json".
struct SystemConfig {
    std::string version;   // read, not used further
    std::string urlAssets; // base address of the packed asset archives
    ORVEX_RECORD(SystemConfig, version, urlAssets)
};

} // namespace orvex
