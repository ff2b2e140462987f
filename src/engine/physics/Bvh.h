#pragma once

#include <engine/scene/MathTypes.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace orvex {

struct Aabb {
    Vec3 min{std::numeric_limits<float>::max()};
    Vec3 max{std::numeric_limits<float>::lowest()};

    bool IsEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void Grow(const Vec3& p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    void Grow(const Aabb& b) {
        min = glm::min(min, b.min);
        max = glm::max(max, b.max);
    }
    Vec3 Center() const { return (min + max) * 0.5f; }
    // Half the surface area (the factor 2 cancels in every cost ratio).
    float HalfArea() const {
        if (IsEmpty()) return 0.0f;
        Vec3 e = max - min;
        return e.x * e.y + e.y * e.z + e.z * e.x;
    }
    // The box of this box's corners moved by an affine matrix.
    Aabb Transformed(const Mat4& m) const;
};

// A node of a flattened binary tree, 32 bytes. Interior nodes (count 0) have their two
// children next to each other at `leftFirst` and `leftFirst + 1`; leaves hold `count`
// primitives from position `leftFirst` of the primitive order. Children always come after
// their parent, so a reverse walk visits children before parents.
struct BvhNode {
    Vec3 min;
    uint32_t leftFirst = 0;
    Vec3 max;
    uint32_t count = 0;
    bool IsLeaf() const { return count != 0; }
};
static_assert(sizeof(BvhNode) == 32);

// Storage on 64-byte boundaries: with the root alone at index 0 and an unused node at index 1,
// every pair of children shares one cache line, so a ray fetches both with one memory access.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t ALIGNMENT{64};
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), ALIGNMENT)); }
    void deallocate(T* p, size_t) { ::operator delete(p, ALIGNMENT); }
    template <class U>
    bool operator==(const CacheLineAllocator<U>&) const {
        return true;
    }
};
using BvhNodes = std::vector<BvhNode, CacheLineAllocator<BvhNode>>;
// The unused node after the root (skip it when walking the array).
constexpr size_t BVH_PADDING_NODE = 1;

// Defaults measured on million-triangle terrains and box scatters with the four-wide traversal.
struct BvhBuildSettings {
    uint32_t maxLeafSize = 8; // at most 1024
    uint32_t bins = 16;
    float traversalCost = 1.5f;    // relative cost of visiting a node
    float intersectionCost = 1.0f; // relative cost of testing a primitive
};

// Builds a bounding volume hierarchy over primitive boxes with binned surface-area-heuristic
// splits (centroid bins on all three axes). `order` receives the primitive indices in leaf
// order. Empty boxes are left out. An empty input gives no nodes.
void BuildBvh(const std::vector<Aabb>& bounds, BvhNodes& nodes, std::vector<uint32_t>& order,
              const BvhBuildSettings& settings = {});

// Recomputes every node box from the primitive boxes, keeping the tree shape (for primitives
// that moved a little).
void RefitBvh(BvhNodes& nodes, const std::vector<uint32_t>& order, const std::vector<Aabb>& bounds);

// A ray prepared for box tests: direction components of 0 are replaced by a tiny value so the
// reciprocal stays finite.
struct BvhRay {
    Vec3 origin;
    Vec3 direction;
    Vec3 invDirection;
    BvhRay(const Vec3& o, const Vec3& d);
};

// Entry distance of the ray into the box, or +infinity when it misses within [0, tMax].
inline float RayBoxEntry(const BvhRay& r, const Vec3& bmin, const Vec3& bmax, float tMax) {
    float tx1 = (bmin.x - r.origin.x) * r.invDirection.x;
    float tx2 = (bmax.x - r.origin.x) * r.invDirection.x;
    float tmin = tx1 < tx2 ? tx1 : tx2;
    float tmax = tx1 < tx2 ? tx2 : tx1;
    float ty1 = (bmin.y - r.origin.y) * r.invDirection.y;
    float ty2 = (bmax.y - r.origin.y) * r.invDirection.y;
    tmin = std::max(tmin, ty1 < ty2 ? ty1 : ty2);
    tmax = std::min(tmax, ty1 < ty2 ? ty2 : ty1);
    float tz1 = (bmin.z - r.origin.z) * r.invDirection.z;
    float tz2 = (bmax.z - r.origin.z) * r.invDirection.z;
    tmin = std::max(tmin, tz1 < tz2 ? tz1 : tz2);
    tmax = std::min(tmax, tz1 < tz2 ? tz2 : tz1);
    tmin = std::max(tmin, 0.0f);
    tmax = std::min(tmax, tMax);
    return tmin <= tmax ? tmin : std::numeric_limits<float>::infinity();
}

// Triangles of one mesh in a BVH, for ray casts in the mesh's own space. The binary tree of
// BuildBvh is collapsed into a four-wide tree whose nodes hold their children's boxes side by
// side, so one ray tests four boxes with one set of vector instructions. Triangles are stored
// as a corner and two edges in leaf order; zero-area triangles and triangles with indices out
// of range are left out.
class MeshBvh {
public:
    struct Hit {
        float distance = 0.0f; // ray parameter: world distance when the direction is unit length
        float u = 0.0f;        // barycentric weights of corners 1 and 2
        float v = 0.0f;
        uint32_t triangle = 0; // index of the triangle in the mesh (index list position / 3)
        Vec3 normal{0.0f};     // front-face normal, not normalised
    };

    MeshBvh(const Vec3* positions, size_t vertexCount, const uint32_t* indices, size_t indexCount,
            const BvhBuildSettings& settings = {});

    // The closest triangle hit at a parameter in [0, tMax). The direction need not be unit
    // length. With cullBackfaces, triangles seen from behind (clockwise seen from the front)
    // are not hit.
    bool Intersect(const Vec3& origin, const Vec3& direction, float tMax, bool cullBackfaces,
                   Hit& hit) const;

    const Aabb& Bounds() const { return m_Bounds; }
    size_t TriangleCount() const { return m_Tris.size(); }
    size_t NodeCount() const { return m_Wide.size(); }
    size_t MemoryBytes() const {
        return m_Wide.size() * sizeof(WideNode) + m_Tris.size() * sizeof(Tri);
    }

private:
    struct Tri {
        Vec3 v0;
        Vec3 e1;
        Vec3 e2;
        uint32_t id;
    };
    // Four children's boxes as rows of x, y, z; a child is a wide node or, with LEAF set, the
    // first of `count` triangles.
    struct alignas(64) WideNode {
        float minX[4], minY[4], minZ[4], maxX[4], maxY[4], maxZ[4];
        uint32_t child[4];
        uint16_t count[4];
        uint32_t childCount;
        uint32_t pad;
    };
    static constexpr uint32_t LEAF = 0x80000000u;
    uint32_t Collapse(const BvhNodes& binary, uint32_t node);

    std::vector<WideNode, CacheLineAllocator<WideNode>> m_Wide;
    std::vector<Tri> m_Tris;
    Aabb m_Bounds;
};

} // namespace orvex
