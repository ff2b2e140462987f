/*
 * Checks a triangle tree and a box tree against answers that need no tree. Seeded random triangles
 * are queried through MeshBvh and through a plain loop over the same arrays, and both must name
 * the same triangle at nearly the same distance. A second test feeds in identical centroids,
 * unusable triangles and an empty mesh. The last one calls BuildBvh directly, walks its nodes down
 * to the primitives, then moves one box and expects RefitBvh to widen the root.
 */
#include <engine/physics/Bvh.h>

#include <gtest/gtest.h>

#include <random>

namespace orvex::test {
namespace {

// Closest hit by testing every triangle (the reference).
bool BruteForce(const std::vector<Vec3>& pos, const std::vector<uint32_t>& idx, Vec3 o, Vec3 d,
                float tMax, bool cull, float& tBest, uint32_t& triBest) {
    bool found = false;
    // Starting at tMax lets one comparison enforce both the length limit and the best hit so far.
    // Since h >= tBest is rejected, the lower index wins a tie.
    tBest = tMax;
    for (uint32_t t = 0; t < idx.size() / 3; ++t) {
        Vec3 a = pos[idx[3 * t]], e1 = pos[idx[3 * t + 1]] - a, e2 = pos[idx[3 * t + 2]] - a;
        Vec3 p = glm::cross(d, e2);
        float det = glm::dot(e1, p);
        // det is positive when the ray runs against cross(e1, e2), the front side. Without culling
        // only zero is skipped, because det is the divisor below.
        if (cull ? !(det > 0) : det == 0) continue;
        Vec3 s = o - a;
        float u = glm::dot(s, p) / det;
        Vec3 q = glm::cross(s, e1);
        float v = glm::dot(d, q) / det;
        float h = glm::dot(e2, q) / det;
        if (u < 0 || v < 0 || u + v > 1 || h < 0 || h >= tBest) continue;
        tBest = h;
        triBest = t;
        found = true;
    }
    return found;
}

struct Soup {
    std::vector<Vec3> pos;
    std::vector<uint32_t> idx;
};

// Random small triangles in a 100-unit cube, plus a few long thin ones across it.
Soup RandomSoup(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-50, 50), s(-3, 3);
    Soup soup;
    for (int i = 0; i < count; ++i) {
        Vec3 c(u(rng), u(rng), u(rng));
        // With 3000 triangles this picks i = 0, 97, ... 2910, 31 in all. Their corners are drawn
        // independently, so their boxes can overlap many others.
        bool sliver = i % 97 == 0;
        for (int k = 0; k < 3; ++k) {
            soup.idx.push_back(uint32_t(soup.pos.size()));
            soup.pos.push_back(sliver ? Vec3(u(rng), u(rng), u(rng))
                                      : c + Vec3(s(rng), s(rng), s(rng)));
        }
    }
    return soup;
}

TEST(MeshBvhTest, AgreesWithBruteForceOnRandomRays) {
    Soup soup = RandomSoup(3000, 7);
    MeshBvh bvh(soup.pos.data(), soup.pos.size(), soup.idx.data(), soup.idx.size());
    ASSERT_EQ(bvh.TriangleCount(), 3000u);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-70, 70);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        Vec3 o(u(rng), u(rng), u(rng));
        // Subtracting half the origin turns the ray back towards the soup: from (60, 0, 0) the
        // mean direction before normalising is (-30, 0, 0).
        Vec3 d = glm::normalize(Vec3(u(rng), u(rng), u(rng)) - o * 0.5f);
        for (bool cull : {false, true}) {
            for (float limit : {std::numeric_limits<float>::infinity(), 30.0f}) {
                float tRef = 0;
                uint32_t triRef = 0;
                bool ref = BruteForce(soup.pos, soup.idx, o, d, limit, cull, tRef, triRef);
                MeshBvh::Hit h;
                bool got = bvh.Intersect(o, d, limit, cull, h);
                ASSERT_EQ(got, ref) << "ray " << i << " cull " << cull << " limit " << limit;
                if (!ref) continue;
                ++hits;
                EXPECT_NEAR(h.distance, tRef, 1e-3f);
                // The tree must report the triangle's number in the input index list, not its
                // place after any reordering.
                EXPECT_EQ(h.triangle, triRef);
            }
        }
    }
    EXPECT_GT(hits, 100); // the rays do meet the soup
}

TEST(MeshBvhTest, SkipsBadTrianglesAndHandlesCoincidentCentroids) {
    // 200 copies of one triangle (no split by centroid is possible), one with an index out of
    // range and one of zero area.
    std::vector<Vec3> pos = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 2, 2}};
    std::vector<uint32_t> idx;
    for (int i = 0; i < 200; ++i) idx.insert(idx.end(), {0, 1, 2});
    idx.insert(idx.end(), {0, 1, 9});
    idx.insert(idx.end(), {0, 0, 3});
    MeshBvh bvh(pos.data(), pos.size(), idx.data(), idx.size());
    EXPECT_EQ(bvh.TriangleCount(), 200u);
    MeshBvh::Hit h;
    // cross(e1, e2) of the triangle is (0, 0, -1), so a ray along +Z meets its front.
    ASSERT_TRUE(bvh.Intersect({0.2f, 0.2f, -5}, {0, 0, 1}, 100, true, h));
    EXPECT_FLOAT_EQ(h.distance, 5);
    EXPECT_LT(h.normal.z, 0);                                               // front faces the ray
    EXPECT_FALSE(bvh.Intersect({0.2f, 0.2f, 5}, {0, 0, -1}, 100, true, h)); // from behind
    EXPECT_TRUE(bvh.Intersect({0.2f, 0.2f, 5}, {0, 0, -1}, 100, false, h));

    MeshBvh empty(pos.data(), pos.size(), nullptr, 0);
    EXPECT_EQ(empty.NodeCount(), 0u);
    EXPECT_FALSE(empty.Intersect({0, 0, 0}, {0, 0, 1}, 100, false, h));
}

TEST(BvhBuildTest, LeavesCoverEveryPrimitiveOnceAndRefitFollowsMoves) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 100);
    std::vector<Aabb> boxes(500);
    for (auto& b : boxes) {
        Vec3 c(u(rng), u(rng), u(rng));
        b.Grow(c - 1.0f);
        b.Grow(c + 1.0f);
    }
    boxes[17] = Aabb{}; // empty boxes are left out
    BvhNodes nodes;
    std::vector<uint32_t> order;
    BuildBvh(boxes, nodes, order);
    ASSERT_EQ(order.size(), 499u);
    std::vector<int> seen(boxes.size(), 0);
    // A lambda cannot name itself, so it receives itself as self. Each box must lie within its
    // parent's.
    auto check = [&](auto&& self, uint32_t n, const Aabb& parent) -> void {
        const BvhNode& node = nodes[n];
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(node.min, parent.min)));
        EXPECT_TRUE(glm::all(glm::lessThanEqual(node.max, parent.max)));
        if (node.IsLeaf()) {
            EXPECT_LE(node.count, BvhBuildSettings{}.maxLeafSize);
            for (uint32_t k = 0; k < node.count; ++k) {
                // In a leaf leftFirst is a position in order, which yields the box number; in an
                // inner node it is the left child, with the right one next to it.
                uint32_t p = order[node.leftFirst + k];
                ++seen[p];
                EXPECT_TRUE(glm::all(glm::greaterThanEqual(boxes[p].min, node.min)));
                EXPECT_TRUE(glm::all(glm::lessThanEqual(boxes[p].max, node.max)));
            }
            return;
        }
        // Children numbered above their parent rule out cycles, so the walk ends.
        EXPECT_GT(node.leftFirst, n);
        Aabb box{node.min, node.max};
        self(self, node.leftFirst, box);
        self(self, node.leftFirst + 1, box);
    };
    check(check, 0, Aabb{nodes[0].min, nodes[0].max});
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i == 17 ? 0 : 1) << i;

    boxes[3].min += 500.0f;
    boxes[3].max += 500.0f;
    RefitBvh(nodes, order, boxes);
    // The centre's x was at least 0, so the moved box ends at 0 + 1 + 500 or beyond; before the
    // refit the root ended near 101 at most.
    EXPECT_GE(nodes[0].max.x, 501.0f);
}

} // namespace
} // namespace orvex::test
