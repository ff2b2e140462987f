#pragma once

#include <engine/archive/ComponentReaders.h>
#include <engine/render/Texture.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class Node;
class World;

// One glTF scene of an archive built as engine nodes: `root` is an inactive holder whose
// children are the scene's root nodes.
struct GltfSceneNodes {
    std::string name;
    Node* root = nullptr;
};

// The engine content of a model or scene archive.
struct GltfArchiveContent {
    std::shared_ptr<ArchiveResources> resources;
    std::vector<GltfSceneNodes> scenes;
};

// Reads a self-contained glTF 2.0 binary (.glb): every buffer and image must be inside the
// file (references to outside files are refused and nothing is read from disk). Node extras
// carry the engine data: "active", "layer", "tag" and "components" (a list of
// {"type": name, fields...} read by the registered component readers; unknown types are
// skipped with a warning). Coordinates are converted from glTF's right-handed frame to the
// engine's left-handed one by mirroring X.
//
// The nodes are created under `parent` (an inactive holder, so nothing awakes). Returns
// nothing and sets error when the data is not a valid archive.
std::optional<GltfArchiveContent> ReadGltfArchive(std::string_view bytes, World& world,
                                                  Node* parent, std::string_view archiveName,
                                                  const TextureLimits& limits, std::string* error);

// Registers the readers of the render components (the reader registry does it on first use).
void RegisterRenderComponentReaders();

} // namespace orvex
