/*
 * Finds the identifier of the device, trying three sources in order: the provider stored with the
 * current World, that World's settings, then a keyed hash of the machine's own identifier.
 * Providers and settings belong to one World, while the hash is computed once and shared by the
 * whole process. Without a current World only the hash is left.
 */
#include <net/DeviceIdentifier.h>

#include <engine/core/Str.h>
#include <engine/platform/Settings.h>
#include <engine/scene/World.h>

#include <openssl/evp.h>

#include <fstream>

#include <unistd.h>

namespace orvex {

namespace {

constexpr std::string_view SETTING_DEVICE_ID = "deviceId";
// The key keeps the identifier from being a plain hash anyone can recompute from the machine
// identifier alone; it is not a secret of any deployment.
constexpr std::string_view DEVICE_KEY = "Orvex3D device identifier v1";

struct Provider {
    std::function<std::string()> get;
};

// Takes the first file whose first line is not blank, trimmed, then the host name, then a fixed
// word, so the result is never empty through a missing file.
std::string MachineIdentifier() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (in && std::getline(in, id) && !TrimAscii(id).empty()) return std::string(TrimAscii(id));
    }
    // The buffer is zeroed and its last byte withheld from the call, so even a cut-off name ends
    // in a zero.
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) == 0) return host;
    return "unknown";
}

} // namespace

std::string DeviceIdentifier::DesktopDefault() {
    static const std::string id = [] {
        const std::string machine = MachineIdentifier();
        unsigned char mac[EVP_MAX_MD_SIZE];
        size_t len = 0;
        if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, DEVICE_KEY.data(),
                       DEVICE_KEY.size(), reinterpret_cast<const unsigned char*>(machine.data()),
                       machine.size(), mac, sizeof(mac), &len))
            return std::string("0");
        static const char* hex = "0123456789abcdef";
        std::string out;
        // Keeps the first 16 of the 32 MAC bytes, two digits each: a byte 0xA7 becomes "a7".
        for (size_t i = 0; i < 16 && i < len; ++i) {
            out.push_back(hex[mac[i] >> 4]);
            out.push_back(hex[mac[i] & 15]);
        }
        return out;
    }();
    return id;
}

std::string DeviceIdentifier::Get() {
    if (World* world = World::Current()) {
        if (const Provider& provider = world->GetServices().State<Provider>(); provider.get)
            return provider.get();
        if (Settings* settings = world->GetService<Settings>()) {
            std::string value = settings->Get(SETTING_DEVICE_ID);
            if (!value.empty()) return value;
        }
    }
    return DesktopDefault();
}

// After an empty function is set, Get falls through to the setting before it reaches the hash.
void DeviceIdentifier::SetProvider(World& world, std::function<std::string()> provider) {
    world.GetServices().State<Provider>().get = std::move(provider);
}

} // namespace orvex
