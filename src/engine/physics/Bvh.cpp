/*
 * Builds bounding volume hierarchies over boxes and casts rays at triangle meshes through them.
 * BuildBvh splits primitives top down into a binary node array plus an order array, and RefitBvh
 * later updates the boxes of that pair without changing its shape. MeshBvh feeds its triangle
 * boxes through BuildBvh, stores the triangles in the resulting leaf order, and lets Collapse turn
 * the binary tree into four-wide nodes. Intersect then walks the wide nodes from index 0 with an
 * explicit stack, shrinking its search distance with every closer hit. Node links are array
 * indices, so the arrays can grow during a build without breaking them.
 */
#include <engine/physics/Bvh.h>

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace orvex {

// Moves all eight corners and boxes the result, since a rotation can turn any corner into the new
// extreme. The result encloses the moved box but can be looser than the moved contents.
Aabb Aabb::Transformed(const Mat4& m) const {
    Aabb out;
    // An empty box has min above max; its corners would otherwise grow the result into a huge box
    // that looks valid.
    if (IsEmpty()) return out;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose max over min for x, y and z: i = 5 gives (max.x, min.y,
        // max.z).
        Vec3 c((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
        out.Grow(Vec3(m * Vec4(c, 1.0f)));
    }
    return out;
}

namespace {

// A primitive's box and index, moved around while the tree is built so every pass reads
// memory in order.
struct PrimRef {
    Vec3 min;
    uint32_t index;
    Vec3 max;
    float pad;
};

constexpr uint32_t MAX_BINS = 32;
constexpr int MAX_DEPTH = 96; // beyond this, nodes split at the median (keeps stacks small)

// A pending node and the range of refs it owns. The node's own box is already written when the
// task is pushed; the centroid box travels here because binning needs it and the node has no room
// for it.
struct BuildTask {
    uint32_t node;
    uint32_t first;
    uint32_t count;
    int depth;
    Aabb centroids;
};

struct Bin {
    Aabb box;
    uint32_t count = 0;
};

// The count must not be 0, because that value marks an interior node.
void MakeLeaf(BvhNode& node, uint32_t first, uint32_t count) {
    node.leftFirst = first;
    node.count = count;
}

} // namespace

void BuildBvh(const std::vector<Aabb>& bounds, BvhNodes& nodes, std::vector<uint32_t>& order,
              const BvhBuildSettings& settings) {
    nodes.clear();
    order.clear();
    std::vector<PrimRef> refs;
    refs.reserve(bounds.size());
    Aabb rootBox, rootCentroids;
    for (size_t i = 0; i < bounds.size(); ++i) {
        const Aabb& b = bounds[i];
        // Skipped boxes get no ref, so order can be shorter than bounds. The original index i is
        // kept in each ref for that reason.
        if (b.IsEmpty()) continue;
        refs.push_back({b.min, static_cast<uint32_t>(i), b.max, 0.0f});
        rootBox.Grow(b);
        rootCentroids.Grow(b.Center());
    }
    if (refs.empty()) return;

    // At least two bins are needed for a boundary between them, and the upper limit matches the
    // fixed arrays below.
    const uint32_t binCount = std::clamp(settings.bins, 2u, MAX_BINS);
    const uint32_t maxLeaf = std::clamp(settings.maxLeafSize, 1u, 1024u);
    const float ct = settings.traversalCost, ci = settings.intersectionCost;

    // Only an estimate to limit reallocation: 1000 refs with maxLeaf 8 reserve 2000 / 4 + 1 = 501
    // nodes, and the vector still grows past that if needed.
    nodes.reserve(2 * refs.size() / std::max(1u, maxLeaf / 2) + 1);
    nodes.push_back({});
    nodes[0].min = rootBox.min;
    nodes[0].max = rootBox.max;
    nodes.push_back({}); // padding: child pairs start at even indices

    std::vector<BuildTask> stack;
    stack.push_back({0, 0, static_cast<uint32_t>(refs.size()), 0, rootCentroids});
    Bin bins[3][MAX_BINS];
    float rightArea[MAX_BINS];
    uint32_t rightCount[MAX_BINS];

    while (!stack.empty()) {
        BuildTask task = stack.back();
        stack.pop_back();
        BvhNode& node = nodes[task.node];
        const uint32_t first = task.first, count = task.count;
        if (count <= 1) {
            MakeLeaf(node, first, count);
            continue;
        }
        Aabb nodeBox;
        nodeBox.min = node.min;
        nodeBox.max = node.max;
        const float leafCost = ci * static_cast<float>(count);
        Vec3 cmin = task.centroids.min;
        Vec3 extent = task.centroids.max - cmin;

        int bestAxis = -1;
        uint32_t bestSplit = 0;
        float bestCost = std::numeric_limits<float>::max();
        Vec3 scale(0.0f);
        // With no spread of centroids every primitive would land in one bin, so no plane could
        // separate them.
        bool binnable = task.depth < MAX_DEPTH && (extent.x > 0 || extent.y > 0 || extent.z > 0);
        if (binnable) {
            for (int a = 0; a < 3; ++a) {
                // The factor just below 1 keeps the largest centroid inside the last bin. With 16
                // bins and an extent of 4 the scale is about 3.99996, so an offset of 4 gives
                // 15.9998, bin 15. A flat axis gets scale 0 and is skipped in the sweep.
                scale[a] =
                    extent[a] > 0 ? static_cast<float>(binCount) * 0.99999f / extent[a] : 0.0f;
                for (uint32_t b = 0; b < binCount; ++b) bins[a][b] = Bin{};
            }
            for (uint32_t i = first; i < first + count; ++i) {
                const PrimRef& r = refs[i];
                Vec3 c = (r.min + r.max) * 0.5f;
                for (int a = 0; a < 3; ++a) {
                    uint32_t b = static_cast<uint32_t>((c[a] - cmin[a]) * scale[a]);
                    if (b >= binCount) b = binCount - 1;
                    Bin& bin = bins[a][b];
                    // Bins are chosen by centroid but grow by the full primitive box, so the boxes
                    // of neighbouring bins may overlap.
                    bin.box.min = glm::min(bin.box.min, r.min);
                    bin.box.max = glm::max(bin.box.max, r.max);
                    ++bin.count;
                }
            }
            for (int a = 0; a < 3; ++a) {
                if (extent[a] <= 0) continue;
                Aabb acc;
                uint32_t n = 0;
                // The sweep from the right stores, for each b, the area and count of bins b to the
                // last. The sweep from the left can then price a split after bin b in constant
                // time by reading entry b + 1.
                for (uint32_t b = binCount - 1; b > 0; --b) {
                    acc.Grow(bins[a][b].box);
                    n += bins[a][b].count;
                    rightArea[b] = acc.HalfArea();
                    rightCount[b] = n;
                }
                acc = Aabb{};
                n = 0;
                for (uint32_t b = 0; b + 1 < binCount; ++b) {
                    acc.Grow(bins[a][b].box);
                    n += bins[a][b].count;
                    uint32_t nr = rightCount[b + 1];
                    // A split with an empty side separates nothing and is never a candidate.
                    if (n == 0 || nr == 0) continue;
                    float cost = acc.HalfArea() * static_cast<float>(n) +
                                 rightArea[b + 1] * static_cast<float>(nr);
                    if (cost < bestCost) {
                        bestCost = cost;
                        bestAxis = a;
                        bestSplit = b;
                    }
                }
            }
        }
        float area = nodeBox.HalfArea();
        // Dividing by the node's area turns child areas into the chance that a ray hitting the
        // node also hits the child. With area 10, bestCost 40 and the default costs, a split costs
        // 1.5 + 40 / 10 = 5.5, which beats a leaf of 8 primitives at 8.
        float splitCost = bestAxis >= 0 && area > 0 ? ct + ci * bestCost / area
                                                    : std::numeric_limits<float>::max();
        // A range above maxLeaf is split even when a leaf would be cheaper. Without a split
        // candidate the cost is the largest float, so a small enough range becomes a leaf here.
        if (count <= maxLeaf && splitCost >= leafCost) {
            MakeLeaf(node, first, count);
            continue;
        }

        uint32_t mid;
        Aabb leftBox, rightBox, leftCentroids, rightCentroids;
        if (bestAxis >= 0) {
            int a = bestAxis;
            float s = scale[a], cm = cmin[a];
            // Must use the same arithmetic as the binning loop, or primitives near a boundary
            // could land on another side than the one that was priced.
            auto goesLeft = [&](const PrimRef& r) {
                float c = (r.min[a] + r.max[a]) * 0.5f;
                uint32_t b = static_cast<uint32_t>((c - cm) * s);
                if (b >= binCount) b = binCount - 1;
                return b <= bestSplit;
            };
            // Partition in place, collecting both sides' boxes on the way.
            uint32_t i = first, j = first + count;
            while (i < j) {
                if (goesLeft(refs[i])) {
                    ++i;
                } else {
                    // The ref swapped in from the end has not been tested yet, so i stays put and
                    // the next pass tests it.
                    --j;
                    std::swap(refs[i], refs[j]);
                }
            }
            mid = i;
        } else {
            // All centroids coincide (or the tree is too deep): split the range in half.
            mid = first + count / 2;
        }
        // Both children must receive at least one primitive, otherwise a child would have count 0
        // and read as interior. Here count is at least 2, so the midpoint lies strictly inside the
        // range.
        if (mid == first || mid == first + count) mid = first + count / 2;
        for (uint32_t k = first; k < mid; ++k) {
            leftBox.Grow(Aabb{refs[k].min, refs[k].max});
            leftCentroids.Grow((refs[k].min + refs[k].max) * 0.5f);
        }
        for (uint32_t k = mid; k < first + count; ++k) {
            rightBox.Grow(Aabb{refs[k].min, refs[k].max});
            rightCentroids.Grow((refs[k].min + refs[k].max) * 0.5f);
        }

        // The array starts with two nodes and grows by two, so left is always even and a pair
        // never straddles a 64-byte line.
        uint32_t left = static_cast<uint32_t>(nodes.size());
        nodes.resize(nodes.size() + 2); // `node` may move: index from here on
        nodes[task.node].leftFirst = left;
        nodes[task.node].count = 0;
        nodes[left].min = leftBox.min;
        nodes[left].max = leftBox.max;
        nodes[left + 1].min = rightBox.min;
        nodes[left + 1].max = rightBox.max;
        // Left is built next, so a node's left subtree follows it closely in memory.
        stack.push_back({left + 1, mid, first + count - mid, task.depth + 1, rightCentroids});
        stack.push_back({left, first, mid - first, task.depth + 1, leftCentroids});
    }

    // Leaves refer to positions in refs, so this final arrangement is what makes leftFirst
    // meaningful.
    order.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i) order[i] = refs[i].index;
}

// The bounds must use the same indexing as at build time. Primitives left out then are absent from
// order and stay out. The tree remains correct after large moves, but its boxes may overlap more
// and cost more to traverse.
void RefitBvh(BvhNodes& nodes, const std::vector<uint32_t>& order,
              const std::vector<Aabb>& bounds) {
    // Walking backwards guarantees that both child boxes are current before their parent reads
    // them.
    for (size_t n = nodes.size(); n-- > 0;) {
        // The padding node has count 0 and would be taken for an interior node.
        if (n == BVH_PADDING_NODE) continue;
        BvhNode& node = nodes[n];
        Aabb box;
        if (node.IsLeaf()) {
            for (uint32_t i = 0; i < node.count; ++i) box.Grow(bounds[order[node.leftFirst + i]]);
        } else {
            const BvhNode& l = nodes[node.leftFirst];
            const BvhNode& r = nodes[node.leftFirst + 1];
            box.Grow(Aabb{l.min, l.max});
            box.Grow(Aabb{r.min, r.max});
        }
        node.min = box.min;
        node.max = box.max;
    }
}

BvhRay::BvhRay(const Vec3& o, const Vec3& d) : origin(o), direction(d) {
    for (int a = 0; a < 3; ++a) {
        float c = d[a];
        // An infinite reciprocal times a zero distance, for an origin lying on a box plane, would
        // give NaN in the slab test. The sign is kept, also for -0, so the reciprocal keeps its
        // direction. Only invDirection is affected; direction stays exact.
        if (std::fabs(c) < 1e-30f) c = std::signbit(c) ? -1e-30f : 1e-30f;
        invDirection[a] = 1.0f / c;
    }
}

MeshBvh::MeshBvh(const Vec3* positions, size_t vertexCount, const uint32_t* indices,
                 size_t indexCount, const BvhBuildSettings& settings) {
    size_t triCount = indexCount / 3;
    std::vector<Aabb> boxes(triCount);
    for (size_t t = 0; t < triCount; ++t) {
        uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        // A skipped triangle keeps its empty box, which BuildBvh drops, while the box index still
        // equals the triangle number. The loop over order below can therefore read indices without
        // checking them again.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const Vec3 &a = positions[i0], &b = positions[i1], &c = positions[i2];
        Vec3 n = glm::cross(b - a, c - a);
        // Written as a negated comparison so that NaN is rejected together with zero area.
        if (!(glm::dot(n, n) > 0.0f) || !std::isfinite(n.x + n.y + n.z)) continue;
        boxes[t].Grow(a);
        boxes[t].Grow(b);
        boxes[t].Grow(c);
    }
    BvhNodes binary;
    std::vector<uint32_t> order;
    BuildBvh(boxes, binary, order, settings);
    m_Tris.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        uint32_t t = order[k];
        const Vec3& a = positions[indices[3 * t]];
        const Vec3& b = positions[indices[3 * t + 1]];
        const Vec3& c = positions[indices[3 * t + 2]];
        m_Tris[k] = {a, b - a, c - a, t};
    }
    // With no usable triangle m_Wide stays empty, which Intersect reads as a guaranteed miss.
    if (binary.empty()) return;
    m_Bounds.min = binary[0].min;
    m_Bounds.max = binary[0].max;
    m_Wide.reserve(binary.size() / 3 + 1);
    Collapse(binary, 0);
}

// Makes a wide node of a binary node's children, opening the largest inner child until there
// are four; returns its index.
uint32_t MeshBvh::Collapse(const BvhNodes& binary, uint32_t node) {
    uint32_t kids[4];
    uint32_t n = 0;
    if (binary[node].IsLeaf()) {
        kids[n++] = node; // a tree that is one leaf
    } else {
        kids[n++] = binary[node].leftFirst;
        kids[n++] = binary[node].leftFirst + 1;
    }
    while (n < 4) {
        int open = -1;
        float area = -1.0f;
        for (uint32_t i = 0; i < n; ++i) {
            const BvhNode& k = binary[kids[i]];
            if (k.IsLeaf()) continue;
            float a = Aabb{k.min, k.max}.HalfArea();
            // The child with the largest surface is the likeliest to be hit, so removing its extra
            // level saves the most visits. Starting at -1 lets even an inner child of zero area be
            // opened.
            if (a > area) {
                area = a;
                open = static_cast<int>(i);
            }
        }
        if (open < 0) break;
        uint32_t left = binary[kids[open]].leftFirst;
        // The left grandchild takes over the opened slot and the right one is appended: {A, B}
        // becomes {A.left, B, A.right}.
        kids[open] = left;
        kids[n++] = left + 1;
    }
    // The slot is claimed before recursing, so the root gets index 0, where Intersect starts.
    uint32_t index = static_cast<uint32_t>(m_Wide.size());
    m_Wide.emplace_back();
    {
        WideNode& w = m_Wide[index];
        for (int i = 0; i < 4; ++i) {
            // Unused slots hold an empty box; childCount keeps rays out of them.
            w.minX[i] = w.minY[i] = w.minZ[i] = 0.0f;
            w.maxX[i] = w.maxY[i] = w.maxZ[i] = 0.0f;
            w.child[i] = 0;
            w.count[i] = 0;
        }
        w.childCount = n;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const BvhNode& k = binary[kids[i]];
        uint32_t ref;
        uint16_t count = 0;
        if (k.IsLeaf()) {
            // Leaf positions carry over unchanged because m_Tris was filled in the same order. The
            // top bit is the tag, so positions must stay below 2^31.
            ref = LEAF | k.leftFirst;
            // Fits in 16 bits because BuildBvh limits leaves to 1024 primitives.
            count = static_cast<uint16_t>(k.count);
        } else {
            ref = Collapse(binary, kids[i]); // may move m_Wide: index again below
        }
        WideNode& w = m_Wide[index];
        w.minX[i] = k.min.x;
        w.minY[i] = k.min.y;
        w.minZ[i] = k.min.z;
        w.maxX[i] = k.max.x;
        w.maxY[i] = k.max.y;
        w.maxZ[i] = k.max.z;
        w.child[i] = ref;
        w.count[i] = count;
    }
    return index;
}

// Writes hit only when it returns true. The const traversal keeps all its state in locals.
bool MeshBvh::Intersect(const Vec3& origin, const Vec3& direction, float tMax, bool cullBackfaces,
                        Hit& hit) const {
    if (m_Wide.empty() || !(tMax > 0.0f)) return false;
    const BvhRay ray(origin, direction);
    const __m128 ox = _mm_set1_ps(origin.x), oy = _mm_set1_ps(origin.y), oz = _mm_set1_ps(origin.z);
    const __m128 ix = _mm_set1_ps(ray.invDirection.x), iy = _mm_set1_ps(ray.invDirection.y),
                 iz = _mm_set1_ps(ray.invDirection.z);
    const __m128 zero = _mm_setzero_ps();

    struct Entry {
        uint32_t ref;
        uint32_t count;
        float t;
    };
    // A visit pops one entry and pushes up to four, so the stack grows by at most three per level.
    // Its size is tied to MAX_DEPTH, with room for the levels that halving adds below that limit.
    Entry stack[4 * (2 * MAX_DEPTH + 8)];
    int sp = 0;
    stack[sp++] = {0, 0, 0.0f};
    float best = tMax;
    int32_t bestTri = -1;
    float bestU = 0, bestV = 0;
    while (sp > 0) {
        Entry e = stack[--sp];
        // A closer hit may have been found since this entry was pushed, which rules out the whole
        // subtree.
        if (e.t >= best) continue;
        if (e.ref & LEAF) {
            for (uint32_t k = e.ref & ~LEAF, end = k + e.count; k < end; ++k) {
                const Tri& tri = m_Tris[k];
                // Solves for the hit point as v0 + u * e1 + v * e2. For v0 = (0,0,0), e1 =
                // (1,0,0), e2 = (0,1,0), origin (0.25,0.25,1) and direction (0,0,-1), p is
                // (1,0,0), det is 1, u and v are 0.25 and t is 1.
                Vec3 p = glm::cross(direction, tri.e2);
                float det = glm::dot(tri.e1, p);
                // det > 0: the ray meets the front face (clockwise seen from the front).
                if (cullBackfaces ? !(det > 0.0f) : det == 0.0f) continue;
                float inv = 1.0f / det;
                Vec3 s = origin - tri.v0;
                float u = glm::dot(s, p) * inv;
                if (u < 0.0f || u > 1.0f) continue;
                Vec3 q = glm::cross(s, tri.e1);
                float v = glm::dot(direction, q) * inv;
                if (v < 0.0f || u + v > 1.0f) continue;
                float t = glm::dot(tri.e2, q) * inv;
                // The strict comparison excludes tMax itself and keeps the first triangle found
                // when two lie at equal distance.
                if (t >= 0.0f && t < best) {
                    best = t;
                    bestTri = static_cast<int32_t>(k);
                    bestU = u;
                    bestV = v;
                }
            }
            continue;
        }
        const WideNode& w = m_Wide[e.ref];
        // Aligned loads work because the node is 64-byte aligned and each row is 16 bytes long.
        // Taking the min and max of the two plane distances handles negative directions without a
        // branch.
        __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(w.minX), ox), ix);
        __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(w.maxX), ox), ix);
        __m128 tmin = _mm_min_ps(t1, t2), tmax = _mm_max_ps(t1, t2);
        t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(w.minY), oy), iy);
        t2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(w.maxY), oy), iy);
        tmin = _mm_max_ps(tmin, _mm_min_ps(t1, t2));
        tmax = _mm_min_ps(tmax, _mm_max_ps(t1, t2));
        t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(w.minZ), oz), iz);
        t2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(w.maxZ), oz), iz);
        // Clamping to 0 gives an origin inside the box an entry distance of 0 and rejects boxes
        // wholly behind the ray.
        tmin = _mm_max_ps(_mm_max_ps(tmin, _mm_min_ps(t1, t2)), zero);
        tmax = _mm_min_ps(_mm_min_ps(tmax, _mm_max_ps(t1, t2)), _mm_set1_ps(best));
        // Unused slots are a point at the origin, which a ray could really pass through, so their
        // bits are cleared: childCount 2 leaves mask 3.
        int mask = _mm_movemask_ps(_mm_cmple_ps(tmin, tmax)) & ((1 << w.childCount) - 1);
        if (!mask) continue;
        alignas(16) float entry[4];
        _mm_store_ps(entry, tmin);
        // Push the hit children farthest first, so the nearest is taken next.
        Entry hits[4];
        int nh = 0;
        for (int i = 0; i < 4; ++i) {
            if (!(mask & (1 << i))) continue;
            Entry h{w.child[i], w.count[i], entry[i]};
            int j = nh++;
            // Insertion sort by descending distance: entries 2, 5, 3 become 5, 3, 2, and the pop
            // takes 2 first.
            while (j > 0 && hits[j - 1].t < h.t) {
                hits[j] = hits[j - 1];
                --j;
            }
            hits[j] = h;
        }
        for (int i = 0; i < nh; ++i) stack[sp++] = hits[i];
    }
    if (bestTri < 0) return false;
    // bestTri is a position in leaf order; the stored id converts it back to the mesh's triangle
    // number.
    const Tri& tri = m_Tris[static_cast<size_t>(bestTri)];
    hit.distance = best;
    hit.u = bestU;
    hit.v = bestV;
    hit.triangle = tri.id;
    // Follows the winding only, so it points away from the ray's origin side when a back face was
    // hit.
    hit.normal = glm::cross(tri.e1, tri.e2);
    return true;
}

} // namespace orvex
