// Feeds arbitrary bytes to the reader of downloaded GLB archives and the component readers.
// The bytes are handed over in an allocation of exactly their size, so any read past the end
// of the archive (or of a buffer copied out of it) is an overread the address sanitizer sees.
// Oracle on an accepted archive: every mesh's attributes and indices agree with each other
// (each index names a vertex, each submesh lies inside the index list) and every decoded image
// holds exactly its announced pixels within the limits the reader was given.
#include <engine/archive/GltfArchive.h>
#include <engine/render/Mesh.h>
#include <engine/render/Texture.h>
#include <engine/scene/World.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "archive oracle failed: %s\n", what);
    std::abort();
}

void CheckContent(const orvex::GltfArchiveContent& content, const orvex::TextureLimits& limits) {
    Require(content.resources != nullptr, "accepted archive without resources");
    for (const auto& mesh : content.resources->meshes) {
        if (!mesh) continue;
        const size_t vertices = mesh->positions.size();
        Require(mesh->normals.empty() || mesh->normals.size() == vertices, "normal count");
        Require(mesh->uvs.empty() || mesh->uvs.size() == vertices, "uv count");
        Require(mesh->colors.empty() || mesh->colors.size() == vertices, "color count");
        for (uint32_t index : mesh->indices) Require(index < vertices, "index past the vertices");
        for (const auto& sub : mesh->submeshes)
            Require(uint64_t{sub.indexStart} + sub.indexCount <= mesh->indices.size(),
                    "submesh past the indices");
    }
    for (const auto& tex : content.resources->textures) {
        if (!tex) continue;
        Require(tex->width > 0 && tex->height > 0 && tex->width <= limits.maxSide &&
                    tex->height <= limits.maxSide &&
                    uint64_t(tex->width) * uint64_t(tex->height) <= limits.maxPixels,
                "texture outside the limits");
        Require(tex->pixels.size() == size_t(tex->width) * size_t(tex->height) * 4,
                "texture pixels differ from its size");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orvex::World* world = [] {
        orvex::RegisterRenderComponentReaders();
        return new orvex::World();
    }();
    // Small limits keep each run fast and let the fuzzer reach the refusals.
    orvex::TextureLimits limits;
    limits.maxSide = 1024;
    limits.maxPixels = 1u << 18;
    std::unique_ptr<char[]> exact(new char[size ? size : 1]);
    if (size) std::memcpy(exact.get(), data, size);
    const std::string_view bytes(exact.get(), size);

    world->MakeCurrent();
    orvex::Node* holder = world->CreateNode("holder");
    holder->SetActive(false);
    std::string error;
    auto content = orvex::ReadGltfArchive(bytes, *world, holder, "fuzz.prefab", limits, &error);
    if (content) CheckContent(*content, limits);
    else Require(!error.empty(), "refused archive without a reason");
    content.reset();
    world->Destroy(holder);
    world->Frame(0.0);
    return 0;
}
