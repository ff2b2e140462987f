#pragma once

#include <string>

namespace orvex {

class Camera;
class Node;

// The platform whose path formats apply. Desktop builds run as Desktop; the others exist so
// the formats of the phone builds stay known and testable.
enum class RuntimePlatform { Desktop = 0, Android = 1, IPhonePlayer = 2 };

// Scene-root and path helpers shared by panels, views and the asset loader.
class GlobalUtility {
public:
    static constexpr const char* ASSET_BUNDLES = "AssetBundles";

    // The UI camera: the Camera of the node "Canvas/UICamera", cached once found.
    static Camera* UICamera();
    // The node "Canvas3D", cached once found.
    static Node* Canvas3D();
    // Makes the node a child of the UI camera's node, keeping its local placement.
    static void AttachToUIRoot(Node* node);
    // Makes `parent` the parent of `source`, then resets the local placement of `source`.
    static void AttachToNode(Node* source, Node* parent);

    // "{data}/Raw/AssetBundles/" (iOS), "{data}!/assets/AssetBundles/" (Android),
    // "{data}/StreamingAssets/AssetBundles/" elsewhere.
    static std::string GetStreamingAssetsPath();
    // "{persistent}/AssetBundles/".
    static std::string GetPersistentDataPath();
    // Streaming: "jar:file://{data}!/assets/AssetBundles/" (`path` unused); else
    // "file://" + path.
    static std::string AppendFileProtocal(const std::string& path, bool bIsStreaming);

    // Platform folders. On the desktop the data path is the folder of the running program and
    // the persistent data path the user's data folder ($XDG_DATA_HOME/Orvex3D, else
    // ~/.local/share/Orvex3D); hosts and tests may set both.
    static RuntimePlatform Platform();
    static void SetPlatform(RuntimePlatform platform);
    static std::string DataPath();
    static void SetDataPath(std::string path);
    static std::string PersistentDataPath();
    static void SetPersistentDataPath(std::string path);
    // The engine's packaged-assets folder: "{data}/StreamingAssets".
    static std::string StreamingAssetsPath();

    // Forgets the cached camera and canvas (a new World).
    static void ClearCache();
};

} // namespace orvex
