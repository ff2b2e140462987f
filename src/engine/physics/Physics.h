#pragma once

#include <engine/physics/Bvh.h>
#include <engine/physics/Layers.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/Object.h>

#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace orvex {

class Node;
class World;
struct Mesh;

// A half-line in world space; the direction is kept at unit length.
struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f};

    Ray() = default;
    Ray(const Vec3& o, const Vec3& d) : origin(o), direction(d) {
        float len = glm::length(d);
        if (len > 0.0f) direction = d / len;
    }
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// What a ray cast hit. References read as empty once the node or collider is destroyed.
struct RaycastHit {
    Ref<Node> node;
    Ref<MeshCollider> collider;
    Vec3 point{0.0f};
    Vec3 normal{0.0f};  // unit length, world space, on the side of the front face
    float distance = 0; // world units from the ray origin
    int triangleIndex = -1;
    Vec3 barycentricCoordinate{0.0f};
};

// The ray-cast scene of one World: every enabled MeshCollider on an active node, each with a
// BVH over its mesh's triangles (shared by colliders of the same mesh), and a BVH over the
// colliders' world boxes so a ray only looks into the colliders it passes.
//
// Colliders follow their node's transform (position, rotation, scale, parents). Transforms are
// read before each query; the collider tree is rebuilt when colliders come or go and refitted
// when they move. A mesh's triangle tree is built at the first query after the mesh is given
// to a collider, and again after the mesh's version changes (Mesh::MarkChanged) or
// InvalidateMesh.
class PhysicsScene : public IColliderRegistry {
public:
    static constexpr float INFINITE_DISTANCE = std::numeric_limits<float>::infinity();

    explicit PhysicsScene(World& world);
    ~PhysicsScene() override;
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    // The World's physics scene, created on first use (it then finds the colliders already
    // enabled).
    static PhysicsScene& Of(World& world);

    // The closest hit within maxDistance on a collider whose node's layer is in layerMask.
    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, RaycastHit& hit);
    bool Raycast(const Ray& ray, RaycastHit& hit) {
        return Raycast(ray, INFINITE_DISTANCE, Layers::DEFAULT_RAYCAST_LAYERS, hit);
    }
    // The closest hit on each collider along the ray, nearest first.
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = INFINITE_DISTANCE,
                                       uint32_t layerMask = Layers::DEFAULT_RAYCAST_LAYERS);

    // Triangles seen from behind are not hit unless this is set.
    bool m_QueriesHitBackfaces = false;
    // Reading every collider's transform costs about 30 ns per collider. With this set (the
    // default) each query reads them, so a node moved just before a cast is seen where it is
    // now. Cleared, they are read at the first query of each frame, when colliders come or go,
    // and on SyncTransforms(): for code that casts many rays per frame.
    bool m_AutoSyncTransforms = true;

    // Drops the triangle tree of a mesh whose streams were edited in place.
    void InvalidateMesh(const Mesh* mesh);
    // Reads every collider's transform now (queries do it themselves).
    void SyncTransforms();
    size_t ColliderCount() const { return m_Entries.size(); }

    // IColliderRegistry
    void ColliderEnabled(MeshCollider* collider) override;
    void ColliderDisabled(MeshCollider* collider) override;

private:
    struct Entry {
        MeshCollider* collider = nullptr;
        std::shared_ptr<Lifetime> life;
        Node* node = nullptr;
        const Mesh* meshKey = nullptr;
        uint32_t meshVersion = 0;
        std::shared_ptr<const MeshBvh> bvh;
        Mat4 world{1.0f};
        Mat4 inverse{1.0f};
        glm::mat3 normalMatrix{1.0f};
        uint32_t layerBit = 0;
        bool usable = false;
    };
    struct CachedBvh {
        std::weak_ptr<const Mesh> mesh;
        std::shared_ptr<const MeshBvh> bvh;
        uint32_t version = 0;
    };

    void ScanExisting(Node* node);
    void Sync();
    void SyncIfNeeded();
    void RebuildBroadPhase();
    void UpdateNodeLayers();
    std::shared_ptr<const MeshBvh> BvhFor(const std::shared_ptr<Mesh>& mesh);
    bool CastEntry(const Entry& e, const Ray& ray, float maxDistance, RaycastHit& hit) const;

    World& m_World;
    std::vector<Entry> m_Entries;
    std::unordered_map<const MeshCollider*, size_t> m_Index;
    std::unordered_map<const Mesh*, CachedBvh> m_MeshCache;
    std::vector<Aabb> m_EntryBounds;
    BvhNodes m_Nodes;
    std::vector<uint32_t> m_Order;
    std::vector<uint32_t> m_NodeLayers; // union of layer bits under each node
    bool m_StructureDirty = true;
    int m_RefitsSinceBuild = 0;
    int64_t m_SyncedFrame = -1;
};

// Ray casts on the current World's physics scene.
struct Physics {
    static bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, RaycastHit& hit);
    static bool Raycast(const Ray& ray, RaycastHit& hit);
    static std::vector<RaycastHit> RaycastAll(const Ray& ray,
                                              float maxDistance = PhysicsScene::INFINITE_DISTANCE,
                                              uint32_t layerMask = Layers::DEFAULT_RAYCAST_LAYERS);
};

} // namespace orvex
