// Thin C++ wrapper over the C embedding API.
#pragma once

#include <orvex3d/orvex3d.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvex3d {

// Owns one C viewer handle from construction to destruction and forwards each call to the C API
// through it. Callbacks cross the C boundary in two parts: the std::function stays in this object,
// while the C side gets a static thunk with `this` as its user pointer. The object must therefore
// keep its address and stay alive while a callback is registered.
class Viewer {
public:
    using CommandHandler = std::function<void(const std::string&)>;
    using LogHandler = std::function<void(int level, const std::string&)>;

    // Settings go over as two parallel arrays, where keys[i] belongs to values[i]. The pointers
    // refer to strings inside the map, so they hold only while the map is alive and unchanged. A
    // null handle becomes an exception, so a finished object starts with a valid handle.
    explicit Viewer(const std::map<std::string, std::string>& settings = {}) {
        std::vector<const char*> keys, values;
        for (auto& [k, v] : settings) {
            keys.push_back(k.c_str());
            values.push_back(v.c_str());
        }
        m_Viewer = orvex3d_viewer_create(keys.data(), values.data(), keys.size());
        if (!m_Viewer) throw std::runtime_error("orvex3d_viewer_create failed");
    }
    ~Viewer() {
        if (m_Viewer) orvex3d_viewer_destroy(m_Viewer);
    }
    // A copy would destroy the same handle twice. Declaring these also suppresses the implicit
    // moves, which would leave callbacks pointing at the old address.
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    void SetSetting(const std::string& key, const std::string& value) {
        orvex3d_viewer_set_setting(m_Viewer, key.c_str(), value.c_str());
    }
    // An empty handler registers a null callback, because calling an empty std::function through
    // the thunk would throw. The same holds for OnLog.
    void OnCommand(CommandHandler handler) {
        m_OnCommand = std::move(handler);
        orvex3d_viewer_set_command_callback(m_Viewer, m_OnCommand ? &CommandThunk : nullptr, this);
    }
    void OnLog(LogHandler handler) {
        m_OnLog = std::move(handler);
        orvex3d_viewer_set_log_callback(m_Viewer, m_OnLog ? &LogThunk : nullptr, this);
    }
    void ExecuteCommand(const std::string& message) {
        orvex3d_viewer_execute_command(m_Viewer, message.c_str());
    }
    void PostCommand(const std::string& message) {
        orvex3d_viewer_post_command(m_Viewer, message.c_str());
    }
    void Frame(double dt) { orvex3d_viewer_frame(m_Viewer, dt); }
    void SetNetworkReachable(bool reachable) {
        orvex3d_viewer_set_network_reachable(m_Viewer, reachable ? 1 : 0);
    }
    int64_t FrameCount() const { return orvex3d_viewer_frame_count(m_Viewer); }
    int TargetFps() const { return orvex3d_viewer_target_fps(m_Viewer); }
    orvex3d_stats Stats() const {
        // Zeroed first, so a field the call leaves unwritten reads as zero.
        orvex3d_stats s{};
        orvex3d_viewer_stats(m_Viewer, &s, sizeof s);
        return s;
    }
    bool NeedsRedraw() { return orvex3d_viewer_needs_redraw(m_Viewer) != 0; }
    void CachePurge() { orvex3d_viewer_cache_purge(m_Viewer); }
    void TrimMemory(int level) { orvex3d_viewer_trim_memory(m_Viewer, level); }
    void ResetMemoryPeak() { orvex3d_viewer_reset_memory_peak(m_Viewer); }
    // The handle stays owned by this object and must not be destroyed by the caller.
    orvex3d_viewer* Handle() const { return m_Viewer; }

private:
    // The user pointer is the `this` passed at registration. Building the std::string argument
    // needs a non-null, terminated message.
    static void CommandThunk(void* user, const char* message) {
        static_cast<Viewer*>(user)->m_OnCommand(message);
    }
    static void LogThunk(void* user, int level, const char* text) {
        static_cast<Viewer*>(user)->m_OnLog(level, text);
    }
    orvex3d_viewer* m_Viewer = nullptr;
    CommandHandler m_OnCommand;
    LogHandler m_OnLog;
};

} // namespace orvex3d
