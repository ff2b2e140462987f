// Two viewers in one process, each on its own thread against its own project server with its
// own key pair: every request carries its own viewer's token, and nothing of one viewer's
// state (keys, token cache, record registry, panel classes) reaches the other.
#include <host/Viewer.h>
#include <support/NetFixture.h>
#include <tools/server/ProjectServer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvex {
namespace {

std::string UserData(const std::string& userid) {
    return R"({"userid":")" + userid +
           R"(","platform":5,"organ_id":1,"organ_node":1,"config_gis":"config_gis.json","authority":"1010"})";
}

// One project server with its key pair, and the viewer that talks to it.
struct Side {
    std::string userid;
    test::TestKeyPair keys;
    std::unique_ptr<server::ProjectServer> server;
    std::filesystem::path cache;
    // What the viewer's thread saw.
    std::vector<std::string> sent;
    std::vector<std::string> errors;
    bool ready = false;
};

// Runs one viewer's whole start-up on the calling thread: the server address when asked, the
// user data once the system is up, until the viewer reports every manager ready.
void RunViewer(Side& side, std::atomic<int>& started) {
    Settings settings;
    settings.Set("clock", "virtual");
    settings.Set("server_public_key", side.keys.publicPem);
    settings.Set("cache_dir", side.cache.string());
    Viewer viewer(std::move(settings));
    viewer.SetCommandCallback([&](const std::string& m) { side.sent.push_back(m); });
    viewer.SetLogCallback([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) side.errors.emplace_back(text);
    });
    // Both threads build their World and start up together, the moment the race used to bite.
    started.fetch_add(1);
    while (started.load() < 2) std::this_thread::yield();

    auto sentOnce = [&](const std::string& command) {
        for (const auto& s : side.sent)
            if (s == command) return true;
        return false;
    };
    bool gaveUrl = false, gaveUser = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!gaveUrl && sentOnce("0")) {
            viewer.ExecuteCommand("0#@" + side.server->BaseUrl());
            gaveUrl = true;
        }
        if (!gaveUser && sentOnce("1")) {
            viewer.ExecuteCommand("3#@" + UserData(side.userid));
            gaveUser = true;
        }
        if (sentOnce("2")) {
            side.ready = true;
            break;
        }
        viewer.Frame(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(TwoViewers, EachStartsUpAgainstItsOwnServerWithItsOwnKey) {
    Side sides[2];
    sides[0].userid = "u1001";
    sides[1].userid = "u1002";
    for (int i = 0; i < 2; ++i) {
        Side& s = sides[i];
        s.keys = test::MakeKeyPair();
        server::ProjectServerOptions o;
        o.dataDir = test::SampleServerDataDir();
        o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
        o.host = "127.0.0.1";
        o.port = 0;
        o.privateKeyPem = s.keys.privatePem;
        s.server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(s.server->Start(error)) << error;
        s.cache = std::filesystem::path(::testing::TempDir()) /
                  ("orvex_two_viewers_" + std::to_string(::getpid()) + "_" + std::to_string(i));
    }
    ASSERT_NE(sides[0].keys.publicPem, sides[1].keys.publicPem);

    std::atomic<int> started{0};
    std::thread a([&] { RunViewer(sides[0], started); });
    std::thread b([&] { RunViewer(sides[1], started); });
    a.join();
    b.join();

    for (int i = 0; i < 2; ++i) {
        Side& s = sides[i];
        const Side& other = sides[1 - i];
        SCOPED_TRACE(s.userid);
        EXPECT_TRUE(s.ready);
        // The server decrypted the token with its own private key: the viewer used its own
        // public key, and the identity is its own user's.
        EXPECT_GT(s.server->TotalOperations(), 0u);
        const std::string text = s.server->LastTokenText();
        EXPECT_NE(text.find("userid=" + s.userid + "&"), std::string::npos) << text;
        EXPECT_EQ(text.find(other.userid), std::string::npos) << text;
        // A token sent as plain text (a key erased by the other viewer) would show here.
        EXPECT_EQ(s.server->LastToken().find("userid="), std::string::npos);
        // No request was refused for its token, none went out without one.
        for (const auto& e : s.errors) {
            EXPECT_EQ(e.find("STATE_FORBIDDEN"), std::string::npos) << e;
            EXPECT_EQ(e.find("Token encryption failed"), std::string::npos) << e;
        }
        s.server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(s.cache, ec);
    }
}

} // namespace
} // namespace orvex
