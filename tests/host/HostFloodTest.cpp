// Floods of host commands through the embedding API: many mixed commands a frame, hostile
// arguments, every command code once, and scene commands alternating every frame while the
// scenes load from the project server. What the host sees (its callbacks) is checked, and for
// the scene flood the archive layer's reference counts.
#include <app/SystemManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/archive/Manifest.h>
#include <framework/XFramework.h>
#include <host/ViewerHandle.h>
#include <orvex3d/orvex3d.h>
#include <support/NetFixture.h>
#include <tools/server/ProjectServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvex {

namespace {

constexpr const char* RECEIVED = "Orvex3D ExecuteCommand : ";
constexpr const char* NO_CAMERA = "Camera is null! Need set camera config first.";
constexpr double FRAME = 1.0 / 60;

// What a host keeps of the viewer's callbacks.
struct Host {
    orvex3d_viewer* viewer = nullptr;
    std::vector<std::string> commands;
    std::vector<std::pair<int, std::string>> log;
    bool keepLog = true;
    // Optional per-line check (the mixed flood compares each line as it arrives).
    std::function<void(int, const std::string&)> onLine;
};

void OnCommand(void* user, const char* message) {
    static_cast<Host*>(user)->commands.emplace_back(message);
}
void OnLog(void* user, int level, const char* text) {
    auto* h = static_cast<Host*>(user);
    if (h->onLine) h->onLine(level, text);
    if (h->keepLog) h->log.emplace_back(level, text);
}

orvex3d_viewer* Create(const std::map<std::string, std::string>& settings, Host& host) {
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : settings) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    host.viewer = orvex3d_viewer_create(keys.data(), values.data(), keys.size());
    if (host.viewer) {
        orvex3d_viewer_set_command_callback(host.viewer, OnCommand, &host);
        orvex3d_viewer_set_log_callback(host.viewer, OnLog, &host);
    }
    return host.viewer;
}

// Whether every byte of the line is printable: valid UTF-8 without C0 or C1 controls or the
// Unicode line separators, so no line can pass for two in any reader.
bool IsOneCleanLine(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || c > 0xF4 || i + len > s.size()) return false;
        uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) return false;
        i += len;
    }
    return true;
}

// One kind of command of the mixed flood: how a message is made from a number, and the log
// lines the viewer writes after its "received" line.
struct MixedCase {
    const char* name;
    std::function<std::string(int)> message;
    std::function<std::vector<std::pair<int, std::string>>(int)> lines;
    // The frame rate this command leaves (-1: unchanged).
    std::function<int(int)> fps = [](int) { return -1; };
    // The "received" line, when it is not the message itself.
    std::function<std::string(const std::string&)> received = [](const std::string& m) {
        return RECEIVED + m;
    };
};

using Lines = std::vector<std::pair<int, std::string>>;
constexpr int ERR = 2;

std::vector<MixedCase> MixedCases() {
    auto none = [](int) { return Lines{}; };
    auto num = [](const char* code) {
        return [code](int n) { return std::string(code) + "#@" + std::to_string(n); };
    };
    auto fixed = [](std::string m) { return [m](int) { return m; }; };
    auto error = [](std::string text) { return [text](int) { return Lines{{ERR, text}}; }; };
    return {
        {"fps", num("10101"), none, [](int n) { return n; }},
        {"fps negative", [](int n) { return "10101#@-" + std::to_string(n + 1); },
         error("FPS must be greater or equal than 0")},
        {"fps not a number", [](int n) { return "10101#@x" + std::to_string(n); },
         [](int n) {
             return Lines{{ERR, "SetTargetFPS can not parse to int. x" + std::to_string(n)}};
         }},
        // The camera manager has no camera before the first scene: it says so for each
        // command it cannot carry out.
        {"resolution",
         [](int n) { return "10100#@" + std::to_string(640 + n) + "#@" + std::to_string(480 + n); },
         error(NO_CAMERA)},
        {"resolution one part", num("10100"),
         error("Resolution data length must be greater than 2!")},
        {"resolution not numbers", fixed("10100#@1920#@x"), none},
        {"resolution empty", fixed("10100#@"), error("Data is null!")},
        {"camera control", [](int n) { return "1002#@" + std::to_string(n % 2); }, none},
        {"camera control not a number", fixed("1002#@on"),
         error("SetCameraControlEnabled can not parse to int. on")},
        {"terrain not a number", fixed("2001#@yes"),
         error("ShowTerrain can not parse to int. yes")},
        {"bridge location not a number", fixed("2002#@-"),
         error("ChangeBridgeLocation can not parse to int. -")},
        {"reset camera", fixed("8"), error(NO_CAMERA)},
        {"keyboard capture", fixed("10200#@1"), none},
        // The prediction view looks a prediction up only when the host picks another one.
        {"prediction pile", [](int n) { return "8002#@" + std::to_string(n + 1); },
         [lastPile = std::make_shared<int>(0)](int n) {
             if (std::exchange(*lastPile, n + 1) == n + 1) return Lines{};
             return Lines{{ERR, "ChangePredictionPile Current PredictData do not contains this "
                                "gp_id :" +
                                    std::to_string(n + 1)}};
         }},
        // The user data is logged by its length only.
        {"user data empty", fixed("3#@"), error("Data is null!"), [](int) { return -1; },
         [](const std::string&) { return std::string(RECEIVED) + "3#@(0 bytes)"; }},
        {"bridge without a unit", fixed("2000#@"), error("dataStr is null!")},
        {"tunnel without a unit", fixed("3000#@"), error("Data is null!")},
        {"beam yard without a unit", fixed("4000#@"), error("Data is null!")},
        {"unused code", num("4"), none},
        {"code without a handler", num("12345"), none},
        {"empty message", fixed(""), error("ExecuteCommand received null message!")},
        {"separator first", num("#@"), error("Input string was not in a correct format.")},
        {"code not a number", fixed("abc#@1"), error("Input string was not in a correct format.")},
        {"code too large", fixed("99999999999#@1"),
         error("Value was either too large or too small for an Int32.")},
    };
}

} // namespace

// 1,000 commands of every kind a frame for 600 frames, posted as a host thread does: each runs
// once, in order, with exactly its own log lines, and the last frame rate set is the one left.
TEST(HostFlood, ThousandMixedCommandsAFrameForSixHundredFrames) {
    constexpr int kFrames = 600, kPerFrame = 1000;
    Host host;
    host.keepLog = false;
    ASSERT_NE(Create({{"clock", "virtual"}}, host), nullptr);
    orvex3d_viewer_frame(host.viewer, FRAME);
    orvex3d_viewer_frame(host.viewer, FRAME); // the viewer asks for the server address ("0")

    const std::vector<MixedCase> cases = MixedCases();
    // Lines the viewer still owes, in order: each command's "received" line, then its own.
    std::deque<std::pair<int, std::string>> expected;
    long mismatches = 0, received = 0;
    std::string firstMismatch;
    host.onLine = [&](int level, const std::string& text) {
        if (text.rfind(RECEIVED, 0) == 0) ++received;
        if (!expected.empty() && expected.front().first == level &&
            expected.front().second == text) {
            expected.pop_front();
            return;
        }
        if (mismatches++ == 0)
            firstMismatch = text + " (expected: " +
                            (expected.empty() ? std::string("nothing") : expected.front().second) +
                            ")";
    };

    std::mt19937 rng(20240611);
    std::uniform_int_distribution<size_t> pick(0, cases.size() - 1);
    std::uniform_int_distribution<int> number(0, 240);
    int fps = orvex3d_viewer_target_fps(host.viewer);
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < kPerFrame; ++i) {
            const MixedCase& c = cases[pick(rng)];
            const int n = number(rng);
            const std::string message = c.message(n);
            orvex3d_viewer_post_command(host.viewer, message.c_str());
            expected.emplace_back(0, c.received(message));
            for (auto& line : c.lines(n)) expected.push_back(std::move(line));
            if (int set = c.fps(n); set >= 0) fps = set;
        }
        orvex3d_viewer_frame(host.viewer, FRAME);
        ASSERT_TRUE(expected.empty()) << "frame " << f << ": " << expected.size()
                                      << " lines missing, first " << expected.front().second;
    }
    EXPECT_EQ(received, long{kFrames} * kPerFrame);
    EXPECT_EQ(mismatches, 0) << firstMismatch;
    EXPECT_EQ(orvex3d_viewer_target_fps(host.viewer), fps);
    EXPECT_EQ(orvex3d_viewer_frame_count(host.viewer), kFrames + 2);
    // Nothing but the start-up question reached the host.
    EXPECT_EQ(host.commands, std::vector<std::string>{"0"});
    orvex3d_viewer_destroy(host.viewer);
}

// Arguments a careless or hostile host may send: line breaks that would start a forged log
// line, NUL bytes, invalid UTF-8 (also the two-byte NUL some hosts' string bridges produce),
// terminal escapes, Unicode line separators. Every line the viewer logs stays one clean line,
// and no forged line appears.
TEST(HostFlood, HostileArgumentsNeverForgeALogLine) {
    Host host;
    ASSERT_NE(Create({{"clock", "virtual"}}, host), nullptr);
    orvex3d_viewer_frame(host.viewer, FRAME);

    const std::string forged = "[E] Orvex3D forged";
    const std::vector<std::string> arguments = {
        "1\n" + forged,
        "1\r\n" + forged,
        "1\r" + forged,
        std::string("1\x85") + forged,          // a stray NEL byte
        "1\xC2\x85" + forged,                   // NEL as UTF-8
        "1\xE2\x80\xA8" + forged,               // line separator
        "1\xE2\x80\xA9" + forged,               // paragraph separator
        "\xC0\x80" + forged,                    // NUL as modified UTF-8
        "\xFF\xFE\xFD",                         // bytes that are never UTF-8
        "\xED\xA0\x80",                         // a surrogate
        "\xF4\x90\x80\x80",                     // beyond U+10FFFF
        "\xE6\x97",                             // a character cut short
        "\x1B[2J\x1B[31m" + forged + "\x1B[0m", // terminal escapes
        std::string(5000, '\n') + forged,       // past the log's cut
    };
    // Codes whose handlers log the argument (or part of it) and codes that only pass it on.
    const std::vector<std::string> codes = {"4",    "10101", "1002", "2001", "2002", "10100",
                                            "1001", "3",     "9001", "8001", "8003"};
    size_t lines = 0;
    for (const std::string& code : codes) {
        for (const std::string& argument : arguments) {
            SCOPED_TRACE(code + " / argument of " + std::to_string(argument.size()) + " bytes");
            const size_t before = host.log.size();
            orvex3d_viewer_execute_command(host.viewer, (code + "#@" + argument).c_str());
            ASSERT_GT(host.log.size(), before) << "the command's own line is missing";
            for (size_t i = before; i < host.log.size(); ++i) {
                const std::string& text = host.log[i].second;
                EXPECT_TRUE(IsOneCleanLine(text)) << text;
                EXPECT_NE(text.rfind(forged, 0), 0u) << text;
                EXPECT_NE(text.rfind("Orvex3D forged", 0), 0u) << text;
            }
            lines += host.log.size() - before;
        }
    }
    EXPECT_GE(lines, codes.size() * arguments.size());

    // A NUL byte ends a C string: through the C API the viewer sees the text before it, and
    // nothing after it reaches the log as a line of its own.
    const std::string withNul = std::string("4#@before") + '\0' + "\n" + forged;
    host.log.clear();
    orvex3d_viewer_execute_command(host.viewer, withNul.c_str());
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].second, std::string(RECEIVED) + "4#@before");
    // A host inside the process may hand over the bytes with their NUL (a string view): the
    // NUL is written escaped and the line stays one.
    host.log.clear();
    host.viewer->viewer->ExecuteCommand(withNul);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].second, std::string(RECEIVED) + "4#@before\\x00\\n" + forged);
    orvex3d_viewer_destroy(host.viewer);
}

namespace {

const char* const USER_DATA =
    R"({"userid":"u1001","platform":5,"organ_id":1,"organ_node":1,"config_gis":"config_gis.json","authority":"1111"})";

// A started viewer against the project server with the sample data and the packed archives,
// driven through the C API.
class ServedViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ProjectServerOptions o;
        o.dataDir = test::SampleServerDataDir();
        o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
        o.privateKeyPem = test::SampleKeyPair().privatePem;
        m_Server = std::make_unique<server::ProjectServer>(o);
        std::string error;
        ASSERT_TRUE(m_Server->Start(error)) << error;
        m_Cache = std::filesystem::path(::testing::TempDir()) /
                  ("orvex_host_flood_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_NE(Create({{"clock", "virtual"},
                          {"server_public_key", test::SampleKeyPair().publicPem},
                          {"cache_dir", m_Cache.string()}},
                         m_Host),
                  nullptr);
        ASSERT_TRUE(RunUntilSent("0"));
        orvex3d_viewer_execute_command(Viewer(), ("0#@" + m_Server->BaseUrl()).c_str());
        ASSERT_TRUE(RunUntilSent("1"));
        orvex3d_viewer_execute_command(Viewer(), (std::string("3#@") + USER_DATA).c_str());
        ASSERT_TRUE(RunUntilSent("2"));
    }
    void TearDown() override {
        if (m_Host.viewer) orvex3d_viewer_destroy(m_Host.viewer);
        m_Server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(m_Cache, ec);
    }

    orvex3d_viewer* Viewer() { return m_Host.viewer; }
    World& GetWorld() { return m_Host.viewer->viewer->GetWorld(); }

    void Frame() {
        orvex3d_viewer_frame(Viewer(), FRAME);
        // Loopback replies and archive reads take real time while frames run on the virtual
        // clock: a short pause lets them arrive.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // Runs frames until the viewer has sent `command` at or after index `from` of what the
    // host received; bounded by a generous real-time limit.
    bool RunUntilSent(const std::string& command, size_t from = 0, double maxSeconds = 40.0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            for (size_t i = from; i < m_Host.commands.size(); ++i)
                if (m_Host.commands[i] == command) return true;
            Frame();
        }
        return false;
    }
    // Runs frames until nothing loads or is requested, two frames in a row.
    bool RunUntilIdle(double maxSeconds = 40.0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        int idle = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            orvex3d_stats s{};
            orvex3d_viewer_stats(Viewer(), &s, sizeof s);
            idle = s.requests_running == 0 && s.requests_waiting == 0 && s.loads_running == 0
                       ? idle + 1
                       : 0;
            if (idle >= 2) return true;
            Frame();
        }
        return false;
    }
    // Every archive's reference count, once released archives have been unloaded.
    std::map<std::string, int> ReferenceCounts() {
        ArchiveManager* archives = ArchiveManager::Of(GetWorld());
        archives->DisposeNow();
        std::map<std::string, int> counts;
        if (const Manifest* manifest = archives->GetManifest())
            for (const auto& [name, entry] : manifest->Archives())
                if (int n = archives->ReferenceCount(name); n != 0) counts[name] = n;
        return counts;
    }
    XFSMState SystemState() {
        GetWorld().MakeCurrent();
        return XFramework::Existing()->GetManager<SystemManager>()->FSM().CurState();
    }

    std::unique_ptr<server::ProjectServer> m_Server;
    std::filesystem::path m_Cache;
    Host m_Host;
};

// A scene command of the host, the viewer's ready command for it, and its state.
struct SceneCommand {
    const char* send;
    const char* ready;
    XFSMState state;
};
const SceneCommand SCENES[] = {
    {"2", "2", XFSMState::Empty},
    {"1000", "1000", XFSMState::GIS},
    {"2000#@101", "2000#@101", XFSMState::BIMBridge},
    {"3000#@102", "3000#@102", XFSMState::BIMTunnel},
    {"4000#@103", "4000#@103", XFSMState::BIMBeam},
};

} // namespace

// The host switches scenes every frame while the scenes' archives and records load: the last
// command wins, no cancelled scene reports ready after it, and the archive reference counts
// come back to what that scene holds when entered once.
TEST_F(ServedViewerTest, SceneCommandsEveryFrameWhileLoadsRunEndAtTheLastOne) {
    const SceneCommand& last = SCENES[2]; // the bridge scene
    // Its baseline: entered once from the empty scene, everything loaded.
    size_t from = m_Host.commands.size();
    orvex3d_viewer_execute_command(Viewer(), last.send);
    ASSERT_TRUE(RunUntilSent(last.ready, from));
    ASSERT_TRUE(RunUntilIdle());
    const std::map<std::string, int> baseline = ReferenceCounts();
    ASSERT_FALSE(baseline.empty());
    from = m_Host.commands.size();
    orvex3d_viewer_execute_command(Viewer(), "2");
    ASSERT_TRUE(RunUntilSent("2", from));
    ASSERT_TRUE(RunUntilIdle());

    // First a command every frame (the next one arrives while the feature still fetches its
    // records), then a few frames apart (scenes get as far as loading their archives, or are
    // up, before they are left).
    constexpr int kCommands = 240;
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> pick(0, std::size(SCENES) - 1);
    std::uniform_int_distribution<int> gap(1, 40);
    int whileLoading = 0;
    for (int c = 0; c < kCommands; ++c) {
        const SceneCommand& s = c == kCommands - 1 ? last : SCENES[pick(rng)];
        orvex3d_stats st{};
        orvex3d_viewer_stats(Viewer(), &st, sizeof st);
        whileLoading += st.loads_running > 0 || st.requests_running > 0;
        if (c == kCommands - 1) from = m_Host.commands.size();
        orvex3d_viewer_execute_command(Viewer(), s.send);
        for (int f = c < kCommands / 2 ? 1 : gap(rng); f > 0; --f) Frame();
    }
    // The flood met loads in flight, or it tested nothing.
    EXPECT_GT(whileLoading, kCommands / 2);

    ASSERT_TRUE(RunUntilSent(last.ready, from));
    ASSERT_TRUE(RunUntilIdle());
    for (int i = 0; i < 60; ++i) Frame(); // late callbacks of cancelled work would show here
    EXPECT_EQ(SystemState(), last.state);
    EXPECT_EQ(GetWorld().ActiveSceneName(), "BIMBridge");
    const std::vector<std::string> after(m_Host.commands.begin() + static_cast<long>(from),
                                         m_Host.commands.end());
    EXPECT_EQ(after, (std::vector<std::string>{"7#@2", last.ready}));
    EXPECT_EQ(ReferenceCounts(), baseline);
}

// Each feature scene, entered and left for the empty scene once it is up: every archive
// reference it took is given back (the tunnel's rock-grade markers, copies of a panel that is
// hidden while they are made, once kept one each).
TEST_F(ServedViewerTest, LeavingAFeatureSceneGivesEveryReferenceBack) {
    // The first scene's way back sets the baseline: the loading panel, opened by the first
    // feature scene, stays loaded for the next one.
    std::map<std::string, int> baseline;
    for (size_t i = 1; i <= std::size(SCENES); ++i) {
        const SceneCommand& s = SCENES[i % std::size(SCENES) == 0 ? 1 : i];
        SCOPED_TRACE(s.send);
        size_t from = m_Host.commands.size();
        orvex3d_viewer_execute_command(Viewer(), s.send);
        ASSERT_TRUE(RunUntilSent(s.ready, from));
        ASSERT_TRUE(RunUntilIdle());
        from = m_Host.commands.size();
        orvex3d_viewer_execute_command(Viewer(), "2");
        ASSERT_TRUE(RunUntilSent("2", from));
        ASSERT_TRUE(RunUntilIdle());
        if (i == 1) baseline = ReferenceCounts();
        else EXPECT_EQ(ReferenceCounts(), baseline);
    }
}

// Every command code from 0 to 20000 once, each with a random argument, on a started viewer
// (the network reported down, so a random server address fetches nothing): each is received
// once, and afterwards the viewer still follows the host.
TEST_F(ServedViewerTest, EveryCodeOnceWithARandomArgument) {
    orvex3d_viewer_set_network_reachable(Viewer(), 0);
    Frame();
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> length(0, 48);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> digit('0', '9');
    const std::string pieces[] = {"#@", "{", "}", "\"", ":", ",", "-", "0", "[", "]"};
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    m_Host.keepLog = false;
    long received = 0;
    m_Host.onLine = [&](int, const std::string& text) { received += text.rfind(RECEIVED, 0) == 0; };
    for (int code = 0; code <= 20000; ++code) {
        std::string argument;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            switch (kind(rng)) {
            case 0: argument += static_cast<char>(byte(rng)); break;
            case 1: argument += static_cast<char>(digit(rng)); break;
            case 2: argument += pieces[piece(rng)]; break;
            default: argument += static_cast<char>('a' + byte(rng) % 26); break;
            }
        }
        orvex3d_viewer_execute_command(Viewer(), (std::to_string(code) + "#@" + argument).c_str());
        if (code % 500 == 0) Frame();
    }
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(received, 20001);

    // The viewer still follows the host: a frame rate, the real server again, the empty scene.
    m_Host.keepLog = true;
    orvex3d_viewer_set_network_reachable(Viewer(), 1);
    orvex3d_viewer_execute_command(Viewer(), "10101#@33");
    EXPECT_EQ(orvex3d_viewer_target_fps(Viewer()), 33);
    orvex3d_viewer_execute_command(Viewer(), ("0#@" + m_Server->BaseUrl()).c_str());
    const size_t from = m_Host.commands.size();
    orvex3d_viewer_execute_command(Viewer(), "2");
    EXPECT_TRUE(RunUntilSent("2", from));
    EXPECT_EQ(SystemState(), XFSMState::Empty);
}

} // namespace orvex
