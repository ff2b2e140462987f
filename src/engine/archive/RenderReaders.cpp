// Archive readers of the render components. Field names are the members' names without the
// "m_" prefix, in lower camel case; vectors are arrays of numbers in engine coordinates.
#include <engine/archive/ComponentFields.h>
#include <engine/archive/GltfArchive.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>

namespace orvex {

namespace {

using namespace ComponentFields;

// Entries pair a JSON key with a member pointer, so a field that is copied as it stands needs only
// a line here. Fields that need a lookup or a range check are read by hand in the readers below.
constexpr auto kMeshRendererFields = FieldTable(Field("castShadows", &MeshRenderer::m_CastShadows));

constexpr auto kCameraFields = FieldTable(
    Field("fieldOfView", &Camera::m_FieldOfView), Field("nearClipPlane", &Camera::m_NearClipPlane),
    Field("farClipPlane", &Camera::m_FarClipPlane), Field("depth", &Camera::m_Depth),
    Field("orthographic", &Camera::m_Orthographic),
    Field("orthographicSize", &Camera::m_OrthographicSize),
    Field("backgroundColor", &Camera::m_BackgroundColor));

constexpr auto kLineRendererFields = FieldTable(
    Field("startWidth", &LineRenderer::m_StartWidth), Field("endWidth", &LineRenderer::m_EndWidth),
    Field("startColor", &LineRenderer::m_StartColor), Field("endColor", &LineRenderer::m_EndColor),
    Field("useWorldSpace", &LineRenderer::m_UseWorldSpace), Field("loop", &LineRenderer::m_Loop));

constexpr auto kParticleEmitterFields = FieldTable(
    Field("playOnAwake", &ParticleEmitter::m_PlayOnAwake), Field("loop", &ParticleEmitter::m_Loop),
    Field("emissionRate", &ParticleEmitter::m_EmissionRate),
    Field("startLifetime", &ParticleEmitter::m_StartLifetime),
    Field("startSpeed", &ParticleEmitter::m_StartSpeed),
    Field("startSize", &ParticleEmitter::m_StartSize),
    Field("startColor", &ParticleEmitter::m_StartColor),
    Field("maxParticles", &ParticleEmitter::m_MaxParticles));

// Fails when a listed material can't be resolved. The component and the materials read before that
// point then stay on the node.
bool ReadMeshRenderer(const ArchiveFields& f, ComponentReadContext& ctx, std::string* error) {
    auto* r = GetOrAddComponent<MeshRenderer>(ctx.node);
    ReadFields(f, ctx.node, *r, kMeshRendererFields);
    ArchiveFields mats = f["materials"];
    // The list is replaced only when the key holds an array: an empty array clears the materials,
    // while a missing key keeps the current ones.
    if (mats.IsArray()) {
        r->m_Materials.clear();
        for (size_t i = 0; i < mats.Size(); ++i) {
            // The error gives the position in the array, not the material index: for [4, 99] with
            // no material 99 it reads "material 1 does not exist".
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
    // An explicit "mesh" index takes precedence over the node's own mesh. When that index resolves
    // to nothing, the read fails and does not fall back to the node's mesh.
    std::shared_ptr<Mesh> mesh =
        f.Has("mesh") ? ctx.resources.MeshAt(f.Int("mesh", -1)) : ctx.nodeMesh;
    // Checked before the component is added, so a failed read leaves no new collider on the node.
    if (!mesh) {
        *error = "no mesh";
        return false;
    }
    auto* c = GetOrAddComponent<MeshCollider>(ctx.node);
    c->m_Mesh = std::move(mesh);
    c->m_Convex = f.Bool("convex", false);
    return true;
}

bool ReadCamera(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* c = GetOrAddComponent<Camera>(ctx.node);
    ReadFields(f, ctx.node, *c, kCameraFields);
    // Read as a double because a full 32-bit mask doesn't fit in an int. A missing key gives -1,
    // which fails the range check and keeps the current mask; the check also keeps the cast
    // defined. A value of 5 sets bits 0 and 2.
    const double mask = f["cullingMask"].AsNumber(-1);
    if (mask >= 0 && mask <= 4294967295.0) c->m_CullingMask = static_cast<uint32_t>(mask);
    // Unlike other components' "enabled", a camera's defaults to true, not to its current state.
    c->SetEnabled(f.Bool("enabled", true));
    return true;
}

bool ReadLineRenderer(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* l = GetOrAddComponent<LineRenderer>(ctx.node);
    // Assigned without testing for the key, so each read replaces the whole list, unlike the
    // material below.
    l->m_Positions = f.Vector3List("positions");
    ReadFields(f, ctx.node, *l, kLineRendererFields);
    // Without the key the current material stays. The lookup result is stored unchecked, so unlike
    // in ReadMeshRenderer a null one does not fail the read.
    if (f.Has("material")) l->m_Material = ctx.resources.MaterialAt(f.Int("material", -1));
    return true;
}

bool ReadParticleEmitter(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* p = GetOrAddComponent<ParticleEmitter>(ctx.node);
    ReadFields(f, ctx.node, *p, kParticleEmitterFields);
    if (f.Has("material")) p->m_Material = ctx.resources.MaterialAt(f.Int("material", -1));
    return true;
}

} // namespace

// The readers have internal linkage, so other code reaches them only through this registration,
// keyed by each component's kTypeName.
void RegisterRenderComponentReaders() {
    ComponentReaders::Register(std::string(MeshRenderer::kTypeName), ReadMeshRenderer);
    ComponentReaders::Register(std::string(MeshCollider::kTypeName), ReadMeshCollider);
    ComponentReaders::Register(std::string(Camera::kTypeName), ReadCamera);
    ComponentReaders::Register(std::string(LineRenderer::kTypeName), ReadLineRenderer);
    ComponentReaders::Register(std::string(ParticleEmitter::kTypeName), ReadParticleEmitter);
}

} // namespace orvex
