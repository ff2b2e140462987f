#pragma once

#include <engine/render/Material.h>
#include <engine/render/Mesh.h>
#include <engine/scene/Component.h>
#include <engine/scene/World.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvex {

// The mesh a node draws. The mesh is shared by every copy.
class MeshFilter : public Component {
    ORVEX_COMPONENT(MeshFilter)
public:
    std::shared_ptr<Mesh> m_Mesh;
};

// Draws the node's MeshFilter with one material per submesh. Copies share the materials
// until a caller replaces one (so restyling one copy never restyles its siblings by accident,
// give it its own material first).
class MeshRenderer : public Component {
    ORVEX_COMPONENT(MeshRenderer)
public:
    std::vector<std::shared_ptr<Material>> m_Materials;
    bool m_CastShadows = true;

    Material* SharedMaterial() const {
        return m_Materials.empty() ? nullptr : m_Materials[0].get();
    }
};

class MeshCollider;

// Keeps track of the colliders that take part in ray casts. The physics scene of a World
// installs itself as this World service; colliders report themselves as they are enabled and
// disabled, so ray casts never search the node tree.
class IColliderRegistry {
public:
    virtual ~IColliderRegistry() = default;
    virtual void ColliderEnabled(MeshCollider* collider) = 0;
    virtual void ColliderDisabled(MeshCollider* collider) = 0;
};

// A mesh used for ray casts.
class MeshCollider : public Component {
    ORVEX_COMPONENT(MeshCollider)
public:
    std::shared_ptr<Mesh> m_Mesh;
    bool m_Convex = false;

protected:
    void OnEnable() override {
        if (auto* r = Registry()) r->ColliderEnabled(this);
    }
    void OnDisable() override {
        if (auto* r = Registry()) r->ColliderDisabled(this);
    }

private:
    IColliderRegistry* Registry() const {
        World* w = GetWorld();
        return w ? w->GetService<IColliderRegistry>() : nullptr;
    }
};

class Camera : public Component {
    ORVEX_COMPONENT(Camera)
public:
    float m_FieldOfView = 60.0f; // vertical, degrees
    float m_NearClipPlane = 0.3f;
    float m_FarClipPlane = 1000.0f;
    float m_Depth = 0.0f; // draw order among cameras, lower first
    bool m_Orthographic = false;
    float m_OrthographicSize = 5.0f;
    uint32_t m_CullingMask = 0xFFFFFFFFu; // bit per layer
    Vec4 m_BackgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
};

// A polyline through points (world space unless m_UseWorldSpace is false).
class LineRenderer : public Component {
    ORVEX_COMPONENT(LineRenderer)
public:
    std::vector<Vec3> m_Positions;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    Vec4 m_StartColor{1.0f};
    Vec4 m_EndColor{1.0f};
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
    std::shared_ptr<Material> m_Material;
};

// A simple particle source (curing sprays, markers). Simulation lives in the render backend.
class ParticleEmitter : public Component {
    ORVEX_COMPONENT(ParticleEmitter)
public:
    bool m_PlayOnAwake = true;
    bool m_IsPlaying = false;
    bool m_Loop = true;
    float m_EmissionRate = 10.0f; // particles per second
    float m_StartLifetime = 5.0f; // seconds
    float m_StartSpeed = 5.0f;
    float m_StartSize = 1.0f;
    Vec4 m_StartColor{1.0f};
    int m_MaxParticles = 1000;
    std::shared_ptr<Material> m_Material;

    void Play() { m_IsPlaying = true; }
    void Stop() { m_IsPlaying = false; }

protected:
    void Awake() override {
        if (m_PlayOnAwake) m_IsPlaying = true;
    }
};

} // namespace orvex
