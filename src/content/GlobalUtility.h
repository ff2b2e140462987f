#pragma once

#include <content/PileUtility.h>
#include <engine/scene/Services.h>

#include <string>
#include <string_view>

namespace orvex {

class Camera;
class Node;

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

    // Chainage arithmetic; the same implementation serves CommonUtility.
    static float PileStr2Num(const char* pile) { return PileUtility::PileStr2Num(pile); }
    static float PileStr2Num(std::string_view pile) { return PileUtility::PileStr2Num(pile); }
    static Vec3 GetPilePosition(const Node* parent, float pile, float interval, float startPile) {
        return PileUtility::GetPilePosition(parent, pile, interval, startPile);
    }
    static float Round(float value, int precision) { return PileUtility::Round(value, precision); }
    static float Round(std::string_view valueStr, int precision) {
        return PileUtility::Round(valueStr, precision);
    }

    // Fills in the default counting word of a bridge progress record whose word is empty, by
    // its component type; a record with a word, or of a type outside 1..13, stays as it is.
    // Any record with bridge_component_type and rate_daily_progress_detail_unit will do.
    template <class Record>
    static void AsignBridgeTypeUnit(Record* record) {
        if (!record || !record->rate_daily_progress_detail_unit.empty()) return;
        if (const char* word = PileUtility::BridgeTypeUnitWord(
                static_cast<int32_t>(record->bridge_component_type)))
            record->rate_daily_progress_detail_unit = word;
    }
};

} // namespace orvex
