#pragma once

#include <engine/render/gl/GLDevice.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/World.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvex {
class Camera;
class ParticleEmitter;
class Canvas;
} // namespace orvex

namespace orvex::gl {

class UIPass;

struct RendererOptions {
    bool window = false; // draw every frame into a desktop window
    // Opaque pieces sharing a material are drawn together: one instanced call per mesh used
    // several times, and the pieces whose mesh is used once merged into one vertex buffer per
    // parent node (a streamed block), kept while they stay unchanged.
    bool batching = true;
    // Headless: draw at the end of every frame, as a phone's surface is (no pacing).
    bool drawEveryFrame = false;
    std::string title = "Orvex3D";
};

// Draws one World: its cameras in depth order, each seeing the layers of its culling mask.
// Per camera: opaque meshes by render queue (then grouped by material and mesh), transparent
// ones by queue and back to front, line renderers and particle sprays among them by their
// queue, world-space canvases that it sees, then the outline pass of the camera's
// OutlineEffect. The first camera clears to its background colour; later ones keep the colour
// and clear only depth, so they draw on top. Screen canvases go over all cameras.
//
// Headless the World is drawn only when asked (Render), since drawing on the CPU is costly;
// with a window it is drawn and shown at the end of every frame. Particle sprays move every
// frame either way.
class Renderer {
public:
    // The World's renderer, made on first use from the World's Settings ("window" = draw into
    // a desktop window, "render_batching" = 0 to draw every mesh with its own call).
    static Renderer& Of(World& world);

    Renderer(World& world, RendererOptions options);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when no GL context could be made; the reason was logged once.
    bool Available() const { return m_Device != nullptr; }
    bool HasWindow() const { return m_Device && m_Device->HasWindow(); }
    bool WindowClosed() const { return m_Device && m_Device->WindowShouldClose(); }
    // Window input; positions are pixels from the bottom-left corner.
    void SetWindowCallbacks(WindowCallbacks callbacks);

    // Draws the World at its screen size; false when nothing could be drawn.
    bool Render();
    // Pixels of the last drawing, RGBA, rows top-down.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    bool SavePng(const std::string& path, std::string* error);

    void SetBatching(bool on) { m_Options.batching = on; }
    // The scene's default directional light: direction it shines in, colour, ambient.
    void SetLight(const Vec3& direction, const Vec3& color, const Vec3& ambient);
    DeviceStats LastFrameStats() const { return m_LastStats; }
    // Drawings made so far.
    uint64_t DrawCount() const { return m_DrawCount; }
    // Window mode: asked before each frame's drawing; false skips it (nothing visible changed),
    // the window keeps showing the last one. None: every frame is drawn.
    void SetDrawFilter(std::function<bool()> filter) { m_DrawFilter = std::move(filter); }
    // Live particles of an emitter (its spray moves every frame).
    size_t ParticleCount(const ParticleEmitter* emitter) const;
    GLDevice* Device() { return m_Device.get(); }
    // Gives memory back at a level of MemoryLedger::Release (the World's ledger calls it).
    void Release(int level);
    UIPass* UI() { return m_UI.get(); }

    // Seconds a drawn frame may take in window mode before the next begins (real-time pacing).
    void SetFrameInterval(double seconds) { m_FrameInterval = seconds; }

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age;
        float lifetime;
        float size;
        Vec4 color;
    };
    struct Spray {
        std::shared_ptr<Lifetime> life;
        std::vector<Particle> particles;
        float emitDebt = 0.0f;
        float playTime = 0.0f;
        bool wasPlaying = false;
        std::minstd_rand rng{12345u};
    };

    // Merged vertex buffers kept for unchanged groups of pieces (see RendererOptions::batching).
    size_t MergedGroupCount() const;

private:
    struct Scene;
    struct Entry;
    struct MergeGroup;
    struct MergeKey {
        const void* camera;
        const void* material;
        const void* block;
        int queue;
        bool operator==(const MergeKey&) const = default;
    };
    struct MergeKeyHash {
        size_t operator()(const MergeKey& k) const;
    };
    void OnFrame();
    // Drops merged groups whose pieces are gone, then the GPU copies nothing uses any more.
    void CollectGarbage();
    void Simulate(Scene& scene);
    void Gather(Scene& scene) const;
    void DrawCamera(Scene& scene, const Camera& camera, bool first);
    void DrawSingles(Scene& scene, const Camera& camera, const std::vector<Entry>& entries,
                     std::vector<size_t>& singles, const DrawState& state);

    World& m_World;
    RendererOptions m_Options;
    // The viewer's ledger: the device counts its GPU bytes there; it asks this renderer to
    // give memory back.
    std::shared_ptr<MemoryLedger> m_Ledger;
    uint64_t m_ReleaserId = 0;
    std::unique_ptr<GLDevice> m_Device;
    std::unique_ptr<UIPass> m_UI;
    World::HookId m_Hook = 0;
    World::HookId m_CollectHook = 0;
    uint64_t m_CollectedUnloads = 0;
    std::unordered_map<const ParticleEmitter*, Spray> m_Sprays;
    std::unordered_map<MergeKey, std::unique_ptr<MergeGroup>, MergeKeyHash> m_Merged;
    double m_SimulatedTo = -1.0; // World time the sprays have been moved up to
    std::shared_ptr<Texture> m_SprayTexture;
    std::unordered_map<std::string, bool> m_WarnedShaders;
    Vec3 m_LightDir;
    Vec3 m_LightColor{1.0f, 0.96f, 0.9f};
    Vec3 m_Ambient{0.45f, 0.47f, 0.5f};
    DeviceStats m_LastStats;
    uint64_t m_DrawCount = 0;
    std::function<bool()> m_DrawFilter;
    double m_FrameInterval = 1.0 / 60.0;
    double m_LastPresent = -1.0;
    int m_LastWidth = 0, m_LastHeight = 0;
};

} // namespace orvex::gl
