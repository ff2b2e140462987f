/*
 * Plays a script line by line against one viewer, looking each action up by name in a table shared
 * by the whole program. Actions put themselves in that table during static initialisation, so it
 * is filled before main asks for the help text or a run. For each line, Run expands variables,
 * splits off the action name and calls the action with a context that refers to Run's own locals.
 * The first status other than EXIT_OK ends the script and becomes its result.
 */
#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <orvex3d/orvex3d.hpp>

#include <chrono>
#include <sstream>
#include <thread>

namespace orvex::tools {

namespace {
// A function-local static is built on first use, so registrations from other source files work in
// whatever order their static initialisers run.
std::map<std::string, ScriptActionInfo>& Registry() {
    static std::map<std::string, ScriptActionInfo> registry;
    return registry;
}
} // namespace

// A name that is already taken keeps its first action, and the result is false.
bool RegisterScriptAction(const std::string& name, ScriptActionInfo info) {
    return Registry().emplace(name, std::move(info)).second;
}

const std::map<std::string, ScriptActionInfo>& ScriptActions() { return Registry(); }

std::string ScriptHost::ActionsHelp() {
    std::ostringstream out;
    for (auto& [name, info] : Registry()) {
        std::string usage = info.usage.empty() ? name : info.usage;
        out << "  " << usage;
        // Usages shorter than 24 characters are padded so the help texts line up; longer ones get
        // just the single space below.
        for (size_t pad = usage.size(); pad < 24; ++pad) out << ' ';
        out << ' ' << info.help << '\n';
    }
    return out.str();
}

ScriptHost::ScriptHost(ScriptHostOptions options, std::ostream& out, std::ostream& err)
    : m_Options(std::move(options)), m_Out(out), m_Err(err) {}

bool ScriptHost::Substitute(const std::string& line, const std::map<std::string, std::string>& vars,
                            std::string& out, std::string& missing) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '$' && i + 1 < line.size() && line[i + 1] == '{') {
            // For "send ${A}" i is 5 and close is 8, so the name has 8 - 5 - 2 = 1 character and
            // reading resumes at 9. The inserted value is not scanned again, and a "${" without a
            // closing brace is copied as it stands.
            size_t close = line.find('}', i + 2);
            if (close != std::string::npos) {
                std::string name = line.substr(i + 2, close - i - 2);
                auto it = vars.find(name);
                if (it == vars.end()) {
                    missing = name;
                    return false;
                }
                out += it->second;
                i = close + 1;
                continue;
            }
        }
        out += line[i++];
    }
    return true;
}

int ScriptHost::Run(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> settings = m_Options.settings;
    // A clock given in the settings wins over this default.
    if (!settings.count("clock")) settings["clock"] = "virtual";
    orvex3d::Viewer viewer(settings);

    std::vector<std::string> received;
    viewer.OnCommand([&](const std::string& message) {
        received.push_back(message);
        m_Out << ">> " << message << '\n';
        m_Out.flush();
    });
    // Log lines are kept for wait-log; printed only with --log.
    std::vector<std::string> logLines;
    viewer.OnLog([&](int level, const std::string& text) {
        logLines.push_back(text);
        if (!m_Options.log) return;
        static const char* prefixes[] = {"[I] ", "[W] ", "[E] "};
        // Levels outside 0 to 2 print as "[I] ", which keeps the index inside the array.
        m_Out << prefixes[level < 0 || level > 2 ? 0 : level] << text << '\n';
    });

    ScriptContext ctx{viewer,    m_Out,    m_Err,
                      m_Options, received, [&viewer] { viewer.Frame(FRAME_SECONDS); },
                      logLines};

    for (size_t n = 0; n < lines.size(); ++n) {
        size_t lineNo = n + 1;
        std::string raw = lines[n];
        // getline leaves the carriage return of a CRLF script on the line.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line, missing;
        // Expansion comes before the split, so a variable can supply the action name as well as
        // its text.
        if (!Substitute(raw, m_Options.vars, line, missing)) {
            m_Err << "script line " << lineNo << ": undefined variable ${" << missing << "}\n";
            return EXIT_BAD_SCRIPT;
        }
        std::string_view trimmed = TrimAscii(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        size_t space = trimmed.find(' ');
        std::string action(trimmed.substr(0, space));
        std::string rest = space == std::string_view::npos
                               ? std::string()
                               : std::string(TrimAscii(trimmed.substr(space + 1)));
        auto it = Registry().find(action);
        if (it == Registry().end()) {
            m_Err << "script line " << lineNo << ": unknown action '" << action << "'\n";
            return EXIT_BAD_SCRIPT;
        }
        std::string error;
        int status = it->second.run(ctx, rest, error);
        if (status == EXIT_BAD_SCRIPT) {
            m_Err << "script line " << lineNo << ": " << error << '\n';
            return status;
        }
        // Other statuses may come without a text; then the script stops silently with that status.
        if (status != EXIT_OK) {
            if (!error.empty()) m_Err << "script line " << lineNo << ": " << error << '\n';
            return status;
        }
    }
    m_Out.flush();
    return EXIT_OK;
}

} // namespace orvex::tools
