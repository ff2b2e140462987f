/*
 * Runs XResourceManager and the ArchiveManager under it against a fake transport that serves a
 * packed sample folder. Initialize fetches the manifest; a load then goes from request to
 * download, hash check, parse and instance, while the test steps frames until a callback reports.
 * Many tests then compare reference counts, send counts and log lines, since these show whether
 * archives are shared, reused, retried or given back. Initialisation must have finished before a
 * load can succeed, and a loaded node holds a reference to its archive until it is destroyed.
 */
#include <archive/ArchiveTestSupport.h>
#include <support/TestSupport.h>

#include <content/GlobalUtility.h>
#include <content/XAutoUnload.h>
#include <content/XResourceManager.h>
#include <engine/archive/Sha256.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* URL = "http://assets.test";
constexpr const char* BASE = "http://assets.test/AssetBundles/Android/";
const std::string UI = "ui_video3d.prefab";

class LoaderTest : public WorldFixture {
protected:
    LoaderTest() {
        ArchiveSettings s;
        s.cacheFolder = m_Dir / "cache";
        s.pollTransport = true;
        m_Archives = ArchiveManager::Install(world(), s, &m_Transport);
        ServeFolder(m_Transport, PackedFixture(), BASE);
        m_Reach = std::make_shared<FixedReachability>(true);
        world().SetService<IReachability>(m_Reach);
    }

    // Initialises and waits for the manifest. The processor count is then set to 8, so four loads
    // run at once whatever machine runs the test.
    XResourceManager* Init(std::function<void()> onNetwork = nullptr) {
        bool done = false;
        XResourceManager* loader = XResourceManager::Initialize(
            URL, [&] { done = true; }, std::move(onNetwork), false);
        EXPECT_TRUE(RunUntil([&] { return done; }, 20));
        loader->SetProcessorCount(8);
        return loader;
    }

    // Loads a template and runs frames until it arrives; null when it failed.
    Node* LoadNode(const std::string& name) {
        Node* got = nullptr;
        bool failed = false;
        XResourceManager::Instance()->LoadPrefabAsync(
            name, [&](Node* n) { got = n; }, [&] { failed = true; });
        RunUntil([&] { return got || failed; }, 60);
        return got;
    }

    // Replaces what the server holds for one archive, with a manifest that matches it.
    void ServeArchive(const std::string& name, const std::string& bytes) {
        std::string error;
        Manifest m =
            *Manifest::Parse(m_Transport.routes[std::string(BASE) + "Android"].body, &error);
        // A copy of the old entry, so its dependencies carry over.
        ManifestEntry e = *m.Find(name);
        e.hash = Sha256Hex(bytes);
        e.size = bytes.size();
        m.Set(name, e);
        m_Transport.routes[std::string(BASE) + "Android"].body = m.ToJson();
        m_Transport.routes[std::string(BASE) + name].body = bytes;
    }

    size_t Sends(const std::string& name) const { return m_Transport.SendCount("/" + name); }
    int Refs(const std::string& name) const { return m_Archives->ReferenceCount(name); }

    TempDir m_Dir;
    FakeTransport m_Transport;
    ArchiveManager* m_Archives;
    std::shared_ptr<FixedReachability> m_Reach;
};

// Lower-casing touches ASCII letters and leaves other UTF-8 text as it is; the extension then
// follows.
TEST_F(LoaderTest, ArchiveNamesFollowTheAssetName) {
    XResourceManager* loader = XResourceManager::Instance();
    const std::tuple<std::string, std::string_view, std::string> cases[] = {
        {"UI_Video3D", XResourceManager::EXTENSION_PREFAB, "ui_video3d.prefab"},
        {"BIMBridge", XResourceManager::EXTENSION_SCENE, "bimbridge.orvex"},
        {"config_Scene", XResourceManager::EXTENSION_JSON, "config_scene.json"},
        {"桥墩A", XResourceManager::EXTENSION_PREFAB, "桥墩a.prefab"},
    };
    for (const auto& [asset, ext, archive] : cases)
        EXPECT_EQ(loader->BuildArchiveName(asset, ext), archive);
}

TEST_F(LoaderTest, LimitFollowsProcessorCount) {
    // Half the processors, held between 2 and 4: 6 gives 3, 16 gives 8 and drops to 4, 0 rises to
    // 2.
    for (auto [cpus, limit] : {std::pair{8, 4}, {2, 2}, {16, 4}, {1, 2}, {0, 2}, {6, 3}})
        EXPECT_EQ(XResourceManager::MaxLoadingCountFor(cpus), limit) << cpus;
}

TEST_F(LoaderTest, TemplateIsInstantiatedNamedLikeTheTemplate) {
    XResourceManager* loader = Init();
    EXPECT_TRUE(world().IsPersistent(loader->GetNode()));
    // A load without a callback still creates its node, which is why two references are counted
    // further down.
    auto request = loader->LoadPrefabAsync("UI_Video3D", nullptr);
    EXPECT_EQ(request->AssetName(), UI);
    Node* node = nullptr;
    loader->LoadPrefabAsync("UI_Video3D", [&](Node* n) { node = n; });
    ASSERT_TRUE(RunUntil([&] { return node != nullptr; }, 30));
    EXPECT_EQ(node->Name(), "UI_Video3D");
    EXPECT_EQ(node->Parent(), nullptr);
    EXPECT_TRUE(node->ActiveInHierarchy());
    ASSERT_TRUE(node->GetComponent<XAutoUnload>());
    EXPECT_EQ(node->GetComponent<XAutoUnload>()->AssetName(), UI);
    EXPECT_EQ(Sends(UI), 1u);
    StepFrames(2);
    EXPECT_EQ(Refs(UI), 2); // one per node
    // A finished request is wiped, even while a caller still holds it, so its name can't be read
    // afterwards.
    EXPECT_EQ(request->State(), XLoadingRequestState::Dirty);
    EXPECT_TRUE(request->AssetName().empty());
    // Only the root of the instance carries the component; with one on its children too, a single
    // instance would count several times.
    EXPECT_EQ(world().Find("UI_Video3D/Screen")->GetComponent<XAutoUnload>(), nullptr);
}

TEST_F(LoaderTest, FifthRequestWaitsAndCancelledWaitingRequestIsSkipped) {
    XResourceManager* loader = Init();
    // With the transport held nothing can finish, so the split into four loading and two waiting
    // stays put while it is checked.
    m_Transport.hold = true;
    std::vector<int> order;
    std::vector<size_t> waitingSeen;
    std::vector<std::shared_ptr<XLoadingRequest>> requests;
    for (int i = 0; i < 6; ++i)
        requests.push_back(loader->LoadPrefabAsync(
            "UI_Video3D",
            [&, i](Node*) {
                order.push_back(i);
                waitingSeen.push_back(loader->WaitingCount());
            },
            [&] { ADD_FAILURE(); }));
    EXPECT_EQ(loader->LoadingCount(), 4u);
    EXPECT_EQ(loader->WaitingCount(), 2u);
    EXPECT_EQ(requests[4]->State(), XLoadingRequestState::Waiting);
    // The cancelled request keeps its place in the queue until its turn comes, which is why the
    // first callback still sees two waiting.
    loader->CancelLoadingRequest(requests[4]);
    StepFrames(5);
    EXPECT_TRUE(order.empty());
    m_Transport.hold = false;
    ASSERT_TRUE(RunUntil([&] { return !loader->IsLoading(); }, 30));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 5}));
    // The sixth started as soon as the first finished (the cancelled fifth was skipped).
    EXPECT_EQ(waitingSeen, (std::vector<size_t>{2, 0, 0, 0, 0}));
    EXPECT_EQ(requests[4]->State(), XLoadingRequestState::Dirty);
    EXPECT_EQ(Refs(UI), 5);
}

TEST_F(LoaderTest, CancelWhileLoadingLeavesNoNodeAndNoReference) {
    XResourceManager* loader = Init();
    m_Transport.hold = true;
    bool called = false;
    auto request = loader->LoadPrefabAsync(
        "UI_Video3D", [&](Node*) { called = true; }, [&] { called = true; });
    StepFrames(3);
    EXPECT_EQ(request->State(), XLoadingRequestState::Loading);
    EXPECT_EQ(Refs(UI), 1); // held while loading
    // Takes the archive name, not the asset name. Neither callback runs for a cancelled load, so a
    // caller must not wait for one.
    loader->CancelAllLoadingRequest(UI);
    m_Transport.hold = false;
    ASSERT_TRUE(RunUntil([&] { return !loader->IsLoading(); }, 30));
    EXPECT_FALSE(called);
    EXPECT_EQ(world().Find("UI_Video3D"), nullptr);
    EXPECT_EQ(Refs(UI), 0);
    // The download did complete, so the archive is in memory without an owner and waits its time
    // out.
    EXPECT_TRUE(m_Archives->IsOnDisposalList(UI));
}

// Frames step at 60 a second and a released archive is kept for 3 s: 170 frames are 2.83 s, 190
// are 3.17 s.
TEST_F(LoaderTest, ReleasedArchiveIsReusedWithinTheWaitAndDisposedAfter) {
    XResourceManager* loader = Init();
    Node* node = LoadNode("UI_Video3D");
    ASSERT_TRUE(node);
    const auto parses = m_Archives->GetStats().parses;
    world().Destroy(node);
    EXPECT_EQ(Refs(UI), 0);
    StepFrames(120); // 2 s
    ASSERT_TRUE(m_Archives->IsLoaded(UI));
    node = LoadNode("UI_Video3D");
    ASSERT_TRUE(node);
    EXPECT_EQ(m_Archives->GetStats().parses, parses);
    EXPECT_FALSE(m_Archives->IsOnDisposalList(UI));
    world().Destroy(node);
    // The wait counts from this release. Counted from the first one, it would be over long before
    // these 170 frames are.
    StepFrames(170);
    EXPECT_TRUE(m_Archives->IsLoaded(UI)); // 2.83 s: not yet
    StepFrames(20);
    EXPECT_FALSE(m_Archives->IsLoaded(UI));
    EXPECT_EQ(m_Archives->GetStats().disposals, 1u);
    // Disposal drops the archive from memory but leaves its file in the cache folder, so this load
    // has no need of the server.
    ASSERT_TRUE(LoadNode("UI_Video3D"));
    EXPECT_EQ(Sends(UI), 1u); // from the download cache
    EXPECT_EQ(m_Archives->GetStats().cacheHits, 1u);
    (void)loader;
}

TEST_F(LoaderTest, DisposalSettings) {
    XResourceManager* loader = Init();
    for (auto [set, read] : {std::pair{-5, 0}, {0, 0}, {7, 7}}) {
        loader->SetDisposeWaitTime(set);
        EXPECT_EQ(loader->DisposeWaitTime(), read);
    }
    loader->SetAutoUnloadAssets(false);
    world().Destroy(LoadNode("UI_Video3D"));
    // 600 frames are 10 s, and the archive has no references left, so only the setting keeps it.
    StepFrames(600);
    EXPECT_TRUE(m_Archives->IsLoaded(UI)); // kept until told
    loader->DisposeImmediate();
    EXPECT_FALSE(m_Archives->IsLoaded(UI));
}

TEST_F(LoaderTest, UnloadGuards) {
    XResourceManager* loader = Init();
    loader->UnloadUnusedAssetsAsync();
    // The second call finds the first still running, as no frame has passed.
    loader->UnloadUnusedAssetsAsync();
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, XResourceManager::ERROR_UNLOAD_RUNNING));
    bool called = false;
    // A load made while unloading is dropped, not queued: neither callback runs and the request
    // stays at Waiting, even after the unload has ended.
    auto dropped = loader->LoadPrefabAsync(
        "UI_Video3D", [&](Node*) { called = true; }, [&] { called = true; });
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, XResourceManager::WARNING_LOAD_WHILE_UNLOADING));
    EXPECT_FALSE(loader->IsLoading());
    StepFrames(30);
    EXPECT_FALSE(called);
    EXPECT_FALSE(loader->IsUnloading());
    EXPECT_EQ(dropped->State(), XLoadingRequestState::Waiting);
    EXPECT_EQ(Sends(UI), 0u);
}

TEST_F(LoaderTest, PendingLoadsRefuseSettingsAndReinitialisation) {
    XResourceManager* loader = Init();
    m_Transport.hold = true;
    loader->LoadPrefabAsync("UI_Video3D", nullptr);
    loader->LoadPrefabAsync("Beam", nullptr);
    loader->SetDebugEnabled(true);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "2 assets is loading..."));
    EXPECT_FALSE(loader->DebugEnabled());
    // Cleared so that the count covers just Initialize and DisposeImmediate, which are each
    // refused once.
    m_Log.Clear();
    bool again = false;
    XResourceManager::Initialize(
        URL, [&] { again = true; }, nullptr, false);
    loader->DisposeImmediate();
    EXPECT_EQ(m_Log.Count("2 assets is loading..."), 2u);
    m_Transport.hold = false;
    StepFrames(20);
    EXPECT_FALSE(again);
}

// The completion callback is the only signal passed in, and it doesn't run; the failure shows in
// the log alone, before anything is sent.
TEST_F(LoaderTest, EmptyUrlNeverCompletes) {
    bool done = false;
    XResourceManager::Initialize(
        "", [&] { done = true; }, nullptr, false);
    StepFrames(30);
    EXPECT_FALSE(done);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "URL is null or empty."));
    EXPECT_TRUE(m_Transport.sentUrls.empty());
}

TEST_F(LoaderTest, ManifestProblemsStopInitialisation) {
    m_Transport.routes.erase(std::string(BASE) + "Android");
    bool done = false;
    XResourceManager::Initialize(
        URL, [&] { done = true; }, nullptr, false);
    StepFrames(30);
    EXPECT_FALSE(done);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, XResourceManager::ERROR_MANIFEST));
    // Loads before a manifest fail through their callback.
    bool failed = false;
    XResourceManager::Instance()->LoadPrefabAsync("UI_Video3D", nullptr, [&] { failed = true; });
    EXPECT_TRUE(RunUntil([&] { return failed; }, 10));
}

// Two things can be down here: m_Reach sets what the device reports, while the transport's offline
// flag makes the requests themselves fail. The loader asks the first before a load and meets the
// second only during one.
TEST_F(LoaderTest, NetworkChecks) {
    int networkCalls = 0;
    m_Reach->Set(false);
    bool done = false;
    XResourceManager::Initialize(
        URL, [&] { done = true; }, [&] { ++networkCalls; }, false);
    StepFrames(5);
    EXPECT_FALSE(done);
    EXPECT_EQ(networkCalls, 1);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, XResourceManager::ERROR_NETWORK_GONE));

    m_Reach->Set(true);
    XResourceManager* loader = Init([&] { ++networkCalls; });
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, XResourceManager::INFO_NETWORK_BACK));

    // An error recorded while offline is forgotten when the network comes back.
    m_Transport.offline = true;
    m_Reach->Set(false);
    bool called = false;
    // With no network reported, the load is dropped and the network callback is called for the
    // second time; the load's own callback stays silent.
    auto dropped = loader->LoadPrefabAsync("UI_Video3D", [&](Node*) { called = true; });
    EXPECT_EQ(networkCalls, 2);
    EXPECT_FALSE(loader->IsLoading());
    m_Reach->Set(true);
    EXPECT_FALSE(LoadNode("UI_Video3D")); // network error after 3 retries: recorded
    EXPECT_TRUE(m_Archives->DownloadErrorOf(UI));
    EXPECT_EQ(Sends(UI), 4u);
    m_Transport.offline = false;
    m_Reach->Set(false);
    // The loader has to look while the network is reported down. Otherwise the next load would see
    // it up as before, keep the recorded error and fail at once.
    loader->CheckNetworkAvailable();
    m_Reach->Set(true);
    ASSERT_TRUE(LoadNode("UI_Video3D"));
    EXPECT_FALSE(called);
    EXPECT_EQ(dropped->State(), XLoadingRequestState::Waiting);

    loader->SetOnNetworkNotAvailable(nullptr);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, XResourceManager::ERROR_CALLBACK_REPLACED));
}

// Three failures are the most a load survives: the first attempt and three retries make 4 sends,
// and the last succeeds.
TEST_F(LoaderTest, NetworkErrorsAreRetriedThreeTimes) {
    Init();
    m_Transport.networkFailures[std::string(BASE) + UI] = 3;
    EXPECT_TRUE(LoadNode("UI_Video3D"));
    EXPECT_EQ(Sends(UI), 4u);
}

// Each case breaks the server or the request in one way and then checks the same things: the load
// fails with its own error, is remembered as failed, leaves no bad file in the cache and gives
// back its references.
TEST_F(LoaderTest, BadArchivesFailThroughTheCallbackAndAreNotCached) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* asset;
        const char* error;
    };
    const std::string good = ReadFile(PackedFixture() + "/" + UI);
    // The corrupted and truncated downloads keep the packed manifest and stop at the hash check.
    // Bodies passed to ServeArchive match the manifest and get as far as the glTF parser; 200
    // bytes keep the binary header, so that case fails later than plain text does.
    const Case cases[] = {
        {"missing archive", [this] { m_Transport.routes.erase(std::string(BASE) + UI); },
         "UI_Video3D", "HTTP 404"},
        {"corrupted download", [&] { m_Transport.routes[std::string(BASE) + UI].body[100] ^= 1; },
         "UI_Video3D", "hash mismatch"},
        {"truncated download",
         [&] { m_Transport.routes[std::string(BASE) + UI].body.resize(good.size() / 2); },
         "UI_Video3D", "hash mismatch"},
        {"not glTF", [this] { ServeArchive(UI, "plain text, not a model"); }, "UI_Video3D",
         "not a glTF binary"},
        {"broken glTF", [&] { ServeArchive(UI, good.substr(0, 200)); }, "UI_Video3D",
         "invalid glTF"},
        {"not in manifest", [] {}, "Nothing", "not in the manifest"},
        {"missing dependency",
         [this] { m_Transport.routes.erase(std::string(BASE) + "shared.prefab"); }, "Beam",
         "HTTP 404"},
        // The dependency arrives, the archive that needs it does not: the dependency's
        // reference goes back too.
        {"dependent archive fails", [this] { ServeArchive("beam.prefab", "not a model"); }, "Beam",
         "not a glTF binary"},
        {"dependency cycle",
         [this] {
             std::string error;
             Manifest m =
                 *Manifest::Parse(m_Transport.routes[std::string(BASE) + "Android"].body, &error);
             ManifestEntry e = *m.Find("shared.prefab");
             // beam.prefab already depends on shared.prefab, so this entry closes the loop.
             e.dependencies = {"beam.prefab"};
             m.Set("shared.prefab", e);
             m_Transport.routes[std::string(BASE) + "Android"].body = m.ToJson();
         },
         "Beam", "dependency cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the packed fixture again and initialises again.
        m_Transport.routes.clear();
        ServeFolder(m_Transport, PackedFixture(), BASE);
        c.setup();
        XResourceManager::Initialize(URL, nullptr, nullptr, false);
        StepFrames(5);
        m_Log.Clear();
        EXPECT_EQ(LoadNode(c.asset), nullptr);
        EXPECT_TRUE(HasLine(m_Log, LogLevel::Error, c.error)) << c.error;
        // Recorded: the next request fails at once without touching the network.
        const size_t sendsAfter = m_Transport.sentUrls.size();
        EXPECT_EQ(LoadNode(c.asset), nullptr);
        EXPECT_EQ(m_Transport.sentUrls.size(), sendsAfter);
        for (auto& e : fs::directory_iterator(m_Archives->Cache().Folder())) {
            // Cache files are named by the SHA-256 of their content, so a file that doesn't hash
            // to its own name is a bad one.
            std::string name = e.path().filename().string();
            EXPECT_EQ(Sha256Hex(ReadFile(e.path())), name) << "bad file kept in the cache";
        }
        EXPECT_EQ(Refs("beam.prefab") + Refs("shared.prefab") + Refs(UI), 0);
        // Without this the next case could fail at once on the recorded error, and without the
        // dispose it could reuse an archive that did load, such as shared.prefab.
        XResourceManager::Instance()->ResetDownloadError();
        m_Archives->DisposeNow();
    }
}

// An HTTP 404 is sent once and not retried, unlike a network error. It is then remembered, so the
// load after the server has recovered still fails with one send, until the record is cleared.
TEST_F(LoaderTest, ResetDownloadErrorFetchesAgain) {
    XResourceManager* loader = Init();
    auto body = m_Transport.routes[std::string(BASE) + UI];
    m_Transport.routes.erase(std::string(BASE) + UI);
    EXPECT_FALSE(LoadNode("UI_Video3D"));
    m_Transport.routes[std::string(BASE) + UI] = body;
    EXPECT_FALSE(LoadNode("UI_Video3D"));
    EXPECT_EQ(Sends(UI), 1u);
    loader->ResetDownloadError();
    EXPECT_TRUE(LoadNode("UI_Video3D"));
    EXPECT_EQ(Sends(UI), 2u);
}

TEST_F(LoaderTest, DependenciesAreLoadedAndReleasedTogether) {
    Init();
    Node* beam = LoadNode("Beam");
    ASSERT_TRUE(beam);
    EXPECT_EQ(Refs("beam.prefab"), 1);
    EXPECT_EQ(Refs("shared.prefab"), 1);
    EXPECT_TRUE(m_Archives->IsLoaded("shared.prefab"));
    // A copy made by the world, not by the loader, takes references on the archive and its
    // dependency too, so the original can go first without pulling them from under it.
    Node* copy = world().Instantiate(*beam);
    EXPECT_EQ(Refs("beam.prefab"), 2);
    EXPECT_EQ(Refs("shared.prefab"), 2);
    world().Destroy(beam);
    world().Destroy(copy);
    EXPECT_EQ(Refs("beam.prefab"), 0);
    EXPECT_EQ(Refs("shared.prefab"), 0);
}

TEST_F(LoaderTest, TextAndScenes) {
    XResourceManager* loader = Init();
    std::string text;
    loader->LoadTextAsync("config_Scene", [&](const std::string& t) { text = t; });
    ASSERT_TRUE(RunUntil([&] { return !text.empty(); }, 30));
    EXPECT_EQ(text, ReadFile(TestDataDir() + "/archive/src/config_scene.json"));

    world().CreateNode("Old");
    ASSERT_TRUE(LoadNode("UI_Video3D"));
    bool loaded = false;
    loader->LoadSceneAsync("BIMBridge", [&] { loaded = true; });
    ASSERT_TRUE(RunUntil([&] { return loaded; }, 30));
    EXPECT_EQ(world().ActiveSceneName(), "BIMBridge");
    EXPECT_EQ(world().Find("Old"), nullptr);
    EXPECT_EQ(world().Find("UI_Video3D"), nullptr);
    EXPECT_EQ(Refs(UI), 0); // the scene change destroyed the instance
    ASSERT_TRUE(world().Find("Terrain"));
    EXPECT_EQ(world().Find("Terrain")->Layer(), 8);
    EXPECT_TRUE(world().Find("Main Camera")->GetComponent<Camera>());
    // The loader's node is persistent and outlives the scene that was shown before.
    EXPECT_TRUE(world().Find("XResourceManager"));
    EXPECT_EQ(Refs("bimbridge.orvex"), 1);

    // A cancelled scene load still changes the scene but calls nobody; the archive stays
    // referenced once, by the scene now shown.
    world().CreateNode("Old");
    bool called = false;
    auto request = loader->LoadSceneAsync(
        "BIMBridge", [&] { called = true; }, [&] { called = true; });
    loader->CancelLoadingRequest(request);
    ASSERT_TRUE(RunUntil([&] { return !loader->IsLoading(); }, 30));
    EXPECT_FALSE(called);
    EXPECT_EQ(world().Find("Old"), nullptr);
    EXPECT_EQ(Refs("bimbridge.orvex"), 1);

    bool failed = false;
    loader->LoadSceneAsync("NoSuchScene", nullptr, [&] { failed = true; });
    EXPECT_TRUE(RunUntil([&] { return failed; }, 30));
}

// Binary archives (fonts) arrive byte for byte; only texts must be UTF-8, and the size caps
// hold for both.
TEST_F(LoaderTest, BinaryArchives) {
    XResourceManager* loader = Init();
    const std::string glyphs = ReadFile(TestDataDir() + "/archive/src/fonts/Glyphs.TTF");
    // Gives an empty optional on failure, so a failed load can be told from an archive with no
    // bytes.
    auto load = [&](const std::string& name) -> std::optional<std::string> {
        std::optional<std::string> got;
        bool failed = false;
        loader->LoadBytesAsync(
            name, [&](const std::string& b) { got = b; }, [&] { failed = true; });
        EXPECT_TRUE(RunUntil([&] { return got || failed; }, 30)) << name;
        return got;
    };
    EXPECT_EQ(load("Glyphs"), glyphs);
    // The caller has its copy: the archive is released and waits for disposal.
    EXPECT_EQ(Refs("glyphs.bytes"), 0);
    EXPECT_TRUE(m_Archives->IsOnDisposalList("glyphs.bytes"));
    EXPECT_FALSE(load("Nothing"));

    // The same bytes as a text archive are refused.
    ServeArchive("config_scene.json", glyphs);
    XResourceManager::Initialize(URL, nullptr, nullptr, false);
    StepFrames(5);
    bool textFailed = false;
    loader->LoadTextAsync("config_scene", nullptr, [&] { textFailed = true; });
    ASSERT_TRUE(RunUntil([&] { return textFailed; }, 30));
    EXPECT_TRUE(HasLine(m_Log, LogLevel::Error, "not UTF-8"));

    // A binary archive above the layer's size cap fails like any other download, but at once:
    // a size refusal is not retried, it would come back the same.
    ArchiveSettings small;
    // A fresh folder: the copy cached earlier would otherwise be found and no download would meet
    // the cap.
    small.cacheFolder = m_Dir / "cache-small";
    small.pollTransport = true;
    small.maxArchiveBytes = glyphs.size() - 1;
    // Replaces the archive manager in the world, so the pointer used by Refs and the checks below
    // has to follow.
    m_Archives = ArchiveManager::Install(world(), small, &m_Transport);
    XResourceManager::Initialize(URL, nullptr, nullptr, false);
    StepFrames(5);
    const size_t sends = Sends("glyphs.bytes");
    EXPECT_FALSE(load("Glyphs"));
    EXPECT_EQ(Sends("glyphs.bytes"), sends + 1);
    EXPECT_TRUE(HasLine(m_Log, LogLevel::Error, FakeTransport::SIZE_REFUSED));
    EXPECT_FALSE(HasLine(m_Log, LogLevel::Warning, "retry"));

    // The same for a manifest over its cap.
    ArchiveSettings tiny = small;
    tiny.cacheFolder = m_Dir / "cache-tiny";
    tiny.maxManifestBytes = 10;
    m_Archives = ArchiveManager::Install(world(), tiny, &m_Transport);
    const size_t manifestSends = Sends("Android");
    XResourceManager::Initialize(URL, nullptr, nullptr, false);
    StepFrames(10);
    EXPECT_FALSE(m_Archives->HasManifest());
    EXPECT_EQ(Sends("Android"), manifestSends + 1);
}

// Unblocks a thread stuck opening a FIFO for reading (by opening its writing end) once the
// time is up, so a read that blocks fails the test instead of hanging it.
class FifoWatchdog {
public:
    // The thread sleeps until it is disarmed or the limit passes. After the limit it keeps opening
    // the path, because a write open with O_NONBLOCK fails on a FIFO while nobody has it open, or
    // is opening it, for reading, and a read may start later. O_CREAT and O_TRUNC are left out, so
    // a regular file at the path keeps its content.
    FifoWatchdog(std::string path, std::chrono::seconds limit)
        : m_Thread([this, path = std::move(path), limit] {
              std::unique_lock lock(m_Mutex);
              if (m_Cv.wait_for(lock, limit, [this] { return m_Disarmed; })) return;
              m_Fired = true;
              while (!m_Disarmed) {
                  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) ::close(fd);
                  // Waiting here lets go of the mutex, so Disarm can get in and wake the thread.
                  m_Cv.wait_for(lock, std::chrono::milliseconds(10));
              }
          }) {}
    // The order matters: a join before disarming would wait out the limit and then never return.
    ~FifoWatchdog() {
        Disarm();
        m_Thread.join();
    }
    void Disarm() {
        std::lock_guard lock(m_Mutex);
        m_Disarmed = true;
        m_Cv.notify_all();
    }
    bool Fired() const { return m_Fired; }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_Disarmed = false;
    // Atomic because Fired reads it without the mutex.
    std::atomic<bool> m_Fired{false};
    // Declared last: members are built in this order, and the thread uses the others as soon as it
    // starts.
    std::thread m_Thread;
};

// Whatever stands under an archive's hash in the cache instead of its content, the archive is
// fetched again and the cache file replaced, without blocking the frame.
TEST_F(LoaderTest, DamagedCacheFileIsFetchedAgain) {
    XResourceManager* loader = Init();
    const std::string hash = m_Archives->GetManifest()->Find(UI)->hash;
    // The cache names files by hash, which gives the path to plant things at.
    const fs::path cached = fs::path(m_Archives->Cache().Folder()) / hash;
    const std::string good = ReadFile(PackedFixture() + "/" + UI);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"damaged content", [&] { WriteFile(cached, "garbage"); }},
        {"one byte flipped",
         [&] {
             std::string bytes = good;
             bytes[bytes.size() / 2] ^= 0x01;
             WriteFile(cached, bytes);
         }},
        {"last byte missing", [&] { WriteFile(cached, good.substr(0, good.size() - 1)); }},
        {"directory", [&] { fs::create_directory(cached); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(cached.c_str(), 0600), 0); }},
    };
    // One good load fills the cache. Destroying the node and disposing then empties memory, so the
    // next load has to go to the cache file.
    world().Destroy(LoadNode("UI_Video3D"));
    loader->DisposeImmediate();
    size_t sends = Sends(UI);
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        // Relies on the load before, in the first round the one above, having put a good file
        // here.
        ASSERT_TRUE(fs::exists(cached));
        fs::remove(cached);
        plant();
        FifoWatchdog watchdog(cached.string(), std::chrono::seconds(10));
        Node* node = LoadNode("UI_Video3D");
        watchdog.Disarm();
        EXPECT_FALSE(watchdog.Fired()) << "the cache read blocked";
        ASSERT_TRUE(node);
        EXPECT_EQ(Sends(UI), ++sends);
        // symlink_status looks at the entry itself, so the directory or FIFO must have been
        // replaced, not just bypassed.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cached)));
        EXPECT_EQ(Sha256Hex(ReadFile(cached)), hash);
        world().Destroy(node);
        loader->DisposeImmediate();
    }
}

TEST_F(LoaderTest, LocalInitialisationReadsTheFolder) {
    // The layout GetStreamingAssetsPath gives on desktop, with the archives in a folder named
    // Android below it.
    const fs::path bundles = m_Dir.Path() / "app" / "StreamingAssets" / "AssetBundles" / "Android";
    fs::create_directories(bundles);
    fs::copy(PackedFixture(), bundles, fs::copy_options::recursive);
    GlobalUtility::SetDataPath((m_Dir.Path() / "app").string());
    bool done = false;
    XResourceManager* loader = XResourceManager::Initialize(
        DataPathType::StreamingAssetsPath, [&] { done = true; }, false);
    ASSERT_TRUE(RunUntil([&] { return done; }, 10));
    EXPECT_FALSE(loader->IsRemoteAssets());
    EXPECT_TRUE(LoadNode("UI_Video3D"));
    EXPECT_TRUE(m_Transport.sentUrls.empty());
    EXPECT_EQ(m_Archives->GetStats().fileReads, 1u);
}

TEST_F(LoaderTest, DebugLogsAndAutoUnloadGuard) {
    bool done = false;
    XResourceManager::Initialize(
        URL, [&] { done = true; }, nullptr, true);
    ASSERT_TRUE(RunUntil([&] { return done; }, 20));
    Node* node = LoadNode("UI_Video3D");
    ASSERT_TRUE(node);
    StepFrames(1);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "TryStartLoad : ui_video3d.prefab"));
    EXPECT_EQ(m_Log.Count("Loading assets cost "), 1u);
    auto* unload = node->GetComponent<XAutoUnload>();
    // A second Initialize is refused and the first name stays: taking the new one would release
    // the wrong archive on destruction. The message names the asset passed in, not the one held.
    unload->Initialize("other.prefab");
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "XAutoDispose on other.prefab has been initialized."));
    EXPECT_EQ(unload->AssetName(), UI);
}

} // namespace
} // namespace orvex::test
