/*
 * Turns scene configurations into placeholder objects, sorts those into a grid of square blocks
 * and shows only the blocks around a focus point. Initialize requests the configuration texts,
 * each parsed one lowers a counter, and the last one triggers Build, which creates the nodes and
 * the grid. From then on Refresh compares the blocks in reach of the focus with the previous set
 * and shows or hides the difference. When the archives have a memory budget, Refresh only hides,
 * and Update loads or evicts one block at a time. Reset undoes all of this and raises a generation
 * number, by which callbacks of an earlier load recognise that they are stale.
 */
#include <content/DynamicSceneManager.h>
#include <content/XLoadingRequest.h>
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/physics/CameraMath.h>
#include <engine/platform/Settings.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvex {

namespace {

// Cuts toward zero, saturating at the ends of the 32-bit range (NaN counts as 0).
int64_t Trunc(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    // The cut value stays 64 bits wide, so the block arithmetic that follows can go past the
    // 32-bit ends without overflowing.
    return static_cast<int64_t>(v);
}

int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void Attach(Node* obj, Node* parent, const Vec3& position, const Vec3& euler, const Vec3& scale) {
    if (!obj) {
        Log::Error(DynamicSceneManager::ERROR_NO_OBJECT);
        return;
    }
    if (!parent) {
        Log::Error(DynamicSceneManager::ERROR_NO_PARENT);
        return;
    }
    // Parenting comes before the local values, which therefore hold relative to the new parent
    // exactly as the configuration gives them.
    obj->SetParent(parent, false);
    Transform& t = obj->GetTransform();
    t.SetLocalPosition(position);
    t.SetLocalEulerAngles(euler);
    t.SetLocalScale(scale);
}

} // namespace

Body DynamicSceneManager::AsBody(DynamicSceneManager* manager) {
    if (!manager) return Body();
    // The aliasing constructor with an empty owner gives a pointer that owns nothing: dropping the
    // body does not delete the manager, and the body does not keep the manager alive.
    return Body(std::shared_ptr<DynamicSceneManager>(std::shared_ptr<void>(), manager));
}

// Only settings carry over. The grid, the created nodes, pending requests and callbacks stay with
// the source, so a copy has to be initialized itself before it can stream.
std::unique_ptr<Component> DynamicSceneManager::Clone() const {
    auto copy = std::make_unique<DynamicSceneManager>();
    copy->m_EachBlockRange = m_EachBlockRange;
    copy->m_InsideOffset = m_InsideOffset;
    copy->m_ArrayAssetsNamePriority = m_ArrayAssetsNamePriority;
    copy->m_LogBlockChanges = m_LogBlockChanges;
    return copy;
}

// The block size is fixed once the grid exists, because stored block indices were computed with it
// and Refresh divides by it again. While texts are still loading it may change, as BuildGrid reads
// it only at the end. It must be positive because it is a divisor.
void DynamicSceneManager::SetEachBlockRange(int value) {
    if (value == m_EachBlockRange) return;
    if (m_LoadingState == LoadingState::Loaded) {
        Log::Error(ERROR_RUNNING);
        return;
    }
    if (value <= 0) {
        Log::Error(ERROR_BLOCK_RANGE);
        return;
    }
    m_EachBlockRange = value;
}

// Starts a load, and only from the Unloaded state; a manager in use needs Reset first. A null or
// empty list is reported through the failure callback and leaves the state untouched, so the
// caller may try again at once.
void DynamicSceneManager::Initialize(const std::vector<std::string>* arrayConfigName,
                                     LoadedCallback onLoaded, FailedCallback onLoadFailed) {
    if (m_LoadingState != LoadingState::Unloaded) {
        Log::Error(ERROR_INIT_AGAIN);
        return;
    }
    if (!arrayConfigName || arrayConfigName->empty()) {
        if (onLoadFailed) onLoadFailed(ERROR_NO_NAMES);
        return;
    }
    // The viewer setting "log_streaming" = 1 logs every block change of every streamed scene.
    if (const Settings* settings = GetWorld() ? GetWorld()->GetService<Settings>() : nullptr)
        if (settings->GetBool("log_streaming", false)) m_LogBlockChanges = true;
    m_LoadingState = LoadingState::Loading;
    m_ConfigNames = *arrayConfigName;
    // Set to the full count before the first request, since a text may arrive inside the loop.
    // Counting up per request instead would let the first such text reach zero and build an
    // incomplete scene.
    m_WaitingCount = m_ConfigNames.size();
    m_OnLoaded = std::move(onLoaded);
    m_OnLoadFailed = std::move(onLoadFailed);
    uint64_t generation = ++m_Generation;
    // Copied: a synchronous build may run callbacks that reset this manager.
    std::vector<std::string> names = m_ConfigNames;
    // Callbacks can destroy the manager while the loop runs; this reference tells whether it still
    // exists.
    Ref<DynamicSceneManager> self(this);
    for (const std::string& name : names) {
        // A configuration kept by Reset(false) needs no request and is counted at once. If every
        // name is known, the whole build happens inside Initialize.
        if (m_DictSceneConfig.count(name)) {
            CountDown();
            // The last count runs Build and with it the caller's callback, which may have
            // destroyed or reset the manager. The generation check also catches a reset followed
            // by a new Initialize.
            if (!self || m_Generation != generation) return;
            continue;
        }
        XResourceManager* loader = XResourceManager::Instance();
        if (!loader) continue;
        // The callbacks are made before the request exists, so they reach it through this shared
        // slot, filled in afterwards. The slot is weak so that a callback held by the request does
        // not keep that same request alive.
        auto holder = std::make_shared<std::weak_ptr<XLoadingRequest>>();
        auto drop = [self, holder] {
            if (!self) return false;
            auto& list = self->m_ListLoadingRequest;
            std::shared_ptr<XLoadingRequest> r = holder->lock();
            list.erase(std::remove(list.begin(), list.end(), r), list.end());
            return true;
        };
        auto request = loader->LoadTextAsync(
            name,
            [self, drop, name, generation](const std::string& text) {
                // The order matters: drop returns false when the manager is gone, and only after
                // that test may its generation be read.
                if (!drop() || self->m_Generation != generation) return;
                self->OnConfigText(name, text);
            },
            [drop] { drop(); });
        if (request && request->State() != XLoadingRequestState::Dirty) {
            *holder = request;
            m_ListLoadingRequest.push_back(std::move(request));
        }
        if (!self || m_Generation != generation) return;
    }
}

// A text that does not parse is reported and not counted down, so Build does not run for this set
// and the state stays Loading until Reset.
void DynamicSceneManager::OnConfigText(const std::string& name, const std::string& text) {
    auto config = std::make_shared<SceneConfig>();
    std::string error;
    if (!ReadJson(text, *config, error)) {
        std::string message = ERROR_SERIALIZE + name;
        if (m_OnLoadFailed) m_OnLoadFailed(message);
        else Log::Error(message);
        return;
    }
    m_DictSceneConfig[name] = std::move(config);
    CountDown();
}

// Three names with one already known go from 3 to 2 at once, then to 1 and 0 as the texts arrive,
// and 0 starts Build. The test for zero keeps the counter from wrapping below it.
void DynamicSceneManager::CountDown() {
    if (m_WaitingCount == 0) return;
    if (--m_WaitingCount == 0) Build();
}

void DynamicSceneManager::Build() {
    std::vector<DynamicSceneObject*> placeholders;
    GenerateNodes(placeholders);
    BuildGrid(placeholders);
    m_LoadingState = LoadingState::Loaded;
    // Called through a copy, because the callback may call Reset, which clears the member while it
    // would still be running. The state is already Loaded here, so the callback may also call
    // Refresh.
    LoadedCallback onLoaded = m_OnLoaded;
    if (onLoaded) onLoaded(placeholders);
}

// Creates one tree per configuration: the root holds the model root and the point groups, the
// model root holds the object groups, and those hold the placeholders. Only placeholders go into
// the list for the grid; points are bare nodes. A name without a configuration is logged and the
// others are still built.
void DynamicSceneManager::GenerateNodes(std::vector<DynamicSceneObject*>& placeholders) {
    World* world = GetWorld();
    if (!world) return;
    for (const std::string& name : m_ConfigNames) {
        auto it = m_DictSceneConfig.find(name);
        if (it == m_DictSceneConfig.end()) {
            Log::Error(ERROR_NO_CONFIG + name);
            continue;
        }
        const SceneConfig& config = *it->second;
        Node* root = world->CreateNode(name);
        m_DictRootObj[name] = root;
        Transform& rt = root->GetTransform();
        // The root values apply only together with a rotation: a configuration without one
        // keeps its root at the origin whatever its position and scale say.
        if (config.rootRotation.ToVec3() != Vec3(0.0f)) {
            if (rt.Position() != config.rootPosition.ToVec3()) rt.SetPosition(config.rootPosition);
            if (rt.EulerAngles() != config.rootRotation.ToVec3())
                rt.SetEulerAngles(config.rootRotation);
            if (rt.LocalScale() != config.rootScale.ToVec3()) rt.SetLocalScale(config.rootScale);
        }
        // The root's transform is settled before anything hangs below it, and BuildGrid later
        // reads world positions that include it.
        Node* modelRoot = world->CreateNode(config.modelRoot);
        modelRoot->SetParent(root, true);
        for (const SceneObjectRootData& group : config.arraySceneObjectRootData) {
            Node* groupNode = world->CreateNode(group.objName);
            Attach(groupNode, modelRoot, group.position, group.rotation, group.scale);
            for (const SceneObjectData& object : group.arraySceneObjectData) {
                Node* node = world->CreateNode(object.assetName);
                auto* dso = node->AddComponent<DynamicSceneObject>();
                dso->Initialize(object.assetName, false);
                Attach(node, groupNode, object.position, object.rotation, object.scale);
                placeholders.push_back(dso);
            }
        }
        for (const PointDataGroup& group : config.arrayPointDataGroup) {
            Node* groupNode = world->CreateNode(group.pointRootName);
            Attach(groupNode, root, group.pointRootPosition, group.pointRootRotation, Vec3(1.0f));
            for (const PointData& point : group.arrayPointData) {
                Attach(world->CreateNode(point.name), groupNode, point.position, Vec3(0.0f),
                       Vec3(1.0f));
            }
        }
    }
}

// Lays a grid over the rectangle that encloses the placeholders on the x and z axes; height plays
// no part. When there are no placeholders or a size check fails, the grid stays empty and
// ScanReach finds no blocks in it.
void DynamicSceneManager::BuildGrid(const std::vector<DynamicSceneObject*>& placeholders) {
    if (placeholders.empty()) return;
    const int64_t r = m_EachBlockRange;
    std::vector<Vec3> positions;
    positions.reserve(placeholders.size());
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minZ = minX, maxZ = maxX;
    for (DynamicSceneObject* dso : placeholders) {
        Vec3 p = dso->GetTransform().Position();
        positions.push_back(p);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    // The origin lies one block before the lowest one, which keeps offsets from going negative
    // although division cuts toward zero. With blocks of 100 and a lowest x of -250, the quotient
    // is -2 and the origin -300, so that object sits at offset 50 in block 0.
    int64_t l = Trunc(minX) / r, m = Trunc(minZ) / r;
    m_AxisBaseOffset = Vec3(static_cast<float>(r * (l - 1)), 0.0f, static_cast<float>(r * (m - 1)));
    // The extra 2 covers the block added in front and the last block itself. With blocks of 100
    // and x from 250 to 730, the origin is 100 and the length 7 - 2 + 2 = 7; the object at 730
    // falls into block 6, the last one.
    int64_t lengthX = Trunc(maxX) / r - l + 2;
    int64_t lengthZ = Trunc(maxZ) / r - m + 2;
    if (lengthX <= 0) {
        Log::Error(ERROR_LENGTH_X);
        return;
    }
    if (lengthZ <= 0) {
        Log::Error(ERROR_LENGTH_Z);
        return;
    }
    // The grid spans the whole rectangle, empty blocks included, so a single object placed far
    // away can push it past the limit.
    if (lengthX * lengthZ > MAX_BLOCK_COUNT) {
        Log::Error(Format(ERROR_GRID_TOO_LARGE, lengthX, lengthZ));
        return;
    }
    m_LengthX = static_cast<int>(lengthX);
    m_LengthZ = static_cast<int>(lengthZ);
    m_BlockDynamicSceneObject.assign(static_cast<size_t>(lengthX * lengthZ), Block());
    m_InReach.assign(m_BlockDynamicSceneObject.size(), 0);
    for (size_t i = 0; i < placeholders.size(); ++i) {
        // Refresh finds the focus block by the same formula; the two must change together, or the
        // focus would point at the wrong blocks.
        int64_t x = Trunc(positions[i].x - m_AxisBaseOffset.x) / r;
        int64_t z = Trunc(positions[i].z - m_AxisBaseOffset.z) / r;
        const std::string& name = placeholders[i]->GetNode()->Name();
        if (x >= m_LengthX) {
            Log::Error(Format(ERROR_OUTSIDE_X, x, m_LengthX, name));
            continue;
        }
        if (z >= m_LengthZ) {
            Log::Error(Format(ERROR_OUTSIDE_Z, z, m_LengthZ, name));
            continue;
        }
        // Blocks are stored x by x. With a z length of 5, block (2, 3) has index 2 * 5 + 3 = 13,
        // and BlockDistance reverses this by division and remainder.
        m_BlockDynamicSceneObject[static_cast<size_t>(x * m_LengthZ + z)].push_back(
            placeholders[i]);
    }
}

void DynamicSceneManager::ScanReach(int64_t x, int64_t z, std::vector<int>& out) const {
    out.clear();
    // The reach grows ring by ring from the focus block; each square contains the previous
    // ones, so what the rings gather is the last square scanned.
    int64_t last = -1;
    // Stops early once a ring lies outside the grid on all four sides, as the previous square
    // already covered everything. A negative offset skips the loop and leaves the reach empty.
    for (int64_t o = 0, remaining = m_InsideOffset; remaining >= 0; ++o, --remaining) {
        if (x - o < 0 && z - o < 0 && x + o > m_LengthX && z + o > m_LengthZ) break;
        last = o;
    }
    if (last < 0) return;
    // The square is cut to the grid. Focus (3, 3) with offset 2 on a 10 by 10 grid gives 1 to 5 on
    // both axes, 25 blocks; a focus at x = 11 leaves only column 9, which is too narrow and gives
    // none.
    int64_t x0 = std::max<int64_t>(x - last, 0), x1 = std::min<int64_t>(x + last, m_LengthX - 1);
    int64_t z0 = std::max<int64_t>(z - last, 0), z1 = std::min<int64_t>(z + last, m_LengthZ - 1);
    // A square one block wide or deep (the focus block alone included) adds nothing.
    if (x1 - x0 < 1 || z1 - z0 < 1) return;
    for (int64_t i = x0; i <= x1; ++i)
        for (int64_t k = z0; k <= z1; ++k) out.push_back(static_cast<int>(i * m_LengthZ + k));
}

// Moves the reach to the block under the given point. Blocks in both the old and the new reach are
// left alone, so the cost lies in what changes at the edges. Calls before loading has finished do
// nothing.
void DynamicSceneManager::Refresh(const Vec3& position) {
    if (m_LoadingState != LoadingState::Loaded) return;
    const int64_t r = m_EachBlockRange;
    int64_t x = Trunc(position.x - m_AxisBaseOffset.x) / r;
    int64_t z = Trunc(position.z - m_AxisBaseOffset.z) / r;
    // Moving within one block changes nothing, which makes a call on every frame cheap. With
    // blocks of 100 and an origin of 100, x = 437 and x = 480 both give block 3.
    if (x == m_LastX && z == m_LastZ) return;

    ScanReach(x, z, m_NewReach);
    constexpr uint8_t OLD = 1, NEW = 2;
    // The stored marks still carry OLD from the previous call. A block with both marks stays, one
    // with only OLD has left and one with only NEW has entered.
    for (int b : m_NewReach) m_InReach[b] |= NEW;
    size_t left = 0, entered = 0, unloading = 0, loading = 0;
    MemoryLedger::Streaming* figures = Figures();
    for (int b : m_Reach) {
        if (m_InReach[b] & NEW) continue;
        ++left;
        const size_t before = unloading;
        for (const Ref<DynamicSceneObject>& ref : m_BlockDynamicSceneObject[b]) {
            DynamicSceneObject* dso = ref.Get();
            if (dso && dso->Visible()) {
                dso->SetVisible(false);
                ++unloading;
            }
        }
        // A block counts as unloaded only if at least one of its objects was really hidden; empty
        // or already hidden blocks do not count.
        if (figures && unloading > before) ++figures->blocksUnloaded;
    }
    XResourceManager* loader = XResourceManager::Instance();
    const bool budgeted = loader && loader->Archives().MemoryBudget() > 0;
    for (int b : m_NewReach) {
        if (m_InReach[b] & OLD) continue;
        ++entered;
        if (budgeted) continue; // loaded one at a time by KeepWithinBudget
        const size_t before = loading;
        for (const Ref<DynamicSceneObject>& ref : m_BlockDynamicSceneObject[b]) {
            DynamicSceneObject* dso = ref.Get();
            if (dso && !dso->Visible()) {
                dso->SetVisible(true);
                ++loading;
            }
        }
        if (figures && loading > before) ++figures->blocksLoaded;
    }
    // All old marks are cleared before the new ones are set. The lists overlap, so the reverse
    // order would wipe the marks of blocks that stay, and the next call would take them for new.
    for (int b : m_Reach) m_InReach[b] = 0;
    for (int b : m_NewReach) m_InReach[b] = OLD;
    // Swapping keeps the old list's storage for the next scan, which clears it before use.
    m_Reach.swap(m_NewReach);
    m_LastX = ToInt(x);
    m_LastZ = ToInt(z);
    // What left the reach goes now rather than after the grace period.
    if (budgeted && unloading > 0) loader->Archives().DisposeNow();
    if (m_LogBlockChanges)
        Log::Info(
            Format(INFO_BLOCK_CHANGE, x, z, m_Reach.size(), entered, loading, left, unloading));
}

// Returns the manager to Unloaded from either a running or a finished load. With bClearConfig
// false the parsed configurations survive, and a later Initialize with the same names needs no new
// requests.
void DynamicSceneManager::Reset(bool bClearConfig) {
    if (m_LoadingState == LoadingState::Unloaded) return;
    // Raised before the requests are cancelled, so a text that still arrives is ignored.
    ++m_Generation;
    XResourceManager* loader = XResourceManager::Instance();
    std::vector<std::shared_ptr<XLoadingRequest>> requests;
    // The list is emptied into a local one first, because a callback run by cancelling removes its
    // request from the member list, which would disturb a loop over it.
    requests.swap(m_ListLoadingRequest);
    if (loader)
        for (auto& request : requests) loader->CancelLoadingRequest(request);
    // Placeholders are disposed while their nodes still exist; once the roots are destroyed, these
    // references would no longer lead to them.
    for (Block& block : m_BlockDynamicSceneObject) {
        for (const Ref<DynamicSceneObject>& ref : block)
            if (DynamicSceneObject* dso = ref.Get()) dso->Dispose();
        block.clear();
    }
    m_BlockDynamicSceneObject.clear();
    m_InReach.clear();
    m_Reach.clear();
    m_BlockBytes.clear();
    m_BudgetLoadingBlock = -1;
    m_NewReach.clear();
    m_LengthX = m_LengthZ = 0;
    World* world = GetWorld();
    for (auto& [name, root] : m_DictRootObj)
        if (Node* node = root.Get(); node && world) world->Destroy(node);
    m_DictRootObj.clear();
    if (bClearConfig) m_DictSceneConfig.clear();
    // No real block has these coordinates, so the first Refresh after the next load is not
    // mistaken for a repeat and skipped.
    m_LastX = m_LastZ = m_MaxX = m_MaxZ = INT_MIN;
    m_MinX = m_MinZ = INT_MAX;
    m_ConfigNames.clear();
    m_WaitingCount = 0;
    m_OnLoaded = nullptr;
    m_OnLoadFailed = nullptr;
    if (loader) loader->DisposeImmediate();
    // Set last, so an Initialize called from within the teardown is refused instead of having its
    // fresh state wiped by the remaining steps.
    m_LoadingState = LoadingState::Unloaded;
}

// Returns null and logs both for a name that was not built and for a root that has since been
// destroyed.
Node* DynamicSceneManager::GetRootObject(const std::string& configName) const {
    auto it = m_DictRootObj.find(configName);
    if (it == m_DictRootObj.end() || !it->second) {
        Log::Error(ERROR_NO_ROOT + configName);
        return nullptr;
    }
    return it->second.Get();
}

// Changes the objects but not the reach. A block shown here outside the reach is hidden by Refresh
// only after it has entered the reach and left it again.
void DynamicSceneManager::SetAllVisible(bool visible) {
    for (const Block& block : m_BlockDynamicSceneObject)
        for (const Ref<DynamicSceneObject>& ref : block)
            if (DynamicSceneObject* dso = ref.Get()) dso->SetVisible(visible);
}

void DynamicSceneManager::SetBlockShow(int x, int z, bool visible) {
    for (DynamicSceneObject* dso : BlockObjects(x, z)) dso->SetVisible(visible);
}

// Coordinates outside the grid give an empty list, which also makes SetBlockShow do nothing for
// them. Objects destroyed in the meantime are left out.
std::vector<DynamicSceneObject*> DynamicSceneManager::BlockObjects(int x, int z) const {
    std::vector<DynamicSceneObject*> out;
    if (x < 0 || z < 0 || x >= m_LengthX || z >= m_LengthZ) return out;
    for (const Ref<DynamicSceneObject>& ref :
         m_BlockDynamicSceneObject[static_cast<size_t>(x) * m_LengthZ + z])
        if (DynamicSceneObject* dso = ref.Get()) out.push_back(dso);
    return out;
}

void DynamicSceneManager::DefaultRefreshInsideRange() {
    if (!cameraTrans) {
        // An unset camera is replaced by the main one, but one that was set and then destroyed is
        // an error, so the focus does not silently jump to another camera.
        if (cameraTrans.WasDestroyed()) {
            Log::Error(ERROR_NO_CAMERA);
            return;
        }
        Camera* main = GetWorld() ? CameraMath::MainCamera(*GetWorld()) : nullptr;
        if (!main) {
            Log::Error(ERROR_NO_MAIN_CAMERA);
            return;
        }
        // Remembered, so later calls skip the search for the main camera.
        cameraTrans = main->GetNode();
    }
    Refresh(cameraTrans->GetTransform().Position());
}

// Moves objects whose asset name starts with a priority prefix to the front of the caller's own
// list. Which prefix matched does not matter. Prefix "b" turns a, b1, c, b2 into b1, b2, c, a:
// matches keep their order, the rest may not.
std::vector<DynamicSceneObject*>&
DynamicSceneManager::SortByPriority(std::vector<DynamicSceneObject*>& objects) const {
    if (m_ArrayAssetsNamePriority.empty()) return objects;
    size_t taken = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::string& name = objects[i]->AssetName();
        bool match = std::any_of(m_ArrayAssetsNamePriority.begin(), m_ArrayAssetsNamePriority.end(),
                                 [&](const std::string& p) { return StartsWith(name, p); });
        if (match) std::swap(objects[taken++], objects[i]);
    }
    return objects;
}

bool DynamicSceneManager::bIsLoading() const {
    // Every state but Loaded counts as loading, including Unloaded, so this is also true before
    // Initialize and after Reset.
    if (m_LoadingState != LoadingState::Loaded) return true;
    for (int b : m_Reach)
        for (const Ref<DynamicSceneObject>& ref : m_BlockDynamicSceneObject[b])
            if (DynamicSceneObject* dso = ref.Get(); dso && dso->State() == LoadingState::Loading)
                return true;
    return false;
}

void DynamicSceneManager::Update() {
    if (m_LoadingState != LoadingState::Loaded) return;
    // Runs before the budget step, so that step works with the reach of the current frame.
    if (m_AutoRefresh) m_AutoRefresh();
    XResourceManager* loader = XResourceManager::Instance();
    if (loader && loader->Archives().MemoryBudget() > 0)
        KeepWithinBudget(loader->Archives().MemoryBudget());
}

// Returns whether any object changed; the streaming figures count the block once, however many of
// its objects did.
bool DynamicSceneManager::ShowBlock(int block, bool visible) {
    bool changed = false;
    for (const Ref<DynamicSceneObject>& ref : m_BlockDynamicSceneObject[block]) {
        DynamicSceneObject* dso = ref.Get();
        if (!dso || dso->Visible() == visible) continue;
        dso->SetVisible(visible);
        changed = true;
    }
    if (MemoryLedger::Streaming* figures = Figures(); figures && changed)
        ++(visible ? figures->blocksLoaded : figures->blocksUnloaded);
    return changed;
}

// Null without a world, so callers test the result before counting.
MemoryLedger::Streaming* DynamicSceneManager::Figures() const {
    World* world = GetWorld();
    return world ? &world->GetServices().State<MemoryLedger>().streaming : nullptr;
}

// The larger of the two axis distances, matching the square rings of ScanReach. With a z length of
// 5, block 13 is (2, 3); from focus (4, 4) that is max(2, 1) = 2.
int64_t DynamicSceneManager::BlockDistance(int block) const {
    int64_t x = block / m_LengthZ, z = block % m_LengthZ;
    return std::max(std::abs(x - m_LastX), std::abs(z - m_LastZ));
}

// Takes at most one step per call: wait for the running block, start one, or evict one. Loading
// one at a time is what allows the growth in resident memory to be attributed to a block and used
// as its size estimate later.
void DynamicSceneManager::KeepWithinBudget(uint64_t budget) {
    ArchiveManager& archives = XResourceManager::Instance()->Archives();
    // A new grid starts with no estimates; 0 means that nothing is known about the block.
    if (m_BlockBytes.size() != m_BlockDynamicSceneObject.size())
        m_BlockBytes.assign(m_BlockDynamicSceneObject.size(), 0);
    auto loading = [&](int b) {
        for (const Ref<DynamicSceneObject>& ref : m_BlockDynamicSceneObject[b])
            if (DynamicSceneObject* dso = ref.Get(); dso && dso->State() == LoadingState::Loading)
                return true;
        return false;
    };
    auto wanting = [&](int b) {
        for (const Ref<DynamicSceneObject>& ref : m_BlockDynamicSceneObject[b])
            if (DynamicSceneObject* dso = ref.Get(); dso && !dso->Visible()) return true;
        return false;
    };
    auto shown = [&](int b) {
        for (const Ref<DynamicSceneObject>& ref : m_BlockDynamicSceneObject[b])
            if (DynamicSceneObject* dso = ref.Get(); dso && dso->Visible()) return true;
        return false;
    };
    if (m_BudgetLoadingBlock >= 0) {
        if (loading(m_BudgetLoadingBlock)) return;
        uint64_t now = archives.ResidentTotal();
        // Other assets may have been released meanwhile, leaving the total lower than before; the
        // unsigned difference would then wrap, so it counts as 0.
        const uint64_t added = now > m_BudgetResidentBefore ? now - m_BudgetResidentBefore : 0;
        m_BlockBytes[m_BudgetLoadingBlock] = added;
        if (MemoryLedger::Streaming* figures = Figures())
            figures->largestBlock = std::max(figures->largestBlock, added);
        m_BudgetLoadingBlock = -1;
    }
    const uint64_t resident = archives.ResidentTotal();
    // The nearest block still wanted; the focus block itself loads whatever the budget says.
    int nearest = -1;
    // Among equally near blocks the first in the reach wins, because only a smaller distance
    // replaces the choice.
    for (int b : m_Reach)
        if (wanting(b) && (nearest < 0 || BlockDistance(b) < BlockDistance(nearest))) nearest = b;
    auto start = [&](int b) {
        m_BudgetLoadingBlock = b;
        m_BudgetResidentBefore = resident;
        ShowBlock(b, true);
    };
    if (nearest >= 0 && BlockDistance(nearest) == 0) {
        start(nearest);
        return;
    }
    if (resident > budget) {
        // The farthest loaded block in reach goes first; the focus block stays.
        int farthest = -1;
        for (int b : m_Reach)
            if (BlockDistance(b) > 0 && shown(b) &&
                (farthest < 0 || BlockDistance(b) > BlockDistance(farthest)))
                farthest = b;
        if (farthest >= 0) {
            // Only one block goes per call; the next call reads the new total before deciding
            // whether another must follow.
            ShowBlock(farthest, false);
            archives.DisposeNow();
            return;
        }
    }
    if (resident > budget) return;
    // Under the budget the nearest loads next, when what it added before still fits.
    if (nearest < 0 || resident == budget) return;
    // An evicted block is wanted again at once, and its estimate keeps it from returning too
    // early: with 330 resident, a budget of 360 and an estimate of 40, it waits. A block without
    // an estimate is tried, and if it exceeds the budget, later calls evict from the far end.
    if (m_BlockBytes[nearest] > 0 && resident + m_BlockBytes[nearest] > budget) return;
    start(nearest);
}

// The roots are separate nodes that do not hang below the manager's own, so they have to be
// destroyed explicitly, and pending requests cancelled with them.
void DynamicSceneManager::OnDestroy() { Reset(false); }

} // namespace orvex
