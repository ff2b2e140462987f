// Feature scenes: the time from the host's command to the scene's first fully coloured frame,
// against the project server with the sample project, next to the bare archive loads of that
// scene in the same run.
//
// BM_FeatureScene/<scene>: from the empty scene, the host sends the scene's command (and, for
// the geology prediction, answers its request for the records at once); frames run back to
// back on the virtual clock until the scene has announced itself to the host (its "ready"
// command where it has one, sent once the loading panel has run out; the scene change for the
// traffic plan and the organisation chart), no load is running and nothing is requested; then
// the frame is drawn. Every template, texture and record of the scene is in at that drawing,
// which is what "fully coloured" means here. The way back to the empty scene is not timed.
//
// BM_BareLoads/<scene>: the archives that scene loads (those loaded in it and not in the empty
// scene, found on its first visit), loaded through an archive layer of their own from the same
// download cache, all at once, and nothing else: no server requests, no scene logic, no panel,
// no drawing.
//
// The archives come from the cache in both (the cache is filled before the first timing).
#include <engine/archive/ArchiveManager.h>
#include <engine/core/Clock.h>
#include <engine/scene/World.h>
#include <engine/web/WebRequest.h>
#include <host/ViewerHandle.h>
#include <orvex3d/orvex3d.hpp>
#include <support/DemoScenes.h>
#include <support/ManifestOnlyTransport.h>
#include <support/ServerProcess.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using SceneCase = test::DemoScene;

std::vector<SceneCase> Scenes() { return test::DemoScenes(ORVEX_DEMO_DIR); }

using test::ManifestOnlyTransport;

// One viewer against the project server (in a child process), started up once for every
// benchmark of the run, and the archive layer of the bare loads beside it.
class Fixture {
public:
    static Fixture& Get() {
        // Kept until the process ends: the server child ends when its pipe closes with it.
        static Fixture* fixture = new Fixture();
        return *fixture;
    }

    const std::string& Error() const { return m_Error; }

    // Enters the scene from the empty scene and runs until its first fully coloured frame is
    // drawn; false on a time-out.
    bool Enter(const SceneCase& scene) {
        m_Sent.clear();
        m_Viewer->ExecuteCommand(scene.command);
        if (scene.command.rfind("8000", 0) == 0) {
            if (!RunUntilSent("8001")) return false;
            m_Viewer->ExecuteCommand(m_PredictionRecords);
        }
        if (!RunUntilSent(scene.ready) || !RunUntilIdle()) return false;
        m_EnterFrames = m_Frames;
        const auto t0 = Clock::now();
        const bool drawn = orvex3d_viewer_render(m_Viewer->Handle()) == 1;
        m_DrawSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        return drawn;
    }
    // Of the last Enter: frames run (counted from the last Leave), seconds of the drawing.
    int64_t EnterFrames() const { return m_EnterFrames; }
    double DrawSeconds() const { return m_DrawSeconds; }

    // Back to the empty scene, with the released archives unloaded.
    bool Leave() {
        m_Sent.clear();
        m_Viewer->ExecuteCommand("2");
        if (!RunUntilSent("2") || !RunUntilIdle()) return false;
        for (int f = 0; f < 240; ++f) Step(); // longer than released archives are kept
        const bool drawn = orvex3d_viewer_render(m_Viewer->Handle()) == 1;
        m_Frames = 0;
        return drawn;
    }

    // The archives the scene loads beyond the empty scene's.
    const std::vector<std::string>& ArchivesOf(const SceneCase& scene) {
        return m_Archives[scene.name];
    }
    const std::string& SceneNameOf(const SceneCase& scene) { return m_SceneNames[scene.name]; }

    // Loads the archives into the bare archive layer, all at once; returns when all are in.
    bool BareLoad(const std::vector<std::string>& archives, const std::string& sceneName) {
        std::vector<std::shared_ptr<ArchiveOperation>> ops;
        for (const std::string& name : archives) {
            if (EndsWith(name, ".orvex"))
                ops.push_back(m_Bare->LoadSceneAsync(name, sceneName, false));
            else if (EndsWith(name, ".json"))
                ops.push_back(m_Bare->LoadAssetAsync(name, name, ArchiveAssetType::Text));
            else if (EndsWith(name, ".bytes"))
                ops.push_back(m_Bare->LoadAssetAsync(name, name, ArchiveAssetType::Bytes));
            else ops.push_back(m_Bare->LoadAssetAsync(name, name, ArchiveAssetType::Prefab));
        }
        auto done = [&] {
            for (auto& op : ops)
                if (!op->IsDone()) return false;
            return true;
        };
        for (int i = 0; i < 100000 && !done(); ++i) StepBare();
        bool ok = done() && m_BareTransport->sends == 1;
        for (auto& op : ops) ok = ok && op->Succeeded();
        m_BareOps = std::move(ops);
        return ok;
    }

    // Gives back what BareLoad took: the scene's archives go with the empty scene, the
    // others by their references; then everything unloads.
    void BareUnload() {
        auto empty = m_Bare->LoadSceneAsync("empty.orvex", "Empty", false);
        for (int i = 0; i < 1000 && !empty->IsDone(); ++i) StepBare();
        for (auto& op : m_BareOps)
            if (op->TakeReference()) m_Bare->Release(op->ArchiveName());
        m_BareOps.clear();
        m_Bare->DisposeNow();
        StepBare();
    }

private:
    Fixture() { Setup(); }

    void Setup() {
        m_Dir = fs::temp_directory_path() / ("orvex-scene-bench-" + std::to_string(::getpid()));
        fs::create_directories(m_Dir / "cache");
        if (!m_Server.Start(ORVEX_SAMPLE_ASSETS_DIR, m_Error)) return;
        const fs::path demo = ORVEX_DEMO_DIR;
        m_PredictionRecords = test::PredictionRecords(demo);
        m_Viewer = std::make_unique<orvex3d::Viewer>(std::map<std::string, std::string>{
            {"clock", "virtual"},
            {"server_public_key", test::SampleKeyPair().publicPem},
            {"cache_dir", (m_Dir / "cache").string()},
        });
        m_Viewer->OnCommand([this](const std::string& m) { m_Sent.push_back(m); });
        m_Viewer->OnLog([](int, const std::string&) {});
        if (!RunUntilSent("0")) return Fail("no server address request");
        m_Viewer->ExecuteCommand("0#@" + m_Server.BaseUrl());
        if (!RunUntilSent("1")) return Fail("no system start");
        m_Viewer->ExecuteCommand("3#@" + test::ReadDemoArgument(demo / "user.json"));
        if (!RunUntilSent("2")) return Fail("no empty scene");
        if (!RunUntilIdle()) return Fail("start-up does not settle");

        // Every scene once: the cache fills, and what each scene loads is noted.
        World& world = m_Viewer->Handle()->viewer->GetWorld();
        ArchiveManager* archives = ArchiveManager::Of(world);
        const Manifest* manifest = archives->GetManifest();
        if (!manifest) return Fail("no manifest");
        auto loaded = [&] {
            std::set<std::string> names;
            for (const auto& [name, entry] : manifest->Archives())
                if (archives->IsLoaded(name)) names.insert(name);
            return names;
        };
        if (!Leave()) return Fail("the empty scene does not settle");
        const std::set<std::string> base = loaded();
        for (const SceneCase& scene : Scenes()) {
            if (!Enter(scene)) return Fail(std::string("scene ") + scene.name + " did not open");
            for (const std::string& name : loaded())
                if (!base.count(name)) m_Archives[scene.name].push_back(name);
            m_SceneNames[scene.name] = world.ActiveSceneName();
            if (!Leave()) return Fail(std::string("scene ") + scene.name + " did not close");
        }

        // The bare loads' archive layer: the viewer's manifest, the viewer's cache folder.
        m_BareTransport = std::make_unique<ManifestOnlyTransport>(manifest->ToJson());
        m_BareWorld = std::make_unique<World>(&m_BareClock);
        ArchiveSettings settings;
        settings.cacheFolder = (m_Dir / "cache").string();
        m_Bare = ArchiveManager::Install(*m_BareWorld, settings, m_BareTransport.get());
        m_Bare->SetSourceUrl("http://bench.invalid/");
        auto op = m_Bare->LoadManifestAsync();
        for (int i = 0; i < 100 && !op->IsDone(); ++i) StepBare();
        if (!op->Succeeded()) return Fail("the bare archive layer has no manifest");
    }

    void Fail(const std::string& what) { m_Error = what; }

    static bool EndsWith(const std::string& s, const std::string& suffix) {
        return s.size() >= suffix.size() &&
               s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    bool Sent(const std::string& text) const {
        for (const std::string& m : m_Sent)
            if (m == text || m.substr(0, m.find("#@")) == text) return true;
        return false;
    }
    void Step() {
        m_Viewer->Frame(1.0 / 60);
        ++m_Frames;
        const orvex3d_stats s = m_Viewer->Stats();
        // While something is on the network, a short pause keeps the virtual clock from
        // racing ahead of the replies.
        if (s.requests_running + s.loads_running > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bool RunUntilSent(const std::string& text) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!Sent(text)) {
            if (Clock::now() > deadline) return false;
            Step();
        }
        return true;
    }
    bool RunUntilIdle() {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        int idle = 0;
        while (idle < 2) {
            if (Clock::now() > deadline) return false;
            Step();
            const orvex3d_stats s = m_Viewer->Stats();
            idle = s.requests_running + s.requests_waiting + s.loads_running == 0 ? idle + 1 : 0;
        }
        return true;
    }
    void StepBare() {
        m_BareClock.Advance(1.0 / 60);
        m_BareWorld->Frame(1.0 / 60);
    }

    std::string m_Error;
    fs::path m_Dir;
    test::ServerProcess m_Server;
    std::string m_PredictionRecords;
    std::unique_ptr<orvex3d::Viewer> m_Viewer;
    std::vector<std::string> m_Sent;
    std::map<std::string, std::vector<std::string>> m_Archives;
    std::map<std::string, std::string> m_SceneNames;
    int64_t m_Frames = 0;
    int64_t m_EnterFrames = 0;
    double m_DrawSeconds = 0;

    VirtualClock m_BareClock;
    std::unique_ptr<ManifestOnlyTransport> m_BareTransport;
    std::unique_ptr<World> m_BareWorld;
    ArchiveManager* m_Bare = nullptr;
    std::vector<std::shared_ptr<ArchiveOperation>> m_BareOps;
};

void BM_FeatureScene(benchmark::State& state, const SceneCase& scene) {
    Fixture& f = Fixture::Get();
    if (!f.Error().empty()) return state.SkipWithError(f.Error().c_str());
    double frames = 0, draw = 0;
    for (auto _ : state) {
        if (!f.Enter(scene)) return state.SkipWithError("the scene did not open");
        state.PauseTiming();
        frames += static_cast<double>(f.EnterFrames());
        draw += f.DrawSeconds();
        if (!f.Leave()) return state.SkipWithError("the scene did not close");
        state.ResumeTiming();
    }
    state.counters["archives"] = static_cast<double>(f.ArchivesOf(scene).size());
    const double n = static_cast<double>(state.iterations());
    state.counters["frames"] = frames / n;      // frames run up to the drawing
    state.counters["draw_ms"] = draw / n * 1e3; // the drawing itself
}

void BM_BareLoads(benchmark::State& state, const SceneCase& scene) {
    Fixture& f = Fixture::Get();
    if (!f.Error().empty()) return state.SkipWithError(f.Error().c_str());
    const std::vector<std::string>& archives = f.ArchivesOf(scene);
    for (auto _ : state) {
        if (!f.BareLoad(archives, f.SceneNameOf(scene)))
            return state.SkipWithError("a bare archive load failed");
        state.PauseTiming();
        f.BareUnload();
        state.ResumeTiming();
    }
    state.counters["archives"] = static_cast<double>(archives.size());
}

const bool registered = [] {
    static const std::vector<SceneCase> scenes = Scenes();
    for (const SceneCase& scene : scenes) {
        benchmark::RegisterBenchmark((std::string("BM_BareLoads/") + scene.name).c_str(),
                                     BM_BareLoads, scene)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("BM_FeatureScene/") + scene.name).c_str(),
                                     BM_FeatureScene, scene)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

} // namespace
} // namespace orvex

BENCHMARK_MAIN();
