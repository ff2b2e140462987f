/*
 * Checks ray queries against mesh colliders placed in a World. Tests build nodes through the
 * fixture's Add, shoot rays that mostly fall straight down from y = 100, and compare the hit with
 * plain arithmetic: a surface at height y is 100 - y away. The same colliders are then moved,
 * hidden, relayered, edited or destroyed between queries, to see that the next query reflects the
 * change. Layer names are shared by all tests, so the fixture resets them around each one.
 */
#include "PhysicsFixtures.h"

#include <engine/physics/Physics.h>
#include <engine/scene/Node.h>
#include <support/TestSupport.h>

namespace orvex::test {
namespace {

class PhysicsTest : public WorldFixture {
protected:
    // Names set by one test would otherwise still be there in the next, so the defaults are
    // restored both before and after.
    PhysicsTest() { Layers::ResetToDefaults(); }
    ~PhysicsTest() override { Layers::ResetToDefaults(); }

    // The position is local to the parent. The mesh is assigned after the collider has been added,
    // so the collider exists without one for a moment.
    Node* Add(const char* name, std::shared_ptr<Mesh> mesh, Vec3 pos, int layer = 0,
              Node* parent = nullptr) {
        Node* n = world().CreateNode(name, parent);
        n->GetTransform().SetLocalPosition(pos);
        n->SetLayer(layer);
        n->AddComponent<MeshCollider>()->m_Mesh = std::move(mesh);
        return n;
    }
    PhysicsScene& physics() { return PhysicsScene::Of(world()); }
    // Straight down from high above (x, z).
    static Ray Down(float x, float z) { return Ray({x, 100, z}, {0, -1, 0}); }
};

TEST_F(PhysicsTest, LayerNamesAndNumbers) {
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(Layers::NameToLayer("Terrain"), -1);
    EXPECT_EQ(Layers::NameToLayer(""), -1);
    EXPECT_TRUE(Layers::SetLayerName(8, "Terrain"));
    EXPECT_TRUE(Layers::SetLayerName(9, "Road"));
    // Layers are bits of a 32-bit mask, so 31 is the last valid number.
    EXPECT_FALSE(Layers::SetLayerName(32, "Nope"));
    EXPECT_EQ(Layers::NameToLayer("Road"), 9);
    EXPECT_EQ(Layers::LayerToName(8), "Terrain");
    EXPECT_EQ(Layers::LayerToName(31), "");
    EXPECT_EQ(Layers::LayerToName(-1), "");
    // Bits 8 and 9 give 0x100 + 0x200 = 0x300; the unknown name adds nothing.
    EXPECT_EQ(Layers::GetMask({"Terrain", "Road", "Unknown"}), 0x300u);
}

TEST_F(PhysicsTest, LayerMaskSelectsCollidersAndClosestHitComesFirst) {
    // Three stacked grounds: the top one on layer 0, then 8, then 9.
    Add("Top", MakeGround(10), {0, 30, 0}, 0);
    Add("Terrain", MakeGround(10), {0, 20, 0}, 8);
    Add("Road", MakeGround(10), {0, 10, 0}, 9);
    Add("Ignored", MakeGround(10), {0, 40, 0}, Layers::IGNORE_RAYCAST);
    struct Case {
        uint32_t mask;
        const char* name; // null: no hit
        float distance;
    };
    for (Case c :
         {Case{0x300, "Terrain", 80}, Case{1u << 9, "Road", 90},
          Case{Layers::DEFAULT_RAYCAST_LAYERS, "Top", 70}, Case{Layers::ALL, "Ignored", 60},
          Case{1u << 3, nullptr, 0}, Case{0, nullptr, 0}}) {
        // The masks decide which ground counts as nearest. The default mask passes over "Ignored"
        // at distance 60 and finds "Top" at 70, while ALL includes it.
        RaycastHit hit;
        bool got = physics().Raycast(Down(1, 2), PhysicsScene::INFINITE_DISTANCE, c.mask, hit);
        ASSERT_EQ(got, c.name != nullptr) << std::hex << c.mask;
        if (!got) continue;
        EXPECT_EQ(hit.node->Name(), c.name);
        EXPECT_FLOAT_EQ(hit.distance, c.distance);
        // Exact comparison works here because all the coordinates are small whole numbers, which
        // floats hold exactly.
        EXPECT_EQ(hit.point, Vec3(1, 100 - c.distance, 2));
        EXPECT_EQ(hit.normal, Vec3(0, 1, 0));
        EXPECT_EQ(hit.collider->GetNode(), hit.node.Get());
        EXPECT_GE(hit.triangleIndex, 0);
    }
    auto all = physics().RaycastAll(Down(1, 2), PhysicsScene::INFINITE_DISTANCE, Layers::ALL);
    ASSERT_EQ(all.size(), 4u);
    // "Ignored" was added last but is nearest, so its first place comes from sorting by distance,
    // not from the order of creation.
    EXPECT_EQ(all[0].node->Name(), "Ignored");
    EXPECT_EQ(all[3].node->Name(), "Road");
    // A limit of 75 keeps the hits at 60 and 70 and drops those at 80 and 90.
    EXPECT_EQ(physics().RaycastAll(Down(1, 2), 75.0f, Layers::ALL).size(), 2u);
}

TEST_F(PhysicsTest, LengthLimitedRays) {
    Add("Ground", MakeGround(10), {0, 0, 0});
    RaycastHit hit;
    Ray ray({0, 10, 0}, {0, -2, 0}); // not unit length: the ray normalises it
    EXPECT_FALSE(physics().Raycast(ray, 9.99f, Layers::ALL, hit));
    EXPECT_TRUE(physics().Raycast(ray, 10.01f, Layers::ALL, hit));
    // Distance is in world units: 10, not the 5 that steps of the given direction (0, -2, 0) would
    // yield.
    EXPECT_FLOAT_EQ(hit.distance, 10);
    EXPECT_FALSE(physics().Raycast(ray, 0.0f, Layers::ALL, hit));
    EXPECT_FALSE(physics().Raycast(ray, -1.0f, Layers::ALL, hit));
    EXPECT_FALSE(physics().Raycast(Ray({0, 10, 0}, {0, 0, 0}), hit));   // no direction
    EXPECT_FALSE(physics().Raycast(Ray({0, 10, 0}, {0, 1, 0}), hit));   // away from it
    EXPECT_FALSE(physics().Raycast(Ray({11, 10, 0}, {0, -1, 0}), hit)); // beside it
}

TEST_F(PhysicsTest, CollidersFollowScaleRotationAndParents) {
    Node* parent = world().CreateNode("Parent");
    parent->GetTransform().SetPosition({100, 0, 0});
    Node* box = Add("Box", MakeCube(), {0, 5, 0}, 0, parent);
    box->GetTransform().SetLocalScale({4, 2, 4});
    box->GetTransform().SetLocalEulerAngles({0, 45, 0});
    RaycastHit hit;
    // Top face at y = 6.
    ASSERT_TRUE(physics().Raycast(Down(100, 0), hit));
    // The unit cube scaled by 2 in height reaches 1 above its centre at y = 5, so the ray travels
    // 100 - 6 = 94.
    EXPECT_NEAR(hit.distance, 94, 1e-4);
    EXPECT_NEAR(hit.normal.y, 1, 1e-5);
    // The rotated square reaches sqrt(2) * 2 along X from the centre.
    EXPECT_TRUE(physics().Raycast(Down(102.8f, 0), hit));
    // The corner lies at 2 * 1.41421 = 2.828 from the centre, between the two offsets 2.8 and 2.9.
    EXPECT_FALSE(physics().Raycast(Down(102.9f, 0), hit));
    // From the side along -X the hit is on a slanted face: normal (1, 0, 1) / sqrt 2.
    ASSERT_TRUE(physics().Raycast(Ray({200, 5, 0.5f}, {-1, 0, 0}), hit));
    EXPECT_NEAR(hit.normal.x, 0.70710f, 1e-4);
    EXPECT_NEAR(std::fabs(hit.normal.z), 0.70710f, 1e-4);
    // The slanted face follows x + z = 2.828 around the centre, so at z = 0.5 it is met at x =
    // 102.328.
    EXPECT_NEAR(hit.point.x, 100 + 2 * std::sqrt(2.0f) - 0.5f, 1e-4);

    // Moving the parent moves the collider, seen by the very next query.
    parent->GetTransform().SetPosition({-100, 0, 0});
    EXPECT_FALSE(physics().Raycast(Down(100, 0), hit));
    EXPECT_TRUE(physics().Raycast(Down(-100, 0), hit));
    // Without automatic syncing a move shows at the next frame or on request.
    physics().m_AutoSyncTransforms = false;
    parent->GetTransform().SetPosition({100, 0, 0});
    // The parent is already at 100, yet the query still finds the collider at its last synced
    // place.
    EXPECT_TRUE(physics().Raycast(Down(-100, 0), hit));
    StepFrames();
    EXPECT_TRUE(physics().Raycast(Down(100, 0), hit));
    parent->GetTransform().SetPosition({-100, 0, 0});
    physics().SyncTransforms();
    EXPECT_TRUE(physics().Raycast(Down(-100, 0), hit));
    // Needed for the check below: the new scale must reach the very next query without a frame or
    // a SyncTransforms call.
    physics().m_AutoSyncTransforms = true;
    // Zero scale: nothing to hit, nothing breaks.
    box->GetTransform().SetLocalScale({0, 0, 0});
    EXPECT_FALSE(physics().Raycast(Down(-100, 0), hit));
}

TEST_F(PhysicsTest, OnlyActiveEnabledLiveCollidersAreHit) {
    Node* a = Add("A", MakeGround(10), {0, 0, 0});
    RaycastHit hit;
    ASSERT_TRUE(physics().Raycast(Down(0, 0), hit));
    a->SetActive(false);
    EXPECT_FALSE(physics().Raycast(Down(0, 0), hit));
    a->SetActive(true);
    EXPECT_TRUE(physics().Raycast(Down(0, 0), hit));
    a->GetComponent<MeshCollider>()->SetEnabled(false);
    EXPECT_FALSE(physics().Raycast(Down(0, 0), hit));
    a->GetComponent<MeshCollider>()->SetEnabled(true);
    // This query fills hit again after the misses, so that the reference copied next points to the
    // live node.
    ASSERT_TRUE(physics().Raycast(Down(0, 0), hit));
    Ref<Node> kept = hit.node;
    world().Destroy(a);
    // No frame is stepped after Destroy; the collider must be gone for queries at once.
    EXPECT_FALSE(physics().Raycast(Down(0, 0), hit));
    EXPECT_FALSE(kept); // a kept hit reads as empty
    EXPECT_EQ(physics().ColliderCount(), 0u);
}

TEST_F(PhysicsTest, CollidersMadeBeforeThePhysicsSceneAndMeshesGivenLater) {
    Node* early = Add("Early", MakeGround(5), {0, 0, 0});
    Node* hidden = Add("Hidden", MakeGround(5), {0, 10, 0});
    // At y = 10 this ground would be hit before "Early" at y = 0, so hitting "Early" shows that
    // the inactive one is skipped. The collider without a mesh must be passed over as well.
    hidden->SetActive(false);
    Node* late = world().CreateNode("Late");
    auto* collider = late->AddComponent<MeshCollider>();
    RaycastHit hit;
    ASSERT_TRUE(physics().Raycast(Down(0, 0), hit));
    EXPECT_EQ(hit.node.Get(), early);
    // The archive reader adds the collider first and gives it the mesh afterwards.
    late->GetTransform().SetPosition({0, 20, 0});
    collider->m_Mesh = MakeGround(5);
    ASSERT_TRUE(physics().Raycast(Down(0, 0), hit));
    EXPECT_EQ(hit.node.Get(), late);
    // A mesh edited in place and marked changed is rebuilt.
    for (auto& p : collider->m_Mesh->positions) p.y = 50;
    // The same Mesh object stays assigned, so this call is what announces the edited positions.
    collider->m_Mesh->MarkChanged();
    ASSERT_TRUE(physics().Raycast(Down(0, 0), hit));
    // Vertices are local to the node: 50 in the mesh plus the node's height of 20 gives 70.
    EXPECT_FLOAT_EQ(hit.point.y, 70);
}

TEST_F(PhysicsTest, BackfacesAreMissedUnlessAsked) {
    Add("Ground", MakeGround(10), {0, 0, 0});
    RaycastHit hit;
    Ray up({0, -5, 0}, {0, 1, 0});
    EXPECT_FALSE(physics().Raycast(up, hit));
    physics().m_QueriesHitBackfaces = true;
    ASSERT_TRUE(physics().Raycast(up, hit));
    EXPECT_FLOAT_EQ(hit.distance, 5);
    // The normal is not turned towards the ray; here it points the same way as the ray travels.
    EXPECT_EQ(hit.normal, Vec3(0, 1, 0)); // the front side's normal
}

TEST_F(PhysicsTest, ManyCollidersAndLayerChanges) {
    // A 20 x 20 grid of boxes; the broad phase must find the one under each ray.
    auto cube = MakeCube();
    std::vector<Node*> boxes;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) boxes.push_back(Add("B", cube, {i * 3.0f, 0, j * 3.0f}));
    RaycastHit hit;
    for (int i = 0; i < 20; i += 7) {
        for (int j = 0; j < 20; j += 5) {
            ASSERT_TRUE(physics().Raycast(Down(i * 3.0f, j * 3.0f), hit));
            // Boxes were added row by row, so i = 7, j = 5 is number 145, standing at x = 21, z =
            // 15.
            EXPECT_EQ(hit.node.Get(), boxes[size_t(i * 20 + j)]);
        }
    }
    // Boxes reach 0.5 from their centres, which are 3 apart, so the gap runs from 0.5 to 2.5.
    EXPECT_FALSE(physics().Raycast(Down(1.5f, 1.5f), hit)); // between boxes
    boxes[0]->SetLayer(8);
    // Mask 1u is layer 0 alone, which the box has just left.
    EXPECT_FALSE(physics().Raycast(Down(0, 0), PhysicsScene::INFINITE_DISTANCE, 1u, hit));
    EXPECT_TRUE(physics().Raycast(Down(0, 0), PhysicsScene::INFINITE_DISTANCE, 1u << 8, hit));
    // Move many boxes (refits, then a rebuild) and check again.
    for (int round = 0; round < 40; ++round) {
        boxes[5]->GetTransform().SetPosition({1000.0f + round, 0, 0});
        // Each step is 1 unit and the box reaches only 0.5 from its centre, so a position left
        // over from the previous round would make this ray miss.
        ASSERT_TRUE(physics().Raycast(Down(1000.0f + round, 0), hit));
        EXPECT_EQ(hit.node.Get(), boxes[5]);
    }
}

TEST_F(PhysicsTest, StaticFacadeUsesTheCurrentWorld) {
    // The static calls take no World argument, so this one has to be made current before they run.
    world().MakeCurrent();
    Add("Ground", MakeGround(10), {0, 0, 0});
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(Down(0, 0), hit));
    // The ground is 100 away, within the limit of 200, and mask 1 selects layer 0, the default in
    // Add.
    EXPECT_TRUE(Physics::Raycast(Down(0, 0), 200, 1, hit));
    EXPECT_EQ(Physics::RaycastAll(Down(0, 0)).size(), 1u);
}

} // namespace
} // namespace orvex::test
