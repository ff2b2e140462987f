#include <content/GlobalUtility.h>
#include <engine/core/Str.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <cstdlib>
#include <filesystem>

namespace orvex {

namespace {
struct Paths {
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::string dataPath;
    std::string persistentDataPath;
    Ref<Camera> uiCamera;
    Ref<Node> canvas3D;
};
Paths& State() {
    static Paths paths;
    return paths;
}

std::string ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

std::string UserDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/Orvex3D";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/Orvex3D";
    return ProgramFolder();
}
} // namespace

Camera* GlobalUtility::UICamera() {
    Paths& s = State();
    if (!s.uiCamera) {
        World* world = World::Current();
        Node* node = world ? world->Find("Canvas/UICamera") : nullptr;
        if (node) s.uiCamera = node->GetComponent<Camera>();
    }
    return s.uiCamera.Get();
}

Node* GlobalUtility::Canvas3D() {
    Paths& s = State();
    if (!s.canvas3D) {
        World* world = World::Current();
        if (world) s.canvas3D = world->Find("Canvas3D");
    }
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
    source->GetTransform().Reset();
}

std::string GlobalUtility::GetStreamingAssetsPath() {
    switch (Platform()) {
    case RuntimePlatform::IPhonePlayer: return Format("{0}/Raw/{1}/", DataPath(), ASSET_BUNDLES);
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

RuntimePlatform GlobalUtility::Platform() { return State().platform; }
void GlobalUtility::SetPlatform(RuntimePlatform platform) { State().platform = platform; }

std::string GlobalUtility::DataPath() {
    Paths& s = State();
    if (s.dataPath.empty()) s.dataPath = ProgramFolder();
    return s.dataPath;
}
void GlobalUtility::SetDataPath(std::string path) { State().dataPath = std::move(path); }

std::string GlobalUtility::PersistentDataPath() {
    Paths& s = State();
    if (s.persistentDataPath.empty()) s.persistentDataPath = UserDataFolder();
    return s.persistentDataPath;
}
void GlobalUtility::SetPersistentDataPath(std::string path) {
    State().persistentDataPath = std::move(path);
}

std::string GlobalUtility::StreamingAssetsPath() { return DataPath() + "/StreamingAssets"; }

void GlobalUtility::ClearCache() {
    State().uiCamera.Reset();
    State().canvas3D.Reset();
}

} // namespace orvex
