/*
 * Looks up two shared scene objects and builds the folder paths used for assets. Both the found
 * objects and the path settings live in the services of the current World, so each World has its
 * own. Without a World the lookups return null, the path getters fall back to desktop defaults and
 * the setters do nothing.
 */
#include <content/GlobalUtility.h>
#include <engine/core/Str.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <cstdlib>
#include <filesystem>

namespace orvex {

namespace {
// The scene roots found once per viewer.
struct SceneRoots {
    Ref<Camera> uiCamera;
    Ref<Node> canvas3D;
};

// The current viewer's paths; without a World, the desktop defaults.
PlatformPaths* Paths() {
    World* world = World::Current();
    return world ? &world->GetServices().paths : nullptr;
}

std::string ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the working directory stands in; passing ec again keeps that
    // call from throwing. Otherwise a program at /opt/app/viewer gives /opt/app.
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

std::string UserDataFolder() {
    // A variable that is set but empty counts as unset, hence the test of the first character.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Orvex3D";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/Orvex3D";
    return ProgramFolder();
}
} // namespace

Camera* GlobalUtility::UICamera() {
    World* world = World::Current();
    if (!world) return nullptr;
    SceneRoots& s = world->GetServices().State<SceneRoots>();
    // Only a hit is kept: while the node or its Camera is missing the ref stays empty and the next
    // call searches again.
    if (!s.uiCamera) {
        Node* node = world->Find("Canvas/UICamera");
        if (node) s.uiCamera = node->GetComponent<Camera>();
    }
    return s.uiCamera.Get();
}

Node* GlobalUtility::Canvas3D() {
    World* world = World::Current();
    if (!world) return nullptr;
    SceneRoots& s = world->GetServices().State<SceneRoots>();
    if (!s.canvas3D) s.canvas3D = world->Find("Canvas3D");
    return s.canvas3D.Get();
}

void GlobalUtility::AttachToUIRoot(Node* node) {
    Camera* cam = UICamera();
    if (!node || !cam) return;
    node->SetParent(cam->GetNode(), false);
}

void GlobalUtility::AttachToNode(Node* source, Node* parent) {
    if (!source) return;
    source->SetParent(parent, true);
    // Has to follow SetParent, so that the local placement ends up reset whatever the reparenting
    // wrote to it.
    source->GetTransform().Reset();
}

std::string GlobalUtility::GetStreamingAssetsPath() {
    switch (Platform()) {
    case RuntimePlatform::IPhonePlayer: return Format("{0}/Raw/{1}/", DataPath(), ASSET_BUNDLES);
    // The "!" separates the archive from the path inside it: /data/base.apk gives
    // /data/base.apk!/assets/AssetBundles/.
    case RuntimePlatform::Android: return Format("{0}!/assets/{1}/", DataPath(), ASSET_BUNDLES);
    default: return Format("{0}/StreamingAssets/{1}/", DataPath(), ASSET_BUNDLES);
    }
}

std::string GlobalUtility::GetPersistentDataPath() {
    return Format("{0}/{1}/", PersistentDataPath(), ASSET_BUNDLES);
}

std::string GlobalUtility::AppendFileProtocal(const std::string& path, bool bIsStreaming) {
    if (bIsStreaming) return Format("jar:file://{0}!/assets/{1}/", DataPath(), ASSET_BUNDLES);
    return "file://" + path;
}

RuntimePlatform GlobalUtility::Platform() {
    const PlatformPaths* p = Paths();
    return p ? p->platform : RuntimePlatform::Desktop;
}
void GlobalUtility::SetPlatform(RuntimePlatform platform) {
    if (PlatformPaths* p = Paths()) p->platform = platform;
}

std::string GlobalUtility::DataPath() {
    PlatformPaths* p = Paths();
    if (!p) return ProgramFolder();
    // Empty means not set: the default is filled in on first read and then kept, and setting an
    // empty path brings it back.
    if (p->dataPath.empty()) p->dataPath = ProgramFolder();
    return p->dataPath;
}
void GlobalUtility::SetDataPath(std::string path) {
    if (PlatformPaths* p = Paths()) p->dataPath = std::move(path);
}

std::string GlobalUtility::PersistentDataPath() {
    PlatformPaths* p = Paths();
    if (!p) return UserDataFolder();
    // The environment is read here once per World; later changes to it go unnoticed while the
    // stored path is not empty.
    if (p->persistentDataPath.empty()) p->persistentDataPath = UserDataFolder();
    return p->persistentDataPath;
}
void GlobalUtility::SetPersistentDataPath(std::string path) {
    if (PlatformPaths* p = Paths()) p->persistentDataPath = std::move(path);
}

std::string GlobalUtility::StreamingAssetsPath() { return DataPath() + "/StreamingAssets"; }

void GlobalUtility::ClearCache() {
    // Drops the two refs only; the nodes themselves and the path settings stay, and the next
    // lookup searches the World again.
    if (World* world = World::Current()) world->GetServices().State<SceneRoots>() = SceneRoots{};
}

} // namespace orvex
