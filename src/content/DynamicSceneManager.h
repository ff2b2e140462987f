#pragma once

#include <content/DynamicSceneObject.h>
#include <content/SceneConfig.h>
#include <engine/core/Body.h>
#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/MemoryLedger.h>
#include <engine/scene/Object.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

class Node;
class XLoadingRequest;

// Streams a large scene around a focus point. Builds an empty skeleton of nodes from one or
// more streaming configurations, sorts every placeholder into a square grid of blocks on the
// ground plane, and keeps only the blocks within reach of the focus block loaded. A focus move
// inside its block costs one comparison; a block change touches only the block lists that
// enter or leave the reach.
class DynamicSceneManager : public Component {
    ORVEX_COMPONENT_NOCLONE(DynamicSceneManager)
public:
    // A copy carries the block size, reach and priorities, nothing streamed.
    std::unique_ptr<Component> Clone() const override;
    static constexpr int DEFAULT_EACH_BLOCK_RANGE = 2000;
    static constexpr int DEFAULT_INSIDE_OFFSET = 4;
    // Grids of more blocks are refused: a few placeholders far apart with a small block size
    // would otherwise ask for billions of block lists.
    static constexpr int64_t MAX_BLOCK_COUNT = 1 << 20;

    static constexpr const char* ERROR_RUNNING = "DynamicSceneManager is running.";
    static constexpr const char* ERROR_BLOCK_RANGE = "EachBlockRange must be greater than 0!";
    static constexpr const char* ERROR_INIT_AGAIN =
        "Can not initialize DynamicSceneManager again while it's loading.";
    static constexpr const char* ERROR_NO_NAMES = "arrayConfigName == null";
    static constexpr const char* ERROR_SERIALIZE = "Serialized failed! ";
    static constexpr const char* ERROR_NO_CONFIG = "Can not find scene config ";
    static constexpr const char* ERROR_NO_OBJECT = "objTrans is null!";
    static constexpr const char* ERROR_NO_PARENT = "parent is null!";
    static constexpr const char* ERROR_LENGTH_X = "m_LengthX must be greater than 0!";
    static constexpr const char* ERROR_LENGTH_Z = "m_LengthZ must be greater than 0!";
    static constexpr const char* ERROR_OUTSIDE_X =
        "x >= m_LengthX : {0} >= {1}. Ignore gameObject : {2}.";
    static constexpr const char* ERROR_OUTSIDE_Z =
        "z >= m_LengthZ : {0} >= {1}. Ignore gameObject : {2}.";
    static constexpr const char* ERROR_GRID_TOO_LARGE =
        "Block grid too large: {0} x {1} blocks. Nothing is streamed.";
    static constexpr const char* ERROR_NO_ROOT = "Root object is not found! ";
    static constexpr const char* ERROR_NO_MAIN_CAMERA = "Main camera is null!";
    static constexpr const char* ERROR_NO_CAMERA = "Camera has not been assigned!";
    static constexpr const char* INFO_BLOCK_CHANGE =
        "Streaming block ({0}, {1}): {2} blocks in reach, {3} entered ({4} objects load), {5} left "
        "({6} objects unload)";

    using LoadedCallback = std::function<void(const std::vector<DynamicSceneObject*>&)>;
    using FailedCallback = std::function<void(const std::string&)>;

    int EachBlockRange() const { return m_EachBlockRange; }
    void SetEachBlockRange(int value);
    int InsideOffset() const { return m_InsideOffset; }
    void SetInsideOffset(int value) { m_InsideOffset = value; }
    const std::function<void()>& AutoRefresh() const { return m_AutoRefresh; }
    void SetAutoRefresh(std::function<void()> refresh) { m_AutoRefresh = std::move(refresh); }
    const std::vector<std::string>& ArrayAssetsNamePriority() const {
        return m_ArrayAssetsNamePriority;
    }
    void SetArrayAssetsNamePriority(std::vector<std::string> prefixes) {
        m_ArrayAssetsNamePriority = std::move(prefixes);
    }
    LoadingState State() const { return m_LoadingState; }

    // Camera node used by DefaultRefreshInsideRange (the main camera's when unset).
    Ref<Node> cameraTrans;
    // Writes one line per block change (which blocks entered and left the reach).
    bool m_LogBlockChanges = false;

    // Loads the configurations (cached ones synchronously), builds the nodes and the grid,
    // then runs onLoaded with every placeholder. A null or empty name list fails.
    void Initialize(const std::vector<std::string>* arrayConfigName, LoadedCallback onLoaded,
                    FailedCallback onLoadFailed);
    void Initialize(const std::vector<std::string>& arrayConfigName, LoadedCallback onLoaded,
                    FailedCallback onLoadFailed) {
        Initialize(&arrayConfigName, std::move(onLoaded), std::move(onLoadFailed));
    }
    void Refresh(const Vec3& position);
    void Reset(bool bClearConfig);
    Node* GetRootObject(const std::string& configName) const;
    void SetAllVisible(bool visible);
    void SetBlockShow(int x, int z, bool visible);
    void DefaultRefreshInsideRange();
    // Placeholders whose asset name starts with a priority prefix move to the front.
    std::vector<DynamicSceneObject*>&
    SortByPriority(std::vector<DynamicSceneObject*>& objects) const;
    bool bIsLoading() const;

    // The grid, for views and tests.
    int LengthX() const { return m_LengthX; }
    int LengthZ() const { return m_LengthZ; }
    const Vec3& AxisBaseOffset() const { return m_AxisBaseOffset; }
    int LastX() const { return m_LastX; }
    int LastZ() const { return m_LastZ; }
    // The placeholders of one block (empty outside the grid).
    std::vector<DynamicSceneObject*> BlockObjects(int x, int z) const;
    // Number of block lists in reach.
    size_t ReachCount() const { return m_Reach.size(); }
    bool HasConfig(const std::string& name) const { return m_DictSceneConfig.count(name) != 0; }
    // Puts a parsed configuration into the cache, as if its text had been loaded: a view that
    // already holds one (or builds one) initializes without a download.
    void CacheSceneConfig(const std::string& name, std::shared_ptr<SceneConfig> config) {
        if (config) m_DictSceneConfig[name] = std::move(config);
    }

    // A body carrying this manager for BindDynamicSceneManager (the bus holds bodies as shared
    // objects; this one does not own the component).
    static Body AsBody(DynamicSceneManager* manager);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    using Block = std::vector<Ref<DynamicSceneObject>>;

    void OnConfigText(const std::string& name, const std::string& text);
    void CountDown();
    void Build();
    void GenerateNodes(std::vector<DynamicSceneObject*>& placeholders);
    void BuildGrid(const std::vector<DynamicSceneObject*>& placeholders);
    void ScanReach(int64_t x, int64_t z, std::vector<int>& out) const;
    // Under a memory budget: one block loads at a time, nearest first, while the resident
    // bytes leave room for it; past the budget the farthest loaded block unloads.
    void KeepWithinBudget(uint64_t budget);
    // Shows or hides every placeholder of the block; true when any of them changed.
    bool ShowBlock(int block, bool visible);
    // The viewer's memory figures (blocks loaded and unloaded, the largest block).
    MemoryLedger::Streaming* Figures() const;
    int64_t BlockDistance(int block) const;

    int m_EachBlockRange = DEFAULT_EACH_BLOCK_RANGE;
    int m_InsideOffset = DEFAULT_INSIDE_OFFSET;
    std::map<std::string, std::shared_ptr<SceneConfig>> m_DictSceneConfig;
    std::map<std::string, Ref<Node>> m_DictRootObj;
    std::vector<Block> m_BlockDynamicSceneObject; // m_LengthX x m_LengthZ, index x * m_LengthZ + z
    int m_LengthX = 0;
    int m_LengthZ = 0;
    Vec3 m_AxisBaseOffset{0.0f};
    int m_LastX = -1;
    int m_LastZ = -1;
    int m_MinX = INT_MAX, m_MaxX = INT_MIN, m_MinZ = INT_MAX, m_MaxZ = INT_MIN;
    // Block lists in reach (indices), and per block whether it is in that list.
    std::vector<int> m_Reach;
    std::vector<uint8_t> m_InReach;
    std::vector<int> m_NewReach;
    // Budgeted streaming: the block loading now, the resident bytes before it started, and
    // what each block added once loaded (0 until measured).
    int m_BudgetLoadingBlock = -1;
    uint64_t m_BudgetResidentBefore = 0;
    std::vector<uint64_t> m_BlockBytes;
    std::vector<std::shared_ptr<XLoadingRequest>> m_ListLoadingRequest;
    LoadingState m_LoadingState = LoadingState::Unloaded;
    std::function<void()> m_AutoRefresh;
    std::vector<std::string> m_ArrayAssetsNamePriority;

    // The Initialize in progress.
    std::vector<std::string> m_ConfigNames;
    size_t m_WaitingCount = 0;
    LoadedCallback m_OnLoaded;
    FailedCallback m_OnLoadFailed;
    uint64_t m_Generation = 0;
};

} // namespace orvex
