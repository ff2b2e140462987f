#include <app/APIManager.h>
#include <app/Main.h>
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/json/JsonRecord.h>
#include <engine/render/gl/Renderer.h>
#include <engine/scene/MemoryLedger.h>
#include <engine/web/CurlTransport.h>
#include <engine/web/WebRequest.h>
#include <framework/XFramework.h>
#include <host/Viewer.h>

#include <chrono>

namespace orvex {

static constexpr const char* NO_CALLBACK =
    "Host activity not found: no command callback is registered.";
static constexpr const char* MAIN_NODE_NAME = "Main";

bool Viewer::HostBridge::LookUpActivity(std::string& error) {
    if (callback) return true;
    error = NO_CALLBACK;
    return false;
}

void Viewer::HostBridge::CallActivity(std::string_view, std::string_view argument) {
    // The host may have removed its callback since the lookup: the message is dropped with the
    // same error as a failed lookup, every time.
    if (!callback) {
        Log::Error(NO_CALLBACK);
        return;
    }
    // Called through a copy: the host may replace or remove the callback from inside it.
    CommandCallback cb = callback;
    cb(std::string(argument));
}

void Viewer::ViewerLogSink::Write(LogLevel level, std::string_view text) {
    // Only lines logged while this viewer's World runs on the calling thread are its own; the
    // callback is read only then, on the viewer thread that also sets it.
    if (World::Current() != world || !callback) return;
    // Called through a copy: the host may replace or remove the callback from inside it.
    LogCallback cb = callback;
    cb(level, text);
}

Viewer::Viewer(Settings settings) {
    // The process-wide registries are filled before the first viewer runs.
    Main::RegisterTypes();

    // Everything this viewer owns, handed to its World: clock, settings, host bridge, log
    // sink, reachability (a setting here, the device's state on a phone).
    m_Services = std::make_shared<Services>();
    if (settings.Get("clock", "real") == "virtual") {
        auto vc = std::make_shared<VirtualClock>();
        m_VirtualClock = vc.get();
        m_Services->clock = std::move(vc);
    } else {
        m_Services->clock = std::make_shared<SteadyClock>();
    }
    const int width = static_cast<int>(settings.GetInt("screen_width", 1920));
    const int height = static_cast<int>(settings.GetInt("screen_height", 1080));
    m_Settings = std::make_shared<Settings>(std::move(settings));
    m_Services->settings = m_Settings;
    m_Bridge = std::make_shared<HostBridge>();
    m_Services->hostBridge = m_Bridge;
    m_Services->logSink = &m_LogSink;
    m_Reachability =
        std::make_shared<FixedReachability>(m_Settings->GetBool("network_reachable", true));
    m_Services->reachability = m_Reachability;
    m_World = std::make_unique<World>(m_Services);
    m_World->SetScreenSize(width, height);
    m_LogSink.world = m_World.get();

    // The platform services of a desktop or embedded build: one libcurl transport for every
    // request and the archive layer with its download cache.
    CurlTransport::Install(*m_World);
    m_World->AddHook(FramePhase::BeginFrame, [this] { ApplyReachability(); });
    ArchiveSettings archives;
    archives.cacheFolder = m_Settings->Get("cache_dir");
    archives.maxArchiveBytes = static_cast<uint64_t>(
        m_Settings->GetInt("max_archive_bytes", static_cast<long long>(archives.maxArchiveBytes)));
    // Megabytes, fractions allowed; 0 or nothing: no cap.
    if (auto mb = ParseDouble(m_Settings->Get("cache_max_mb")); mb && *mb > 0)
        archives.cacheMaxBytes = static_cast<uint64_t>(*mb * 1024.0 * 1024.0);
    ArchiveManager::Install(*m_World, archives);
    if (auto mb = ParseDouble(m_Settings->Get("memory_budget_mb")); mb && *mb > 0)
        ArchiveManager::Of(*m_World)->SetMemoryBudget(static_cast<uint64_t>(*mb * 1024.0 * 1024.0));

    m_World->AddHook(FramePhase::BeginFrame, [this] { DrainPosted(); });
    // Before any drawing of the frame: whether it shows something new.
    m_World->AddHook(FramePhase::Render, [this] { m_Redraw.Update(*m_World); });
    // Commands that arrived before start-up made the host bridge run right after it exists.
    m_World->AddHook(FramePhase::AfterStart, [this] { DrainPending(); });

    // Drawing every frame headless (a host that shows every frame): the renderer exists from
    // the start, so the first frame is drawn too.
    if (m_Settings->GetBool("draw_every_frame", false)) gl::Renderer::Of(*m_World);

    // The start-up scene holds the entry component; its start step builds everything else.
    Node* mainNode = m_World->CreateNode(MAIN_NODE_NAME);
    mainNode->AddComponent<Main>();
}

Viewer::~Viewer() {
    if (m_LogSinkAdded) Log::RemoveSink(&m_LogSink);
    m_World.reset();
}

void Viewer::SetLogCallback(LogCallback cb) {
    m_LogSink.callback = std::move(cb);
    if (m_LogSink.callback && !m_LogSinkAdded) {
        Log::AddSink(&m_LogSink);
        m_LogSinkAdded = true;
    } else if (!m_LogSink.callback && m_LogSinkAdded) {
        Log::RemoveSink(&m_LogSink);
        m_LogSinkAdded = false;
    }
}

bool Viewer::RunCommand(std::string_view message) {
    m_World->MakeCurrent();
    XFramework* fw = XFramework::Existing();
    // The host addresses the bridge on the node "RootManager".
    Node* root = fw ? fw->RootManager() : nullptr;
    APIManager* api = root ? root->GetComponent<APIManager>() : nullptr;
    if (!api) return false;
    m_Redraw.Invalidate();
    api->ExecuteCommand(message);
    return true;
}

void Viewer::ExecuteCommand(std::string_view message) {
    if (!m_Pending.empty() || !RunCommand(message)) m_Pending.emplace_back(message);
}

void Viewer::PostCommand(std::string message) {
    std::lock_guard lock(m_PostMutex);
    m_Posted.push_back(std::move(message));
}

void Viewer::DrainPosted() {
    DrainPending();
    std::vector<std::string> posted;
    {
        std::lock_guard lock(m_PostMutex);
        posted.swap(m_Posted);
    }
    for (auto& m : posted) ExecuteCommand(m);
}

void Viewer::DrainPending() {
    if (!m_Pending.empty()) {
        std::vector<std::string> pending;
        pending.swap(m_Pending);
        size_t i = 0;
        for (; i < pending.size(); ++i)
            if (!RunCommand(pending[i])) break;
        // Whatever could not run yet stays first in line, in order.
        m_Pending.insert(m_Pending.begin(), pending.begin() + static_cast<long>(i), pending.end());
    }
}

void Viewer::SetNetworkReachable(bool reachable) {
    m_Reachability->Set(reachable);
    m_ReachabilityChanged.store(true);
}

void Viewer::ApplyReachability() {
    if (!m_ReachabilityChanged.exchange(false)) return;
    // The loader otherwise compares reachability only when a load starts: an outage between
    // two loads would go unseen, and so would the network's return that clears its errors.
    if (auto* loader = m_World->GetSingleton<XResourceManager>()) loader->CheckNetworkAvailable();
}

void Viewer::Frame(double dt) {
    const auto start = std::chrono::steady_clock::now();
    if (m_VirtualClock) m_VirtualClock->Advance(dt);
    m_World->Frame(dt);
    // The JSON reader's buffers for large documents stay while such documents keep coming
    // (a scene's replies arrive together) and go once none came for as long as released
    // archives are kept.
    json::ReleaseIdleParsers(m_World->Clock()->Now(), ArchiveManager::DEFAULT_DISPOSE_WAIT_TIME);
    SampleMemory();
    m_LastFrameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool Viewer::Prefetch(std::string_view sceneName,
                      std::function<void(int, int, const std::string&)> progress) {
    m_World->MakeCurrent();
    XResourceManager* loader = XResourceManager::Instance();
    if (!loader) return false;
    // Scene archives are named like the loader names them when it opens the scene.
    const std::string archive =
        loader->BuildArchiveName(sceneName, XResourceManager::EXTENSION_SCENE);
    return loader->Archives().Prefetch(archive, std::move(progress));
}

void Viewer::PurgeCache() { ArchiveManager::Of(*m_World)->PurgeCache(); }

void Viewer::TrimMemory(int level) {
    // Archives no longer referenced wait out a grace period before they are unloaded (a scene
    // change often asks for them again); a host short of memory cannot wait, nor for the end of
    // the next frame to free what the unloading destroyed.
    if (ArchiveManager* archives = ArchiveManager::Of(*m_World)) archives->DisposeNow();
    m_World->FreeDestroyedNow();
    json::ReleaseIdleParsers(0, 0);
    const int ledgerLevel = level >= 1 ? MemoryLedger::TRIM_URGENT : MemoryLedger::TRIM_MODERATE;
    m_World->GetServices().State<MemoryLedger>().Release(ledgerLevel);
}

void Viewer::SampleMemory() {
    if (ArchiveManager* archives = m_World->GetService<ArchiveManager>())
        m_World->GetServices().State<MemoryLedger>().Sample(archives->ResidentTotal());
}

} // namespace orvex
