/*
 * Answers ray casts against the mesh colliders of a World with two levels of trees: one over the
 * colliders' world boxes and one per mesh over its triangles. A query first brings the entries up
 * to date through SyncIfNeeded, then WalkTree picks the leaves the ray enters and CastEntry tests
 * each candidate in its mesh's own space. Registration only edits the entry list and marks the
 * structure dirty; the next Sync rebuilds the collider tree. Queries may thus change shared state,
 * and nothing here locks it.
 */
#include <engine/physics/Physics.h>
#include <engine/render/Mesh.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {
// After this many refits in a row the collider tree is rebuilt, since refitting keeps a shape
// chosen for where the colliders used to be.
constexpr int MAX_REFITS = 32;
constexpr float INF = std::numeric_limits<float>::infinity();

bool IsValidRay(const Ray& ray, float maxDistance) {
    float len2 = glm::dot(ray.direction, ray.direction);
    // The sum is a short test for all three coordinates, since an infinite or NaN one makes it
    // non-finite.
    return len2 > 0.0f && std::isfinite(len2) &&
           std::isfinite(ray.origin.x + ray.origin.y + ray.origin.z) &&
           maxDistance > 0.0f; // also false for NaN
}
} // namespace

PhysicsScene::PhysicsScene(World& world) : m_World(world) {}

PhysicsScene::~PhysicsScene() = default;

PhysicsScene& PhysicsScene::Of(World& world) {
    if (auto* p = world.GetService<PhysicsScene>()) return *p;
    auto scene = std::make_shared<PhysicsScene>(world);
    world.SetService<PhysicsScene>(scene);
    // The second pointer shares ownership with the first, so both services refer to one object.
    world.SetService<IColliderRegistry>(std::shared_ptr<IColliderRegistry>(scene, scene.get()));
    // Picks up colliders enabled before the scene existed. Meeting one twice is harmless because
    // ColliderEnabled ignores known colliders.
    for (auto& root : world.Roots()) scene->ScanExisting(root.get());
    return *scene;
}

void PhysicsScene::ScanExisting(Node* node) {
    if (!node || node->IsDestroyed() || !node->ActiveSelf()) return;
    for (auto* c : node->GetComponents<MeshCollider>())
        if (c->IsActiveAndEnabled()) ColliderEnabled(c);
    for (size_t i = 0; i < node->ChildCount(); ++i) ScanExisting(node->Child(i));
}

// m_Entries and m_EntryBounds run in parallel and m_Index maps a collider to its slot in both, so
// all three must change together. Mesh, matrices and box are left for Sync to fill in.
void PhysicsScene::ColliderEnabled(MeshCollider* collider) {
    if (!collider || m_Index.count(collider)) return;
    Entry e;
    e.collider = collider;
    e.life = collider->GetLifetime();
    e.node = collider->GetNode();
    m_Index[collider] = m_Entries.size();
    m_Entries.push_back(std::move(e));
    m_EntryBounds.emplace_back();
    m_StructureDirty = true;
}

void PhysicsScene::ColliderDisabled(MeshCollider* collider) {
    auto it = m_Index.find(collider);
    if (it == m_Index.end()) return;
    size_t i = it->second;
    m_Index.erase(it);
    // The last entry moves into the gap, which keeps removal constant-time but changes its slot.
    // Removing slot 0 of three moves slot 2 to 0 and updates its index. m_Order still holds the
    // old slots, hence the dirty flag.
    if (i + 1 != m_Entries.size()) {
        m_Entries[i] = std::move(m_Entries.back());
        m_EntryBounds[i] = m_EntryBounds.back();
        m_Index[m_Entries[i].collider] = i;
    }
    m_Entries.pop_back();
    m_EntryBounds.pop_back();
    m_StructureDirty = true;
}

void PhysicsScene::InvalidateMesh(const Mesh* mesh) {
    m_MeshCache.erase(mesh);
    for (auto& e : m_Entries)
        if (e.meshKey == mesh) e.bvh.reset();
}

std::shared_ptr<const MeshBvh> PhysicsScene::BvhFor(const std::shared_ptr<Mesh>& mesh) {
    // The key is a bare address that a new mesh could reuse after the old one is freed. The
    // expired check keeps such a mesh from getting the dead one's tree.
    auto it = m_MeshCache.find(mesh.get());
    if (it != m_MeshCache.end() && !it->second.mesh.expired() && it->second.bvh &&
        it->second.version == mesh->version)
        return it->second.bvh;
    // Drop cache entries of meshes that are gone while we are here.
    std::erase_if(m_MeshCache, [](const auto& kv) { return kv.second.mesh.expired(); });
    auto bvh = std::make_shared<MeshBvh>(mesh->positions.data(), mesh->positions.size(),
                                         mesh->indices.data(), mesh->indices.size());
    m_MeshCache[mesh.get()] = {mesh, bvh, mesh->version};
    return bvh;
}

void PhysicsScene::SyncTransforms() { Sync(); }

void PhysicsScene::SyncIfNeeded() {
    if (m_AutoSyncTransforms || m_StructureDirty || m_SyncedFrame != m_World.FrameCount()) Sync();
}

void PhysicsScene::Sync() {
    m_SyncedFrame = m_World.FrameCount();
    bool refit = false;
    // The index advances only at the end of the body: removing a dead entry puts the last one in
    // slot i, and that one must be visited next.
    for (size_t i = 0; i < m_Entries.size();) {
        Entry& e = m_Entries[i];
        if (!e.life->alive) { // destroyed without being disabled: forget it
            ColliderDisabled(e.collider);
            continue;
        }
        bool changed = false;
        const std::shared_ptr<Mesh>& mesh = e.collider->m_Mesh;
        // Covers a swapped mesh, a changed version and a tree that was dropped. Colliders of the
        // same mesh get the same tree from BvhFor.
        if (mesh.get() != e.meshKey || (mesh && (!e.bvh || mesh->version != e.meshVersion))) {
            e.meshKey = mesh.get();
            e.meshVersion = mesh ? mesh->version : 0;
            e.bvh = mesh ? BvhFor(mesh) : nullptr;
            changed = true;
        }
        Mat4 w = e.node->GetTransform().LocalToWorldMatrix();
        if (changed || w != e.world || m_StructureDirty) {
            e.world = w;
            glm::mat3 m3(w);
            float det = glm::determinant(m3);
            // A scale of zero on one axis makes the determinant zero and the matrix impossible to
            // invert. Such a collider stays registered with an empty box and is skipped by queries
            // until its transform is usable again. Mirrored scales have a negative determinant and
            // pass.
            bool usable = e.bvh && e.bvh->TriangleCount() > 0 && std::isfinite(det) &&
                          std::fabs(det) > 1e-30f;
            if (usable) {
                e.inverse = glm::inverse(w);
                // The inverse transpose keeps normals perpendicular to the surface under uneven
                // scale. With scale (2, 1, 1), normal (1, 1, 0) becomes (0.5, 1, 0), which
                // CastEntry then normalises.
                e.normalMatrix = glm::transpose(glm::inverse(m3));
            }
            // The box switches between empty and real here, so the tree is rebuilt rather than
            // refitted around it.
            if (usable != e.usable) m_StructureDirty = true;
            e.usable = usable;
            m_EntryBounds[i] = usable ? e.bvh->Bounds().Transformed(w) : Aabb{};
            refit = true;
        }
        int layer = e.node->Layer();
        // Layer 5 gives bit 32. A number out of range gives 0, which matches no mask and also
        // avoids an invalid shift.
        uint32_t bit = layer >= 0 && layer < Layers::COUNT ? 1u << layer : 0u;
        if (bit != e.layerBit) {
            e.layerBit = bit;
            refit = true;
        }
        ++i;
    }
    // The counter rises only when a refit is due and nothing else forces a rebuild, so 32 refits
    // pass and the 33rd becomes a rebuild.
    if (m_StructureDirty || (refit && ++m_RefitsSinceBuild > MAX_REFITS)) {
        RebuildBroadPhase();
    } else if (refit) {
        // Refitting updates the boxes but keeps the nodes and m_Order, so it is valid only while
        // the entries keep their slots. The layer bits are gathered again because a layer change
        // also leads here.
        RefitBvh(m_Nodes, m_Order, m_EntryBounds);
        UpdateNodeLayers();
    }
}

// Each BVH node's layer bits are the union of its entries' (leaves) or its children's, so a
// ray cast skips whole subtrees none of whose colliders is on a wanted layer. Children sit
// after their parent, so walking backwards sees them first.
void PhysicsScene::UpdateNodeLayers() {
    for (size_t n = m_Nodes.size(); n-- > 0;) {
        if (n == BVH_PADDING_NODE) continue;
        const BvhNode& node = m_Nodes[n];
        uint32_t bits = 0;
        if (node.IsLeaf()) {
            for (uint32_t k = 0; k < node.count; ++k)
                bits |= m_Entries[m_Order[node.leftFirst + k]].layerBit;
        } else {
            bits = m_NodeLayers[node.leftFirst] | m_NodeLayers[node.leftFirst + 1];
        }
        m_NodeLayers[n] = bits;
    }
}

void PhysicsScene::RebuildBroadPhase() {
    BvhBuildSettings settings;
    settings.maxLeafSize = 2;
    BuildBvh(m_EntryBounds, m_Nodes, m_Order, settings);
    // Sized before UpdateNodeLayers, which writes by node index. The padding node is skipped there
    // and keeps this zero.
    m_NodeLayers.assign(m_Nodes.size(), 0u);
    UpdateNodeLayers();
    m_StructureDirty = false;
    m_RefitsSinceBuild = 0;
}

// Needs a usable entry, since it reads the tree and the inverse matrix without checking them. The
// hit is written only on success.
bool PhysicsScene::CastEntry(const Entry& e, const Ray& ray, float maxDistance,
                             RaycastHit& hit) const {
    // The ray goes into the mesh's space unnormalised: the ray parameter stays the world
    // distance, so the limit and the hit distance need no conversion.
    Vec3 localOrigin(e.inverse * Vec4(ray.origin, 1.0f));
    Vec3 localDir(glm::mat3(e.inverse) * ray.direction);
    MeshBvh::Hit mh;
    if (!e.bvh->Intersect(localOrigin, localDir, maxDistance, !m_QueriesHitBackfaces, mh))
        return false;
    hit.node = e.node;
    hit.collider = e.collider;
    hit.distance = mh.distance;
    hit.point = ray.GetPoint(mh.distance);
    Vec3 n = e.normalMatrix * mh.normal;
    float len = glm::length(n);
    // A normal of zero length stays zero instead of becoming NaN.
    hit.normal = len > 0.0f ? n / len : Vec3(0.0f);
    hit.triangleIndex = static_cast<int>(mh.triangle);
    // The three weights sum to 1: u = 0.25 and v = 0.25 give (0.5, 0.25, 0.25).
    hit.barycentricCoordinate = Vec3(1.0f - mh.u - mh.v, mh.u, mh.v);
    return true;
}

namespace {
// Visits the leaves of a collider tree whose boxes the ray enters before `limit()` (which may
// shrink as hits are found), nearer boxes first, skipping subtrees without a layer of the mask.
template <class Limit, class Leaf>
void WalkTree(const BvhNodes& nodes, const std::vector<uint32_t>& layers, uint32_t mask,
              const BvhRay& ray, Limit limit, Leaf leaf) {
    if (nodes.empty() || !(layers[0] & mask)) return;
    if (RayBoxEntry(ray, nodes[0].min, nodes[0].max, limit()) == INF) return;
    struct Item {
        uint32_t node;
        float t;
    };
    std::vector<Item> stack;
    uint32_t current = 0;
    for (;;) {
        const BvhNode& node = nodes[current];
        if (node.IsLeaf()) {
            leaf(node);
        } else {
            uint32_t l = node.leftFirst, r = l + 1;
            // INF stands both for a missed box and for a child with no wanted layer, so the code
            // below treats the two alike.
            float tl =
                layers[l] & mask ? RayBoxEntry(ray, nodes[l].min, nodes[l].max, limit()) : INF;
            float tr =
                layers[r] & mask ? RayBoxEntry(ray, nodes[r].min, nodes[r].max, limit()) : INF;
            // After the swap l is the nearer child, so if tl is INF both children are out. Going
            // near first lets an early hit shrink the limit before the far child is looked at.
            if (tl > tr) {
                std::swap(tl, tr);
                std::swap(l, r);
            }
            if (tl != INF) {
                if (tr != INF) stack.push_back({r, tr});
                current = l;
                continue;
            }
        }
        bool found = false;
        while (!stack.empty()) {
            Item it = stack.back();
            stack.pop_back();
            // The limit may have shrunk since this node was pushed, so its stored entry distance
            // is tested again. A far child stored at 8 is dropped once a hit at 5 is known.
            if (it.t <= limit()) {
                current = it.node;
                found = true;
                break;
            }
        }
        if (!found) return;
    }
}
} // namespace

bool PhysicsScene::Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, RaycastHit& hit) {
    // Checked before syncing, so a query that cannot hit costs no transform reads.
    if (!IsValidRay(ray, maxDistance) || layerMask == 0) return false;
    SyncIfNeeded();
    BvhRay br(ray.origin, ray.direction);
    float best = maxDistance;
    bool found = false;
    WalkTree(
        m_Nodes, m_NodeLayers, layerMask, br, [&] { return best; },
        [&](const BvhNode& leaf) {
            for (uint32_t k = 0; k < leaf.count; ++k) {
                const Entry& e = m_Entries[m_Order[leaf.leftFirst + k]];
                // A leaf can hold two colliders and its layer bits are their union, so each one is
                // tested again.
                if (!(e.layerBit & layerMask) || !e.usable) continue;
                RaycastHit h;
                // Passing the best distance so far as the limit means a later success replaces the
                // earlier hit. On a miss the caller's hit is left untouched.
                if (CastEntry(e, ray, best, h)) {
                    best = h.distance;
                    hit = std::move(h);
                    found = true;
                }
            }
        });
    return found;
}

std::vector<RaycastHit> PhysicsScene::RaycastAll(const Ray& ray, float maxDistance,
                                                 uint32_t layerMask) {
    std::vector<RaycastHit> hits;
    if (!IsValidRay(ray, maxDistance) || layerMask == 0) return hits;
    SyncIfNeeded();
    BvhRay br(ray.origin, ray.direction);
    // The limit stays at maxDistance, so a hit never hides the colliders behind it. Each collider
    // adds at most one hit, because it sits in one leaf and CastEntry reports a single triangle.
    WalkTree(
        m_Nodes, m_NodeLayers, layerMask, br, [&] { return maxDistance; },
        [&](const BvhNode& leaf) {
            for (uint32_t k = 0; k < leaf.count; ++k) {
                const Entry& e = m_Entries[m_Order[leaf.leftFirst + k]];
                if (!(e.layerBit & layerMask) || !e.usable) continue;
                RaycastHit h;
                if (CastEntry(e, ray, maxDistance, h)) hits.push_back(std::move(h));
            }
        });
    // Leaves are visited only roughly in order of distance, so sorting is needed. Hits at equal
    // distance come in no fixed order.
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

bool Physics::Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, RaycastHit& hit) {
    World* w = World::Current();
    // Without a current World this is a miss. Otherwise the first call may create the scene and
    // scan the World's nodes.
    return w && PhysicsScene::Of(*w).Raycast(ray, maxDistance, layerMask, hit);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit) {
    World* w = World::Current();
    return w && PhysicsScene::Of(*w).Raycast(ray, hit);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask) {
    World* w = World::Current();
    return w ? PhysicsScene::Of(*w).RaycastAll(ray, maxDistance, layerMask)
             : std::vector<RaycastHit>{};
}

} // namespace orvex
