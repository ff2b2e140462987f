/*
 * Checks a renderer that has a window: frames are drawn as the world steps, at real-time pace, and
 * the picture can be read back. VirtualDisplay finds or starts the X display the window needs and
 * must outlive the renderer, so the test declares it first and ends the renderer's block before it
 * unloads the scene.
 */
#include <engine/render/gl/Renderer.h>
#include <render/SceneBuilders.h>
#include <support/TestSupport.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvex::test {
namespace {

// A virtual X display for the length of the test (Xvfb), unless one is already set.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            m_Ready = true;
            return;
        }
        // Starting from the process ID spreads tests running side by side over different displays:
        // ID 1234 tries 124, then 131, 138 and so on below 300.
        for (int n = 90 + static_cast<int>(getpid() % 100); n < 300 && !m_Ready; n += 7) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(socket)) continue;
            const std::string display = ":" + std::to_string(n);
            m_Pid = fork();
            if (m_Pid == 0) {
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
                // Reached only if execlp fails. _exit ends the child without running exit handlers
                // or flushing stream buffers copied from the parent.
                _exit(127);
            }
            if (m_Pid < 0) return;
            for (int i = 0; i < 100 && !m_Ready; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid) {
                    // waitpid has already reaped the child, so its ID is forgotten; Stop would
                    // otherwise signal an ID that may belong to another process by then.
                    m_Pid = -1;
                    break; // Xvfb missing or that display taken
                }
                m_Ready = std::filesystem::exists(socket);
            }
            if (m_Ready) {
                setenv("DISPLAY", display.c_str(), 1);
                m_SetDisplay = true;
            } else {
                Stop();
            }
        }
    }
    ~VirtualDisplay() {
        // A DISPLAY that was set beforehand is left as it was.
        if (m_SetDisplay) unsetenv("DISPLAY");
        Stop();
    }
    bool Ready() const { return m_Ready; }

private:
    void Stop() {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
        m_Pid = -1;
    }
    pid_t m_Pid = -1;
    bool m_Ready = false;
    bool m_SetDisplay = false;
};

TEST_F(WorldFixture, WindowShowsTheSceneAndReadsBackTheSamePixels) {
    VirtualDisplay display;
    if (!display.Ready()) GTEST_SKIP() << "no X display could be made";
    world().MakeCurrent();
    world().SetScreenSize(96, 64);
    {
        gl::RendererOptions options;
        options.window = true;
        gl::Renderer renderer(world(), options);
        if (!renderer.HasWindow()) GTEST_SKIP() << "no window on this display";
        AddCamera(world(), Vec3(0, 0, -3), Vec4(0, 0, 1, 1));
        AddMeshNode(world(), "Cube", MakeCube(), MakeMaterial("Unlit/Color", Vec4(1, 0, 0, 1)),
                    Vec3(0));
        // With a window the World is drawn at the end of every frame, in real time.
        const auto start = std::chrono::steady_clock::now();
        StepFrames(6);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Six frames have five gaps between them, each 1/60 s at 60 frames per second, so about 83
        // ms is the least.
        EXPECT_GE(seconds, 5.0 / 60.0);
        EXPECT_GT(renderer.LastFrameStats().drawCalls, 0u);
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(renderer.ReadPixels(px, w, h));
        ASSERT_EQ(w, 96);
        ASSERT_EQ(h, 64);
        // Column 48 of row 32, byte 12480; the size checks above must pass before this index is
        // used.
        const uint8_t* centre = &px[(32 * 96 + 48) * 4];
        EXPECT_GT(centre[0], 200);
        EXPECT_LT(centre[2], 50);
        EXPECT_FALSE(renderer.WindowClosed());
    }
    world().UnloadScene();
}

} // namespace
} // namespace orvex::test
