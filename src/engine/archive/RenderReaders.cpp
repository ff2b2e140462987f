// Archive readers of the render components. Field names are the members' names without the
// "m_" prefix, in lower camel case; vectors are arrays of numbers in engine coordinates.
#include <engine/archive/GltfArchive.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>

namespace orvex {

namespace {

template <class T>
T* GetOrAdd(Node& node) {
    if (T* existing = node.GetComponent<T>()) return existing;
    return node.AddComponent<T>();
}

bool ReadMeshRenderer(const ArchiveFields& f, ComponentReadContext& ctx, std::string* error) {
    auto* r = GetOrAdd<MeshRenderer>(ctx.node);
    r->m_CastShadows = f.Bool("castShadows", r->m_CastShadows);
    ArchiveFields mats = f["materials"];
    if (mats.IsArray()) {
        r->m_Materials.clear();
        for (size_t i = 0; i < mats.Size(); ++i) {
            auto mat = ctx.resources.MaterialAt(static_cast<int>(mats.At(i).AsNumber(-1)));
            if (!mat) {
                *error = "material " + std::to_string(i) + " does not exist";
                return false;
            }
            r->m_Materials.push_back(std::move(mat));
        }
    }
    return true;
}

bool ReadMeshCollider(const ArchiveFields& f, ComponentReadContext& ctx, std::string* error) {
    std::shared_ptr<Mesh> mesh = f.Has("mesh") ? ctx.resources.MeshAt(f.Int("mesh", -1)) : ctx.nodeMesh;
    if (!mesh) {
        *error = "no mesh";
        return false;
    }
    auto* c = GetOrAdd<MeshCollider>(ctx.node);
    c->m_Mesh = std::move(mesh);
    c->m_Convex = f.Bool("convex", false);
    return true;
}

bool ReadCamera(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* c = GetOrAdd<Camera>(ctx.node);
    c->m_FieldOfView = f.Float("fieldOfView", c->m_FieldOfView);
    c->m_NearClipPlane = f.Float("nearClipPlane", c->m_NearClipPlane);
    c->m_FarClipPlane = f.Float("farClipPlane", c->m_FarClipPlane);
    c->m_Depth = f.Float("depth", c->m_Depth);
    c->m_Orthographic = f.Bool("orthographic", c->m_Orthographic);
    c->m_OrthographicSize = f.Float("orthographicSize", c->m_OrthographicSize);
    const double mask = f["cullingMask"].AsNumber(-1);
    if (mask >= 0 && mask <= 4294967295.0) c->m_CullingMask = static_cast<uint32_t>(mask);
    c->m_BackgroundColor = f.Vector4("backgroundColor", c->m_BackgroundColor);
    c->SetEnabled(f.Bool("enabled", true));
    return true;
}

bool ReadLineRenderer(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* l = GetOrAdd<LineRenderer>(ctx.node);
    l->m_Positions = f.Vector3List("positions");
    l->m_StartWidth = f.Float("startWidth", l->m_StartWidth);
    l->m_EndWidth = f.Float("endWidth", l->m_EndWidth);
    l->m_StartColor = f.Vector4("startColor", l->m_StartColor);
    l->m_EndColor = f.Vector4("endColor", l->m_EndColor);
    l->m_UseWorldSpace = f.Bool("useWorldSpace", l->m_UseWorldSpace);
    l->m_Loop = f.Bool("loop", l->m_Loop);
    if (f.Has("material")) l->m_Material = ctx.resources.MaterialAt(f.Int("material", -1));
    return true;
}

bool ReadParticleEmitter(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* p = GetOrAdd<ParticleEmitter>(ctx.node);
    p->m_PlayOnAwake = f.Bool("playOnAwake", p->m_PlayOnAwake);
    p->m_Loop = f.Bool("loop", p->m_Loop);
    p->m_EmissionRate = f.Float("emissionRate", p->m_EmissionRate);
    p->m_StartLifetime = f.Float("startLifetime", p->m_StartLifetime);
    p->m_StartSpeed = f.Float("startSpeed", p->m_StartSpeed);
    p->m_StartSize = f.Float("startSize", p->m_StartSize);
    p->m_StartColor = f.Vector4("startColor", p->m_StartColor);
    p->m_MaxParticles = f.Int("maxParticles", p->m_MaxParticles);
    if (f.Has("material")) p->m_Material = ctx.resources.MaterialAt(f.Int("material", -1));
    return true;
}

} // namespace

void RegisterRenderComponentReaders() {
    ComponentReaders::Register(std::string(MeshRenderer::kTypeName), ReadMeshRenderer);
    ComponentReaders::Register(std::string(MeshCollider::kTypeName), ReadMeshCollider);
    ComponentReaders::Register(std::string(Camera::kTypeName), ReadCamera);
    ComponentReaders::Register(std::string(LineRenderer::kTypeName), ReadLineRenderer);
    ComponentReaders::Register(std::string(ParticleEmitter::kTypeName), ReadParticleEmitter);
}

} // namespace orvex
