#pragma once

#include <engine/core/Clock.h>
#include <engine/core/Log.h>
#include <engine/platform/HostBridge.h>
#include <engine/platform/Settings.h>
#include <engine/scene/World.h>
#include <host/RedrawTracker.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class FixedReachability;
class Main;

// One embedded viewer: its World, settings, the host's command callback and the queue of
// commands posted from other threads.
class Viewer {
public:
    using CommandCallback = std::function<void(const std::string&)>;
    using LogCallback = std::function<void(LogLevel, std::string_view)>;

    explicit Viewer(Settings settings);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    Settings& GetSettings() { return *m_Settings; }
    World& GetWorld() { return *m_World; }

    void SetCommandCallback(CommandCallback cb) { m_Bridge->callback = std::move(cb); }
    void SetLogCallback(LogCallback cb);

    // Runs a host command now (queued until the host bridge exists).
    void ExecuteCommand(std::string_view message);
    // Thread-safe: queued and run at the start of the next frame.
    void PostCommand(std::string message);
    // One main-loop step.
    void Frame(double dt);
    // Thread-safe: the device's network reachability as the host sees it. The asset loader
    // looks at it at the start of the next frame (and at every load), so a network that
    // comes back clears the download errors recorded while it was gone.
    void SetNetworkReachable(bool reachable);

    // Wall time the last Frame took, in milliseconds.
    double LastFrameMs() const { return m_LastFrameMs; }
    // Downloads every archive the scene needs into the cache; progress as the archive layer
    // reports it. False when it could not start.
    bool Prefetch(std::string_view sceneName,
                  std::function<void(int done, int total, const std::string& error)> progress);
    void PurgeCache();
    // Frees what can go at once. Every level: archives no longer used are unloaded without
    // their grace period, with the GPU copies of what they held, and the pooled draw buffers
    // shrink. Level 1 and above also drop the CPU copies of images already on the GPU and a
    // glyph atlas grown past its first size.
    void TrimMemory(int level);
    // Takes the resident bytes into the peak (after every frame and every drawing).
    void SampleMemory();

    RedrawTracker& Redraw() { return m_Redraw; }

    int64_t FrameCount() const { return m_World->FrameCount(); }
    int TargetFps() const { return m_World->TargetFrameRate(); }

private:
    class HostBridge : public IHostBridge {
    public:
        bool LookUpActivity(std::string& error) override;
        void CallActivity(std::string_view method, std::string_view argument) override;
        CommandCallback callback;
    };
    class ViewerLogSink : public ILogSink {
    public:
        void Write(LogLevel level, std::string_view text) override;
        World* world = nullptr;
        LogCallback callback;
    };

    void DrainPosted();
    void ApplyReachability();
    void DrainPending();
    bool RunCommand(std::string_view message);

    std::shared_ptr<Services> m_Services;
    VirtualClock* m_VirtualClock = nullptr;
    std::unique_ptr<World> m_World;
    std::shared_ptr<Settings> m_Settings;
    std::shared_ptr<HostBridge> m_Bridge;
    ViewerLogSink m_LogSink;
    bool m_LogSinkAdded = false;
    std::mutex m_PostMutex;
    std::vector<std::string> m_Posted;
    std::vector<std::string> m_Pending; // commands that arrived before the host bridge existed
    std::shared_ptr<FixedReachability> m_Reachability;
    std::atomic<bool> m_ReachabilityChanged{false};
    double m_LastFrameMs = 0.0;
    RedrawTracker m_Redraw;
};

} // namespace orvex
