#include <engine/core/Log.h>
#include <engine/physics/CameraMath.h>
#include <engine/platform/Settings.h>
#include <engine/render/Outline.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/Shader.h>
#include <engine/render/gl/Png.h>
#include <engine/render/gl/Renderer.h>
#include <engine/render/gl/UIPass.h>
#include <engine/scene/Node.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>

namespace orvex::gl {

namespace {

constexpr const char* NO_GL_CONTEXT = "Renderer: no GL context, the viewer runs without drawing: ";
constexpr const char* MISSING_SHADER = "Shader not found, drawn unlit: ";
// Queues above this are drawn back to front with blending, like transparent geometry.
constexpr int TRANSPARENT_QUEUE_START = 2500;
constexpr float SPRAY_GRAVITY = 2.0f;       // m/s^2, a light droop of the water
constexpr float SPRAY_CONE_DEGREES = 12.0f; // spread around the emitter's forward
constexpr double SPRAY_STEP = 1.0 / 30.0;
constexpr double SPRAY_MAX_CATCH_UP = 10.0; // seconds moved at most between two drawings
// Drawings a merged group may go undrawn before it is dropped (its pieces moved to other
// groups or are gone); its GPU copy goes at the next collection.
constexpr uint64_t MERGED_UNUSED_DRAWINGS = 120;
// Pieces up to this many vertices are merged with others of their block; bigger ones cost
// little per call next to their own drawing, and a merged copy would double their memory.
constexpr size_t MERGE_MAX_VERTICES = 4096;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const Shader& ShaderOf(const Material* m, std::unordered_map<std::string, bool>& warned) {
    if (!m) return *Shader::Find("Standard");
    if (const Shader* s = Shader::Find(m->shader)) return *s;
    if (!warned[m->shader]) {
        warned[m->shader] = true;
        Log::Warning(std::string(MISSING_SHADER) + m->shader);
    }
    return Shader::Unlit();
}

// A material keeps its shader's queue until it is given one of its own.
int QueueOf(const Material* m, const Shader& s) {
    if (!m || m->renderQueue == Material::DEFAULT_RENDER_QUEUE) return s.renderQueue;
    return m->renderQueue;
}

DrawState StateFor(const Shader& s) {
    DrawState st;
    switch (s.kind) {
    case ShaderKind::Lit: st.program = Program::Lit; break;
    case ShaderKind::Unlit: st.program = Program::Unlit; break;
    case ShaderKind::LitTransparent:
        st.program = Program::Lit;
        st.blend = Blend::Alpha;
        st.depthWrite = false;
        break;
    case ShaderKind::UnlitTransparent:
        st.program = Program::Unlit;
        st.blend = Blend::Alpha;
        st.depthWrite = false;
        break;
    case ShaderKind::XRay:
        // Seen through whatever stands in front (pipes under the terrain).
        st.program = Program::XRay;
        st.blend = Blend::Alpha;
        st.depthTest = false;
        st.depthWrite = false;
        break;
    case ShaderKind::Additive:
        st.program = Program::Unlit;
        st.blend = Blend::Additive;
        st.depthWrite = false;
        st.cull = Cull::Off;
        break;
    }
    return st;
}

const std::string MAIN_TEX = "_MainTex";
const std::string AFTER_TEX = "_AfterTex";

Surface SurfaceOf(const Material* m) {
    Surface s;
    if (!m) return s;
    s.color = m->color;
    if (const TextureSlot* t = m->FindTexture(MAIN_TEX)) {
        if (t->texture) s.mainTex = &t->texture;
        s.mainST = Vec4(t->scale, t->offset);
    }
    if (const TextureSlot* t = m->FindTexture(AFTER_TEX)) {
        if (t->texture) s.afterTex = &t->texture;
        s.afterST = Vec4(t->scale, t->offset);
    }
    return s;
}

std::shared_ptr<Texture> MakeSprayTexture() {
    // A soft round dot, so a spray reads as droplets rather than squares.
    auto t = std::make_shared<Texture>();
    t->name = "SprayDot";
    t->width = t->height = 32;
    t->pixels.resize(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float dx = (x + 0.5f) / 16.0f - 1.0f, dy = (y + 0.5f) / 16.0f - 1.0f;
            const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            uint8_t* p = &t->pixels[static_cast<size_t>(y * 32 + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(a * a * 255.0f);
        }
    }
    return t;
}

} // namespace

struct Renderer::Scene {
    struct MeshItem {
        const std::shared_ptr<Mesh>* mesh;
        const MeshRenderer* renderer;
        Mat4 model;
        int layer;
        const OutlineMarker* outline;
        const Node* block; // the parent: pieces of one streamed block are merged together
    };
    struct LineItem {
        const LineRenderer* line;
        Mat4 model;
        int layer;
    };
    struct SprayItem {
        const ParticleEmitter* emitter;
        Mat4 model;
        int layer;
    };
    std::vector<const Camera*> cameras;
    std::vector<MeshItem> meshes;
    std::vector<LineItem> lines;
    std::vector<SprayItem> sprays;
    std::vector<const Canvas*> screenCanvases;
    std::vector<const Canvas*> worldCanvases;
};

// One merged group: the pieces (mesh, submesh, placement) it was built from and the mesh that
// holds them all, already placed in world space.
struct Renderer::MergeGroup {
    struct Member {
        const Mesh* mesh;
        uint32_t version;
        uint32_t submesh;
        Mat4 model;
        bool operator==(const Member&) const = default;
    };
    std::vector<Member> members;
    std::vector<std::weak_ptr<Mesh>>
        sources;                  // a member's mesh gone means its address may be reused
    std::shared_ptr<Mesh> merged; // null while the group is unsettled
    uint64_t changedIn = 0;       // 1 + the drawing that last saw them change
    uint64_t usedAt = 0;
};

size_t Renderer::MergeKeyHash::operator()(const MergeKey& k) const {
    auto mix = [](size_t h, const void* p) {
        return (h ^ reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    };
    return mix(mix(mix(static_cast<size_t>(k.queue), k.camera), k.material), k.block);
}

size_t Renderer::MergedGroupCount() const {
    size_t n = 0;
    for (const auto& [key, group] : m_Merged) n += group->merged ? 1 : 0;
    return n;
}

Renderer& Renderer::Of(World& world) {
    if (Renderer* r = world.GetService<Renderer>()) return *r;
    RendererOptions options;
    if (const Settings* s = world.GetService<Settings>()) {
        options.window = s->GetBool("window", false);
        options.drawEveryFrame = s->GetBool("draw_every_frame", false);
        options.batching = s->GetBool("render_batching", true);
        options.title = s->Get("window_title", options.title);
    }
    return *world.SetService<Renderer>(std::make_shared<Renderer>(world, options));
}

Renderer::Renderer(World& world, RendererOptions options)
    : m_World(world), m_Options(std::move(options)) {
    // The default sun: from above, a little from the left and behind the viewer.
    m_LightDir = Rotation::FromEuler(Vec3(50.0f, -30.0f, 0.0f)) * Vec3(0.0f, 0.0f, 1.0f);
    DeviceOptions dev;
    dev.window = m_Options.window;
    dev.width = world.ScreenWidth();
    dev.height = world.ScreenHeight();
    dev.title = m_Options.title;
    m_Ledger = world.GetServices().SharedState<MemoryLedger>();
    dev.memory = &m_Ledger->gpu;
    std::string error;
    m_Device = GLDevice::Create(dev, &error);
    if (!m_Device && dev.window) {
        Log::Warning("Renderer: cannot open a window (" + error + "), drawing headless");
        dev.window = false;
        m_Device = GLDevice::Create(dev, &error);
    }
    if (!m_Device) {
        Log::Error(NO_GL_CONTEXT + error);
        return;
    }
    m_SprayTexture = MakeSprayTexture();
    m_UI = std::make_unique<UIPass>(*m_Device);
    m_ReleaserId = m_Ledger->AddReleaser([this](int level) { Release(level); });
    // Content unloaded in a frame is freed at its end; its GPU copies go at the next start, so
    // the bytes on the GPU drop with the archives and not a hundred drawings later.
    m_CollectHook = m_World.AddHook(FramePhase::BeginFrame, [this] {
        if (m_Ledger->unloads == m_CollectedUnloads) return;
        m_CollectedUnloads = m_Ledger->unloads;
        CollectGarbage();
    });
    if (m_Device->HasWindow()) m_Hook = m_World.AddHook(FramePhase::Render, [this] { OnFrame(); });
    else if (m_Options.drawEveryFrame)
        m_Hook = m_World.AddHook(FramePhase::Render, [this] { Render(); });
}

Renderer::~Renderer() {
    if (m_Hook) m_World.RemoveHook(m_Hook);
    if (m_CollectHook) m_World.RemoveHook(m_CollectHook);
    if (m_ReleaserId) m_Ledger->RemoveReleaser(m_ReleaserId);
    m_UI.reset();
}

void Renderer::Release(int level) {
    if (!m_Device) return;
    if (level == MemoryLedger::COLLECT) {
        CollectGarbage();
        return;
    }
    CollectGarbage();
    const bool urgent = level >= MemoryLedger::TRIM_URGENT;
    m_Device->Trim(urgent);
    if (urgent && m_UI) m_UI->Trim();
}

void Renderer::SetWindowCallbacks(WindowCallbacks callbacks) {
    if (m_Device) m_Device->SetWindowCallbacks(std::move(callbacks));
}

void Renderer::SetLight(const Vec3& direction, const Vec3& color, const Vec3& ambient) {
    m_LightDir = direction;
    m_LightColor = color;
    m_Ambient = ambient;
}

void Renderer::OnFrame() {
    // Window mode: input first so the next frame sees it, then draw and show, then wait so
    // frames follow real time.
    m_Device->PollEvents();
    if (!m_DrawFilter || m_DrawFilter()) Render();
    const double now = Now();
    if (m_LastPresent >= 0.0) {
        const double wait = m_LastPresent + m_FrameInterval - now;
        if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    m_LastPresent = Now();
}

void Renderer::Gather(Scene& scene) const {
    struct Walker {
        Scene& scene;
        void Visit(const Node& node, const Mat4& parent, const OutlineMarker* outline) {
            if (node.IsDestroyed() || !node.ActiveSelf()) return;
            const Mat4 world = parent * node.GetTransform().LocalMatrix();
            if (auto* m = node.GetComponent<OutlineMarker>(); m && m->IsEnabled()) outline = m;
            const MeshRenderer* renderer = nullptr;
            const MeshFilter* filter = nullptr;
            for (const auto& c : node.Components()) {
                Component* comp = c.get();
                if (!comp->IsEnabled() || !comp->IsAlive()) continue;
                if (auto* cam = dynamic_cast<const Camera*>(comp)) scene.cameras.push_back(cam);
                else if (auto* r = dynamic_cast<const MeshRenderer*>(comp)) renderer = r;
                else if (auto* f = dynamic_cast<const MeshFilter*>(comp)) filter = f;
                else if (auto* l = dynamic_cast<const LineRenderer*>(comp))
                    scene.lines.push_back({l, world, node.Layer()});
                else if (auto* e = dynamic_cast<const ParticleEmitter*>(comp))
                    scene.sprays.push_back({e, world, node.Layer()});
            }
            if (renderer && filter && filter->m_Mesh)
                scene.meshes.push_back(
                    {&filter->m_Mesh, renderer, world, node.Layer(), outline, node.Parent()});
            for (size_t i = 0; i < node.ChildCount(); ++i) Visit(*node.Child(i), world, outline);
        }
    };
    Walker walker{scene};
    for (const auto& root : m_World.Roots()) walker.Visit(*root, Mat4(1.0f), nullptr);
    std::stable_sort(scene.cameras.begin(), scene.cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->m_Depth < b->m_Depth; });
}

void Renderer::Simulate(Scene& scene) {
    const double now = m_World.Time();
    double elapsed = m_SimulatedTo < 0.0 ? 0.0 : now - m_SimulatedTo;
    m_SimulatedTo = now;
    elapsed = std::clamp(elapsed, 0.0, SPRAY_MAX_CATCH_UP);
    // Forget sprays whose emitter is gone.
    for (auto it = m_Sprays.begin(); it != m_Sprays.end();) {
        if (!it->second.life || !it->second.life->alive) it = m_Sprays.erase(it);
        else ++it;
    }
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const auto& item : scene.sprays) {
        const ParticleEmitter& e = *item.emitter;
        Spray& spray = m_Sprays[&e];
        if (!spray.life) spray.life = e.GetLifetime();
        if (e.m_IsPlaying && !spray.wasPlaying) spray.playTime = 0.0f;
        spray.wasPlaying = e.m_IsPlaying;
        const Vec3 origin = Vec3(item.model[3]);
        Vec3 forward = Vec3(item.model * Vec4(0, 0, 1, 0));
        forward = glm::length(forward) > 1e-6f ? glm::normalize(forward) : Vec3(0, 0, 1);
        const Vec3 side = std::abs(forward.y) < 0.99f
                              ? glm::normalize(glm::cross(forward, Vec3(0, 1, 0)))
                              : Vec3(1, 0, 0);
        const Vec3 up = glm::cross(side, forward);
        for (double t = 0.0; t < elapsed; t += SPRAY_STEP) {
            const float dt = static_cast<float>(std::min(SPRAY_STEP, elapsed - t));
            for (Particle& p : spray.particles) {
                p.age += dt;
                p.velocity.y -= SPRAY_GRAVITY * dt;
                p.position += p.velocity * dt;
            }
            std::erase_if(spray.particles, [](const Particle& p) { return p.age >= p.lifetime; });
            const bool emitting = e.m_IsPlaying && (e.m_Loop || spray.playTime < e.m_StartLifetime);
            spray.playTime += dt;
            if (!emitting) continue;
            spray.emitDebt += std::max(e.m_EmissionRate, 0.0f) * dt;
            while (spray.emitDebt >= 1.0f) {
                spray.emitDebt -= 1.0f;
                if (static_cast<int>(spray.particles.size()) >= e.m_MaxParticles) continue;
                const float angle = glm::radians(SPRAY_CONE_DEGREES) * std::sqrt(unit(spray.rng));
                const float around = 6.2831853f * unit(spray.rng);
                const Vec3 dir = glm::normalize(forward * std::cos(angle) +
                                                (side * std::cos(around) + up * std::sin(around)) *
                                                    std::sin(angle));
                Particle p;
                p.position = origin;
                p.velocity = dir * e.m_StartSpeed * (0.8f + 0.4f * unit(spray.rng));
                p.age = 0.0f;
                p.lifetime = std::max(e.m_StartLifetime, 0.01f);
                p.size = e.m_StartSize;
                p.color = e.m_StartColor;
                spray.particles.push_back(p);
            }
        }
    }
}

size_t Renderer::ParticleCount(const ParticleEmitter* emitter) const {
    auto it = m_Sprays.find(emitter);
    return it == m_Sprays.end() ? 0 : it->second.particles.size();
}

enum class EntryKind { Mesh, Line, Spray };

struct Renderer::Entry {
    EntryKind kind;
    int queue;
    const Shader* shader;
    const Material* material;
    const std::shared_ptr<Mesh>* mesh;
    size_t submesh;
    size_t item; // index into the scene's list of that kind
    float depth; // distance along the camera's forward
    // Order of first appearance in the hierarchy of the entry's material and mesh: what opaque
    // entries are grouped by.
    uint32_t materialRank = 0;
    uint32_t meshRank = 0;
};

namespace {

void AppendQuad(std::vector<DynamicVertex>& v, std::vector<uint32_t>& idx) {
    const uint32_t b = static_cast<uint32_t>(v.size()) - 4;
    idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

// A ribbon through the points that turns its face to the camera, widths and colours blended
// from start to end along its length.
void BuildLine(const LineRenderer& line, const Mat4& model, const Vec3& eye,
               std::vector<DynamicVertex>& v, std::vector<uint32_t>& idx) {
    std::vector<Vec3> pts;
    pts.reserve(line.m_Positions.size() + 1);
    for (const Vec3& p : line.m_Positions)
        pts.push_back(line.m_UseWorldSpace ? p : Vec3(model * Vec4(p, 1.0f)));
    if (line.m_Loop && pts.size() > 2) pts.push_back(pts.front());
    if (pts.size() < 2) return;
    std::vector<float> along(pts.size(), 0.0f);
    for (size_t i = 1; i < pts.size(); ++i)
        along[i] = along[i - 1] + glm::distance(pts[i - 1], pts[i]);
    const float total = along.back() > 0.0f ? along.back() : 1.0f;
    const uint32_t base = static_cast<uint32_t>(v.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec3 prev = pts[i > 0 ? i - 1 : i];
        const Vec3 next = pts[i + 1 < pts.size() ? i + 1 : i];
        Vec3 tangent = next - prev;
        if (glm::length(tangent) < 1e-6f) tangent = Vec3(1, 0, 0);
        Vec3 side = glm::cross(glm::normalize(tangent), eye - pts[i]);
        if (glm::length(side) < 1e-6f) side = glm::cross(glm::normalize(tangent), Vec3(0, 1, 0));
        if (glm::length(side) < 1e-6f) side = Vec3(1, 0, 0);
        const float f = along[i] / total;
        const float w = glm::mix(line.m_StartWidth, line.m_EndWidth, f) * 0.5f;
        const Vec4 c = glm::mix(line.m_StartColor, line.m_EndColor, f);
        side = glm::normalize(side) * w;
        v.push_back({pts[i] - side, Vec2(f, 0.0f), c});
        v.push_back({pts[i] + side, Vec2(f, 1.0f), c});
    }
    for (uint32_t i = 0; i + 1 < pts.size(); ++i) {
        const uint32_t a = base + i * 2;
        idx.insert(idx.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
}

} // namespace

namespace {

// The range of the index list a submesh covers; false when the mesh cannot be drawn that way
// (the device refuses it too, and says so).
bool SubmeshRange(const Mesh& mesh, size_t submesh, SubMesh& out) {
    if (mesh.submeshes.empty()) {
        if (submesh != 0) return false;
        out = {0, static_cast<uint32_t>(mesh.indices.size())};
    } else {
        if (submesh >= mesh.submeshes.size()) return false;
        out = mesh.submeshes[submesh];
        if (static_cast<uint64_t>(out.indexStart) + out.indexCount > mesh.indices.size())
            return false;
    }
    const size_t n = mesh.positions.size();
    for (uint32_t k = 0; k < out.indexCount; ++k)
        if (mesh.indices[out.indexStart + k] >= n) return false;
    return true;
}

// Appends one piece, placed by its model matrix, to a merged mesh. Normals go through the
// same matrix as the shader sends them (it normalises per pixel).
void AppendPlaced(const Mesh& src, const SubMesh& range, const Mat4& model, Mesh& out) {
    const uint32_t base = static_cast<uint32_t>(out.positions.size());
    const glm::mat3 normalMatrix(model);
    const size_t n = src.positions.size();
    for (size_t v = 0; v < n; ++v) {
        out.positions.push_back(Vec3(model * Vec4(src.positions[v], 1.0f)));
        out.normals.push_back(v < src.normals.size() ? normalMatrix * src.normals[v] : Vec3(0.0f));
        out.uvs.push_back(v < src.uvs.size() ? src.uvs[v] : Vec2(0.0f));
        out.colors.push_back(v < src.colors.size() ? src.colors[v] : Vec4(1.0f));
    }
    for (uint32_t k = 0; k < range.indexCount; ++k)
        out.indices.push_back(base + src.indices[range.indexStart + k]);
}

} // namespace

void Renderer::DrawSingles(Scene& scene, const Camera& camera, const std::vector<Entry>& entries,
                           std::vector<size_t>& singles, const DrawState& state) {
    GLDevice& dev = *m_Device;
    const Entry& first = entries[singles.front()];
    const Surface surf = SurfaceOf(first.material);
    const Mat4 identity(1.0f);
    auto blockOf = [&](size_t k) { return scene.meshes[entries[k].item].block; };
    // Blocks together, each in the run's order.
    std::stable_sort(singles.begin(), singles.end(),
                     [&](size_t a, size_t b) { return blockOf(a) < blockOf(b); });
    std::vector<MergeGroup::Member> current;
    for (size_t b = 0; b < singles.size();) {
        size_t end = b + 1;
        while (end < singles.size() && blockOf(singles[end]) == blockOf(singles[b])) ++end;
        auto drawEach = [&] {
            for (size_t k = b; k < end; ++k) {
                const Entry& e = entries[singles[k]];
                dev.DrawMesh(*e.mesh, e.submesh, state, surf, &scene.meshes[e.item].model, 1,
                             false);
            }
        };
        if (end - b < 2) {
            drawEach();
            b = end;
            continue;
        }
        current.clear();
        for (size_t k = b; k < end; ++k) {
            const Entry& e = entries[singles[k]];
            const Mesh* mesh = e.mesh->get();
            current.push_back({mesh, mesh->version, static_cast<uint32_t>(e.submesh),
                               scene.meshes[e.item].model});
        }
        auto& slot = m_Merged[MergeKey{&camera, first.material, blockOf(singles[b]), first.queue}];
        if (!slot) slot = std::make_unique<MergeGroup>();
        MergeGroup& group = *slot;
        group.usedAt = m_DrawCount;
        bool same = group.members == current;
        for (size_t k = 0; same && k < group.sources.size(); ++k)
            same = !group.sources[k].expired();
        if (!same || !group.merged) {
            // Pieces that changed in the drawing before as well (moving ones) are drawn one by
            // one until they hold still, instead of being merged again every frame.
            const bool unsettled = !same && group.changedIn != 0 && group.changedIn == m_DrawCount;
            if (!same) {
                group.members = current;
                group.sources.clear();
                for (size_t k = b; k < end; ++k) group.sources.push_back(*entries[singles[k]].mesh);
                group.changedIn = m_DrawCount + 1;
                group.merged.reset();
            }
            if (!unsettled) {
                auto merged = std::make_shared<Mesh>();
                merged->name = "Merged";
                bool complete = true;
                for (const MergeGroup::Member& m : group.members) {
                    SubMesh range;
                    if (!SubmeshRange(*m.mesh, m.submesh, range)) {
                        complete = false; // drawn one by one: the device logs the fault
                        break;
                    }
                    AppendPlaced(*m.mesh, range, m.model, *merged);
                }
                if (complete) group.merged = std::move(merged);
            }
        }
        if (group.merged) dev.DrawMesh(group.merged, 0, state, surf, &identity, 1, false);
        else drawEach();
        b = end;
    }
    singles.clear();
}

void Renderer::DrawCamera(Scene& scene, const Camera& camera, bool first) {
    GLDevice& dev = *m_Device;
    const int w = dev.TargetWidth(), h = dev.TargetHeight();
    // The same matrices picking uses, so what is picked is what is drawn.
    const Mat4 view = CameraMath::ViewMatrix(camera);
    const Mat4 proj =
        CameraMath::ProjectionMatrix(camera, static_cast<float>(w) / static_cast<float>(h));
    const Vec3 eye = camera.GetTransform().Position();
    const Vec3 forward = camera.GetTransform().Forward();
    dev.SetCamera(view, proj, eye);
    dev.SetLight(m_LightDir, m_LightColor, m_Ambient);
    dev.Clear(camera.m_BackgroundColor, first, true);
    const uint32_t mask = camera.m_CullingMask;
    auto seen = [mask](int layer) { return layer >= 0 && layer < 32 && (mask >> layer) & 1u; };

    std::vector<Entry> entries;
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        const auto& item = scene.meshes[i];
        if (!seen(item.layer)) continue;
        const Mesh& mesh = **item.mesh;
        const Vec3 center = Vec3(item.model * Vec4(mesh.bounds.Center(), 1.0f));
        const float depth = glm::dot(center - eye, forward);
        const size_t subs = std::max<size_t>(mesh.submeshes.size(), 1);
        const auto& mats = item.renderer->m_Materials;
        for (size_t s = 0; s < subs; ++s) {
            const Material* mat = s < mats.size() ? mats[s].get() : nullptr;
            if (!mat && s > 0 && s >= mats.size()) continue; // no material for that submesh
            const Shader& shader = ShaderOf(mat, m_WarnedShaders);
            entries.push_back(
                {EntryKind::Mesh, QueueOf(mat, shader), &shader, mat, item.mesh, s, i, depth});
        }
    }
    for (size_t i = 0; i < scene.lines.size(); ++i) {
        const auto& item = scene.lines[i];
        if (!seen(item.layer)) continue;
        const LineRenderer& l = *item.line;
        const Material* mat = l.m_Material.get();
        const bool translucent = l.m_StartColor.a < 1.0f || l.m_EndColor.a < 1.0f;
        const Shader& shader =
            mat ? ShaderOf(mat, m_WarnedShaders)
                : *Shader::Find(translucent ? "Unlit/Transparent" : "Unlit/Color");
        Vec3 mid(0.0f);
        for (const Vec3& p : l.m_Positions) mid += p;
        if (!l.m_Positions.empty()) mid /= static_cast<float>(l.m_Positions.size());
        if (!l.m_UseWorldSpace) mid = Vec3(item.model * Vec4(mid, 1.0f));
        entries.push_back({EntryKind::Line, QueueOf(mat, shader), &shader, mat, nullptr, 0, i,
                           glm::dot(mid - eye, forward)});
    }
    for (size_t i = 0; i < scene.sprays.size(); ++i) {
        const auto& item = scene.sprays[i];
        if (!seen(item.layer) || ParticleCount(item.emitter) == 0) continue;
        const Material* mat = item.emitter->m_Material.get();
        const Shader& shader =
            mat ? ShaderOf(mat, m_WarnedShaders) : *Shader::Find("Sprites/Default");
        entries.push_back({EntryKind::Spray, QueueOf(mat, shader), &shader, mat, nullptr, 0, i,
                           glm::dot(Vec3(item.model[3]) - eye, forward)});
    }

    // Opaque queues front-to-back would save fill, but grouping by material and mesh is what
    // lets runs share one call; transparent queues must go back to front. Groups go in the order
    // their material and mesh first appear in the hierarchy, never by address: addresses follow
    // the order loads happened to finish in, and where opaque faces meet at equal depth the one
    // drawn last shows, so an order by address made two runs of one scene differ in pixels.
    std::unordered_map<const void*, uint32_t> ranks;
    ranks.reserve(entries.size() * 2);
    auto rankOf = [&](const void* key) {
        return ranks.try_emplace(key, static_cast<uint32_t>(ranks.size())).first->second;
    };
    for (Entry& e : entries) {
        e.materialRank = rankOf(e.material);
        e.meshRank = rankOf(e.mesh ? static_cast<const void*>(e.mesh->get()) : nullptr);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.queue > TRANSPARENT_QUEUE_START) return a.depth > b.depth;
        if (a.shader->kind != b.shader->kind) return a.shader->kind < b.shader->kind;
        if (a.materialRank != b.materialRank) return a.materialRank < b.materialRank;
        if (a.meshRank != b.meshRank) return a.meshRank < b.meshRank;
        return a.submesh < b.submesh;
    });

    std::vector<Mat4> models;
    std::vector<size_t> singles; // entries of the current material whose mesh is drawn once
    std::vector<DynamicVertex> verts;
    std::vector<uint32_t> idx;
    const Vec3 camRight(view[0][0], view[1][0], view[2][0]);
    const Vec3 camUp(view[0][1], view[1][1], view[2][1]);
    for (size_t i = 0; i < entries.size();) {
        const Entry& e = entries[i];
        const DrawState state = StateFor(*e.shader);
        if (e.kind == EntryKind::Mesh) {
            // A run of the same mesh, submesh and material goes out as one instanced call.
            size_t j = i;
            models.clear();
            while (j < entries.size() && entries[j].kind == EntryKind::Mesh &&
                   entries[j].material == e.material && entries[j].mesh->get() == e.mesh->get() &&
                   entries[j].submesh == e.submesh && entries[j].queue == e.queue) {
                models.push_back(scene.meshes[entries[j].item].model);
                ++j;
                if (e.queue > TRANSPARENT_QUEUE_START) break; // keep the back-to-front order
            }
            const Surface surf = SurfaceOf(e.material);
            if (m_Options.batching && models.size() == 1 && e.queue <= TRANSPARENT_QUEUE_START &&
                (*e.mesh)->VertexCount() <= MERGE_MAX_VERTICES) {
                // A mesh drawn once: merged with the other such pieces of its block below.
                singles.push_back(i);
            } else if (m_Options.batching) {
                dev.DrawMesh(*e.mesh, e.submesh, state, surf, models.data(), models.size(), true);
            } else {
                for (const Mat4& m : models)
                    dev.DrawMesh(*e.mesh, e.submesh, state, surf, &m, 1, false);
            }
            i = j;
            const bool runEnds = i == entries.size() || entries[i].kind != EntryKind::Mesh ||
                                 entries[i].material != e.material || entries[i].queue != e.queue;
            if (runEnds && !singles.empty()) DrawSingles(scene, camera, entries, singles, state);
            continue;
        }
        verts.clear();
        idx.clear();
        Surface surf = SurfaceOf(e.material);
        DrawState st = state;
        st.cull = Cull::Off;
        if (e.kind == EntryKind::Line) {
            const auto& item = scene.lines[e.item];
            BuildLine(*item.line, item.model, eye, verts, idx);
            if (!e.material) surf.color = Vec4(1.0f);
        } else {
            const auto& item = scene.sprays[e.item];
            if (!surf.mainTex) surf.mainTex = &m_SprayTexture;
            const Spray& spray = m_Sprays[item.emitter];
            for (const Particle& p : spray.particles) {
                const float half = p.size * 0.5f;
                Vec4 c = p.color;
                c.a *= 1.0f - p.age / p.lifetime; // fade as the droplet dies
                const Vec3 r = camRight * half, u = camUp * half;
                verts.push_back({p.position - r - u, Vec2(0, 0), c});
                verts.push_back({p.position - r + u, Vec2(0, 1), c});
                verts.push_back({p.position + r + u, Vec2(1, 1), c});
                verts.push_back({p.position + r - u, Vec2(1, 0), c});
                AppendQuad(verts, idx);
            }
        }
        if (st.program == Program::Lit || st.program == Program::XRay) st.program = Program::Unlit;
        dev.DrawDynamic(verts, idx, st, surf);
        ++i;
    }

    m_UI->DrawWorld(scene.worldCanvases, proj * view, mask, w, h);
    dev.SetCamera(view, proj, eye);

    // Outline: mark the silhouettes in the stencil, then draw them grown by a few pixels only
    // where nothing was marked, so just the rim shows, in front of everything.
    const OutlineEffect* effect = camera.GetNode()->GetComponent<OutlineEffect>();
    if (!effect || !effect->IsEnabled()) return;
    std::vector<size_t> outlined;
    for (size_t i = 0; i < scene.meshes.size(); ++i)
        if (scene.meshes[i].outline && seen(scene.meshes[i].layer)) outlined.push_back(i);
    if (outlined.empty()) return;
    DrawState mark;
    mark.program = Program::Unlit;
    mark.depthTest = false;
    mark.depthWrite = false;
    mark.colorWrite = false;
    mark.cull = Cull::Off;
    mark.stencil = StencilMode::Mark;
    DrawState rim = mark;
    rim.program = Program::Outline;
    rim.colorWrite = true;
    rim.stencil = StencilMode::OutsideMark;
    for (size_t i : outlined) {
        const auto& item = scene.meshes[i];
        const size_t subs = std::max<size_t>((*item.mesh)->submeshes.size(), 1);
        for (size_t s = 0; s < subs; ++s)
            dev.DrawMesh(*item.mesh, s, mark, Surface{}, &item.model, 1, false);
    }
    for (size_t i : outlined) {
        const auto& item = scene.meshes[i];
        Surface surf;
        const Vec4 c = effect->ColorFor(item.outline->m_ColorIndex);
        surf.color = Vec4(Vec3(c) * std::max(effect->m_LineIntensity, 0.0f), c.a);
        surf.outlinePixels = 2.0f * std::max(effect->m_LineThickness, 0.0f);
        surf.outlineCenter = (*item.mesh)->bounds.Center();
        const size_t subs = std::max<size_t>((*item.mesh)->submeshes.size(), 1);
        for (size_t s = 0; s < subs; ++s)
            dev.DrawMesh(*item.mesh, s, rim, surf, &item.model, 1, false);
    }
}

bool Renderer::Render() {
    if (!m_Device) return false;
    const int w = std::max(m_World.ScreenWidth(), 1), h = std::max(m_World.ScreenHeight(), 1);
    // GPU copies of meshes and textures whose data is gone (an unloaded scene's) are dropped
    // before each drawing: a host that draws rarely, such as once in the empty scene after a
    // scene, would otherwise keep a whole scene's copies in the driver. It is a walk over the
    // copies, small next to a drawing.
    CollectGarbage();
    m_Device->BeginFrame(w, h);
    m_Device->ResetStats();
    Scene scene;
    Gather(scene);
    Simulate(scene);
    if (scene.cameras.empty()) m_Device->Clear(Vec4(0, 0, 0, 1), true, true);
    UIPass::FindCanvases(m_World, scene.screenCanvases, scene.worldCanvases);
    for (size_t i = 0; i < scene.cameras.size(); ++i) DrawCamera(scene, *scene.cameras[i], i == 0);
    m_UI->DrawScreen(scene.screenCanvases, w, h);
    m_Device->EndFrame();
    m_LastStats = m_Device->Stats();
    ++m_DrawCount;
    return true;
}

void Renderer::CollectGarbage() {
    // A merged group goes once a piece of it is gone (its scene was unloaded) or no camera drew
    // it lately (its pieces moved to other groups), so that its copy is collected with the rest.
    std::erase_if(m_Merged, [this](const auto& kv) {
        const MergeGroup& g = *kv.second;
        if (g.usedAt + MERGED_UNUSED_DRAWINGS < m_DrawCount) return true;
        for (const auto& source : g.sources)
            if (source.expired()) return true;
        return false;
    });
    m_Device->CollectGarbage();
}

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    return m_Device && m_Device->ReadPixels(rgba, width, height);
}

bool Renderer::SavePng(const std::string& path, std::string* error) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadPixels(rgba, w, h)) {
        if (error) *error = "nothing drawn";
        return false;
    }
    return WritePng(path, rgba.data(), w, h, error);
}

} // namespace orvex::gl
