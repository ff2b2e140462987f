/*
 * Checks the conversions between screen pixels, viewport points, world points and rays for one
 * camera, in perspective and orthographic mode. The fixture gives the camera a shifted and tilted
 * pose, so a conversion that ignored position or rotation would fail. Expected values come from
 * trigonometry, from converting there and back, and from the view-projection matrix used as an
 * independent route to the same pixel. The last tests cover how the main camera is chosen and a
 * pixel-to-node raycast against a real collider.
 */
#include <engine/physics/CameraMath.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <support/TestSupport.h>

#include <cmath>

namespace orvex::test {
namespace {

float AngleDeg(Vec3 a, Vec3 b) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN; the clamp prevents that. Neither vector may have zero length.
    return glm::degrees(
        std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

class CameraMathTest : public WorldFixture {
protected:
    CameraMathTest() {
        Node* n = world().CreateNode("Main Camera");
        n->SetTag("MainCamera");
        n->GetTransform().SetPosition({10, 20, 30});
        n->GetTransform().SetEulerAngles({30, 45, 0});
        m_Camera = n->AddComponent<Camera>();
    }
    Transform& T() { return m_Camera->GetTransform(); }
    Camera* m_Camera;
    const Vec2 kHd{1920, 1080};
};

TEST_F(CameraMathTest, ScreenRaysAt60DegreesOn1920x1080) {
    // The angles below are worked out for a vertical field of view of 60 degrees, so a different
    // default must stop the test here.
    ASSERT_EQ(m_Camera->m_FieldOfView, 60.0f);
    Ray centre = CameraMath::ScreenPointToRay(*m_Camera, {960, 540}, kHd);
    EXPECT_LT(AngleDeg(centre.direction, T().Forward()), 0.01f);
    EXPECT_NEAR(glm::length(centre.direction), 1.0f, 1e-6);
    // Rays start on the near plane, 0.3 ahead of the camera, not at the camera itself.
    EXPECT_NEAR(glm::distance(centre.origin, T().Position() + T().Forward() * 0.3f), 0, 1e-4);

    struct Case {
        Vec2 screen;
        float angle; // from the forward axis
        float right; // sign of the ray's component along the camera's right and up
        float up;
    };
    // Half the height spans 30 degrees; the width is 16/9 of it, so the side edge is at atan(0.577
    // * 1.778), about 45.7 degrees.
    const float edge = glm::degrees(std::atan(std::tan(glm::radians(30.0f)) * 16 / 9));
    for (Case c :
         {Case{{960, 1080}, 30, 0, 1}, Case{{960, 0}, 30, 0, -1}, Case{{1920, 540}, edge, 1, 0},
          Case{{0, 540}, edge, -1, 0}, Case{{0, 0}, -1, -1, -1}}) {
        Ray r = CameraMath::ScreenPointToRay(*m_Camera, c.screen, kHd);
        // The corner case carries -1 as its angle, meaning that only the signs of right and up are
        // checked.
        if (c.angle >= 0) {
            EXPECT_NEAR(AngleDeg(r.direction, T().Forward()), c.angle, 1e-3);
        }
        float right = glm::dot(r.direction, T().Right()), up = glm::dot(r.direction, T().Up());
        EXPECT_TRUE(c.right == 0 ? std::fabs(right) < 1e-5f : right * c.right > 0) << c.screen.x;
        EXPECT_TRUE(c.up == 0 ? std::fabs(up) < 1e-5f : up * c.up > 0) << c.screen.y;
    }
    // Without a size the World's screen is used: square, so the side edge is at 30 degrees.
    world().SetScreenSize(1000, 1000);
    Ray side = CameraMath::ScreenPointToRay(*m_Camera, Vec2(1000, 500));
    EXPECT_NEAR(AngleDeg(side.direction, T().Forward()), 30, 1e-3);
}

TEST_F(CameraMathTest, ProjectionRoundTripsAndAgreesWithTheMatrices) {
    Mat4 vp = CameraMath::ViewProjectionMatrix(*m_Camera, kHd);
    for (bool ortho : {false, true}) {
        m_Camera->m_Orthographic = ortho;
        vp = CameraMath::ViewProjectionMatrix(*m_Camera, kHd);
        for (Vec3 local :
             {Vec3(0, 0, 5), Vec3(1, -2, 10), Vec3(-3, 1.5f, 40), Vec3(0.2f, 0.1f, 0.5f)}) {
            Vec3 world = T().Position() + T().RotationWorld() * local;
            Vec3 screen = CameraMath::WorldToScreenPoint(*m_Camera, world, kHd);
            // screen.z is the distance along the forward axis, not the straight-line distance.
            // ScreenToWorldPoint needs it to pick one point on the pixel's ray.
            EXPECT_NEAR(screen.z, local.z, 1e-3);
            Vec3 back = CameraMath::ScreenToWorldPoint(*m_Camera, screen, kHd);
            EXPECT_NEAR(glm::distance(back, world), 0, 1e-3) << ortho;
            Vec3 vpPoint = CameraMath::WorldToViewportPoint(*m_Camera, world, kHd);
            EXPECT_NEAR(
                glm::distance(CameraMath::ViewportToWorldPoint(*m_Camera, vpPoint, kHd), world), 0,
                1e-3);
            // The ray through the projected pixel passes through the point.
            Ray r = CameraMath::ScreenPointToRay(*m_Camera, Vec2(screen), kHd);
            Vec3 toPoint = world - r.origin;
            // Taking away the part of toPoint along the unit direction leaves its perpendicular
            // offset from the ray, which must vanish.
            EXPECT_NEAR(glm::length(toPoint - r.direction * glm::dot(toPoint, r.direction)), 0,
                        1e-3);
            // What the renderer draws: the matrix product lands on the same pixel.
            Vec4 clip = vp * Vec4(world, 1);
            // After the division by w the picture spans -1 to 1, so x = 0 maps to pixel 960 and x
            // = 1 to 1920.
            Vec2 ndc = Vec2(clip) / clip.w;
            EXPECT_NEAR(glm::distance((ndc * 0.5f + 0.5f) * kHd, Vec2(screen)), 0, 1e-2);
        }
    }
    // The loop ends in orthographic mode; the checks below are for perspective, so the matrix is
    // computed again too.
    m_Camera->m_Orthographic = false;
    vp = CameraMath::ViewProjectionMatrix(*m_Camera, kHd);
    // Depth runs from -1 at the near plane to 1 at the far plane.
    for (auto [dist, depth] : {std::pair{0.3f, -1.0f}, std::pair{1000.0f, 1.0f}}) {
        Vec4 clip = vp * Vec4(T().Position() + T().Forward() * dist, 1);
        EXPECT_NEAR(clip.z / clip.w, depth, 1e-4);
    }
    // A point to the camera's left and below lands left of and below the centre.
    Vec3 p = CameraMath::WorldToScreenPoint(
        *m_Camera, T().Position() + T().Forward() * 10.0f - T().Right() - T().Up(), kHd);
    // One unit aside at depth 10 is 540 / tan(30 degrees) / 10, about 93.5 pixels, which puts the
    // point near (866, 446).
    EXPECT_LT(p.x, 960);
    EXPECT_LT(p.y, 540);
}

TEST_F(CameraMathTest, MainCameraIsTheTaggedEnabledOne) {
    EXPECT_EQ(CameraMath::MainCamera(world()), m_Camera);
    m_Camera->SetEnabled(false);
    EXPECT_EQ(CameraMath::MainCamera(world()), nullptr);
    // Enabled again first, so that the next null result can come only from the inactive node.
    m_Camera->SetEnabled(true);
    m_Camera->GetNode()->SetActive(false);
    EXPECT_EQ(CameraMath::MainCamera(world()), nullptr);
}

TEST_F(CameraMathTest, ScreenRaycasterFindsTheColliderUnderThePixel) {
    Node* target = world().CreateNode("Target");
    auto mesh = std::make_shared<Mesh>();
    mesh->positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}; // faces -Z
    mesh->indices = {0, 1, 2, 0, 2, 3};
    target->AddComponent<MeshCollider>()->m_Mesh = mesh;
    target->GetTransform().SetPosition(T().Position() + T().Forward() * 20.0f);
    // Sharing the camera's rotation turns the square's -Z front back towards the camera.
    target->GetTransform().SetRotation(T().RotationWorld());
    world().SetScreenSize(1920, 1080);
    auto caster = CameraMath::MakeScreenRaycaster(m_Camera);
    EXPECT_EQ(caster({960, 540}), target);
    // At distance 20 the square reaches only about 47 pixels from the centre, far from this
    // corner.
    EXPECT_EQ(caster({10, 10}), nullptr);
}

} // namespace
} // namespace orvex::test
