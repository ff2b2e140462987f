// Ray casts against one-million-triangle meshes, single-threaded: our BVH next to testing
// every triangle (goal: at least 2,000x the rays per second) and next to Embree 3 with one
// thread (goals: at least 0.3x its rays per second, building in at most 3x its time). Two
// scenes: a height-field terrain (picking and ground keeping) and a scatter of rotated boxes
// (overlapping, uneven geometry). Prints the ratios at the end.
#include <engine/physics/Bvh.h>
#include <engine/physics/Physics.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using orvex::MeshBvh;
using orvex::Vec3;

// Two lazily built scenes are shared by the benchmarks, which take the scene number as their
// argument and leave their best result in global maps under keys such as "ours/terrain". Once the
// benchmarks have run, main looks the same keys up to form the ratios, so the names must match on
// both sides. The acceleration structures are kept after the first build, so the ray benchmarks
// reuse them or build their own if no build benchmark ran. Picking through the physics scene
// stands apart: it borrows one box's geometry and reports only its own counters.
constexpr int TERRAIN_QUADS = 707; // 707 x 707 x 2 = 999,698 triangles
constexpr int BOX_COUNT = 83334;   // x 12 = 1,000,008 triangles
constexpr size_t RAY_COUNT = 200000;
// These are the first 16 rays of the list the other ray benchmarks use. Throughput is divided by
// each benchmark's own ray count, so the ratios stay comparable.
constexpr size_t BRUTE_RAYS = 16; // testing a million triangles per ray is slow

// Indices come in threes, one triangle each. Origins and directions run in parallel, RAY_COUNT of
// each, and the directions have unit length, so hit parameters are distances in scene units.
struct Scene {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
    std::vector<Vec3> rayOrigins, rayDirections;
    // Null until a benchmark first builds it, then kept for the rest of the process.
    std::unique_ptr<MeshBvh> bvh;
};

float Height(float x, float z) {
    return 20.0f * std::sin(x / 50.0f) * std::cos(z / 70.0f) +
           5.0f * std::sin(x / 13.0f + z / 17.0f);
}

Scene MakeTerrain() {
    Scene s;
    s.name = "terrain";
    const int n = TERRAIN_QUADS;
    // Row by row along z, n + 1 vertices per row; at() below relies on this order. With n = 707,
    // at(1, 2) is 2 * 708 + 1 = 1417.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s.positions.emplace_back(float(i), Height(float(i), float(j)), float(j));
    auto at = [n](int i, int j) { return uint32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and wind the same
            // way, with their normals pointing up.
            s.indices.insert(s.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
            s.indices.insert(s.indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        }
    }
    // Picking-like rays: from a camera height toward a point on the ground within 200 units.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0, float(n)), h(60, 300), off(-200, 200);
    for (size_t r = 0; r < RAY_COUNT; ++r) {
        Vec3 target(u(rng), 0, u(rng));
        target.y = Height(target.x, target.z);
        // Height never exceeds 20 + 5 = 25 and the origin is at 60 or more, so each ray starts
        // above the ground and the vector being normalized cannot be zero.
        Vec3 origin(target.x + off(rng), h(rng), target.z + off(rng));
        s.rayOrigins.push_back(origin);
        s.rayDirections.push_back(glm::normalize(target - origin));
    }
    return s;
}

Scene MakeBoxes() {
    Scene s;
    s.name = "boxes";
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> pos(0, 1000), up(0, 200), size(0.5f, 5.0f),
        ang(0, 6.2831f);
    for (int b = 0; b < BOX_COUNT; ++b) {
        Vec3 c(pos(rng), up(rng), pos(rng));
        // Half extents, so box edges are 1 to 10 units long.
        Vec3 half(size(rng), size(rng), size(rng));
        // Adding 1 to each non-negative component keeps the axis away from zero length, which
        // could not be normalized.
        orvex::Quat q =
            glm::angleAxis(ang(rng), glm::normalize(Vec3(pos(rng), pos(rng), pos(rng)) + 1.0f));
        uint32_t base = uint32_t(s.positions.size());
        // The bits of k choose the corner's side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
        // (binary 101) is at +x, -y, +z before rotation.
        for (int k = 0; k < 8; ++k)
            s.positions.push_back(
                c + q * (half * Vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1)));
        // Corners go around each face in perimeter order, so cutting from the first to the third
        // gives two triangles that cover it. The order also makes the normals point out of the
        // box; keep both properties when editing.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (auto& f : faces) {
            s.indices.insert(s.indices.end(), {base + f[0], base + f[1], base + f[2]});
            s.indices.insert(s.indices.end(), {base + f[0], base + f[2], base + f[3]});
        }
    }
    // The origins' range extends past the box centres on every side, so rays start both among the
    // boxes and outside them.
    std::uniform_real_distribution<float> o(-100, 1100), oy(-50, 250), d(-1, 1);
    for (size_t r = 0; r < RAY_COUNT; ++r) {
        s.rayOrigins.emplace_back(o(rng), oy(rng), o(rng));
        Vec3 dir(d(rng), d(rng), d(rng));
        // A nearly zero vector has no dependable direction and an exact zero would normalize to
        // NaN, so such draws become a ray straight down.
        if (glm::length(dir) < 1e-3f) dir = Vec3(0, -1, 0);
        s.rayDirections.push_back(glm::normalize(dir));
    }
    return s;
}

// The first call builds both scenes, whichever one is asked for. The benchmarks call this before
// their timed loop, so that cost stays out of the results.
Scene& GetScene(int which) {
    static Scene terrain = MakeTerrain();
    static Scene boxes = MakeBoxes();
    return which == 0 ? terrain : boxes;
}

std::unique_ptr<MeshBvh> BuildOurs(const Scene& s) {
    return std::make_unique<MeshBvh>(s.positions.data(), s.positions.size(), s.indices.data(),
                                     s.indices.size());
}

// Results by name, for the ratios printed at the end.
std::map<std::string, double> g_Seconds;    // build time
std::map<std::string, double> g_RaysPerSec; // ray throughput
// One entry per ray in ray order, -1 for a miss, so that main can compare two tracers ray by ray.
std::map<std::string, std::vector<float>> g_Distances;

// Steady clock, so a clock adjustment cannot distort an interval; only differences between two
// calls mean anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_BuildOurs(benchmark::State& state) {
    Scene& s = GetScene(int(state.range(0)));
    double best = 1e9;
    for (auto _ : state) {
        double t0 = Now();
        auto bvh = BuildOurs(s);
        // The fastest iteration counts, which damps noise from the rest of the machine. The time
        // is taken before the structure is stored or freed, so neither is part of it.
        best = std::min(best, Now() - t0);
        benchmark::DoNotOptimize(bvh.get());
        // The first structure moves into the scene; later ones are freed at the end of their
        // iteration. The counters after the loop read the stored one.
        if (!s.bvh) s.bvh = std::move(bvh);
    }
    g_Seconds["ours/" + s.name] = best;
    state.counters["nodes"] = double(s.bvh->NodeCount());
    state.counters["MB"] = double(s.bvh->MemoryBytes()) / 1e6;
}

void BM_RaysOurs(benchmark::State& state) {
    Scene& s = GetScene(int(state.range(0)));
    if (!s.bvh) s.bvh = BuildOurs(s);
    std::vector<float> dist(RAY_COUNT);
    double best = 0;
    for (auto _ : state) {
        double t0 = Now();
        for (size_t r = 0; r < RAY_COUNT; ++r) {
            MeshBvh::Hit h;
            // A real distance is not negative, so -1 can mark a miss.
            dist[r] = s.bvh->Intersect(s.rayOrigins[r], s.rayDirections[r],
                                       std::numeric_limits<float>::infinity(), false, h)
                          ? h.distance
                          : -1.0f;
        }
        best = std::max(best, double(RAY_COUNT) / (Now() - t0));
    }
    // The library's items per second covers all iterations, while the map keeps the best single
    // pass, so the two figures can differ.
    state.SetItemsProcessed(int64_t(state.iterations() * RAY_COUNT));
    g_RaysPerSec["ours/" + s.name] = best;
    g_Distances["ours/" + s.name] = dist;
}

void BM_RaysBruteForce(benchmark::State& state) {
    Scene& s = GetScene(int(state.range(0)));
    double best = 0;
    size_t tris = s.indices.size() / 3;
    for (auto _ : state) {
        double t0 = Now();
        for (size_t r = 0; r < BRUTE_RAYS; ++r) {
            Vec3 o = s.rayOrigins[r], d = s.rayDirections[r];
            float tBest = std::numeric_limits<float>::infinity();
            // Möller-Trumbore test. For a = (0,0,0), e1 = (1,0,0), e2 = (0,0,1), o = (0.25,1,0.25)
            // and d = (0,-1,0): p = (-1,0,0), det = -1, u = 0.25, q = (0,0.25,-1), v = 0.25 and h
            // = 1, a hit one unit away.
            for (size_t t = 0; t < tris; ++t) {
                Vec3 a = s.positions[s.indices[3 * t]];
                Vec3 e1 = s.positions[s.indices[3 * t + 1]] - a;
                Vec3 e2 = s.positions[s.indices[3 * t + 2]] - a;
                Vec3 p = glm::cross(d, e2);
                float det = glm::dot(e1, p);
                // Zero means the ray is parallel to the triangle's plane or the triangle has no
                // area; dividing would give no usable result. The sign is not tested, so triangles
                // are hit from both sides.
                if (det == 0.0f) continue;
                float inv = 1.0f / det;
                Vec3 sv = o - a;
                float u = glm::dot(sv, p) * inv;
                if (u < 0 || u > 1) continue;
                Vec3 q = glm::cross(sv, e1);
                float v = glm::dot(d, q) * inv;
                if (v < 0 || u + v > 1) continue;
                float h = glm::dot(e2, q) * inv;
                // Negative h lies behind the origin. Without an early exit, the smallest remaining
                // h is the closest hit.
                if (h >= 0 && h < tBest) tBest = h;
            }
            // The result is otherwise unused, and the compiler could drop the whole search.
            benchmark::DoNotOptimize(tBest);
        }
        best = std::max(best, double(BRUTE_RAYS) / (Now() - t0));
    }
    state.SetItemsProcessed(int64_t(state.iterations() * BRUTE_RAYS));
    g_RaysPerSec["brute/" + s.name] = best;
}

#ifdef ORVEX_HAVE_EMBREE
RTCDevice Device() {
    // One device serves both scenes; its setting holds Embree to a single thread for building as
    // well as tracing.
    static RTCDevice device = rtcNewDevice("threads=1");
    return device;
}

RTCScene BuildEmbree(const Scene& s) {
    RTCScene scene = rtcNewScene(Device());
    RTCGeometry geom = rtcNewGeometry(Device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates this buffer and the geometry owns it, so the positions are copied in and
    // the scene does not depend on our vectors afterwards.
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), s.positions.size()));
    for (size_t i = 0; i < s.positions.size(); ++i) {
        v[3 * i] = s.positions[i].x;
        v[3 * i + 1] = s.positions[i].y;
        v[3 * i + 2] = s.positions[i].z;
    }
    auto* idx = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                3 * sizeof(unsigned), s.indices.size() / 3));
    std::copy(s.indices.begin(), s.indices.end(), idx);
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    // The scene holds its own reference after the attach, so dropping ours does not destroy the
    // geometry.
    rtcReleaseGeometry(geom);
    // The acceleration structure is built here; the geometry must be committed before this and
    // rays may be cast only after it. The caller owns the returned scene.
    rtcCommitScene(scene);
    return scene;
}

RTCScene g_EmbreeScenes[2] = {nullptr, nullptr};

void BM_BuildEmbree(benchmark::State& state) {
    int which = int(state.range(0));
    Scene& s = GetScene(which);
    double best = 1e9;
    for (auto _ : state) {
        // Both build times include reading the input triangles.
        double t0 = Now();
        RTCScene scene = BuildEmbree(s);
        best = std::min(best, Now() - t0);
        // The first scene is kept for the ray benchmark, and the others are released after their
        // time was taken.
        if (!g_EmbreeScenes[which]) g_EmbreeScenes[which] = scene;
        else rtcReleaseScene(scene);
    }
    g_Seconds["embree/" + s.name] = best;
}

void BM_RaysEmbree(benchmark::State& state) {
    int which = int(state.range(0));
    Scene& s = GetScene(which);
    if (!g_EmbreeScenes[which]) g_EmbreeScenes[which] = BuildEmbree(s);
    RTCScene scene = g_EmbreeScenes[which];
    std::vector<float> dist(RAY_COUNT);
    double best = 0;
    RTCIntersectContext ctx;
    for (auto _ : state) {
        double t0 = Now();
        for (size_t r = 0; r < RAY_COUNT; ++r) {
            rtcInitIntersectContext(&ctx);
            RTCRayHit rh;
            rh.ray.org_x = s.rayOrigins[r].x;
            rh.ray.org_y = s.rayOrigins[r].y;
            rh.ray.org_z = s.rayOrigins[r].z;
            rh.ray.dir_x = s.rayDirections[r].x;
            rh.ray.dir_y = s.rayDirections[r].y;
            rh.ray.dir_z = s.rayDirections[r].z;
            rh.ray.tnear = 0.0f;
            // Embree overwrites tfar with the hit distance, so it has to start at infinity again
            // for each ray.
            rh.ray.tfar = std::numeric_limits<float>::infinity();
            rh.ray.mask = 0xFFFFFFFFu;
            rh.ray.flags = 0;
            rh.ray.time = 0;
            // A miss leaves this field untouched, so it must hold the invalid id beforehand for
            // the test after the call to work.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &ctx, &rh);
            dist[r] = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID ? rh.ray.tfar : -1.0f;
        }
        best = std::max(best, double(RAY_COUNT) / (Now() - t0));
    }
    state.SetItemsProcessed(int64_t(state.iterations() * RAY_COUNT));
    g_RaysPerSec["embree/" + s.name] = best;
    g_Distances["embree/" + s.name] = dist;
}
BENCHMARK(BM_BuildEmbree)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RaysEmbree)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_BuildOurs)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RaysOurs)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RaysBruteForce)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

// Picking in a scene of 10,000 box colliders (each a node with its own transform): the cost of
// one ray cast through the physics scene, including reading the colliders' transforms.
void BM_ScenePicking(benchmark::State& state) {
    orvex::World world;
    auto cube = std::make_shared<orvex::Mesh>();
    const Scene& boxes = GetScene(1);
    // The first box starts at vertex 0, so its 36 indices refer to exactly these 8 corners and
    // need no rebasing. All colliders share this one mesh.
    cube->positions.assign(boxes.positions.begin(), boxes.positions.begin() + 8);
    cube->indices.assign(boxes.indices.begin(), boxes.indices.begin() + 36);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0, 1000);
    for (int i = 0; i < 10000; ++i) {
        orvex::Node* n = world.CreateNode("Box");
        n->GetTransform().SetPosition({pos(rng), 0, pos(rng)});
        n->AddComponent<orvex::MeshCollider>()->m_Mesh = cube;
    }
    auto& physics = orvex::PhysicsScene::Of(world);
    physics.m_AutoSyncTransforms = state.range(0) != 0;
    size_t r = 0, hits = 0;
    for (auto _ : state) {
        orvex::RaycastHit hit;
        Vec3 target(pos(rng), 0, pos(rng));
        // The direction is the negated offset of the origin, so the ray passes through the target.
        // A hit adds 1 to the count.
        hits += physics.Raycast(orvex::Ray(target + Vec3(0, 100, -50), Vec3(0, -100, 50)), hit);
        ++r;
    }
    state.counters["hit_ratio"] = double(hits) / double(std::max<size_t>(r, 1));
}
// Argument 1: transforms read before every ray; 0: once per frame (the frame never ends here).
BENCHMARK(BM_ScenePicking)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Reaching the goal exactly counts as met in both directions. The outcome is only printed; the
// exit code stays 0 either way.
void Goal(const char* what, double value, double goal, bool atLeast) {
    bool met = atLeast ? value >= goal : value <= goal;
    std::printf("  %-44s %10.2fx  (goal %s %.1fx) %s\n", what, value, atLeast ? ">=" : "<=", goal,
                met ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSingle-threaded ray casts, closest hit, %zu rays per scene:\n", RAY_COUNT);
    for (const char* scene : {"terrain", "boxes"}) {
        std::string sc = scene;
        // Gives 0 for a benchmark that did not run, for example when a filter left it out; the
        // checks below use that to skip its ratios.
        auto rays = [&](const std::string& who) {
            auto it = g_RaysPerSec.find(who + "/" + sc);
            return it == g_RaysPerSec.end() ? 0.0 : it->second;
        };
        auto build = [&](const std::string& who) {
            auto it = g_Seconds.find(who + "/" + sc);
            return it == g_Seconds.end() ? 0.0 : it->second;
        };
        std::printf("%s: ours %.2f Mrays/s, build %.0f ms; brute force %.0f rays/s", scene,
                    rays("ours") / 1e6, build("ours") * 1e3, rays("brute"));
        if (rays("embree") > 0)
            std::printf("; embree %.2f Mrays/s, build %.0f ms", rays("embree") / 1e6,
                        build("embree") * 1e3);
        std::printf("\n");
        if (rays("brute") > 0)
            Goal("rays/s vs brute force", rays("ours") / rays("brute"), 2000, true);
        if (rays("embree") > 0) {
            Goal("rays/s vs embree", rays("ours") / rays("embree"), 0.3, true);
            Goal("build time vs embree", build("ours") / build("embree"), 3.0, false);
            auto& a = g_Distances["ours/" + sc];
            auto& b = g_Distances["embree/" + sc];
            size_t differ = 0;
            // A ray differs when only one tracer hit, or when the distances are further apart than
            // 0.001 times the distance, with a floor of 0.001. At distance 250 that allows 0.25.
            // Two misses are both -1 and agree.
            for (size_t i = 0; i < a.size() && i < b.size(); ++i)
                if ((a[i] < 0) != (b[i] < 0) ||
                    std::fabs(a[i] - b[i]) > 1e-3f * std::max(1.0f, a[i]))
                    ++differ;
            std::printf("  hits that differ from embree: %zu of %zu\n", differ, a.size());
        } else {
            std::printf("  embree peer not built (libembree-dev missing)\n");
        }
    }
    return 0;
}
