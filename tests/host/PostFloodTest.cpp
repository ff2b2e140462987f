// Commands posted from several host threads while the viewer thread runs frames: every command
// runs exactly once, each thread's commands in the order it posted them. The viewer's own log
// line for every received command ("Orvex3D ExecuteCommand : " + message) is the probe. This
// program also runs under ThreadSanitizer (the tsan preset's "threads" label).
#include <orvex3d/orvex3d.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* RECEIVED = "Orvex3D ExecuteCommand : ";
// Code 4 is part of the protocol but has no handler: each post costs only its log line.
constexpr const char* PROBE_PREFIX = "4#@";

struct Probe {
    orvex3d_viewer* viewer = nullptr;
    int threads = 0;
    // Next sequence number expected from each thread, and what went wrong.
    std::vector<long> next;
    long received = 0;
    long outOfOrder = 0;
    long malformed = 0;
    // Frames in which at least one probe command ran.
    int64_t lastFrame = -1;
    int framesWithCommands = 0;
};

void OnLog(void* user, int, const char* text) {
    auto* p = static_cast<Probe*>(user);
    const std::string line(text);
    const std::string prefix = std::string(RECEIVED) + PROBE_PREFIX;
    if (line.rfind(prefix, 0) != 0) return;
    ++p->received;
    const int64_t frame = orvex3d_viewer_frame_count(p->viewer);
    if (frame != p->lastFrame) {
        p->lastFrame = frame;
        ++p->framesWithCommands;
    }
    // "<thread>:<seq>"
    const std::string arg = line.substr(prefix.size());
    const size_t colon = arg.find(':');
    if (colon == std::string::npos) {
        ++p->malformed;
        return;
    }
    const int t = std::atoi(arg.substr(0, colon).c_str());
    const long seq = std::atol(arg.substr(colon + 1).c_str());
    if (t < 0 || t >= p->threads) {
        ++p->malformed;
        return;
    }
    if (seq != p->next[static_cast<size_t>(t)]) ++p->outOfOrder;
    p->next[static_cast<size_t>(t)] = seq + 1;
}

} // namespace

TEST(PostFlood, HundredThousandPostsFromFourThreadsRunOnceEachInThreadOrder) {
    constexpr int kThreads = 4;
    constexpr long kEach = 25'000;
    // Each thread waits for a new frame after every chunk, so posting and frames interleave
    // whatever the scheduler does.
    constexpr long kChunk = 2'500;

    const char* keys[] = {"clock"};
    const char* values[] = {"virtual"};
    orvex3d_viewer* viewer = orvex3d_viewer_create(keys, values, 1);
    ASSERT_NE(viewer, nullptr);
    Probe probe;
    probe.viewer = viewer;
    probe.threads = kThreads;
    probe.next.assign(kThreads, 0);
    orvex3d_viewer_set_log_callback(viewer, OnLog, &probe);
    orvex3d_viewer_frame(viewer, 1.0 / 60); // start-up: the host bridge exists from here on

    // Frames run on this thread (the viewer thread); the count is what the posters wait on.
    std::atomic<int64_t> frames{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([viewer, t, &frames, &finished] {
            std::string message;
            for (long seq = 0; seq < kEach; ++seq) {
                if (seq > 0 && seq % kChunk == 0) {
                    const int64_t seen = frames.load();
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (frames.load() == seen && std::chrono::steady_clock::now() < limit)
                        std::this_thread::yield();
                }
                message = PROBE_PREFIX + std::to_string(t) + ":" + std::to_string(seq);
                orvex3d_viewer_post_command(viewer, message.c_str());
            }
            finished.fetch_add(1);
        });
    }
    // A generous watchdog against a hang, not a speed expectation.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished.load() < kThreads && std::chrono::steady_clock::now() < deadline) {
        orvex3d_viewer_frame(viewer, 1.0 / 60);
        frames.fetch_add(1);
    }
    for (auto& th : posters) th.join();
    ASSERT_EQ(finished.load(), kThreads) << "the posting threads did not finish";
    // Whatever was posted after the last frame runs in the next one.
    orvex3d_viewer_frame(viewer, 1.0 / 60);
    const long afterDrain = probe.received;
    orvex3d_viewer_frame(viewer, 1.0 / 60);

    EXPECT_EQ(probe.received, kThreads * kEach);
    EXPECT_EQ(probe.received, afterDrain) << "a command ran a second time";
    EXPECT_EQ(probe.outOfOrder, 0);
    EXPECT_EQ(probe.malformed, 0);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(probe.next[static_cast<size_t>(t)], kEach) << t;
    // The posts really were spread over frames running at the same time.
    EXPECT_GE(probe.framesWithCommands, static_cast<int>(kEach / kChunk));
    orvex3d_viewer_destroy(viewer);
}
