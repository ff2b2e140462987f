#pragma once

#include <functional>
#include <string>

namespace orvex {

class World;

// The device's unique identifier for the token header: stable per installation and never the
// raw machine identifier. The platform layer (or the host) installs a provider per viewer; on a
// desktop the "deviceId" setting wins, and its default is a keyed hash of the machine identifier.
class DeviceIdentifier {
public:
    // The identifier as the current World's viewer knows it.
    static std::string Get();
    // Replaces the viewer's provider (an empty function restores the desktop default).
    static void SetProvider(World& world, std::function<std::string()> provider);
    // HMAC-SHA256 of the machine identifier under the application's key, 32 hex digits.
    static std::string DesktopDefault();
};

} // namespace orvex
