#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <orvex3d/orvex3d.hpp>

#include <chrono>
#include <thread>

namespace orvex::tools {

namespace {
constexpr double FRAME_SECONDS = 1.0 / 60.0;

std::string CodePart(const std::string& message) {
    size_t pos = message.find("#@");
    return pos == std::string::npos ? message : message.substr(0, pos);
}
} // namespace

ScriptHost::ScriptHost(ScriptHostOptions options, std::ostream& out, std::ostream& err)
    : m_Options(std::move(options)), m_Out(out), m_Err(err) {}

bool ScriptHost::Substitute(const std::string& line, const std::map<std::string, std::string>& vars,
                            std::string& out, std::string& missing) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '$' && i + 1 < line.size() && line[i + 1] == '{') {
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
    if (!settings.count("clock")) settings["clock"] = "virtual";
    orvex3d::Viewer viewer(settings);

    std::vector<std::string> received;
    size_t cursor = 0; // waits look at commands after the last one a wait matched
    viewer.OnCommand([&](const std::string& message) {
        received.push_back(message);
        m_Out << ">> " << message << '\n';
        m_Out.flush();
    });
    if (m_Options.log) {
        viewer.OnLog([&](int level, const std::string& text) {
            static const char* prefixes[] = {"[I] ", "[W] ", "[E] "};
            m_Out << prefixes[level < 0 || level > 2 ? 0 : level] << text << '\n';
        });
    }

    auto bad = [&](size_t lineNo, const std::string& why) {
        m_Err << "script line " << lineNo << ": " << why << '\n';
        return EXIT_BAD_SCRIPT;
    };

    for (size_t n = 0; n < lines.size(); ++n) {
        size_t lineNo = n + 1;
        std::string raw = lines[n];
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line, missing;
        if (!Substitute(raw, m_Options.vars, line, missing))
            return bad(lineNo, "undefined variable ${" + missing + "}");
        std::string_view trimmed = TrimAscii(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        size_t space = trimmed.find(' ');
        std::string action(trimmed.substr(0, space));
        std::string rest = space == std::string_view::npos ? std::string()
                                                           : std::string(TrimAscii(trimmed.substr(space + 1)));
        if (action == "send" || action == "post") {
            if (rest.empty()) return bad(lineNo, action + " needs a message");
            if (action == "send") viewer.ExecuteCommand(rest);
            else viewer.PostCommand(rest);
        } else if (action == "frames") {
            auto count = ParseInt32(rest);
            if (!count || *count < 0) return bad(lineNo, "frames needs a count >= 0");
            for (int i = 0; i < *count; ++i) viewer.Frame(FRAME_SECONDS);
        } else if (action == "sleep") {
            auto ms = ParseInt32(rest);
            if (!ms || *ms < 0) return bad(lineNo, "sleep needs milliseconds >= 0");
            std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
        } else if (action == "wait") {
            if (rest.empty()) return bad(lineNo, "wait needs a command text");
            std::string text = rest;
            double seconds = m_Options.defaultWaitSeconds;
            size_t last = rest.rfind(' ');
            if (last != std::string::npos) {
                if (auto s = ParseDouble(rest.substr(last + 1))) {
                    seconds = *s;
                    text = std::string(TrimAscii(rest.substr(0, last)));
                }
            }
            auto matches = [&]() {
                for (size_t i = cursor; i < received.size(); ++i) {
                    if (received[i] == text || CodePart(received[i]) == text) {
                        cursor = i + 1;
                        return true;
                    }
                }
                return false;
            };
            // Frames run at real-time pace while waiting, so replies from the network arrive
            // after as many frames as they would in a running viewer.
            using Clock = std::chrono::steady_clock;
            auto start = Clock::now();
            auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
            int64_t framesRun = 0;
            bool found = matches();
            while (!found && Clock::now() < deadline) {
                viewer.Frame(FRAME_SECONDS);
                ++framesRun;
                found = matches();
                auto due = start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(framesRun * FRAME_SECONDS));
                if (!found && due > Clock::now()) std::this_thread::sleep_until(due);
            }
            if (!found) {
                m_Err << "script line " << lineNo << ": timed out waiting for " << text << '\n';
                return EXIT_TIMEOUT;
            }
        } else {
            return bad(lineNo, "unknown action '" + action + "'");
        }
    }
    m_Out.flush();
    return EXIT_OK;
}

} // namespace orvex::tools
