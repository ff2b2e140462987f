#pragma once

#include <engine/archive/Manifest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvex::tools {

struct PackOptions {
    // The manifest archive's name (the platform folder the output is served as).
    std::string platformFolder = "Android";
    // One line per archive written, when set (the command prints them with --verbose).
    std::function<void(const std::string&)> progress;
};

struct PackResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> archives; // names written, sorted
    Manifest manifest;
};

// Turns a folder of source assets into archives plus the manifest, written flat into `out`:
//   Name.prefab.json, Name.glb, Name.gltf     -> "name.prefab" (a model template)
//   Name.scene.json, Name.scene.glb/.gltf     -> "name.orvex"  (a scene named "Name")
//   other .json and .txt files                -> "name.json"   (a UTF-8 text)
//   Name.ttf, Name.ttc, Name.otf (fonts)      -> "name.bytes"  (the file's bytes unchanged)
// Sub-folders are searched too; archive names are lower-cased and must stay unique. The output
// depends only on the input: same sources, same bytes and hashes.
PackResult PackFolder(const std::string& sourceFolder, const std::string& outFolder,
                      const PackOptions& options = {});

// Builds one template or scene archive (.glb bytes) from a JSON node description. `assetName`
// names the glTF scene (the archive name for templates, the scene name for scenes);
// `baseFolder` resolves image paths. Returns false with error set on bad input.
bool BuildArchiveFromDescription(const std::string& json, const std::string& assetName,
                                 bool isScene, const std::string& baseFolder, std::string& glb,
                                 std::vector<std::string>& dependencies, std::string* error);

} // namespace orvex::tools
