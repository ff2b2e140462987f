// Start-up of a whole viewer, as a host meets it through the embedding API.
//
// BM_ViewerToFirstFrame: creating a headless viewer, running its first frame, drawing it and
// reading the pixels back, then destroying it; next to BM_Peer_BareEglClear, which makes a
// bare EGL context with a framebuffer of the same size, clears it and reads it back. The
// "vs_bare_egl" counter is the ratio (ours / peer).
//
// BM_StartUpToReady: a viewer with a fresh download cache against the project server on
// loopback, driven at 60 frames per second of real time; the host answers "0" with the server
// address and "1" with the user data, and the time runs until the viewer sends "2".
#include <orvex3d/orvex3d.h>
#include <tools/server/ProjectServer.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// ---- the peer: a bare EGL context, one clear and its read-back ------------------------------

// Returns false when there is no EGL display (the row then says why).
bool BareEglClearReadBack(std::vector<uint8_t>& pixels) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return false;
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES3_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    24,
                                    EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    bool ok = eglChooseConfig(display, configAttribs, &config, 1, &count) && count == 1 &&
              eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext context = EGL_NO_CONTEXT;
    if (ok) {
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        ok = context != EGL_NO_CONTEXT &&
             eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
    if (ok) {
        GLuint fbo = 0, color = 0, depth = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WIDTH, HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, WIDTH, HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, WIDTH, HEIGHT);
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        pixels.resize(size_t(WIDTH) * HEIGHT * 4);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDeleteRenderbuffers(1, &depth);
        glDeleteRenderbuffers(1, &color);
        glDeleteFramebuffers(1, &fbo);
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglTerminate(display);
    return ok;
}

double g_PeerSeconds = 0;

void BM_Peer_BareEglClear(benchmark::State& state) {
    std::vector<uint8_t> pixels;
    if (!BareEglClearReadBack(pixels)) { // warm-up: the driver is loaded once per process
        state.SkipWithError("no EGL display");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!BareEglClearReadBack(pixels)) state.SkipWithError("EGL failed");
        const double s = Seconds(t0);
        state.SetIterationTime(s);
        total += s;
    }
    g_PeerSeconds = total / static_cast<double>(state.iterations());
}

// ---- ours: a viewer from creation to its first drawn frame ---------------------------------

void BM_ViewerToFirstFrame(benchmark::State& state) {
    const std::string width = std::to_string(WIDTH), height = std::to_string(HEIGHT);
    const fs::path cache =
        fs::temp_directory_path() / ("orvex-startup-bench-frame-" + std::to_string(::getpid()));
    const std::string cacheDir = cache.string();
    const char* keys[] = {"clock", "screen_width", "screen_height", "cache_dir"};
    const char* values[] = {"virtual", width.c_str(), height.c_str(), cacheDir.c_str()};
    std::vector<uint8_t> pixels(size_t(WIDTH) * HEIGHT * 4);
    auto once = [&]() -> bool {
        orvex3d_viewer* viewer = orvex3d_viewer_create(keys, values, 4);
        if (!viewer) return false;
        orvex3d_viewer_frame(viewer, 1.0 / 60);
        int w = 0, h = 0;
        const bool ok = orvex3d_viewer_render(viewer) &&
                        orvex3d_viewer_read_pixels(viewer, pixels.data(), pixels.size(), &w, &h) &&
                        w == WIDTH && h == HEIGHT;
        orvex3d_viewer_destroy(viewer);
        return ok;
    };
    if (!once()) { // warm-up, as for the peer
        state.SkipWithError("no EGL display");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!once()) state.SkipWithError("first frame failed");
        const double s = Seconds(t0);
        state.SetIterationTime(s);
        total += s;
    }
    std::error_code ec;
    fs::remove_all(cache, ec);
    if (g_PeerSeconds > 0)
        state.counters["vs_bare_egl"] =
            total / static_cast<double>(state.iterations()) / g_PeerSeconds;
}

// ---- start-up to "2" against the project server ---------------------------------------------

constexpr const char* USER_DATA =
    R"({"userid":"u1001","platform":5,"organ_id":1,"organ_node":1,"config_gis":"config_gis.json","authority":"1010"})";

struct Host {
    orvex3d_viewer* viewer = nullptr;
    std::string serverUrl;
    bool ready = false;
    static void OnCommand(void* user, const char* message) {
        auto* host = static_cast<Host*>(user);
        const std::string m = message;
        // The host answers at once, from inside the callback, as a phone's bridge does.
        if (m == "0") orvex3d_viewer_post_command(host->viewer, ("0#@" + host->serverUrl).c_str());
        else if (m == "1")
            orvex3d_viewer_post_command(host->viewer, (std::string("3#@") + USER_DATA).c_str());
        else if (m == "2") host->ready = true;
    }
};

void BM_StartUpToReady(benchmark::State& state) {
    orvex::server::ProjectServerOptions o;
    o.dataDir = ORVEX_SAMPLE_SERVER_DIR;
    o.assetsDir = ORVEX_SAMPLE_ASSETS_DIR;
    o.privateKeyPem = ReadText(std::string(ORVEX_SAMPLE_KEY_DIR) + "/server_private.pem");
    const std::string publicKey =
        ReadText(std::string(ORVEX_SAMPLE_KEY_DIR) + "/viewer_public.pem");
    orvex::server::ProjectServer server(o);
    std::string error;
    if (!server.Start(error)) {
        state.SkipWithError(("project server: " + error).c_str());
        return;
    }
    const fs::path base =
        fs::temp_directory_path() / ("orvex-startup-bench-" + std::to_string(::getpid()));
    int run = 0;
    double frames = 0; // frames the last start-up took
    auto once = [&]() -> double {
        // A fresh cache each time: the empty scene's archives are downloaded, as on a first run.
        const std::string cacheDir = (base / std::to_string(run++)).string();
        const char* keys[] = {"server_public_key", "cache_dir"};
        const char* values[] = {publicKey.c_str(), cacheDir.c_str()};
        const auto t0 = Clock::now();
        Host host;
        host.serverUrl = server.BaseUrl();
        host.viewer = orvex3d_viewer_create(keys, values, 2);
        if (!host.viewer) return -1;
        orvex3d_viewer_set_command_callback(host.viewer, &Host::OnCommand, &host);
        // Frames at 60 per second of real time, as a host's display drives them; a generous
        // bound ends a start-up that never completes.
        const auto period = std::chrono::microseconds(16667);
        auto next = t0;
        while (!host.ready && Seconds(t0) < 20) {
            orvex3d_viewer_frame(host.viewer, 1.0 / 60);
            next += period;
            std::this_thread::sleep_until(next);
        }
        const double s = Seconds(t0);
        frames = static_cast<double>(orvex3d_viewer_frame_count(host.viewer));
        orvex3d_viewer_destroy(host.viewer);
        return host.ready ? s : -1;
    };
    if (once() < 0) { // warm-up: the process's first viewer loads the fonts and the driver
        state.SkipWithError("start-up did not reach \"2\"");
        server.Stop();
        return;
    }
    for (auto _ : state) {
        const double s = once();
        if (s < 0) state.SkipWithError("start-up did not reach \"2\"");
        state.SetIterationTime(s < 0 ? 20 : s);
    }
    state.counters["frames"] = frames;
    server.Stop();
    std::error_code ec;
    fs::remove_all(base, ec);
}

BENCHMARK(BM_Peer_BareEglClear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ViewerToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_StartUpToReady)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
