// Frame time of a yard of boxes at 1280x720, headless: one draw call per box against the
// batched path (one instanced call per mesh used several times, pieces with a mesh of their
// own merged per block). Arguments: boxes (20,000 or 1,000) and whether every box has a mesh
// of its own (as the pieces of a streamed block do) or all share one. Prints the ratios.
#include <engine/render/gl/Renderer.h>
#include <render/SceneBuilders.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace orvex;

constexpr int MATERIALS = 8;

struct BoxScene {
    World world;
    std::unique_ptr<gl::Renderer> renderer;

    BoxScene(int boxes, bool ownMeshes) {
        world.MakeCurrent();
        world.SetScreenSize(1280, 720);
        renderer = std::make_unique<gl::Renderer>(world, gl::RendererOptions{});
        Node* camNode = world.CreateNode("Camera");
        camNode->GetTransform().SetLocalPosition(Vec3(0, 60, -90));
        camNode->GetTransform().SetLocalEulerAngles(Vec3(35, 0, 0));
        camNode->AddComponent<Camera>()->m_FarClipPlane = 500.0f;
        auto cube = test::MakeCube();
        std::vector<std::shared_ptr<Material>> mats;
        for (int i = 0; i < MATERIALS; ++i)
            mats.push_back(test::MakeMaterial("Legacy Shaders/Diffuse",
                                              Vec4(0.3f + 0.08f * i, 0.6f, 0.9f - 0.08f * i, 1)));
        // A yard of boxes 200 wide, materials mixed so that draw order is not already sorted.
        for (int i = 0; i < boxes; ++i) {
            const float x = static_cast<float>(i % 200) - 100.0f;
            const float z = static_cast<float>(i / 200) - 50.0f;
            Node* n = test::AddMeshNode(world, "Box", ownMeshes ? test::MakeCube() : cube,
                                        mats[(i * 7) % MATERIALS], Vec3(x, 0, z));
            n->GetTransform().SetLocalScale(Vec3(0.8f));
        }
    }
};

BoxScene& Scene(int boxes, bool ownMeshes) {
    static std::map<std::pair<int, bool>, std::unique_ptr<BoxScene>> scenes;
    auto& s = scenes[{boxes, ownMeshes}];
    if (!s) s = std::make_unique<BoxScene>(boxes, ownMeshes);
    s->world.MakeCurrent();
    return *s;
}

// Mean frame seconds by (boxes, own meshes, batched) of the last run.
std::map<std::tuple<int, bool, bool>, double> g_Seconds;

void Frame(benchmark::State& state, bool batched) {
    const int boxes = static_cast<int>(state.range(0));
    const bool own = state.range(1) != 0;
    BoxScene& s = Scene(boxes, own);
    if (!s.renderer->Available()) {
        state.SkipWithError("no EGL display");
        return;
    }
    s.renderer->SetBatching(batched);
    // Shader compilation, uploads and merging stay out of the measurement.
    s.renderer->Render();
    s.renderer->Render();
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        s.renderer->Render();
        s.renderer->Device()->Finish(); // the frame is drawn, not read back
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    g_Seconds[{boxes, own, batched}] = total / static_cast<double>(frames);
    state.counters["draw_calls"] = static_cast<double>(s.renderer->LastFrameStats().drawCalls);
    state.counters["triangles"] = static_cast<double>(s.renderer->LastFrameStats().triangles);
}

void BM_BoxesIndividualDraws(benchmark::State& state) { Frame(state, false); }
void BM_BoxesBatched(benchmark::State& state) { Frame(state, true); }

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"boxes", "own_meshes"});
    for (int boxes : {20000, 1000})
        for (int own : {0, 1}) b->Args({boxes, own});
}

BENCHMARK(BM_BoxesIndividualDraws)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BoxesBatched)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int boxes : {20000, 1000})
        for (bool own : {false, true}) {
            const double one = g_Seconds[{boxes, own, false}],
                         batched = g_Seconds[{boxes, own, true}];
            if (one > 0 && batched > 0)
                std::printf("%d boxes (%s) at 1280x720: individual %.1f ms, batched %.1f ms, "
                            "ratio %.2fx\n",
                            boxes, own ? "own meshes" : "one shared mesh", one * 1e3, batched * 1e3,
                            one / batched);
        }
    return 0;
}
