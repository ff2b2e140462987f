#include <engine/scene/MathTypes.h>
#include <engine/scene/World.h>

#include <gtest/gtest.h>

namespace orvex {

static void ExpectVec(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Rotation, ConventionsOfTheEngine) {
    // Yaw turns forward toward +X, positive pitch looks down, roll turns right toward +Y.
    ExpectVec(Rotation::FromEuler(Vec3(0, 90, 0)) * Vec3(0, 0, 1), Vec3(1, 0, 0));
    ExpectVec(Rotation::FromEuler(Vec3(90, 0, 0)) * Vec3(0, 0, 1), Vec3(0, -1, 0));
    ExpectVec(Rotation::FromEuler(Vec3(0, 0, 90)) * Vec3(1, 0, 0), Vec3(0, 1, 0));
    // Roll first, then pitch, then yaw.
    Quat q = Rotation::FromEuler(Vec3(30, 45, 10));
    Quat manual = Rotation::AngleAxis(45, Vec3(0, 1, 0)) * Rotation::AngleAxis(30, Vec3(1, 0, 0)) *
                  Rotation::AngleAxis(10, Vec3(0, 0, 1));
    EXPECT_NEAR(Rotation::Angle(q, manual), 0.0f, 1e-3f);
}

TEST(Rotation, EulerRoundTripInZeroTo360) {
    const Vec3 cases[] = {{0, 0, 0},    {30, 45, 10}, {-20, 200, 0}, {80, 350, 5},
                          {45, -90, 0}, {10, 0, 300}, {89, 120, 0}};
    for (const Vec3& e : cases) {
        Vec3 back = Rotation::ToEuler(Rotation::FromEuler(e));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_NEAR(Rotation::Angle(Rotation::FromEuler(back), Rotation::FromEuler(e)), 0.0f, 1e-2f)
            << e.x << "," << e.y << "," << e.z;
    }
    ExpectVec(Rotation::ToEuler(Rotation::FromEuler(Vec3(-20, 200, 0))), Vec3(340, 200, 0), 1e-2f);
}

TEST(Rotation, LookRotationFacesTheTarget) {
    Quat q = Rotation::LookRotation(Vec3(1, -1, 0));
    ExpectVec(q * Vec3(0, 0, 1), glm::normalize(Vec3(1, -1, 0)));
    ExpectVec(Rotation::ToEuler(q), Vec3(45, 90, 0), 1e-2f);
}

TEST(Transform, WorldAndLocalThroughParents) {
    World world;
    Node* parent = world.CreateNode("P");
    parent->GetTransform().SetLocalPosition(Vec3(1, 0, 0));
    parent->GetTransform().SetLocalScale(Vec3(2));
    parent->GetTransform().SetLocalEulerAngles(Vec3(0, 90, 0));
    Node* child = world.CreateNode("C", parent);
    child->GetTransform().SetLocalPosition(Vec3(0, 0, 1));
    ExpectVec(child->GetTransform().Position(), Vec3(3, 0, 0));
    ExpectVec(child->GetTransform().Forward(), Vec3(1, 0, 0));
    ExpectVec(child->GetTransform().LossyScale(), Vec3(2));
    child->GetTransform().SetPosition(Vec3(1, 4, 0));
    ExpectVec(child->GetTransform().LocalPosition(), Vec3(0, 2, 0));
    ExpectVec(parent->GetTransform().InverseTransformPoint(Vec3(3, 0, 0)), Vec3(0, 0, 1));
    child->GetTransform().SetRotation(Rotation::FromEuler(Vec3(0, 0, 0)));
    ExpectVec(child->GetTransform().EulerAngles(), Vec3(0, 0, 0), 1e-2f);
    ExpectVec(child->GetTransform().LocalEulerAngles(), Vec3(0, 270, 0), 1e-2f);
}

} // namespace orvex
