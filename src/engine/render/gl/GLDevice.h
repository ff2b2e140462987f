#pragma once

#include <engine/render/Mesh.h>
#include <engine/render/Texture.h>
#include <engine/render/gl/GLObjectCounts.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/MemoryLedger.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvex::gl {

// The programs the device compiles once; shaders by name map onto these.
enum class Program { Lit, Unlit, XRay, Outline };
enum class Blend { Off, Alpha, Additive };
enum class Cull { Off, Back };
// Stencil use of the outline pass: mark a silhouette, then draw only outside it.
enum class StencilMode { Off, Mark, OutsideMark };

struct DrawState {
    Program program = Program::Lit;
    Blend blend = Blend::Off;
    bool depthTest = true;
    bool depthWrite = true;
    bool colorWrite = true;
    Cull cull = Cull::Back;
    StencilMode stencil = StencilMode::Off;
};

// Per-draw surface values. Texture offset/scale are (scale.x, scale.y, offset.x, offset.y).
struct Surface {
    Vec4 color{1.0f};
    const std::shared_ptr<Texture>* mainTex = nullptr;
    Vec4 mainST{1.0f, 1.0f, 0.0f, 0.0f};
    const std::shared_ptr<Texture>* afterTex = nullptr;
    Vec4 afterST{1.0f, 1.0f, 0.0f, 0.0f};
    float outlinePixels = 0.0f; // outline program: extrusion in pixels
    Vec3 outlineCenter{0.0f};   // outline program: the mesh's centre, in its own space
    // A texture holding only an alpha channel (glyph atlases): sampled as white times alpha.
    bool alphaTexture = false;
};

// Geometry built on the CPU each frame (lines, sprays, UI), in world or canvas space.
struct DynamicVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
};

// An 8-bit single-channel texture the caller fills in pieces (the glyph atlas).
struct AlphaTexture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint32_t version = 0;
};

struct DeviceOptions {
    bool window = false; // a desktop window through GLFW, else headless through EGL
    int width = 1280;
    int height = 720;
    std::string title = "Orvex3D";
    // Where the device counts the bytes of its GPU objects (null: a counter of its own).
    MemoryLedger::Gpu* memory = nullptr;
};

// Window events, delivered from PollEvents. Positions are pixels from the bottom-left corner.
struct WindowCallbacks {
    std::function<void(int button, bool down, double x, double y)> mouseButton;
    std::function<void(double x, double y)> mouseMove;
    std::function<void(double dx, double dy)> scroll;
    std::function<void(int w, int h)> resize;
};

struct DeviceStats {
    uint64_t drawCalls = 0;
    uint64_t triangles = 0;
};

// Owns the GL context (a surfaceless EGL display or a GLFW window) and is the only code that
// calls GL. Scenes are drawn into an offscreen target of the requested size, so screenshots
// read the same pixels in both modes; a window gets the target copied in at EndFrame.
// GPU copies of meshes and textures are cached by the data object they came from and made
// again when its version changes; copies whose data is gone are dropped by CollectGarbage.
// Every buffer, texture and render target is allocated and deleted through the Impl's
// counting helpers, so the bytes on the GPU are known at every moment.
class GLDevice {
public:
    static std::unique_ptr<GLDevice> Create(const DeviceOptions& options, std::string* error);
    ~GLDevice();
    GLDevice(const GLDevice&) = delete;
    GLDevice& operator=(const GLDevice&) = delete;

    bool HasWindow() const;
    bool WindowShouldClose() const;
    void PollEvents();
    void SetWindowCallbacks(WindowCallbacks callbacks);
    std::string Description() const; // GL renderer and version strings

    // Starts drawing into the offscreen target, resized to w x h when needed.
    void BeginFrame(int width, int height);
    void Clear(const Vec4& color, bool clearColor, bool clearDepthStencil);
    void SetCamera(const Mat4& view, const Mat4& projection, const Vec3& cameraPosition);
    void SetLight(const Vec3& direction, const Vec3& color, const Vec3& ambient);
    // Scissor in target pixels from the bottom-left corner; w < 0 turns it off.
    void SetScissor(int x, int y, int w, int h);

    // Draws a submesh once per model matrix. `instanced` draws them with one call; otherwise
    // one call per matrix. Returns false (after one error line per mesh version) when the mesh
    // cannot be drawn: indices out of range, a submesh outside the index list.
    bool DrawMesh(const std::shared_ptr<Mesh>& mesh, size_t submesh, const DrawState& state,
                  const Surface& surface, const Mat4* models, size_t count, bool instanced);
    void DrawDynamic(const std::vector<DynamicVertex>& vertices,
                     const std::vector<uint32_t>& indices, const DrawState& state,
                     const Surface& surface, const AlphaTexture* alphaTexture = nullptr);

    // Finishes the frame; with a window, shows it.
    void EndFrame();
    // Waits until every drawing call made so far has finished.
    void Finish();
    // The last frame's pixels, RGBA, rows top-down.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    int TargetWidth() const;
    int TargetHeight() const;

    void CollectGarbage();
    // Gives memory back: the GPU copies whose data is gone, the pooled instance and streaming
    // buffers (grown to the largest draw so far) and, with `dropImageCopies`, the CPU pixels of
    // every texture already on the GPU (only a changed texture is uploaded again).
    void Trim(bool dropImageCopies);
    // Bytes of the device's GPU objects now.
    const MemoryLedger::Gpu& Memory() const;
    const DeviceStats& Stats() const;
    GLObjectCounts ObjectCounts() const;
    void ResetStats();

    struct Impl;

private:
    explicit GLDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_Impl;
};

} // namespace orvex::gl
