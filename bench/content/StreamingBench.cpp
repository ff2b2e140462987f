// Streaming refresh on a block change in a grid of 100,000 placeholders, next to a full rescan
// of every block doing the same work; "rescan_over_refresh" is the ratio (peer / ours), which
// shows that a block change touches only the block lists entering and leaving the reach.
#include <content/DynamicSceneManager.h>
#include <content/SceneConfig.h>
#include <engine/core/Clock.h>
#include <engine/core/Log.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace orvex {
namespace {

constexpr int PLACEHOLDERS = 100000;
constexpr int SIDE = 317; // 317 x 317 positions, one placeholder per block, 100,000 used
constexpr int RANGE = 100;
constexpr int REACH = 4;

struct Scene {
    VirtualClock clock;
    std::unique_ptr<World> world;
    DynamicSceneManager* manager = nullptr;
    std::vector<std::vector<DynamicSceneObject*>> blocks; // the grid, for the peer
    int lengthX = 0, lengthZ = 0;

    Scene() {
        Log::SetMinLevel(LogLevel::Error);
        world = std::make_unique<World>(&clock);
        world->MakeCurrent();
        auto config = std::make_shared<SceneConfig>();
        config->modelRoot = "Model";
        SceneObjectRootData& group = config->arraySceneObjectRootData.emplace_back();
        group.objName = "Group";
        group.scale = Vec3(1.0f);
        for (int i = 0; i < PLACEHOLDERS; ++i) {
            SceneObjectData& o = group.arraySceneObjectData.emplace_back();
            o.assetName = "Piece";
            o.position = Vec3(float((i % SIDE) * RANGE + RANGE / 2), 0.0f,
                              float((i / SIDE) * RANGE + RANGE / 2));
            o.scale = Vec3(1.0f);
        }
        manager = world->CreateNode("DynamicSceneManager")->AddComponent<DynamicSceneManager>();
        manager->SetEachBlockRange(RANGE);
        manager->SetInsideOffset(REACH);
        manager->CacheSceneConfig("bench", config);
        manager->Initialize(std::vector<std::string>{"bench"}, nullptr, nullptr);
        lengthX = manager->LengthX();
        lengthZ = manager->LengthZ();
        for (int x = 0; x < lengthX; ++x)
            for (int z = 0; z < lengthZ; ++z) blocks.push_back(manager->BlockObjects(x, z));
    }

    // Focus positions of two neighbouring blocks in the middle of the grid.
    Vec3 Focus(int step) const {
        int bx = lengthX / 2 + (step & 1);
        return manager->AxisBaseOffset() +
               Vec3(float(bx * RANGE + RANGE / 2), 0.0f, float(lengthZ / 2 * RANGE + RANGE / 2));
    }

    // The peer: every block decides again whether it is in reach.
    void Rescan(const Vec3& focus) {
        Vec3 base = manager->AxisBaseOffset();
        int fx = int(focus.x - base.x) / RANGE, fz = int(focus.z - base.z) / RANGE;
        for (int x = 0; x < lengthX; ++x)
            for (int z = 0; z < lengthZ; ++z) {
                bool in = std::abs(x - fx) <= REACH && std::abs(z - fz) <= REACH;
                for (DynamicSceneObject* o : blocks[size_t(x) * lengthZ + z]) o->SetVisible(in);
            }
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_RefreshBlockChange(benchmark::State& state) {
    Scene& s = TheScene();
    int step = 0;
    s.manager->Refresh(s.Focus(step++));
    for (auto _ : state) s.manager->Refresh(s.Focus(step++));
    state.counters["placeholders"] = PLACEHOLDERS;
    state.counters["in_reach"] = double(s.manager->ReachCount());

    // The peer in the same run, same moves.
    s.manager->Refresh(Vec3(-1e6f)); // leave the reach empty for the peer
    const int rounds = 20;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) s.Rescan(s.Focus(i));
    double rescan =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    s.Rescan(Vec3(-1e6f));
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds * 100; ++i) s.manager->Refresh(s.Focus(i));
    double refresh = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count() /
                     (rounds * 100);
    state.counters["rescan_us"] = rescan * 1e6;
    state.counters["refresh_us"] = refresh * 1e6;
    state.counters["rescan_over_refresh"] = rescan / refresh;
}
BENCHMARK(BM_RefreshBlockChange)->Unit(benchmark::kMicrosecond);

void BM_FullRescanBlockChange(benchmark::State& state) {
    Scene& s = TheScene();
    s.manager->Refresh(Vec3(-1e6f));
    int step = 0;
    for (auto _ : state) s.Rescan(s.Focus(step++));
    s.Rescan(Vec3(-1e6f));
}
BENCHMARK(BM_FullRescanBlockChange)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvex

BENCHMARK_MAIN();
