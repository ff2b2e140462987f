// Frame time of 20,000 boxes at 1280x720, headless: one draw call per box against one
// instanced call per run of equal mesh and material. Prints the ratio at the end.
#include <engine/render/gl/Renderer.h>
#include <render/SceneBuilders.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using namespace orvex;

constexpr int BOXES = 20000;
constexpr int MATERIALS = 8;

struct BoxScene {
    World world;
    std::unique_ptr<gl::Renderer> renderer;

    BoxScene() {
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
        // A 200 x 100 yard of boxes, materials mixed so that draw order is not already sorted.
        for (int i = 0; i < BOXES; ++i) {
            const float x = static_cast<float>(i % 200) - 100.0f;
            const float z = static_cast<float>(i / 200) - 50.0f;
            Node* n =
                test::AddMeshNode(world, "Box", cube, mats[(i * 7) % MATERIALS], Vec3(x, 0, z));
            n->GetTransform().SetLocalScale(Vec3(0.8f));
        }
    }
};

BoxScene& Scene() {
    static BoxScene scene;
    return scene;
}

double g_Seconds[2] = {0, 0};

void Frame(benchmark::State& state, bool batched) {
    BoxScene& s = Scene();
    if (!s.renderer->Available()) {
        state.SkipWithError("no EGL display");
        return;
    }
    s.renderer->SetBatching(batched);
    s.renderer->Render(); // shader compilation and uploads stay out of the measurement
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        s.renderer->Render();
        s.renderer->ReadPixels(px, w, h); // waits for the frame to finish
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    g_Seconds[batched ? 1 : 0] = total / static_cast<double>(frames);
    state.counters["draw_calls"] = static_cast<double>(s.renderer->LastFrameStats().drawCalls);
    state.counters["triangles"] = static_cast<double>(s.renderer->LastFrameStats().triangles);
}

void BM_BoxesIndividualDraws(benchmark::State& state) { Frame(state, false); }
void BM_BoxesBatched(benchmark::State& state) { Frame(state, true); }

BENCHMARK(BM_BoxesIndividualDraws)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BoxesBatched)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_Seconds[0] > 0 && g_Seconds[1] > 0)
        std::printf("20000 boxes at 1280x720: individual %.1f ms, batched %.1f ms, ratio %.2fx\n",
                    g_Seconds[0] * 1e3, g_Seconds[1] * 1e3, g_Seconds[0] / g_Seconds[1]);
    return 0;
}
