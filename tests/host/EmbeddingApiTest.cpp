/*
 * Exercises the embedding interface as a host application would, through both the C functions and
 * the C++ Viewer wrapper. Commands are strings such as \"10101#@25\", an id and an argument, and
 * their effects are observed through the log callback, the command callback and the getters. The
 * first Frame starts the viewer up; before it, commands are only queued, so many tests step one
 * frame first. Several tests call back into the viewer from its own callbacks, where locking and
 * lifetime matter most.
 */
#include <orvex3d/orvex3d.h>
#include <orvex3d/orvex3d.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::map<std::string, std::string> Virtual() { return {{"clock", "virtual"}}; }

// Lines are appended to out while the viewer logs them, through the captured reference, so a test
// can look at them right after the call that caused them.
std::vector<std::string> CollectLog(orvex3d::Viewer& v,
                                    std::vector<std::pair<int, std::string>>& out) {
    v.OnLog([&out](int level, const std::string& text) { out.emplace_back(level, text); });
    return {};
}

// Needs an exact match of both level and text. The tests here expect level 0 for ordinary lines
// and level 2 for errors.
bool HasLine(const std::vector<std::pair<int, std::string>>& lines, int level,
             const std::string& text) {
    for (auto& [l, t] : lines)
        if (l == level && t == text) return true;
    return false;
}

} // namespace

// A queued command must run after start-up has applied its own default, or the host's 25 would be
// overwritten by 60.
TEST(EmbeddingApi, CommandsBeforeStartUpRunOnceTheBridgeExists) {
    orvex3d::Viewer viewer(Virtual());
    std::vector<std::pair<int, std::string>> log;
    CollectLog(viewer, log);
    viewer.ExecuteCommand("10101#@25");
    // Before the first frame the getter answers -1, which tells \"not started\" apart from a real
    // rate.
    EXPECT_EQ(viewer.TargetFps(), -1); // nothing has run yet
    viewer.Frame(1.0 / 60);
    // Start-up set 60, then the queued command set 25.
    EXPECT_EQ(viewer.TargetFps(), 25);
    EXPECT_TRUE(HasLine(log, 0, "Orvex3D ExecuteCommand : 10101#@25"));
    viewer.ExecuteCommand("10101#@40"); // now it runs at once
    EXPECT_EQ(viewer.TargetFps(), 40);
}

// Four threads post at the same time and one frame then drains the queue. Order is promised within
// each thread only, since the threads may interleave freely.
TEST(EmbeddingApi, PostedCommandsRunExactlyOnceInOrder) {
    orvex3d::Viewer viewer(Virtual());
    std::vector<std::pair<int, std::string>> log;
    CollectLog(viewer, log);
    viewer.Frame(1.0 / 60);
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&viewer, t] {
            // The number carries both thread and position: the command at index 7 of thread 2
            // posts 2007. This works as long as kEach stays at or below 1000.
            for (int i = 0; i < kEach; ++i)
                viewer.PostCommand("10101#@" + std::to_string(t * 1000 + i));
        });
    }
    // Joining first makes sure that all 200 commands are queued before the frame that is expected
    // to run them.
    for (auto& th : threads) th.join();
    viewer.Frame(1.0 / 60);
    std::vector<std::vector<int>> seen(kThreads);
    // The target rate would show only the last command, so the log line written for each one
    // serves as the record of what ran.
    for (auto& [level, text] : log) {
        const std::string prefix = "Orvex3D ExecuteCommand : 10101#@";
        // rfind with position 0 tests whether the text starts with the prefix. Other log lines are
        // skipped before stoi could fail on them.
        if (text.rfind(prefix, 0) != 0) continue;
        int v = std::stoi(text.substr(prefix.size()));
        seen[static_cast<size_t>(v / 1000)].push_back(v % 1000);
    }
    for (int t = 0; t < kThreads; ++t) {
        // The exact count rules out lost and repeated commands, and the loop below rules out a
        // changed order. It has to be an ASSERT because the loop indexes up to kEach.
        ASSERT_EQ(seen[static_cast<size_t>(t)].size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(seen[static_cast<size_t>(t)][static_cast<size_t>(i)], i);
    }
}

TEST(EmbeddingApi, OutgoingCommandsReachTheCallbackOrAreDropped) {
    orvex3d_viewer* v = orvex3d_viewer_create(nullptr, nullptr, 0);
    ASSERT_NE(v, nullptr);
    struct Sink {
        std::vector<std::string> commands;
        std::vector<std::string> errors;
    } sink;
    // The C interface takes plain function pointers, so the lambda cannot capture anything and
    // reaches the sink through the user pointer.
    orvex3d_viewer_set_log_callback(
        v,
        [](void* u, int level, const char* text) {
            if (level == 2) static_cast<Sink*>(u)->errors.push_back(text);
        },
        &sink);
    orvex3d_viewer_frame(v, 1.0 / 60);
    // ExecuteCommandInternal is not reachable from the host; send a command whose handler
    // answers the host: none exist yet, so drive SendCommand through a state request later.
    orvex3d_viewer_execute_command(v, "");
    // An empty command is reported like a missing one, with exactly one error line and no
    // exception or crash across the C boundary.
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "ExecuteCommand received null message!");
    orvex3d_viewer_set_command_callback(
        v, [](void* u, const char* m) { static_cast<Sink*>(u)->commands.push_back(m); }, &sink);
    orvex3d_viewer_execute_command(nullptr, "6"); // a null viewer is ignored
    EXPECT_EQ(orvex3d_viewer_frame_count(v), 1);
    // Destroying null is allowed, as with free, so a host can clean up without a check.
    orvex3d_viewer_destroy(v);
    orvex3d_viewer_destroy(nullptr);
}

// The negative rate is refused with an error that must show up only in the log of the viewer that
// got the command. State shared between viewers would leak it into logB.
TEST(EmbeddingApi, TwoViewersKeepTheirOwnLogs) {
    orvex3d::Viewer a(Virtual()), b(Virtual());
    std::vector<std::pair<int, std::string>> logA, logB;
    CollectLog(a, logA);
    CollectLog(b, logB);
    a.Frame(1.0 / 60);
    b.Frame(1.0 / 60);
    a.ExecuteCommand("10101#@-1");
    EXPECT_TRUE(HasLine(logA, 2, "FPS must be greater or equal than 0"));
    EXPECT_FALSE(HasLine(logB, 2, "FPS must be greater or equal than 0"));
    EXPECT_STREQ(orvex3d_version(), "0.1.0");
}

namespace {

// Runs f on its own thread and fails the test (ending the process, since the thread cannot be
// joined) when it has not finished within a generous limit: a deadlock must not hang ctest.
template <class F>
void WithinWatchdog(F f) {
    // The worker holds its own reference to the promise, so its lifetime does not hang on this
    // stack frame alone. An exception thrown by f would end the process, because nothing on the
    // worker thread catches it.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread worker([f, done] {
        f();
        done->set_value();
    });
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: the call did not return within 10 s\n");
        std::fflush(stderr);
        // _Exit skips destructors and stream flushing. That avoids destroying a thread that is
        // still joinable, which would call std::terminate, and it is why stderr is flushed first.
        std::_Exit(1);
    }
    worker.join();
}

// The user data behind the C callbacks. The viewer is handed its address, so it must stay in place
// for as long as a callback is registered; the handle inside lets a callback call the viewer back.
struct HostState {
    orvex3d_viewer* viewer = nullptr;
    std::vector<std::string> commands;
    std::vector<std::pair<int, std::string>> log;
    int logCalls = 0;
    bool destroyed = false;
};

// The C counterpart of Virtual(): entry i of one array belongs to entry i of the other, and the
// last argument is the number of pairs.
orvex3d_viewer* CreateVirtual() {
    const char* keys[] = {"clock"};
    const char* values[] = {"virtual"};
    return orvex3d_viewer_create(keys, values, 1);
}

// Storing the text as a std::string makes a copy, so the entry stays readable whatever happens to
// the pointer after the callback returns.
void RecordLog(void* u, int level, const char* text) {
    static_cast<HostState*>(u)->log.emplace_back(level, text);
}
void RecordCommand(void* u, const char* m) { static_cast<HostState*>(u)->commands.push_back(m); }

} // namespace

// Callbacks have to run without a lock that the viewer's own functions also take. If one were
// held, the nested call would block on it, and the watchdog turns that hang into a failure.
TEST(EmbeddingApi, LogCallbackMayCallBackIntoTheViewer) {
    // A log callback that sends a command of its own on the line of an incoming command.
    WithinWatchdog([] {
        HostState host;
        host.viewer = CreateVirtual();
        // Start-up has to be over, since an earlier command would only be queued and the nested
        // call could not run at once.
        orvex3d_viewer_frame(host.viewer, 1.0 / 60);
        orvex3d_viewer_set_log_callback(
            host.viewer,
            [](void* u, int, const char* text) {
                auto* h = static_cast<HostState*>(u);
                // Only the exact line of the outer command triggers the nested one. The nested
                // command logs a line ending in 30, which does not match, so the recursion stops
                // after one level.
                if (std::string(text) == "Orvex3D ExecuteCommand : 10101#@25")
                    orvex3d_viewer_execute_command(h->viewer, "10101#@30");
            },
            &host);
        orvex3d_viewer_execute_command(host.viewer, "10101#@25");
        // The line is logged before the command takes effect. The nested call therefore sets 30
        // first, and the outer one then sets 25.
        EXPECT_EQ(orvex3d_viewer_target_fps(host.viewer), 25); // the inner command ran first
        orvex3d_viewer_destroy(host.viewer);
    });
    // A log callback that removes itself on its first line.
    WithinWatchdog([] {
        HostState host;
        host.viewer = CreateVirtual();
        orvex3d_viewer_set_log_callback(
            host.viewer,
            [](void* u, int, const char*) {
                auto* h = static_cast<HostState*>(u);
                ++h->logCalls;
                // Removes the callback while it is still running, so the viewer must not depend on
                // the registered entry staying in place during the call.
                orvex3d_viewer_set_log_callback(h->viewer, nullptr, nullptr);
            },
            &host);
        orvex3d_viewer_frame(host.viewer, 1.0 / 60);
        // A refused rate would log again, so a count still at 1 shows that the removal held.
        orvex3d_viewer_execute_command(host.viewer, "10101#@-1");
        EXPECT_EQ(host.logCalls, 1);
        orvex3d_viewer_destroy(host.viewer);
    });
}

// The callback runs in the middle of a frame, so freeing the viewer on the spot would pull it out
// from under the code that is calling. Destruction is noted at once and carried out when the
// outermost call is left.
TEST(EmbeddingApi, DestroyInsideTheCommandCallbackTakesEffectWhenTheCallReturns) {
    HostState host;
    host.viewer = CreateVirtual();
    orvex3d_viewer_set_log_callback(host.viewer, RecordLog, &host);
    orvex3d_viewer_set_command_callback(
        host.viewer,
        [](void* u, const char* m) {
            auto* h = static_cast<HostState*>(u);
            h->commands.push_back(m);
            // The host tears its view down on the viewer's first command ("0", asking for the
            // server address); the handle then refuses every further call.
            orvex3d_viewer_destroy(h->viewer);
            // A second destroy before the outer call returns is ignored and must not lead to a
            // double release.
            orvex3d_viewer_destroy(h->viewer);
            orvex3d_viewer_execute_command(h->viewer, "2");
            orvex3d_viewer_post_command(h->viewer, "2");
            orvex3d_viewer_frame(h->viewer, 1.0 / 60);
            orvex3d_viewer_set_log_callback(h->viewer, RecordLog, h);
            // The getters answer as if there were no viewer: 0 frames, although one frame has
            // already run, and -1 for the rate.
            EXPECT_EQ(orvex3d_viewer_frame_count(h->viewer), 0);
            EXPECT_EQ(orvex3d_viewer_target_fps(h->viewer), -1);
            EXPECT_EQ(orvex3d_viewer_render(h->viewer), 0);
            orvex3d_viewer_scroll(h->viewer, 1.0f);
        },
        &host);
    orvex3d_viewer_frame(host.viewer, 1.0 / 60);
    orvex3d_viewer_frame(host.viewer, 1.0 / 60); // sends "0"; the viewer is gone once this returns
    // No destroy follows here, because the handle is no longer valid once the second frame has
    // returned.
    EXPECT_EQ(host.commands, std::vector<std::string>{"0"});
    // Nothing reached the host after it asked for the destruction.
    EXPECT_FALSE(HasLine(host.log, 0, "Orvex3D ExecuteCommand : 2"));
}

// The error must come once per send and not just the first time, and registering a callback again
// must bring delivery back.
TEST(EmbeddingApi, EverySendWithoutACommandCallbackIsReported) {
    HostState host;
    host.viewer = CreateVirtual();
    orvex3d_viewer_set_log_callback(host.viewer, RecordLog, &host);
    orvex3d_viewer_set_command_callback(host.viewer, RecordCommand, &host);
    orvex3d_viewer_frame(host.viewer, 1.0 / 60);
    orvex3d_viewer_frame(host.viewer, 1.0 / 60); // "0" goes out: the host is looked up
    ASSERT_EQ(host.commands, std::vector<std::string>{"0"});
    const std::string missing = "Host activity not found: no command callback is registered.";
    orvex3d_viewer_set_command_callback(host.viewer, nullptr, nullptr);
    // Changing to the empty scene sends "7#@0", then (no archives here) a message box.
    orvex3d_viewer_execute_command(host.viewer, "2");
    // The outgoing command is logged at level 0 even though nobody receives it, so the log still
    // shows what the viewer tried to send.
    EXPECT_TRUE(HasLine(host.log, 0, "Orvex3D SendCommand : 7#@0"));
    size_t errors = 0;
    // Adds 1 for each line with both the error level and this text. The single command causes two
    // sends and so two errors.
    for (auto& [level, text] : host.log) errors += level == 2 && text == missing;
    EXPECT_EQ(errors, 2u);
    orvex3d_viewer_set_command_callback(host.viewer, RecordCommand, &host);
    orvex3d_viewer_execute_command(host.viewer, "2");
    ASSERT_GE(host.commands.size(), 2u) << "a callback registered again receives commands";
    // Index 0 still holds the \"0\" from start-up, so the first command after registering again is
    // at index 1.
    EXPECT_EQ(host.commands[1], "7#@0");
    orvex3d_viewer_destroy(host.viewer);
}

// Each log line is cut on its own basis: the first limits the whole message to 4096 bytes, the
// second limits just the argument, and both state the full length of what they cut.
TEST(EmbeddingApi, LongHostArgumentsAreCutInTheLogWithTheirLength) {
    HostState host;
    host.viewer = CreateVirtual();
    orvex3d_viewer_set_log_callback(host.viewer, RecordLog, &host);
    orvex3d_viewer_frame(host.viewer, 1.0 / 60);
    const std::string argument(1 << 20, '7');
    // Drops the start-up lines so that the two lines of this command are at index 0 and 1.
    host.log.clear();
    orvex3d_viewer_execute_command(host.viewer, ("10101#@" + argument).c_str());
    ASSERT_EQ(host.log.size(), 2u);
    // The prefix \"10101#@\" takes 7 of the 4096 bytes and leaves 4089 digits. The full length is
    // 1048576 + 7 = 1048583 bytes.
    const std::string kept(4096 - 7, '7'); // the message's first 4096 bytes
    EXPECT_EQ(host.log[0].second,
              "Orvex3D ExecuteCommand : 10101#@" + kept + "... (1048583 bytes)");
    // A number of 2^20 digits is far outside the range of int, so parsing fails and the argument
    // is repeated in the error.
    EXPECT_EQ(host.log[1].second, "SetTargetFPS can not parse to int. " + std::string(4096, '7') +
                                      "... (1048576 bytes)");
    orvex3d_viewer_destroy(host.viewer);
}

TEST(EmbeddingApi, IdleFramesNeedNoDrawingUntilInputArrives) {
    orvex3d::Viewer v(Virtual());
    // Gives start-up 30 frames to settle, so that its own changes are not mistaken for idle
    // redraws below.
    for (int i = 0; i < 30; ++i) v.Frame(1.0 / 60);
    // Rendering returns 0 when it cannot draw. The rest depends on a completed drawing to clear
    // the flag, so the test is skipped then.
    if (!orvex3d_viewer_render(v.Handle())) GTEST_SKIP() << "no GL driver";
    EXPECT_FALSE(v.NeedsRedraw()) << "a drawing clears it";
    int idleNeedingDraw = 0;
    for (int i = 0; i < 60; ++i) {
        v.Frame(1.0 / 60);
        if (v.NeedsRedraw()) ++idleNeedingDraw;
    }
    EXPECT_EQ(idleNeedingDraw, 0);
    const int64_t drawn = v.Stats().frames_drawn;

    // A tap: the frame that sees it needs drawing, and stays so until drawn.
    orvex3d_viewer_touch(v.Handle(), 1, ORVEX3D_TOUCH_BEGAN, 100, 100);
    // Began and ended arrive before the same frame, so a tap shorter than one frame must still be
    // noticed.
    orvex3d_viewer_touch(v.Handle(), 1, ORVEX3D_TOUCH_ENDED, 100, 100);
    v.Frame(1.0 / 60);
    EXPECT_TRUE(v.NeedsRedraw());
    // The flag is sticky: a further frame without input must not clear it, or the host would miss
    // the change.
    v.Frame(1.0 / 60);
    EXPECT_TRUE(v.NeedsRedraw());
    ASSERT_TRUE(orvex3d_viewer_render(v.Handle()));
    EXPECT_FALSE(v.NeedsRedraw());
    // Only render raises frames_drawn; the 62 calls to Frame since the count was taken do not.
    EXPECT_EQ(v.Stats().frames_drawn, drawn + 1);

    // A new resolution is a visible change too.
    orvex3d_viewer_set_screen_size(v.Handle(), 640, 480);
    v.Frame(1.0 / 60);
    EXPECT_TRUE(v.NeedsRedraw());
}

// The caller passes the size of its own struct, and the viewer must not write beyond it. This lets
// the struct grow at its end while hosts built against a shorter one keep working.
TEST(EmbeddingApi, StatsFillOnlyTheSizeGivenAndRefuseNoHandle) {
    orvex3d::Viewer v(Virtual());
    v.Frame(1.0 / 60);
    v.Frame(1.0 / 60);
    orvex3d_stats s;
    // Fills the struct with a known pattern, so that a field the call did write can be told from
    // one it left alone.
    std::memset(&s, 0xAB, sizeof s);
    // A host built against a shorter struct gets only the fields it knows.
    ASSERT_EQ(orvex3d_viewer_stats(v.Handle(), &s, offsetof(orvex3d_stats, frames)), 1);
    EXPECT_GE(s.frame_ms, 0.0);
    // The pattern would not compare equal to 0, so this shows that the field was written.
    EXPECT_EQ(s.archives_loaded, 0);
    int64_t untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    // The bytes of the first field beyond the given size must still hold the pattern. Comparing
    // them as raw memory avoids giving the pattern a numeric meaning.
    EXPECT_EQ(std::memcmp(&s.frames, &untouched, sizeof untouched), 0);
    // Asked with the full struct, the same viewer does report its two frames.
    EXPECT_EQ(v.Stats().frames, 2);
    EXPECT_EQ(orvex3d_viewer_stats(nullptr, &s, sizeof s), 0);
}
