// Feeds arbitrary text to the host bridge as the host would send it: framing, code parsing and
// every command handler with its argument parsing.
#include <app/APIManager.h>
#include <engine/core/Log.h>
#include <engine/scene/World.h>
#include <framework/XFramework.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orvex::World* world = [] {
        auto* w = new orvex::World();
        orvex::XFramework::Create()->CreateManager<orvex::APIManager>();
        return w;
    }();
    world->MakeCurrent();
    auto* api = orvex::XFramework::Instance()->GetManager<orvex::APIManager>();
    api->ExecuteCommand(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
