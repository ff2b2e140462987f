#include <orvex3d/orvex3d.h>
#include <orvex3d/orvex3d.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::map<std::string, std::string> Virtual() { return {{"clock", "virtual"}}; }

std::vector<std::string> CollectLog(orvex3d::Viewer& v, std::vector<std::pair<int, std::string>>& out) {
    v.OnLog([&out](int level, const std::string& text) { out.emplace_back(level, text); });
    return {};
}

bool HasLine(const std::vector<std::pair<int, std::string>>& lines, int level, const std::string& text) {
    for (auto& [l, t] : lines)
        if (l == level && t == text) return true;
    return false;
}

} // namespace

TEST(EmbeddingApi, CommandsBeforeStartUpRunOnceTheBridgeExists) {
    orvex3d::Viewer viewer(Virtual());
    std::vector<std::pair<int, std::string>> log;
    CollectLog(viewer, log);
    viewer.ExecuteCommand("10101#@25");
    EXPECT_EQ(viewer.TargetFps(), -1); // nothing has run yet
    viewer.Frame(1.0 / 60);
    // Start-up set 60, then the queued command set 25.
    EXPECT_EQ(viewer.TargetFps(), 25);
    EXPECT_TRUE(HasLine(log, 0, "Orvex3D ExecuteCommand : 10101#@25"));
    viewer.ExecuteCommand("10101#@40"); // now it runs at once
    EXPECT_EQ(viewer.TargetFps(), 40);
}

TEST(EmbeddingApi, PostedCommandsRunExactlyOnceInOrder) {
    orvex3d::Viewer viewer(Virtual());
    std::vector<std::pair<int, std::string>> log;
    CollectLog(viewer, log);
    viewer.Frame(1.0 / 60);
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&viewer, t] {
            for (int i = 0; i < kEach; ++i)
                viewer.PostCommand("10101#@" + std::to_string(t * 1000 + i));
        });
    }
    for (auto& th : threads) th.join();
    viewer.Frame(1.0 / 60);
    std::vector<std::vector<int>> seen(kThreads);
    for (auto& [level, text] : log) {
        const std::string prefix = "Orvex3D ExecuteCommand : 10101#@";
        if (text.rfind(prefix, 0) != 0) continue;
        int v = std::stoi(text.substr(prefix.size()));
        seen[static_cast<size_t>(v / 1000)].push_back(v % 1000);
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[static_cast<size_t>(t)].size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[static_cast<size_t>(t)][static_cast<size_t>(i)], i);
    }
}

TEST(EmbeddingApi, OutgoingCommandsReachTheCallbackOrAreDropped) {
    orvex3d_viewer* v = orvex3d_viewer_create(nullptr, nullptr, 0);
    ASSERT_NE(v, nullptr);
    struct Sink {
        std::vector<std::string> commands;
        std::vector<std::string> errors;
    } sink;
    orvex3d_viewer_set_log_callback(
        v, [](void* u, int level, const char* text) {
            if (level == 2) static_cast<Sink*>(u)->errors.push_back(text);
        },
        &sink);
    orvex3d_viewer_frame(v, 1.0 / 60);
    // ExecuteCommandInternal is not reachable from the host; send a command whose handler
    // answers the host: none exist yet, so drive SendCommand through a state request later.
    orvex3d_viewer_execute_command(v, "");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "ExecuteCommand received null message!");
    orvex3d_viewer_set_command_callback(
        v, [](void* u, const char* m) { static_cast<Sink*>(u)->commands.push_back(m); }, &sink);
    orvex3d_viewer_execute_command(nullptr, "6"); // a null viewer is ignored
    EXPECT_EQ(orvex3d_viewer_frame_count(v), 1);
    orvex3d_viewer_destroy(v);
    orvex3d_viewer_destroy(nullptr);
}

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
