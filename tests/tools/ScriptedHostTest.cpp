// Drives the orvex3d program as a host would: a script on standard input or in a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

// The status stays -1 when the pipe could not be opened or the shell did not exit normally; out
// holds standard output and standard error together.
struct RunResult {
    int status = -1;
    std::string out;
};

RunResult RunHost(const std::string& args, const std::string& script) {
    // The process ID keeps test processes running side by side from overwriting each other's
    // script.
    std::string path = ::testing::TempDir() + "orvex_script_" + std::to_string(::getpid()) + ".txt";
    {
        // The inner block closes the stream, so the whole script is on disk before the shell opens
        // it.
        std::ofstream f(path);
        f << script;
    }
    // The arguments go to the shell unquoted, so a caller's "host --log" arrives as two words.
    std::string cmd = std::string(ORVEX3D_BIN) + " " + args + " < " + path + " 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the program and returns a wait status, not the exit code, hence the
    // decoding below.
    int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::remove(path.c_str());
    return r;
}

} // namespace

TEST(ScriptedHost, PrintsLogLinesInOrderAndIgnoresUnknownCodes) {
    // A command the viewer rejects is only logged: the rate -1 and the code abc each give an error
    // line, yet the script runs on and the status is 0.
    RunResult r = RunHost("host --log", "send 10101#@-1\nsend abc#@1\nsend 4\nframes 1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    // Compares the whole output, so an extra line or a changed order fails too.
    EXPECT_EQ(r.out, "[I] Change FSM state : Start -> Initialize\n"
                     "[I] Orvex3D ExecuteCommand : 10101#@-1\n"
                     "[E] FPS must be greater or equal than 0\n"
                     "[I] Orvex3D ExecuteCommand : abc#@1\n"
                     "[E] Input string was not in a correct format.\n"
                     "[I] Orvex3D ExecuteCommand : 4\n");
}

TEST(ScriptedHost, VariablesCommentsAndBadLines) {
    // The comment and the blank line are skipped, and ${FPS} becomes 12 before the command is
    // sent.
    RunResult ok =
        RunHost("host --log --var FPS=12", "# set the rate\n\nsend 10101#@${FPS}\nframes 1\n");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("ExecuteCommand : 10101#@12"), std::string::npos) << ok.out;

    RunResult unknown = RunHost("host", "frames 1\njump 3\n");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.out.find("script line 2"), std::string::npos) << unknown.out;

    // A variable without a value makes the line a bad one; it is not replaced by empty text.
    RunResult undefinedVar = RunHost("host", "send ${NOPE}\n");
    EXPECT_EQ(undefinedVar.status, 2);
    EXPECT_NE(undefinedVar.out.find("script line 1"), std::string::npos);

    RunResult badFrames = RunHost("host", "frames x\n");
    EXPECT_EQ(badFrames.status, 2);

    RunResult network =
        RunHost("host", "network off\nframes 1\nnetwork on\nframes 1\nnetwork maybe\n");
    EXPECT_EQ(network.status, 2) << network.out;
    EXPECT_NE(network.out.find("script line 5"), std::string::npos) << network.out;
}

TEST(ScriptedHost, TheViewerAsksForTheServerAtItsFirstFrames) {
    // Without --log the output holds just what the viewer sends, here a single "0".
    RunResult r = RunHost("host", "wait 0 5\nframes 1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, ">> 0\n");
}

TEST(ScriptedHost, WaitTimesOutWithStatusThree) {
    // A wait that runs out has its own status, 3, apart from the 2 of a bad script line.
    RunResult r = RunHost("host", "frames 3\nwait 6 0.2\n");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("timed out waiting for 6"), std::string::npos) << r.out;
}

// The waits for a panel, a file and a still picture: each ends when its condition holds, times
// out with status 3, and rejects bad arguments with status 2.
TEST(ScriptedHost, PanelFileAndStillWaits) {
    const std::string present =
        ::testing::TempDir() + "orvex_present_" + std::to_string(::getpid());
    // The temporary stream closes at the end of the statement, so the file exists before the first
    // host starts.
    std::ofstream(present) << "x";
    const std::string absent = present + ".absent";
    struct Case {
        std::string line;
        int status;
        std::string text;
    };
    // A successful wait is recognised by the stats after it. The file that exists costs no frame:
    // the count is still the 3 run beforehand, and the comma rules out 30 and up. The still wait
    // adds 1 drawn and 5 unchanged frames to those 3, giving 9.
    const Case cases[] = {
        {"wait-panel NoSuchPanel 0.2", 3, "timed out waiting for the panel NoSuchPanel"},
        {"wait-panel", 2, "usage: wait-panel"},
        {"wait-panel UI_Loading 0", 2, "usage: wait-panel"},
        {"wait-file " + absent + " 0.2", 3, "timed out waiting for the file " + absent},
        {"wait-file " + present + " 0.2", 0, "\"frames\":3,"},
        {"wait-file", 2, "wait-file needs a path"},
        // The first frame shows the empty scene for the first time: it is drawn, then five
        // frames show nothing new.
        {"wait-still 5 10", 0, "\"frames\":9,\"frames_drawn\":1"},
        {"wait-still 0", 2, "usage: wait-still"},
        {"wait-still 5 x", 2, "usage: wait-still"},
    };
    for (const Case& c : cases) {
        RunResult r = RunHost("host", "frames 3\n" + c.line + "\nstats\n");
        EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << c.line << "\n" << r.out;
    }
    std::remove(present.c_str());
}

TEST(ScriptedHost, HelpDescribesTheActions) {
    RunResult r = RunHost("host --help", "");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"send <message>", "frames <n>", "wait <text> [seconds]",
                             "network on|off", "--log", "--var"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(ScriptedHost, StatsPrintOneJsonLineAndCacheActionsRun) {
    // The bad line comes last on purpose: the output of the actions before it is still there to
    // check.
    RunResult r = RunHost("host", "frames 3\nstats\ncache-purge\nredraw\nprefetch\n");
    EXPECT_EQ(r.status, 2) << r.out; // prefetch without a scene name is a bad line
    const size_t open = r.out.find("{\"frame_ms\":");
    // Must stop the test here: substr would throw if the start were npos.
    ASSERT_NE(open, std::string::npos) << r.out;
    const std::string line = r.out.substr(open, r.out.find('\n', open) - open);
    for (const char* key : {"\"draw_calls\":", "\"triangles\":", "\"resident_bytes\":{\"meshes\":",
                            "\"textures\":", "\"archives_loaded\":", "\"requests_running\":",
                            "\"requests_waiting\":", "\"cache_bytes\":", "\"frames\":3"})
        EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
    // The closing brace before the line break shows that the object fits on one line.
    EXPECT_EQ(line.back(), '}');
    EXPECT_NE(r.out.find("redraw 1"), std::string::npos) << "nothing was drawn yet";
}
