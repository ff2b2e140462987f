// The basic script actions: talking to the viewer and running frames.
#include "ScriptHost.h"

#include <engine/core/Str.h>
#include <orvex3d/orvex3d.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace orvex::tools {
namespace {

std::string CodePart(const std::string& message) {
    size_t pos = message.find("#@");
    return pos == std::string::npos ? message : message.substr(0, pos);
}

int Send(ScriptContext& ctx, const std::string& args, std::string& error) {
    if (args.empty()) {
        error = "send needs a message";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    ctx.viewer.ExecuteCommand(args);
    return 0;
}

// "send-file <code> <file>": sends "<code>#@" and the file's text (trailing line ends dropped),
// for arguments too long for a script line (a tree, a configuration).
int SendFile(ScriptContext& ctx, const std::string& args, std::string& error) {
    const size_t space = args.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 >= args.size()) {
        error = "send-file needs a code and a file";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    std::ifstream in(args.substr(space + 1), std::ios::binary);
    if (!in) {
        error = "send-file cannot read " + args.substr(space + 1);
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string data = text.str();
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.pop_back();
    ctx.viewer.ExecuteCommand(args.substr(0, space) + "#@" + data);
    return 0;
}

int Post(ScriptContext& ctx, const std::string& args, std::string& error) {
    if (args.empty()) {
        error = "post needs a message";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    ctx.viewer.PostCommand(args);
    return 0;
}

int Frames(ScriptContext& ctx, const std::string& args, std::string& error) {
    auto count = ParseInt32(args);
    if (!count || *count < 0) {
        error = "frames needs a count >= 0";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    for (int i = 0; i < *count; ++i) ctx.frame();
    return 0;
}

int Sleep(ScriptContext&, const std::string& args, std::string& error) {
    auto ms = ParseInt32(args);
    if (!ms || *ms < 0) {
        error = "sleep needs milliseconds >= 0";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
    return 0;
}

// Splits "<text> [seconds]": a last word that reads as a number is the time-out.
void SplitWaitArgs(const ScriptContext& ctx, const std::string& args, std::string& text,
                   double& seconds) {
    text = args;
    seconds = ctx.options.defaultWaitSeconds;
    size_t last = args.rfind(' ');
    if (last == std::string::npos) return;
    if (auto s = ParseDouble(args.substr(last + 1))) {
        seconds = *s;
        text = std::string(TrimAscii(args.substr(0, last)));
    }
}

// Runs frames at real-time pace until pred() holds or the time is up, so replies from the
// network arrive after as many frames as they would in a running viewer.
bool RunFramesUntil(ScriptContext& ctx, double seconds, const std::function<bool()>& pred) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    auto toDuration = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    auto deadline = start + toDuration(seconds);
    int64_t framesRun = 0;
    bool found = pred();
    while (!found && Clock::now() < deadline) {
        ctx.frame();
        ++framesRun;
        found = pred();
        auto due = start + toDuration(static_cast<double>(framesRun) * ScriptHost::FRAME_SECONDS);
        if (!found && due > Clock::now()) std::this_thread::sleep_until(due);
    }
    return found;
}

// Looks through `lines` from `cursor` for the first that `match` accepts; moves the cursor past
// it, so each wait looks only at what came after the previous match.
bool FindFrom(const std::vector<std::string>& lines, size_t& cursor,
              const std::function<bool(const std::string&)>& match) {
    if (cursor > lines.size()) cursor = 0; // a new script run
    for (size_t i = cursor; i < lines.size(); ++i) {
        if (match(lines[i])) {
            cursor = i + 1;
            return true;
        }
    }
    return false;
}

// "network on" / "network off": the host reports the device's reachability changing.
int Network(ScriptContext& ctx, const std::string& args, std::string& error) {
    const std::string_view state = TrimAscii(args);
    if (state != "on" && state != "off") {
        error = "network needs on or off";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    ctx.viewer.SetNetworkReachable(state == "on");
    return 0;
}

size_t g_WaitCursor = 0;
size_t g_LogCursor = 0;

int Wait(ScriptContext& ctx, const std::string& args, std::string& error) {
    if (args.empty()) {
        error = "wait needs a command text";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    std::string text;
    double seconds = 0;
    SplitWaitArgs(ctx, args, text, seconds);
    auto isCommand = [&](const std::string& m) { return m == text || CodePart(m) == text; };
    auto matches = [&] { return FindFrom(ctx.received, g_WaitCursor, isCommand); };
    if (!RunFramesUntil(ctx, seconds, matches)) {
        error = "timed out waiting for " + text;
        return ScriptHost::EXIT_TIMEOUT;
    }
    return 0;
}

int WaitLog(ScriptContext& ctx, const std::string& args, std::string& error) {
    if (args.empty()) {
        error = "wait-log needs a text";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    std::string text;
    double seconds = 0;
    SplitWaitArgs(ctx, args, text, seconds);
    auto hasText = [&](const std::string& line) { return line.find(text) != std::string::npos; };
    auto matches = [&] { return FindFrom(ctx.logLines, g_LogCursor, hasText); };
    if (!RunFramesUntil(ctx, seconds, matches)) {
        error = "timed out waiting for a log line with " + text;
        return ScriptHost::EXIT_TIMEOUT;
    }
    return 0;
}

// "wait-idle [seconds]": runs frames until nothing is loading or being requested (the scene's
// templates and panels are in place), two frames in a row. Fixed frame counts are not enough
// for that: frames run on the virtual clock while loads take real time, so a busy machine
// finishes them frames later.
int WaitIdle(ScriptContext& ctx, const std::string& args, std::string& error) {
    double seconds = 30;
    if (!TrimAscii(args).empty()) {
        auto s = ParseDouble(std::string(TrimAscii(args)));
        if (!s || *s <= 0) {
            error = "wait-idle takes a number of seconds";
            return ScriptHost::EXIT_BAD_SCRIPT;
        }
        seconds = *s;
    }
    int idleFrames = 0;
    auto idle = [&] {
        const orvex3d_stats s = ctx.viewer.Stats();
        const bool now = s.requests_running == 0 && s.requests_waiting == 0 && s.loads_running == 0;
        idleFrames = now ? idleFrames + 1 : 0;
        return idleFrames >= 2;
    };
    if (!RunFramesUntil(ctx, seconds, idle)) {
        error = "timed out waiting for the viewer to finish loading";
        return ScriptHost::EXIT_TIMEOUT;
    }
    return 0;
}

// "wait-file <path> [seconds]": runs frames until the file exists, for a driver outside the
// process (a test sending real window input) that writes a file once it has done its part.
int WaitFile(ScriptContext& ctx, const std::string& args, std::string& error) {
    if (args.empty()) {
        error = "wait-file needs a path";
        return ScriptHost::EXIT_BAD_SCRIPT;
    }
    std::string path;
    double seconds = 0;
    SplitWaitArgs(ctx, args, path, seconds);
    auto exists = [&] {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    };
    if (!RunFramesUntil(ctx, seconds, exists)) {
        error = "timed out waiting for the file " + path;
        return ScriptHost::EXIT_TIMEOUT;
    }
    return 0;
}

const bool registered = [] {
    RegisterScriptAction("send", {"send <message>", "host -> viewer (ExecuteCommand)", Send});
    RegisterScriptAction("send-file", {"send-file <code> <file>",
                                       "host -> viewer: <code>#@ and the file's text", SendFile});
    RegisterScriptAction("post",
                         {"post <message>", "the same through the thread-safe queue", Post});
    RegisterScriptAction("frames", {"frames <n>", "run n frames of 1/60 s", Frames});
    RegisterScriptAction("wait", {"wait <text> [seconds]",
                                  "run frames until the viewer sends <text> or a command with "
                                  "that code (default 10 s; exit 3 on time-out)",
                                  Wait});
    RegisterScriptAction("sleep", {"sleep <ms>", "pause without running frames", Sleep});
    RegisterScriptAction("network", {"network on|off",
                                     "report the device's network reachability (seen by the "
                                     "viewer at its next frame)",
                                     Network});
    RegisterScriptAction("wait-log", {"wait-log <text> [seconds]",
                                      "run frames until a log line contains <text> (exit 3 on "
                                      "time-out)",
                                      WaitLog});
    RegisterScriptAction("wait-idle", {"wait-idle [seconds]",
                                       "run frames until no load or request is in flight (default "
                                       "30 s; exit 3 on time-out)",
                                       WaitIdle});
    RegisterScriptAction("wait-file", {"wait-file <path> [seconds]",
                                       "run frames until the file exists (default 10 s; exit 3 "
                                       "on time-out)",
                                       WaitFile});
    return true;
}();

} // namespace
} // namespace orvex::tools
