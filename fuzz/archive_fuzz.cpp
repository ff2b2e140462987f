// Feeds arbitrary bytes to the readers of downloaded archives: the manifest and a GLB archive
// with its component data.
#include <engine/archive/GltfArchive.h>
#include <engine/archive/Manifest.h>
#include <engine/render/Texture.h>
#include <engine/scene/World.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orvex::World* world = [] {
        orvex::RegisterRenderComponentReaders();
        return new orvex::World();
    }();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    (void)orvex::Manifest::Parse(bytes, &error);
    world->MakeCurrent();
    orvex::Node* holder = world->CreateNode("holder");
    holder->SetActive(false);
    (void)orvex::ReadGltfArchive(bytes, *world, holder, "fuzz.prefab", orvex::TextureLimits{},
                                 &error);
    world->Destroy(holder);
    world->Frame(0.0);
    return 0;
}
