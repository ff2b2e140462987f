// The host reporting the network going and coming back, through the embedding API, while the
// viewer loads archives from the project server on loopback.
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

constexpr const char* ARCHIVE_PATH = "/OrvexAssets/Assets/AssetBundles/Android/ui_video3d.prefab";

class ReachabilityLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(m_Dir.Path() / "users.json", R"({"users":[]})");
        fs::create_directories(m_Dir.Path() / "Config");
        const fs::path bundles = m_Dir.Path() / "Assets" / "AssetBundles" / "Android";
        fs::create_directories(bundles);
        fs::copy(PackedFixture(), bundles, fs::copy_options::recursive);
        server::ProjectServerOptions o;
        o.dataDir = m_Dir.Path().string();
        o.privateKeyPem = ReadFile(std::string(ORVEX_SAMPLE_KEY_DIR) + "/server_private.pem");
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;

        const std::string cache = m_Dir / "cache";
        const char* keys[] = {"clock", "cache_dir"};
        const char* values[] = {"virtual", cache.c_str()};
        m_Viewer = orvex3d_viewer_create(keys, values, 2);
        ASSERT_NE(m_Viewer, nullptr);
        orvex3d_viewer_set_command_callback(
            m_Viewer, [](void*, const char*) {}, nullptr);
        orvex3d_viewer_set_log_callback(
            m_Viewer,
            [](void* user, int level, const char* text) {
                static_cast<ReachabilityLoopbackTest*>(user)->m_Log.emplace_back(level, text);
            },
            this);
    }
    void TearDown() override {
        orvex3d_viewer_destroy(m_Viewer);
        if (m_Server) m_Server->Stop();
    }

    World& ViewerWorld() {
        World& world = m_Viewer->viewer->GetWorld();
        world.MakeCurrent();
        return world;
    }
    ArchiveManager& Archives() { return *ArchiveManager::Of(ViewerWorld()); }

    // Frames until pred() holds, pausing briefly so loopback replies arrive; bounded by a
    // generous real-time limit.
    bool Pump(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            orvex3d_viewer_frame(m_Viewer, 1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool Load() {
        ViewerWorld();
        bool loaded = false, failed = false;
        XResourceManager::Instance()->LoadPrefabAsync(
            "UI_Video3D", [&](Node*) { loaded = true; }, [&] { failed = true; });
        EXPECT_TRUE(Pump([&] { return loaded || failed; }));
        return loaded;
    }

    bool Logged(int level, const std::string& text) const {
        for (auto& [l, t] : m_Log)
            if (l == level && t == text) return true;
        return false;
    }

    TempDir m_Dir;
    std::unique_ptr<server::ProjectServer> m_Server;
    orvex3d_viewer* m_Viewer = nullptr;
    std::vector<std::pair<int, std::string>> m_Log;
};

TEST_F(ReachabilityLoopbackTest, ArchivesThatFailedDuringAnOutageAreFetchedAgainWhenItEnds) {
    orvex3d_viewer_frame(m_Viewer, 1.0 / 60);
    ViewerWorld();
    bool ready = false;
    XResourceManager::Initialize(
        m_Server->BaseUrl() + "/OrvexAssets/Assets", [&] { ready = true; }, nullptr, false);
    ASSERT_TRUE(Pump([&] { return ready; }));

    // The connection drops while the device still reports a network: the download fails after
    // its retries and the failure is recorded, so the next request fails without asking.
    server::FaultRule drop;
    drop.drop = true;
    m_Server->SetFault(ARCHIVE_PATH, drop);
    EXPECT_FALSE(Load());
    const uint64_t downloads = Archives().GetStats().downloads;
    EXPECT_EQ(downloads, 4u);
    m_Server->ClearFaults();
    EXPECT_FALSE(Load());
    EXPECT_EQ(Archives().GetStats().downloads, downloads);

    // The host reports the outage and its end, with no load in between.
    orvex3d_viewer_set_network_reachable(m_Viewer, 0);
    orvex3d_viewer_frame(m_Viewer, 1.0 / 60);
    EXPECT_TRUE(Logged(2, XResourceManager::ERROR_NETWORK_GONE));
    EXPECT_TRUE(Archives().DownloadErrorOf("ui_video3d.prefab"));
    orvex3d_viewer_set_network_reachable(m_Viewer, 1);
    orvex3d_viewer_frame(m_Viewer, 1.0 / 60);
    EXPECT_TRUE(Logged(0, XResourceManager::INFO_NETWORK_BACK));
    EXPECT_FALSE(Archives().DownloadErrorOf("ui_video3d.prefab"));

    // The archive comes from the server now: it was never cached.
    EXPECT_TRUE(Load());
    EXPECT_EQ(Archives().GetStats().downloads, downloads + 1);
    EXPECT_EQ(Archives().GetStats().cacheHits, 0u);
}

} // namespace
} // namespace orvex::test
