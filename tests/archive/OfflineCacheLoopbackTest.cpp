// A phone host's cache management through the embedding API: prefetching a scene, the cache
// cap, purging, and opening scenes with the server stopped.
#include <archive/ArchiveTestSupport.h>

#include <content/XResourceManager.h>
#include <host/ViewerHandle.h>
#include <orvex3d/orvex3d.h>
#include <tools/server/ProjectServer.h>

#include <chrono>
#include <functional>
#include <thread>

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

// Collects what a prefetch reports. It is passed to the C API as a bare pointer, so it must stay
// alive until finished is set.
struct Progress {
    std::vector<std::pair<int, int>> calls;
    std::string error;
    bool finished = false;
    std::function<void()> each; // run at every call
};

// A null error means no failure. An error ends the run at once; otherwise it ends when done
// reaches total, which a total of 0 does on the first call.
void OnProgress(void* user, int done, int total, const char* error) {
    auto* p = static_cast<Progress*>(user);
    p->calls.emplace_back(done, total);
    if (error) p->error = error;
    if (error || done == total) p->finished = true;
    if (p->each) p->each();
}

// Runs a real project server on a temporary data folder and a viewer that advances as the test
// asks for frames. The usual order is MakeViewer, Initialize, then prefetching or opening scenes.
class OfflineCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(m_Dir.Path() / "users.json", R"({"users":[]})");
        fs::create_directories(m_Dir.Path() / "Config");
        // The packed archives have to lie in this folder of the server's data; the viewer reaches
        // them through m_AssetsUrl.
        const fs::path bundles = m_Dir.Path() / "Assets" / "AssetBundles" / "Android";
        fs::create_directories(bundles);
        fs::copy(PackedFixture(), bundles, fs::copy_options::recursive);
        server::ProjectServerOptions o;
        o.dataDir = m_Dir.Path().string();
        o.privateKeyPem = ReadFile(std::string(ORVEX_SAMPLE_KEY_DIR) + "/server_private.pem");
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;
        m_AssetsUrl = m_Server->BaseUrl() + "/OrvexAssets/Assets";
    }
    // The viewer goes first, while its server may still be running. A test may have stopped the
    // server already, so Stop has to bear a second call.
    void TearDown() override {
        if (m_Viewer) orvex3d_viewer_destroy(m_Viewer);
        if (m_Server) m_Server->Stop();
    }

    // Replaces the current viewer. The cache folder stays the same, so a new viewer starts on
    // whatever the last one left there, as after a restart of the app.
    void MakeViewer(std::vector<std::pair<std::string, std::string>> extra = {}) {
        if (m_Viewer) orvex3d_viewer_destroy(m_Viewer);
        std::vector<std::pair<std::string, std::string>> settings = {
            {"clock", "virtual"}, {"cache_dir", Cache().string()}};
        settings.insert(settings.end(), extra.begin(), extra.end());
        std::vector<const char*> keys, values;
        // The loop must bind by reference: the arrays hold pointers into the strings of settings,
        // and copies would be gone before the create call. For the same reason settings must not
        // grow after this point.
        for (auto& [k, v] : settings) {
            keys.push_back(k.c_str());
            values.push_back(v.c_str());
        }
        m_Viewer = orvex3d_viewer_create(keys.data(), values.data(), keys.size());
        ASSERT_NE(m_Viewer, nullptr);
        orvex3d_viewer_set_command_callback(
            m_Viewer, [](void*, const char*) {}, nullptr);
        orvex3d_viewer_frame(m_Viewer, 1.0 / 60);
    }

    fs::path Cache() const { return m_Dir.Path() / "cache"; }
    ArchiveManager& Archives() { return *ArchiveManager::Of(ViewerWorld()); }
    // Makes this viewer's world the current one, which is why the helpers call it before using the
    // static XResourceManager functions.
    World& ViewerWorld() {
        World& world = m_Viewer->viewer->GetWorld();
        world.MakeCurrent();
        return world;
    }

    // Runs frames until the condition holds. Each frame advances the viewer by 1/60 s, but the 20
    // second limit is real time, because the server and its transfers do not follow the virtual
    // clock. A condition that already holds returns without running a frame.
    bool Pump(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            orvex3d_viewer_frame(m_Viewer, 1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Just the one callback sets ready, so a start that fails shows up as a timeout in Pump.
    bool Initialize() {
        ViewerWorld();
        bool ready = false;
        XResourceManager::Initialize(
            m_AssetsUrl, [&] { ready = true; }, nullptr, false);
        return Pump([&] { return ready; });
    }

    // Either callback ends the wait, so a failed load returns false quickly instead of running
    // into the timeout.
    bool OpenScene() {
        ViewerWorld();
        bool loaded = false, failed = false;
        XResourceManager::Instance()->LoadSceneAsync(
            "BIMBridge", [&] { loaded = true; }, [&] { failed = true; });
        EXPECT_TRUE(Pump([&] { return loaded || failed; }));
        return loaded;
    }

    orvex3d_stats Stats() {
        orvex3d_stats s{};
        EXPECT_EQ(orvex3d_viewer_stats(m_Viewer, &s, sizeof s), 1);
        return s;
    }

    // Runs a prefetch of the sample scene to its end.
    Progress Prefetch() {
        Progress p;
        EXPECT_EQ(orvex3d_viewer_prefetch(m_Viewer, "BIMBridge", &OnProgress, &p), 1);
        // p is in use by address until the last callback, so the wait must end before it is
        // returned.
        EXPECT_TRUE(Pump([&] { return p.finished; }));
        return p;
    }

    TempDir m_Dir;
    std::unique_ptr<server::ProjectServer> m_Server;
    std::string m_AssetsUrl;
    orvex3d_viewer* m_Viewer = nullptr;
};

TEST_F(OfflineCacheTest, APrefetchedSceneOpensWithTheServerStoppedAndAfterAnOfflineStart) {
    MakeViewer();
    ASSERT_TRUE(Initialize());
    // Starting up adds nothing to the count, so the bytes seen after the prefetch come from the
    // archives.
    EXPECT_EQ(Stats().cache_bytes, 0);

    Progress p = Prefetch();
    EXPECT_EQ(p.error, "");
    ASSERT_FALSE(p.calls.empty());
    // The first call already carries the final total. The calls run from (0, total) to (total,
    // total).
    const int total = p.calls.front().second;
    EXPECT_GE(total, 1);
    EXPECT_EQ(p.calls.front().first, 0);
    EXPECT_EQ(p.calls.back(), std::make_pair(total, total));
    // Nothing was opened: the archives only went to the cache.
    const orvex3d_stats afterPrefetch = Stats();
    EXPECT_GT(afterPrefetch.cache_bytes, 0);
    EXPECT_EQ(afterPrefetch.archives_loaded, 0);

    m_Server->Stop();
    ASSERT_TRUE(OpenScene());
    const orvex3d_stats open = Stats();
    // Opening loads as many archives as the prefetch fetched, so the prefetch covered the scene
    // together with its dependencies.
    EXPECT_EQ(open.archives_loaded, total);
    EXPECT_GT(open.mesh_bytes, 0);
    EXPECT_EQ(open.requests_running, 0);

    // A new viewer on the warm cache starts with the network off and opens the scene.
    MakeViewer({{"network_reachable", "0"}});
    // With no network the manifest, too, has to come from what the earlier viewer left on disk.
    ASSERT_TRUE(Initialize());
    EXPECT_TRUE(OpenScene());

    // A second prefetch finds everything cached and downloads nothing.
    EXPECT_EQ(Prefetch().error, "");
}

TEST_F(OfflineCacheTest, TheCapHoldsAndPurgeLeavesNothing) {
    // Measure the scene's cache size first, then cap the cache a little above it.
    MakeViewer();
    ASSERT_TRUE(Initialize());
    Prefetch();
    const int64_t scene = Stats().cache_bytes;
    ASSERT_GT(scene, 0);
    orvex3d_viewer_cache_purge(m_Viewer);
    EXPECT_EQ(Stats().cache_bytes, 0);
    // The purge empties the folder but leaves it in place; is_empty would throw if it were gone.
    EXPECT_TRUE(fs::is_empty(Cache()));
    EXPECT_FALSE(fs::exists(Cache().string() + ".state")) << "no manifest or record is left";

    // The setting is in units of 1024 * 1024 bytes. A scene of 1000000 bytes gives a cap of
    // 1200000, passed as 1.144409.
    const double cap = static_cast<double>(scene) * 1.2;
    MakeViewer({{"cache_max_mb", std::to_string(cap / (1024.0 * 1024.0))}});
    ASSERT_TRUE(Initialize());
    ASSERT_EQ(Prefetch().error, "");
    // Cache files are named by hash, so the scene's file is found through its manifest entry,
    // whose name is lower case.
    const fs::path sceneFile = Cache() / Archives().GetManifest()->Find("bimbridge.orvex")->hash;
    EXPECT_TRUE(fs::exists(sceneFile));
    // More archives than fit: the least recently used (the scene) goes, the cap holds after
    // every load, and the newest stays.
    for (const char* prefab : {"UI_Video3D", "Beam", "Shared"}) {
        ViewerWorld();
        bool done = false;
        // Success and failure both end the wait; what is checked after each load is the cap.
        XResourceManager::Instance()->LoadPrefabAsync(
            prefab, [&](Node*) { done = true; }, [&] { done = true; });
        ASSERT_TRUE(Pump([&] { return done; }));
        EXPECT_LE(static_cast<double>(Stats().cache_bytes), cap) << prefab;
    }
    EXPECT_FALSE(fs::exists(sceneFile));
    // Shared is loaded last, so its archive is the newest and has to survive.
    EXPECT_TRUE(fs::exists(Cache() / Archives().GetManifest()->Find("shared.prefab")->hash));
}

TEST_F(OfflineCacheTest, PrefetchNeedsTheManifestAndAKnownScene) {
    MakeViewer();
    Progress before;
    // No manifest is loaded yet. The refusal is immediate: the call returns 0 and has already
    // reported the error through the callback, with no frame run in between.
    EXPECT_EQ(orvex3d_viewer_prefetch(m_Viewer, "BIMBridge", &OnProgress, &before), 0);
    EXPECT_NE(before.error, "");
    ASSERT_TRUE(Initialize());
    Progress unknown;
    EXPECT_EQ(orvex3d_viewer_prefetch(m_Viewer, "NoSuchScene", &OnProgress, &unknown), 0);
    EXPECT_NE(unknown.error, "");
}

} // namespace
} // namespace orvex::test
