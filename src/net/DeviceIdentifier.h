#pragma once

#include <functional>
#include <string>

namespace orvex {

// The device's unique identifier for the token header: stable per installation and never the
// raw machine identifier. The platform layer (or the host) installs a provider; on a desktop the
// "deviceId" setting wins, and its default is a keyed hash of the machine identifier.
class DeviceIdentifier {
public:
    static std::string Get();
    // Replaces the provider (an empty function restores the desktop default).
    static void SetProvider(std::function<std::string()> provider);
    // HMAC-SHA256 of the machine identifier under the application's key, 32 hex digits.
    static std::string DesktopDefault();
};

} // namespace orvex
