// Loading archives from the download cache, each measured next to tinygltf's own parse of the
// same bytes in the same run; the "vs_tinygltf" counter is the ratio (ours / peer).
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/archive/Sha256.h>
#include <engine/core/Clock.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <engine/web/WebRequest.h>
#include <support/ManifestOnlyTransport.h>

#include <benchmark/benchmark.h>
#include <tiny_gltf.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// A grid mesh of n x n vertices (positions, normals, uvs, 32-bit indices) as a GLB template.
std::string GridGlb(int n, const std::string& assetName) {
    tinygltf::Model m;
    m.asset.version = "2.0";
    std::vector<float> pos, nrm, uv;
    std::vector<uint32_t> idx;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            pos.insert(pos.end(), {float(x), 0.0f, float(z)});
            nrm.insert(nrm.end(), {0.0f, 1.0f, 0.0f});
            uv.insert(uv.end(), {float(x) / n, float(z) / n});
        }
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            uint32_t a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    tinygltf::Buffer buf;
    auto add = [&](const void* p, size_t size, int target) {
        tinygltf::BufferView bv;
        bv.buffer = 0;
        bv.byteOffset = buf.data.size();
        bv.byteLength = size;
        bv.target = target;
        buf.data.insert(buf.data.end(), static_cast<const unsigned char*>(p),
                        static_cast<const unsigned char*>(p) + size);
        m.bufferViews.push_back(bv);
        return int(m.bufferViews.size() - 1);
    };
    auto accessor = [&](int view, int type, int comp, size_t count) {
        tinygltf::Accessor a;
        a.bufferView = view;
        a.type = type;
        a.componentType = comp;
        a.count = count;
        m.accessors.push_back(a);
        return int(m.accessors.size() - 1);
    };
    const size_t verts = size_t(n) * n;
    tinygltf::Primitive prim;
    prim.attributes["POSITION"] =
        accessor(add(pos.data(), pos.size() * 4, 34962), TINYGLTF_TYPE_VEC3,
                 TINYGLTF_COMPONENT_TYPE_FLOAT, verts);
    m.accessors.back().minValues = {0, 0, 0};
    m.accessors.back().maxValues = {double(n - 1), 0, double(n - 1)};
    prim.attributes["NORMAL"] = accessor(add(nrm.data(), nrm.size() * 4, 34962), TINYGLTF_TYPE_VEC3,
                                         TINYGLTF_COMPONENT_TYPE_FLOAT, verts);
    prim.attributes["TEXCOORD_0"] =
        accessor(add(uv.data(), uv.size() * 4, 34962), TINYGLTF_TYPE_VEC2,
                 TINYGLTF_COMPONENT_TYPE_FLOAT, verts);
    prim.indices = accessor(add(idx.data(), idx.size() * 4, 34963), TINYGLTF_TYPE_SCALAR,
                            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, idx.size());
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    m.buffers.push_back(buf);
    m.meshes.push_back({});
    m.meshes[0].primitives.push_back(prim);
    tinygltf::Node node;
    node.name = "Grid";
    node.mesh = 0;
    m.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.name = assetName;
    scene.nodes = {0};
    m.scenes.push_back(scene);
    tinygltf::TinyGLTF w;
    std::ostringstream out;
    w.WriteGltfSceneToStream(&m, out, false, true);
    return out.str();
}

using test::ManifestOnlyTransport;

// A World with an initialised loader whose archives all sit in a prefilled download cache.
struct CachedWorld {
    CachedWorld(const std::vector<std::pair<std::string, std::string>>& archives) {
        dir = fs::temp_directory_path() / ("orvex-archive-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        Manifest manifest;
        for (auto& [name, bytes] : archives)
            manifest.Set(name, {Sha256Hex(bytes), bytes.size(), {}});
        transport = std::make_unique<ManifestOnlyTransport>(manifest.ToJson());
        world = std::make_unique<World>(&clock);
        ArchiveSettings s;
        s.cacheFolder = (dir / "cache").string();
        archivesLayer = ArchiveManager::Install(*world, s, transport.get());
        for (auto& [name, bytes] : archives)
            archivesLayer->Cache().Store(Sha256Hex(bytes), bytes, nullptr);
        // The cache trusts a verified file only once the file-system clock has moved past its
        // status-change time; a file read within the same tick as its writing is hashed again.
        // Cached archives of a real run were written long before, so the timed loads start
        // after that tick (each file is hashed once, in the warm-up load).
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bool ready = false;
        loader = XResourceManager::Initialize(
            "http://bench.invalid", [&] { ready = true; }, nullptr, false);
        for (int i = 0; i < 100 && !ready; ++i) Step();
        if (!ready) std::abort();
        loader->SetProcessorCount(8);
    }
    // Runs frames until done() holds; a load that never completes ends the benchmark.
    template <class F>
    void StepUntil(F done) {
        for (int i = 0; i < 100000 && !done(); ++i) Step();
        if (!done()) std::abort();
        if (transport->sends != 1) std::abort(); // archives must come from the cache
    }
    ~CachedWorld() {
        world.reset();
        fs::remove_all(dir);
    }
    void Step() {
        clock.Advance(1.0 / 60);
        world->Frame(1.0 / 60);
    }
    fs::path dir;
    std::unique_ptr<ManifestOnlyTransport> transport;
    VirtualClock clock;
    std::unique_ptr<World> world;
    ArchiveManager* archivesLayer = nullptr;
    XResourceManager* loader = nullptr;
};

const std::string& BigGlb() {
    static const std::string glb = GridGlb(600, "big.prefab"); // about 20 MB
    return glb;
}

double g_PeerBig = 0; // seconds per iteration of the peer, measured first
double g_PeerSmall = 0;

double TinyGltfParse(const std::string& bytes) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = loader.LoadBinaryFromMemory(&model, &err, &warn,
                                          reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<unsigned int>(bytes.size()), "");
    benchmark::DoNotOptimize(ok);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Peer_TinyGltfParse20MB(benchmark::State& state) {
    const std::string& glb = BigGlb();
    double total = 0;
    for (auto _ : state) total += TinyGltfParse(glb);
    g_PeerBig = total / state.iterations();
    state.counters["MB"] = glb.size() / 1e6;
}

// One load of the big template from the cache and its instance; returns the seconds it took.
double LoadBigOnce(CachedWorld& cw) {
    const auto t0 = std::chrono::steady_clock::now();
    Node* node = nullptr;
    cw.loader->LoadPrefabAsync("Big", [&](Node* n) { node = n; });
    cw.StepUntil([&] { return node != nullptr; });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cw.world->Destroy(node);
    cw.loader->DisposeImmediate();
    return seconds;
}

void BM_LoadAndInstantiate20MBFromCache(benchmark::State& state) {
    CachedWorld cw({{"big.prefab", BigGlb()}});
    LoadBigOnce(cw); // warm-up: the first read of a cached file since start may hash it
    const uint64_t hashed = cw.archivesLayer->Cache().HashedReads();
    double total = 0;
    for (auto _ : state) {
        const double seconds = LoadBigOnce(cw); // the disposal after the load is not counted
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // Every timed read trusted the verified file.
    if (cw.archivesLayer->Cache().HashedReads() != hashed) std::abort();
    if (g_PeerBig > 0) state.counters["vs_tinygltf"] = (total / state.iterations()) / g_PeerBig;
}

constexpr int SMALL_COUNT = 1000;

std::vector<std::pair<std::string, std::string>> SmallArchives() {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < SMALL_COUNT; ++i) {
        std::string name = "t" + std::to_string(i) + ".prefab";
        out.push_back({name, GridGlb(4, name)});
    }
    return out;
}

void BM_Peer_TinyGltfParse1000Small(benchmark::State& state) {
    auto archives = SmallArchives();
    double total = 0;
    for (auto _ : state)
        for (auto& [name, bytes] : archives) total += TinyGltfParse(bytes);
    g_PeerSmall = total / state.iterations();
}

// Loads 1,000 small templates (four at a time, as the loader allows), instantiates each, then
// drops them all; per-request time next to tinygltf's parse of the same archives.
void BM_Load1000SmallFromCache(benchmark::State& state) {
    CachedWorld cw(SmallArchives());
    std::vector<Node*> nodes;
    nodes.reserve(SMALL_COUNT);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < SMALL_COUNT; ++i)
            cw.loader->LoadPrefabAsync("T" + std::to_string(i),
                                       [&](Node* n) { nodes.push_back(n); });
        cw.StepUntil([&] { return nodes.size() >= SMALL_COUNT; });
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        for (Node* n : nodes) cw.world->Destroy(n);
        nodes.clear();
        cw.Step();
        cw.loader->DisposeImmediate();
        state.ResumeTiming();
    }
    const double perIteration = total / state.iterations();
    state.counters["us_per_request"] = perIteration / SMALL_COUNT * 1e6;
    if (g_PeerSmall > 0) state.counters["vs_tinygltf"] = perIteration / g_PeerSmall;
}

BENCHMARK(BM_Peer_TinyGltfParse20MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadAndInstantiate20MBFromCache)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();
BENCHMARK(BM_Peer_TinyGltfParse1000Small)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load1000SmallFromCache)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace orvex

BENCHMARK_MAIN();
