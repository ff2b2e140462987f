// The archive layer against the project server on loopback, through the libcurl transport.
#include <archive/ArchiveTestSupport.h>
#include <support/TestSupport.h>

#include <content/XResourceManager.h>
#include <engine/archive/Sha256.h>
#include <engine/web/CurlTransport.h>
#include <tools/server/ProjectServer.h>

#include <unistd.h>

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
        world().SetService<IReachability>(m_Reachability);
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
    std::shared_ptr<FixedReachability> m_Reachability = std::make_shared<FixedReachability>(true);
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

// Faults of the download, of the disk and of whatever was left or planted in the cache folder:
// the archive still loads (for two callers at once), fetched once more at most; the cache never
// keeps or serves a bad file and writes nothing through a planted link; and once cached, the
// archive loads again from the cache with the network off.
TEST_F(LoopbackCacheTest, DownloadAndCacheFaultsLoadTheArchiveWithOneRefetchAtMost) {
    constexpr const char* ARCHIVE_PATH =
        "/OrvexAssets/Assets/AssetBundles/Android/ui_video3d.prefab";
    const fs::path served = m_Dir.Path() / "Assets" / "AssetBundles" / "Android";
    const std::string good = ReadFile(fs::path(PackedFixture()) / "ui_video3d.prefab");
    const std::string hash = Sha256Hex(good);
    // Outside the cache: what a planted link points at. Nothing may write to it.
    const fs::path outside = m_Dir.Path() / "outside";
    const std::string pid = std::to_string(::getpid());

    struct Row {
        server::ProjectServer& server;
        ArchiveManager& archives;
        const fs::path cache;
        std::vector<fs::path> planted; // left in the cache folder by the row itself
    };
    // Lists an archive in the served manifest with the hash and size of `bytes`; with
    // `file`, serves those bytes under that name too.
    auto serveExtra = [&](const std::string& name, const std::string& bytes, bool file = true) {
        std::string error;
        Manifest m = *Manifest::Parse(ReadFile(served / "Android"), &error);
        ManifestEntry e;
        e.hash = Sha256Hex(bytes);
        e.size = bytes.size();
        m.Set(name, e);
        WriteFile(served / "Android", m.ToJson());
        if (file && IsValidArchiveName(name)) WriteFile(served / name, bytes);
    };
    struct Case {
        const char* name;
        std::function<void(Row&)> before; // before the loader initialises
        size_t requests;                  // requests for the archive the server received
        uint64_t downloads;               // requests the archive layer sent
        bool cached;
        bool loads = true;
        const char* asset = "UI_Video3D";
    };
    // Every row starts two loads of the archive in one frame: both get it, from one download.
    constexpr int LOADS = 2;
    const Case cases[] = {
        {"reset mid download",
         [](Row& r) {
             server::FaultRule cut;
             cut.truncate = true;
             cut.times = 1;
             r.server.SetFault(ARCHIVE_PATH, cut);
         },
         2, 2, true},
        // The connection the manifest came on is reused and closed without a reply: libcurl
        // sends the request again on a new connection by itself, so the archive layer sees one
        // download where the server saw two requests.
        {"dropped once",
         [](Row& r) {
             server::FaultRule drop;
             drop.drop = true;
             drop.times = 1;
             r.server.SetFault(ARCHIVE_PATH, drop);
         },
         2, 1, true},
        // Nothing can be stored: the download is used as it came.
        {"cache folder replaced by a file",
         [](Row& r) {
             fs::remove_all(r.cache);
             WriteFile(r.cache, "not a folder");
         },
         1, 1, false},
        {"cache folder refuses new files",
         [](Row& r) {
             r.archives.Cache().SetWriteFaults({EACCES, 0});
         },
         1, 1, false},
        {"disk full",
         [](Row& r) {
             r.archives.Cache().SetWriteFaults({0, ENOSPC});
         },
         1, 1, false},
        // Temporary names taken by files of an earlier writer (another viewer of this process
        // shares the process id): the cache takes other names.
        {"stale temporary files",
         [&](Row& r) {
             for (int i = 1; i <= 4; ++i) {
                 r.planted.push_back(r.cache / (".part-" + pid + "-" + std::to_string(i)));
                 WriteFile(r.planted.back(), "half of something");
             }
         },
         1, 1, true},
        {"link at the cache name to a file with the right content",
         [&](Row& r) {
             WriteFile(outside, good);
             fs::create_symlink(outside, r.cache / hash);
         },
         1, 1, true},
        {"links at the names the cache's records were written through",
         [&](Row& r) {
             WriteFile(outside, good);
             fs::create_directories(r.cache.string() + ".state");
             for (const fs::path& link :
                  {r.cache / ".part-usage",
                   fs::path(r.cache.string() + ".state") / ".part-manifest"}) {
                 fs::create_symlink(outside, link);
                 r.planted.push_back(link);
             }
         },
         1, 1, true},
        // Only the lower-cased name is ever asked for.
        {"names that collide after lower-casing",
         [&](Row&) { serveExtra("UI_Video3D.prefab", ReadFile(served / "beam.prefab")); }, 1, 1,
         true},
        // Entries naming paths are skipped when the manifest is read; nothing is fetched.
        {"hostile archive names",
         [&](Row&) {
             serveExtra("../escape.prefab", good);
             serveExtra("/etc/escape.prefab", good);
         },
         0, 0, false, false, "../Escape"},
        // What arrives is not what the manifest names: refused, never kept, and recorded, so
        // it is not fetched again until the errors are reset.
        {"wrong hash from the server",
         [&](Row&) { serveExtra("ui_video3d.prefab", good + "x", false); }, 1, 1, false, false},
        {"no fault", nullptr, 1, 1, true},
    };
    const std::string manifest = ReadFile(served / "Android");
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Server->ClearFaults();
        WriteFile(served / "Android", manifest);
        fs::remove(outside);
        ArchiveSettings s;
        s.cacheFolder = m_Dir / ("cache-" + std::to_string(run++));
        m_Archives = ArchiveManager::Install(world(), s);
        Row row{*m_Server, *m_Archives, fs::path(s.cacheFolder), {}};
        const size_t requestsBefore = m_Server->FileRequestCount(ARCHIVE_PATH);
        if (c.before) c.before(row);
        const std::string outsideBefore = ReadFile(outside);
        bool ready = false;
        XResourceManager::Initialize(
            m_Server->BaseUrl() + "/OrvexAssets/Assets", [&] { ready = true; }, nullptr, false);
        ASSERT_TRUE(Pump([&] { return ready; }));

        std::vector<Node*> nodes;
        int failed = 0;
        for (int i = 0; i < LOADS; ++i)
            XResourceManager::Instance()->LoadPrefabAsync(
                c.asset, [&](Node* n) { nodes.push_back(n); }, [&] { ++failed; });
        ASSERT_TRUE(Pump([&] { return nodes.size() + failed == size_t(LOADS); }));
        EXPECT_EQ(nodes.size(), c.loads ? size_t(LOADS) : 0u);
        for (Node* n : nodes) EXPECT_TRUE(n->FindChild("Screen")) << "not the archive asked for";
        EXPECT_EQ(m_Archives->ReferenceCount("ui_video3d.prefab"), c.loads ? LOADS : 0);
        EXPECT_EQ(m_Server->FileRequestCount(ARCHIVE_PATH) - requestsBefore, c.requests);
        EXPECT_EQ(m_Archives->GetStats().downloads, c.downloads);
        EXPECT_EQ(m_Server->FileRequestCount("/OrvexAssets/Assets/AssetBundles/Android/"
                                             "UI_Video3D.prefab"),
                  0u);

        const fs::path cached = fs::path(s.cacheFolder) / hash;
        EXPECT_EQ(fs::is_regular_file(fs::symlink_status(cached)), c.cached);
        if (c.cached) {
            EXPECT_EQ(Sha256Hex(ReadFile(cached)), hash);
        }
        if (fs::is_directory(s.cacheFolder)) {
            for (auto& e : fs::directory_iterator(s.cacheFolder)) {
                if (std::find(row.planted.begin(), row.planted.end(), e.path()) !=
                    row.planted.end())
                    continue;
                EXPECT_EQ(e.path().filename().string(), hash) << "left in the cache";
            }
        }
        EXPECT_EQ(ReadFile(outside), outsideBefore) << "written through a link";
        for (Node* n : nodes) world().Destroy(n);
        XResourceManager::Instance()->DisposeImmediate();

        // Refused: the next load fails at once without asking the server again.
        if (!c.loads) {
            bool again = false;
            XResourceManager::Instance()->LoadPrefabAsync(
                c.asset, [&](Node*) { ADD_FAILURE() << "loaded"; }, [&] { again = true; });
            EXPECT_TRUE(Pump([&] { return again; }));
            EXPECT_EQ(m_Server->FileRequestCount(ARCHIVE_PATH) - requestsBefore, c.requests);
        }
        // Cached: the next load needs no network.
        if (c.cached) {
            m_Reachability->Set(false);
            const uint64_t hits = m_Archives->GetStats().cacheHits;
            Node* again = Load();
            EXPECT_TRUE(again);
            EXPECT_EQ(m_Archives->GetStats().downloads, c.downloads);
            EXPECT_EQ(m_Archives->GetStats().cacheHits, hits + 1);
            if (again) world().Destroy(again);
            XResourceManager::Instance()->DisposeImmediate();
            m_Reachability->Set(true);
        }
    }
}

} // namespace
} // namespace orvex::test
