#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace orvex::tools {

// The scripted host: runs a viewer headless and plays host actions, one per line:
//   send <message>          host -> viewer, exactly as the host calls ExecuteCommand
//   post <message>          the same through the thread-safe queue (runs next frame)
//   frames <n>              run n frames
//   wait <text> [seconds]   run frames until the viewer sent <text>, or a command whose code
//                           part is <text>; fails with status 3 after the time-out (10 s)
//   sleep <ms>              pause without running frames
//   # comment
// Each frame advances the viewer's clock by exactly 1/60 s; network I/O is real.
struct ScriptHostOptions {
    bool log = false;
    std::map<std::string, std::string> vars;
    std::map<std::string, std::string> settings;
    double defaultWaitSeconds = 10.0;
};

class ScriptHost {
public:
    static constexpr int EXIT_OK = 0;
    static constexpr int EXIT_BAD_SCRIPT = 2;
    static constexpr int EXIT_TIMEOUT = 3;

    ScriptHost(ScriptHostOptions options, std::ostream& out, std::ostream& err);
    // Plays the whole script; returns the exit status.
    int Run(const std::vector<std::string>& lines);

    // Expands ${NAME}; false (with `missing` set) when a variable is not defined.
    static bool Substitute(const std::string& line, const std::map<std::string, std::string>& vars,
                           std::string& out, std::string& missing);

private:
    ScriptHostOptions m_Options;
    std::ostream& m_Out;
    std::ostream& m_Err;
};

} // namespace orvex::tools
