#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace orvex3d {
class Viewer;
}

namespace orvex::tools {

// The scripted host: runs a viewer headless and plays host actions, one per line:
//   send <message>          host -> viewer, exactly as the host calls ExecuteCommand
//   post <message>          the same through the thread-safe queue (runs next frame)
//   frames <n>              run n frames
//   wait <text> [seconds]   run frames until the viewer sent <text>, or a command whose code
//                           part is <text>; fails with status 3 after the time-out (10 s)
//   sleep <ms>              pause without running frames
//   wait-log <text> [s]     run frames until a log line contains <text>
//   # comment
// Further actions register themselves with RegisterScriptAction (input, snapshots, ...).
// Each frame advances the viewer's clock by exactly 1/60 s; network I/O is real.
struct ScriptHostOptions {
    bool log = false;
    std::map<std::string, std::string> vars;
    std::map<std::string, std::string> settings;
    double defaultWaitSeconds = 10.0;
};

// What an action works with while a script plays.
struct ScriptContext {
    orvex3d::Viewer& viewer;
    std::ostream& out;
    std::ostream& err;
    const ScriptHostOptions& options;
    std::vector<std::string>& received; // every command the viewer sent, in order
    // Runs one frame of exactly 1/60 s.
    std::function<void()> frame;
    std::vector<std::string>& logLines; // every log line of the viewer, in order
};

// An action gets the text after its name. It returns 0 to go on, ScriptHost::EXIT_BAD_SCRIPT
// with `error` set for a bad line, or any other status to stop the script with it.
using ScriptAction =
    std::function<int(ScriptContext&, const std::string& args, std::string& error)>;

struct ScriptActionInfo {
    std::string usage; // e.g. "tap <x> <y>"
    std::string help;
    ScriptAction run;
};

// Registers an action by name (at static initialisation of the file that defines it).
bool RegisterScriptAction(const std::string& name, ScriptActionInfo info);
const std::map<std::string, ScriptActionInfo>& ScriptActions();

// Makes a script run in a desktop window: opens it first and, once the script is done, keeps it
// running in real time until it is closed (or for the "window_seconds" setting). A script that
// opens or runs the window itself keeps control of it: nothing is added for what it already
// does, so a script ending in "window run 2" ends after those two seconds instead of waiting
// for someone to close a window that may be on a display nobody looks at.
void UseWindow(ScriptHostOptions& options, std::vector<std::string>& lines);

class ScriptHost {
public:
    static constexpr int EXIT_OK = 0;
    static constexpr int EXIT_BAD_SCRIPT = 2;
    static constexpr int EXIT_TIMEOUT = 3;
    static constexpr double FRAME_SECONDS = 1.0 / 60.0;

    ScriptHost(ScriptHostOptions options, std::ostream& out, std::ostream& err);
    // Plays the whole script; returns the exit status.
    int Run(const std::vector<std::string>& lines);

    // Expands ${NAME}; false (with `missing` set) when a variable is not defined.
    static bool Substitute(const std::string& line, const std::map<std::string, std::string>& vars,
                           std::string& out, std::string& missing);
    // Help text listing every registered action.
    static std::string ActionsHelp();

private:
    ScriptHostOptions m_Options;
    std::ostream& m_Out;
    std::ostream& m_Err;
};

} // namespace orvex::tools
