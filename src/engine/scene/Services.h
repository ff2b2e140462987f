#pragma once

#include <engine/core/Clock.h>
#include <engine/core/TypeName.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace orvex {

class ILogSink;
class IWebTransport;
class IReachability;
class IHostBridge;
class Settings;

// The platform whose path formats apply. Desktop builds run as Desktop; the others exist so
// the formats of the phone builds stay known and testable.
enum class RuntimePlatform { Desktop = 0, Android = 1, IPhonePlayer = 2 };

// Where one viewer finds its program data and keeps its own. Empty folders mean the desktop
// defaults (the program's folder, the user's data folder).
struct PlatformPaths {
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::string dataPath;
    std::string persistentDataPath;
};

// Everything one viewer takes from its host and keeps for itself, handed to its World at
// construction. Two viewers in one process share nothing through it: each has its own clock,
// transport, reachability, host bridge, settings and paths, and the layers above the engine
// keep their per-viewer state (the HTTP layer's keys and token cache, the configuration
// address, panel flags) in its typed slots rather than in statics.
//
// Used on the owning viewer's main thread only.
class Services {
public:
    std::shared_ptr<IClock> clock;               // null: the World's own steady clock
    ILogSink* logSink = nullptr;                 // where this viewer's log lines go (not owned)
    std::shared_ptr<IWebTransport> transport;    // null: the HTTP layer installs libcurl
    std::shared_ptr<IReachability> reachability; // null: always reachable
    std::shared_ptr<IHostBridge> hostBridge;
    std::shared_ptr<Settings> settings;
    PlatformPaths paths;

    // The viewer's one T, made on first use.
    template <class T>
    T& State() {
        std::shared_ptr<void>& slot = m_State[TypeIdOf<T>()];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    // The viewer's T shared with whoever keeps it beyond a call.
    template <class T>
    std::shared_ptr<T> SharedState() {
        State<T>();
        return std::static_pointer_cast<T>(m_State[TypeIdOf<T>()]);
    }

private:
    std::unordered_map<TypeId, std::shared_ptr<void>> m_State;
};

} // namespace orvex
