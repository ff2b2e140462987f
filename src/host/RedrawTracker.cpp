/*
 * Decides once a frame whether the picture may differ from the last one drawn. Update walks the
 * active nodes from the World's roots and feeds what affects drawing into one hash, then compares
 * it with the hash of the previous frame. Motion that the hash does not cover, such as particles,
 * tweens and loads, is reported by separate checks. The outcome gathers in m_Pending, which stays
 * set until the host calls Drawn().
 */
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Tween.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/gl/Renderer.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <host/RedrawTracker.h>

#include <cstring>
#include <string_view>

namespace orvex {

namespace {

// FNV-1a over raw bytes: a fingerprint, not a security measure.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        // Each byte is mixed into the result so far, so the order of the values counts as well as
        // the values. The multiplication wraps at 64 bits, which is well defined for unsigned
        // numbers.
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void Value(const T& v) {
        // Hashes the object's own bytes: a pointer counts by its address, not by what it points
        // to. Types with padding do not belong here, since padding bytes may differ between equal
        // values.
        Bytes(&v, sizeof v);
    }
    void Text(std::string_view s) {
        // The length goes first to mark where a text ends: "ab" followed by "c" feeds different
        // bytes than "a" followed by "bc".
        Value(s.size());
        Bytes(s.data(), s.size());
    }
};

struct Walk {
    Hasher& hash;
    const gl::Renderer* renderer;
    bool animating = false;

    void Visit(const Node& node) {
        // Skips the whole subtree. Hiding a node still changes the fingerprint, because its
        // address and those of its active descendants drop out of the hash.
        if (node.IsDestroyed() || !node.ActiveSelf()) return;
        hash.Value(&node);
        const Transform& t = node.GetTransform();
        hash.Value(t.LocalPosition());
        hash.Value(t.LocalRotation());
        hash.Value(t.LocalScale());
        hash.Value(node.Layer());
        for (const auto& c : node.Components()) {
            const orvex::Component* comp = c.get();
            if (!comp->IsEnabled() || !comp->IsAlive()) continue;
            hash.Value(comp);
            VisitComponent(*comp);
        }
        // Children are visited in order, so swapping two siblings changes the hash even if neither
        // changed itself.
        for (size_t i = 0; i < node.ChildCount(); ++i) Visit(*node.Child(i));
    }

    void VisitMaterial(const std::shared_ptr<orvex::Material>& m) {
        // The address catches a swapped material, the colour an edit made in place. The address is
        // hashed for null too, so losing a material also counts.
        hash.Value(m.get());
        if (m) hash.Value(m->color);
    }

    void VisitComponent(const orvex::Component& comp) {
        if (auto* f = dynamic_cast<const MeshFilter*>(&comp)) {
            hash.Value(f->m_Mesh.get());
            // The version tells apart two states of the same mesh object, whose address alone
            // would stay equal.
            if (f->m_Mesh) hash.Value(f->m_Mesh->version);
        } else if (auto* r = dynamic_cast<const MeshRenderer*>(&comp)) {
            for (const auto& m : r->m_Materials) VisitMaterial(m);
        } else if (auto* cam = dynamic_cast<const Camera*>(&comp)) {
            hash.Value(cam->m_FieldOfView);
            hash.Value(cam->m_Orthographic);
            hash.Value(cam->m_OrthographicSize);
            hash.Value(cam->m_BackgroundColor);
        } else if (auto* l = dynamic_cast<const LineRenderer*>(&comp)) {
            // The count is hashed even when it is 0, so clearing a line shows up although no
            // points follow.
            hash.Value(l->m_Positions.size());
            if (!l->m_Positions.empty())
                hash.Bytes(l->m_Positions.data(), l->m_Positions.size() * sizeof(Vec3));
            VisitMaterial(l->m_Material);
        } else if (auto* e = dynamic_cast<const ParticleEmitter*>(&comp)) {
            // A spray moves every frame while it plays and until its last particle is gone.
            if (e->m_IsPlaying || (renderer && renderer->ParticleCount(e) > 0)) animating = true;
        } else if (auto* rt = dynamic_cast<const RectTransform*>(&comp)) {
            hash.Value(rt->AnchoredPosition());
            hash.Value(rt->SizeDelta());
        }
        // Stands outside the chain above, so the test for a graphic is made whichever branch
        // matched there.
        if (auto* g = dynamic_cast<const Graphic*>(&comp)) {
            hash.Value(g->m_Color);
            hash.Value(g->m_StateTint);
            if (auto* text = dynamic_cast<const Text*>(g)) {
                hash.Text(text->m_Text);
                hash.Value(text->m_FontSize);
            } else if (auto* img = dynamic_cast<const Image*>(g)) {
                hash.Value(img->m_Sprite.get());
                hash.Value(img->m_FillAmount);
            } else if (auto* raw = dynamic_cast<const RawImage*>(g)) {
                hash.Value(raw->m_Texture.get());
                if (raw->m_Texture) hash.Value(raw->m_Texture->version);
            }
        }
    }
};

} // namespace

bool RedrawTracker::Update(World& world) {
    Hasher hash;
    hash.Value(world.ScreenWidth());
    hash.Value(world.ScreenHeight());
    // The renderer may be null; Visit then judges particle emitters by m_IsPlaying alone.
    Walk walk{hash, world.GetService<gl::Renderer>()};
    for (const auto& root : world.Roots()) walk.Visit(*root);

    bool changed = m_Invalidated || walk.animating || Tween::ActiveCount() > 0;
    // Loads build and replace nodes over several frames; they count as changing until done.
    if (auto* loader = world.GetSingleton<XResourceManager>(); loader && loader->IsLoading())
        changed = true;
    // The separate flag is needed because any 64-bit value, 0 included, can be a real fingerprint.
    if (!m_HasFingerprint || hash.h != m_Fingerprint) changed = true;
    // Stored even when something else already marked the frame as changed, so the next frame is
    // compared with this one and not with an older state.
    m_Fingerprint = hash.h;
    m_HasFingerprint = true;
    m_Invalidated = false;
    // Only ever sets the flag. If frame 1 changes but is not drawn and frame 2 is identical to it,
    // changed is false in frame 2, yet Update still returns true, so the change is not lost.
    if (changed) m_Pending = true;
    return m_Pending;
}

} // namespace orvex
