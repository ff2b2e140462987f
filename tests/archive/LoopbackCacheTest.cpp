// The archive layer against the project server on loopback, through the libcurl transport.
#include <archive/ArchiveTestSupport.h>
#include <support/TestSupport.h>

#include <content/XResourceManager.h>
#include <engine/archive/Sha256.h>
#include <engine/web/CurlTransport.h>
#include <tools/server/ProjectServer.h>

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

class LoopbackCacheTest : public WorldFixture {
protected:
    void SetUp() override {
        WriteFile(m_Dir.Path() / "users.json", R"({"users":[]})");
        fs::create_directories(m_Dir.Path() / "Config");
        WriteFile(m_Dir.Path() / "Config" / "config_system.json",
                  R"({"urlAssets":"{{server}}/OrvexAssets/Assets"})");
        const fs::path bundles = m_Dir.Path() / "Assets" / "AssetBundles" / "Android";
        fs::create_directories(bundles);
        fs::copy(PackedFixture(), bundles, fs::copy_options::recursive);

        server::ProjectServerOptions o;
        o.dataDir = m_Dir.Path().string();
        o.privateKeyPem = ReadFile(std::string(ORVEX_SAMPLE_KEY_DIR) + "/server_private.pem");
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;

        m_Transport = CurlTransport::Install(world());
        ArchiveSettings s;
        s.cacheFolder = m_Dir / "cache";
        m_Archives = ArchiveManager::Install(world(), s);
    }

    // Frames run on the virtual clock; between frames the test waits for socket activity.
    bool Pump(const std::function<bool()>& pred) {
        for (int i = 0; i < 3000; ++i) {
            if (pred()) return true;
            StepFrames(1);
            m_Transport->WaitForActivity(2);
        }
        return pred();
    }

    Node* Load() {
        Node* got = nullptr;
        bool failed = false;
        XResourceManager::Instance()->LoadPrefabAsync(
            "UI_Video3D", [&](Node* n) { got = n; }, [&] { failed = true; });
        Pump([&] { return got || failed; });
        return got;
    }

    TempDir m_Dir;
    std::unique_ptr<server::ProjectServer> m_Server;
    CurlTransport* m_Transport = nullptr;
    ArchiveManager* m_Archives = nullptr;
};

TEST_F(LoopbackCacheTest, CacheServesRepeatLoadsAndReplacesDamagedFiles) {
    bool ready = false;
    XResourceManager::Initialize(
        m_Server->BaseUrl() + "/OrvexAssets/Assets", [&] { ready = true; }, nullptr, false);
    ASSERT_TRUE(Pump([&] { return ready; }));
    Node* node = Load();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Name(), "UI_Video3D");
    EXPECT_EQ(m_Archives->GetStats().downloads, 1u);
    const std::string hash = m_Archives->GetManifest()->Find("ui_video3d.prefab")->hash;
    const fs::path cached = fs::path(m_Archives->Cache().Folder()) / hash;
    EXPECT_EQ(Sha256Hex(ReadFile(cached)), hash);

    // A damaged cache file is dropped and fetched again.
    world().Destroy(node);
    XResourceManager::Instance()->DisposeImmediate();
    WriteFile(cached, ReadFile(cached).substr(0, 100));
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_Archives->GetStats().downloads, 2u);
    EXPECT_EQ(Sha256Hex(ReadFile(cached)), hash);

    // With the server gone, the next load still succeeds: it never touches the network.
    world().Destroy(world().Find("UI_Video3D"));
    XResourceManager::Instance()->DisposeImmediate();
    m_Server->Stop();
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_Archives->GetStats().downloads, 2u);
    EXPECT_EQ(m_Archives->GetStats().cacheHits, 1u);
}

// The transport's size refusal is final: one request, no retry.
TEST_F(LoopbackCacheTest, OversizedArchiveIsRefusedWithoutRetry) {
    ArchiveSettings s;
    s.cacheFolder = m_Dir / "cache-small";
    s.maxArchiveBytes = 64;
    m_Archives = ArchiveManager::Install(world(), s);
    bool ready = false;
    XResourceManager::Initialize(
        m_Server->BaseUrl() + "/OrvexAssets/Assets", [&] { ready = true; }, nullptr, false);
    ASSERT_TRUE(Pump([&] { return ready; }));
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_Archives->GetStats().downloads, 1u);
    const std::string* error = m_Archives->DownloadErrorOf("ui_video3d.prefab");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("exceeds the size limit"), std::string::npos) << *error;
}

// Faults of the download and of the cache folder: the archive still loads, fetched once more at
// most, and the cache never keeps a bad file.
TEST_F(LoopbackCacheTest, DownloadAndCacheFaultsLoadTheArchiveWithOneRefetchAtMost) {
    constexpr const char* ARCHIVE_PATH =
        "/OrvexAssets/Assets/AssetBundles/Android/ui_video3d.prefab";
    struct Case {
        const char* name;
        std::function<void(server::ProjectServer&, const fs::path& cache)> before;
        uint64_t downloads;
        bool cached;
    };
    const Case cases[] = {
        {"reset mid download",
         [](server::ProjectServer& server, const fs::path&) {
             server::FaultRule cut;
             cut.truncate = true;
             cut.times = 1;
             server.SetFault(ARCHIVE_PATH, cut);
         },
         2, true},
        // The folder is replaced by a file once the cache is open: nothing can be stored, the
        // download is used as it came.
        {"cache folder unwritable",
         [](server::ProjectServer&, const fs::path& cache) {
             fs::remove_all(cache);
             WriteFile(cache, "not a folder");
         },
         1, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Server->ClearFaults();
        ArchiveSettings s;
        s.cacheFolder = m_Dir / ("cache-" + std::to_string(run++));
        m_Archives = ArchiveManager::Install(world(), s);
        bool ready = false;
        XResourceManager::Initialize(
            m_Server->BaseUrl() + "/OrvexAssets/Assets", [&] { ready = true; }, nullptr, false);
        ASSERT_TRUE(Pump([&] { return ready; }));
        c.before(*m_Server, s.cacheFolder);
        Node* node = Load();
        ASSERT_TRUE(node);
        EXPECT_EQ(m_Archives->GetStats().downloads, c.downloads);
        const std::string hash = m_Archives->GetManifest()->Find("ui_video3d.prefab")->hash;
        const fs::path cached = fs::path(s.cacheFolder) / hash;
        EXPECT_EQ(fs::exists(cached), c.cached);
        if (c.cached) {
            EXPECT_EQ(Sha256Hex(ReadFile(cached)), hash);
        }
        if (fs::is_directory(s.cacheFolder)) {
            for (auto& e : fs::directory_iterator(s.cacheFolder))
                EXPECT_EQ(e.path().filename().string(), hash) << "left in the cache";
        }
        world().Destroy(node);
        XResourceManager::Instance()->DisposeImmediate();
    }
}

} // namespace
} // namespace orvex::test
