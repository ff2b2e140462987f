/*
 * Checks the two camera rigs, TBGisRoaming moving over the ground and TBOrbit turning around a
 * point, by firing gestures at them and reading their ideal values. A test places the node and
 * sets the rig's fields, then calls StartRig, whose frame lets the rig read them and install its
 * recognizers. Gestures change the ideal values at once, and frames bring the camera to them and
 * advance flies. Most gestures are fired straight at the recognizers' events; the mouse drag and
 * touch filter tests go through Input instead.
 */
#include <physics/PhysicsFixtures.h>
#include <support/TestSupport.h>

#include <content/CameraRigSupport.h>
#include <content/TBDefaultTouchFilter.h>
#include <content/TBGisRoaming.h>
#include <content/TBOrbit.h>
#include <engine/input/Gestures.h>
#include <engine/input/Input.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>

namespace orvex::test {
namespace {

// Tolerance in world units and degrees for results of trigonometry and of adding up frames.
constexpr float EPS = 1e-3f;

// A camera node with a rig on it; smoothing off so each gesture shows at once.
template <class Rig>
class RigTest : public WorldFixture {
protected:
    // The rig does not start here, so a test can still change the node's transform and the rig's
    // fields before its first frame.
    RigTest() {
        m_Camera = world().CreateNode("Camera");
        m_Camera->AddComponent<Camera>();
        m_Rig = m_Camera->AddComponent<Rig>();
        m_Rig->smoothMotion = false;
        m_Rig->smoothPanning = false;
    }
    // Must run before Drag or Pinch, since the recognizers do not exist until the rig's first
    // frame. A failed ASSERT leaves only this helper, not the test that called it.
    void StartRig() {
        StepFrames();
        auto drags = m_Camera->GetComponents<DragRecognizer>();
        ASSERT_EQ(drags.size(), 2u);
        // Told apart by finger count, so the order in which the rig adds them does not matter.
        m_One = drags[0]->m_RequiredFingerCount == 1 ? drags[0] : drags[1];
        m_Two = drags[0]->m_RequiredFingerCount == 2 ? drags[0] : drags[1];
        m_Pinch = m_Camera->GetComponent<PinchRecognizer>();
        ASSERT_NE(m_Pinch, nullptr);
    }
    // Fires the event without any pointer input, so the recognizer's start threshold does not
    // apply and the whole delta reaches the rig. Finger 1 stands for the right mouse button.
    void Drag(DragRecognizer* r, Vec2 delta, int finger = 0) {
        DragGesture g;
        g.delta = delta;
        g.fingerIndex = finger;
        g.recognizer = r;
        r->OnDrag.Fire(g);
    }
    void Pinch(float delta) {
        PinchGesture g;
        g.delta = delta;
        g.recognizer = m_Pinch;
        m_Pinch->OnPinch.Fire(g);
    }

    Node* m_Camera;
    Rig* m_Rig;
    DragRecognizer* m_One = nullptr;
    DragRecognizer* m_Two = nullptr;
    PinchRecognizer* m_Pinch = nullptr;
};

using RoamingTest = RigTest<TBGisRoaming>;
using OrbitTest = RigTest<TBOrbit>;

// An angle outside one full turn is shifted by 360 once and then clamped: -400 becomes -40, which
// fits -90 to 80 but is raised to -20 when that is the minimum.
TEST(CameraRigMath, AnglesComeBackOneTurnThenClamp) {
    struct Case {
        float angle, min, max, expected;
    } cases[] = {
        {100, -20, 80, 80},   {-400, -90, 80, -40}, {-400, -20, 80, -20},
        {370, -360, 360, 10}, {45, -20, 80, 45},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CameraRig::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
    // From 350 to 10 is 20 degrees forward, so half way is 360. The result is not wrapped to 0.
    EXPECT_FLOAT_EQ(CameraRig::LerpAngle(350, 10, 0.5f), 360.0f); // the short way round
}

// Euler angles read from the node come as 0 to 360, while the rig works with signed ones: 270 has
// to become -90, or yaw limits around zero would cut it off.
TEST_F(RoamingTest, StartReadsTheNodeAndInstallsRecognizersOnce) {
    m_Camera->GetTransform().SetPosition(Vec3(1, 2, 3));
    m_Camera->GetTransform().SetEulerAngles(Vec3(30, 270, 0));
    StartRig();
    EXPECT_NEAR(m_Rig->IdealYaw(), -90.0f, EPS);
    EXPECT_NEAR(m_Rig->IdealPitch(), 30.0f, EPS);
    EXPECT_EQ(m_Rig->IdealPosition(), Vec3(1, 2, 3));
    // A second rig on the node reuses the recognizers.
    m_Camera->AddComponent<TBOrbit>();
    StepFrames();
    EXPECT_EQ(m_Camera->GetComponents<DragRecognizer>().size(), 2u);
    EXPECT_NEAR(m_Rig->IdealPitch(), 30.0f, EPS);
    // The setter clamps at once, here to the default maximum of 80, without waiting for a frame.
    m_Rig->SetIdealPitch(100);
    EXPECT_EQ(m_Rig->IdealPitch(), 80.0f);
}

// A pan or a pinch blocks turning for 0.25 s, so that fingers leaving the screen one after the
// other do not swing the view. Turns refused meanwhile do not extend the lock, and turns
// themselves set none.
TEST_F(RoamingTest, TurningIsLockedForAQuarterSecondAfterPanOrPinch) {
    StartRig();
    Drag(m_One, Vec2(10, 0));  // pan
    Drag(m_Two, Vec2(100, 0)); // turn within the lock: ignored
    EXPECT_EQ(m_Rig->IdealYaw(), 0.0f);
    StepFrames(14); // 0.233 s
    Drag(m_One, Vec2(100, 0), 1);
    EXPECT_EQ(m_Rig->IdealYaw(), 0.0f);
    StepFrames(2);                // 0.267 s
    Drag(m_One, Vec2(100, 0), 1); // right button turns
    // 100 pixels at 0.1 degrees each.
    EXPECT_NEAR(m_Rig->IdealYaw(), 10.0f, EPS);
    // Accepted straight after the previous turn. Dragging up lowers the pitch: 50 pixels give -5
    // degrees.
    Drag(m_Two, Vec2(0, 50));
    EXPECT_NEAR(m_Rig->IdealPitch(), -5.0f, EPS);

    Pinch(5);
    Drag(m_Two, Vec2(100, 0));
    EXPECT_NEAR(m_Rig->IdealYaw(), 10.0f, EPS);
    // Without panning every one-finger drag turns (after the lock).
    StepFrames(20);
    m_Rig->allowPanning = false;
    Vec3 before = m_Rig->IdealPosition();
    Drag(m_One, Vec2(100, 0));
    EXPECT_NEAR(m_Rig->IdealYaw(), 20.0f, EPS);
    EXPECT_EQ(m_Rig->IdealPosition(), before);
}

// The step is pixels * panning sensitivity 0.5 * the height ratio. At y = 50 in a range from 0 to
// 100 the ratio is 0.5, so 10 pixels move 2.5 units and 20 pixels move 5. Looking straight down
// leaves no forward direction on the ground, yet the vertical drag must still move along z.
TEST_F(RoamingTest, PanMovesOnTheGroundScaledByHeight) {
    m_Camera->GetTransform().SetPosition(Vec3(0, 50, 0));
    m_Camera->GetTransform().SetEulerAngles(Vec3(90, 0, 0)); // straight down
    m_Rig->range = BoundsData(Vec3(0, 50, 0), Vec3(1000, 50, 1000));
    StartRig();
    EXPECT_NEAR(m_Rig->SensitivityRatio(), 0.5f, EPS);
    Drag(m_One, Vec2(10, 20));
    // Dragging right and up moves the camera left and back, on the ground plane, half as far.
    EXPECT_NEAR(m_Rig->IdealPosition().x, -10 * 0.5f * 0.5f, EPS);
    EXPECT_NEAR(m_Rig->IdealPosition().y, 50.0f, EPS);
    EXPECT_NEAR(m_Rig->IdealPosition().z, -20 * 0.5f * 0.5f, EPS);
    m_Rig->invertPanningDirections = true;
    Drag(m_One, Vec2(10, 20));
    // The inverted drag undoes the first exactly, because panning kept the height and with it the
    // ratio.
    EXPECT_NEAR(m_Rig->IdealPosition().x, 0.0f, EPS);

    struct Ratio {
        float min, set, expected;
    } ratios[] = {{0.0f, 0.0f, 0.01f}, {0.3f, 0.1f, 0.3f}, {2.0f, 0.5f, 1.0f}};
    for (const Ratio& r : ratios) {
        m_Rig->SetMinSensitivityRatio(r.min);
        m_Rig->SetSensitivityRatio(r.set);
        EXPECT_FLOAT_EQ(m_Rig->SensitivityRatio(), r.expected);
    }
}

// The ratio at y = 10 is (10 - 5) / 90, so the pinch asks for about 11.1 units down, to y = -1.1.
// With clampY the whole move is refused; without it the camera stops on the floor at 5.
TEST_F(RoamingTest, ClampedPinchBelowTheBoxIsRefusedOrLandsOnTheFloor) {
    m_Camera->GetTransform().SetPosition(Vec3(0, 10, 0));
    m_Camera->GetTransform().SetEulerAngles(Vec3(90, 0, 0));
    m_Rig->range = BoundsData(Vec3(0, 50, 0), Vec3(100, 45, 100)); // y from 5 to 95
    m_Rig->clampRange = true;
    m_Rig->clampY = true;
    StartRig();
    Pinch(100); // 100 * 2 * 5/90 forward (down): below the floor
    EXPECT_EQ(m_Rig->IdealPosition(), Vec3(0, 10, 0));
    m_Rig->clampY = false;
    Pinch(100);
    EXPECT_NEAR(m_Rig->IdealPosition().y, 5.0f, EPS);
    // On the floor the height ratio is 0, and the minimum of 0.01 keeps later gestures from having
    // no effect.
    EXPECT_FLOAT_EQ(m_Rig->SensitivityRatio(), 0.01f);
}

TEST_F(RoamingTest, FocusIsWhereTheViewMeetsTheFloor) {
    m_Camera->GetTransform().SetPosition(Vec3(0, 100, 0));
    m_Camera->GetTransform().SetEulerAngles(Vec3(30, 0, 0));
    m_Rig->range = BoundsData(Vec3(0, 100, 0), Vec3(1000, 100, 1000));
    StartRig();
    EXPECT_EQ(m_Rig->GetFocusPosition(), m_Rig->IdealPosition()); // no clamp: the position
    m_Rig->clampRange = true;
    Vec3 f = m_Rig->GetFocusPosition();
    EXPECT_NEAR(f.y, 0.0f, 0.01f);
    // From 100 units above the floor, a view 30 degrees below the horizon meets it 100 / tan 30 =
    // 173.2 units ahead.
    EXPECT_NEAR(f.z, 100.0f / std::tan(glm::radians(30.0f)), 0.05f);
}

// The camera is kept 5 units above colliders whose layer is in the mask: over ground at 20, a
// start at 22 is lifted to 25.
TEST_F(RoamingTest, GroundKeepingLiftsTheCameraAboveColliders) {
    Node* ground = world().CreateNode("Ground");
    ground->SetLayer(8);
    ground->GetTransform().SetPosition(Vec3(0, 20, 0));
    ground->AddComponent<MeshCollider>()->m_Mesh = MakeGround(500);
    m_Camera->GetTransform().SetPosition(Vec3(0, 22, 0));
    m_Rig->range = BoundsData(Vec3(0, 100, 0), Vec3(500, 100, 500));
    m_Rig->collisionLayerMask = 1u << 8;
    StartRig();
    EXPECT_NEAR(m_Camera->GetTransform().Position().y, 25.0f, EPS);
    EXPECT_NEAR(m_Rig->IdealPosition().y, 25.0f, EPS);
    m_Rig->keepPositionWhenCollision = true;
    m_Rig->SetIdealPosition(Vec3(0, 21, 0));
    StepFrames();
    EXPECT_NEAR(m_Camera->GetTransform().Position().y, 25.0f, EPS);
    // With keepPositionWhenCollision the lift applies to the node alone. The ideal height stays at
    // 21, so the camera can come back down once the ground no longer holds it up.
    EXPECT_NEAR(m_Rig->IdealPosition().y, 21.0f, EPS);
}

// The phases take 30, 18 and 30 frames. The fly ends 20 units short of the target, at z = 50 - 20
// = 30, and the crossing arrives 10 units behind that, at z = 20.
TEST_F(RoamingTest, ZoomFlyRunsThreePhasesAndEndsExactly) {
    StartRig(); // at the origin looking along +Z
    int done = 0;
    m_Rig->MoveCameraToPosition(Vec3(0, 0, 0.5f), 0.0f, 10.0f, [&] { ++done; });
    EXPECT_EQ(done, 1); // within one unit: at once
    EXPECT_FALSE(m_Rig->IsMoving());

    m_Rig->MoveCameraToPosition(Vec3(100, 0, 50), 20.0f, 10.0f, [&] { ++done; });
    StepFrames(30); // backing off
    EXPECT_NEAR(m_Rig->IdealPosition().z, -10.0f, EPS);
    StepFrames(18); // across
    EXPECT_NEAR(m_Rig->IdealPosition().x, 100.0f, EPS);
    EXPECT_NEAR(m_Rig->IdealPosition().z, 20.0f, EPS);
    // Frame 77 of 78: the action must not run before the last one.
    StepFrames(29);
    EXPECT_EQ(done, 1);
    StepFrames(1);
    EXPECT_EQ(done, 2);
    // Compared without tolerance: the last frame sets the destination itself, so no rounding from
    // the steps is left over.
    EXPECT_EQ(m_Rig->IdealPosition(), Vec3(100, 0, 30));
    EXPECT_FALSE(m_Rig->IsMoving());
}

TEST_F(RoamingTest, DirectFlyEndsEarlyWhenThereAndStopsWithoutItsAction) {
    StartRig();
    int done = 0;
    // Already there: ends without its action.
    m_Rig->MoveCameraToPosition(Vec3(0, 0, 5), Vec3(0, 0, 0), 5.0f, 1.0f, [&] { ++done; });
    EXPECT_FALSE(m_Rig->IsMoving());
    EXPECT_EQ(done, 0);

    // Euler 270 reads as -90: looking along -X from 10 units away.
    m_Rig->MoveCameraToPosition(Vec3(0, 0, 0), Vec3(20, 270, 0), 10.0f, 1.0f, [&] { ++done; });
    StepFrames(30);
    // Half way to -90. Taking 270 as it stands would have turned the long way and read 135 here.
    EXPECT_NEAR(m_Rig->IdealYaw(), -45.0f, 0.01f);
    StepFrames(30);
    EXPECT_EQ(done, 1);
    EXPECT_NEAR(m_Rig->IdealYaw(), -90.0f, EPS);
    EXPECT_NEAR(m_Rig->IdealPitch(), 20.0f, EPS);
    // The end position is the target minus 10 units along the new view direction.
    Vec3 back = Rotation::FromEuler(Vec3(20, -90, 0)) * Vec3(0, 0, -10);
    EXPECT_NEAR(glm::length(m_Rig->IdealPosition() - back), 0.0f, EPS);

    m_Rig->MoveCameraToPosition(Vec3(500, 0, 0), Vec3(0, 0, 0), 0.0f, 1.0f, [&] { ++done; });
    StepFrames(10);
    m_Rig->StopCameraMoving();
    // Longer than the 50 frames the fly had left, so an action that survived the stop would have
    // shown up.
    StepFrames(60);
    EXPECT_EQ(done, 1);
    // Starting a fly stops the running one: only the second action runs.
    m_Rig->MoveCameraToPosition(Vec3(500, 0, 0), Vec3(0, 0, 0), 0.0f, 1.0f, [&] { done += 10; });
    m_Rig->MoveCameraToPosition(Vec3(-500, 0, 0), Vec3(0, 0, 0), 0.0f, 0.5f, [&] { done += 100; });
    // 80 frames outlast both flies, so a first action still alive would have added its 10.
    StepFrames(80);
    EXPECT_EQ(done, 101);
}

// The rig finds out at the first drag that the flag cannot work. It warns, clears the flag and
// lets that same drag turn the view, so the warning does not repeat with each drag.
TEST_F(RoamingTest, OnlyRotateOnObjectNeedsAScreenRaycaster) {
    m_Rig->OnlyRotateWhenDragStartsOnObject = true;
    StartRig();
    Drag(m_Two, Vec2(100, 0));
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Warning,
                       "The drag recognizer on Camera has no ScreenRaycaster component set. "
                       "This will prevent OnlyRotateWhenDragStartsOnObject flag from working."));
    EXPECT_FALSE(m_Rig->OnlyRotateWhenDragStartsOnObject);
    EXPECT_NEAR(m_Rig->IdealYaw(), 10.0f, EPS);
}

TEST_F(RoamingTest, AMouseDragThroughTheInputPans) {
    StartRig();
    Input& in = Input::Of(world());
    in.PointerDown(0, 500, 500);
    StepFrames();
    for (int i = 1; i <= 10; ++i) {
        in.PointerMove(500 - 10.0f * i, 500);
        StepFrames();
    }
    in.PointerUp(0, 400, 500);
    StepFrames();
    // Dragging left moves right, half a unit per pixel (the recognizer keeps the movement
    // below its start threshold, so up to one step of the 100 pixels is not seen).
    EXPECT_NEAR(m_Rig->IdealPosition().x, 100 * 0.5f, 5.0f + EPS);
    EXPECT_EQ(m_Camera->GetTransform().Position(), m_Rig->IdealPosition());
}

// Unlike the roaming rig, this one ignores where the node stands and places it from its initial
// distance, yaw and pitch.
TEST_F(OrbitTest, StartsFromItsInitialValuesAroundTheTarget) {
    Node* target = world().CreateNode("Target");
    target->GetTransform().SetPosition(Vec3(10, 0, 0));
    m_Rig->target = target;
    StartRig();
    EXPECT_FLOAT_EQ(m_Rig->Distance(), 16.0f);
    EXPECT_FLOAT_EQ(m_Rig->Yaw(), 10.0f);
    EXPECT_FLOAT_EQ(m_Rig->Pitch(), 45.0f);
    Vec3 toCamera = m_Camera->GetTransform().Position() - target->GetTransform().Position();
    EXPECT_NEAR(glm::length(toCamera), 16.0f, EPS);
    // The ratio is the distance within its limits of 1 and 30: (16 - 1) / (30 - 1).
    EXPECT_NEAR(m_Rig->SensitivityRatio(), 15.0f / 29.0f, EPS);

    Pinch(5);
    // 5 * 2 * 15 / 29 is about 5.17, which leaves a distance of 10.83.
    EXPECT_NEAR(m_Rig->IdealDistance(), 16.0f - 5 * 2 * 15.0f / 29.0f, EPS);
    Pinch(1000);
    EXPECT_FLOAT_EQ(m_Rig->IdealDistance(), 1.0f);
    EXPECT_FLOAT_EQ(m_Rig->SensitivityRatio(), 0.01f);
}

// At the largest distance the ratio is 1, so a pixel moves 0.5 units. rangeX limits the offset in
// x, and rangeY limits it in z, the other ground direction.
TEST_F(OrbitTest, PanAgainstALimitStopsExactlyOnIt) {
    m_Camera->GetTransform().SetEulerAngles(Vec3(0, 0, 0));
    m_Rig->initialYaw = 0;
    m_Rig->initialPitch = 0;
    m_Rig->initialDistance = 30; // ratio 1
    m_Rig->rangeX = {-5, 5};
    m_Rig->rangeY = {-3, 3};
    StartRig();
    Drag(m_One, Vec2(-8, 0)); // +4 in X
    EXPECT_NEAR(m_Rig->IdealPanOffset().x, 4.0f, EPS);
    Drag(m_One, Vec2(-8, 0)); // would be 8: stops on 5
    EXPECT_FLOAT_EQ(m_Rig->IdealPanOffset().x, 5.0f);
    Drag(m_One, Vec2(0, 100)); // -50 in Z: stops on -3
    EXPECT_FLOAT_EQ(m_Rig->IdealPanOffset().z, -3.0f);
    EXPECT_EQ(m_Rig->GetFocusPosition(), m_Rig->PanOffset()); // no target
    m_Rig->ResetPanning();
    EXPECT_EQ(m_Rig->IdealPanOffset(), Vec3(0.0f));
    // Without a target there is nothing to turn around.
    StepFrames(20);
    Drag(m_Two, Vec2(100, 0));
    EXPECT_FLOAT_EQ(m_Rig->IdealYaw(), 0.0f);
}

// An offset 3 units away and a distance changing from 16 to 18 count as close, so the fly ends at
// once and runs its action. The long fly first zooms out to the maximum distance of 30.
TEST_F(OrbitTest, FliesInThreePhasesOrAtOnceWhenClose) {
    StartRig();
    int done = 0;
    m_Rig->MoveCameraToPosition(Vec3(3, 0, 0), 18.0f, [&] { ++done; });
    EXPECT_EQ(done, 1);
    m_Rig->MoveCameraToPosition(Vec3(100, 0, 0), 5.0f, [&] { ++done; });
    StepFrames(30);
    EXPECT_FLOAT_EQ(m_Rig->IdealDistance(), 30.0f);
    EXPECT_FLOAT_EQ(m_Rig->Distance(), 30.0f); // follows directly while zooming
    StepFrames(48);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(m_Rig->IdealPanOffset(), Vec3(100, 0, 0));
    EXPECT_FLOAT_EQ(m_Rig->IdealDistance(), 5.0f);

    // From offset 100 and distance 5 this is again a small change, but the form that takes angles
    // and a time ends without its action, so done stays at 2.
    m_Rig->MoveCameraToPosition(Vec3(102, 0, 0), Vec3(45, 10, 0), 6.0f, 1.0f, [&] { ++done; });
    EXPECT_FALSE(m_Rig->IsMoving()); // close enough: ends without its action
    m_Rig->MoveCameraToPosition(Vec3(0, 0, 0), Vec3(60, 350, 0), 20.0f, 0.5f, [&] { ++done; });
    StepFrames(30);
    EXPECT_EQ(done, 3);
    // 350 is read as -10, as in the roaming rig.
    EXPECT_FLOAT_EQ(m_Rig->IdealYaw(), -10.0f);
    EXPECT_FLOAT_EQ(m_Rig->IdealDistance(), 20.0f);
}

// A press passes the filter only in the frame in which it begins.
TEST_F(RoamingTest, TouchFilterTakesFreshPressesOnly) {
    Input& in = Input::Of(world());
    StepFrames();
    EXPECT_FALSE(TBDefaultTouchFilter::DefaultTouchFilter(0, Vec2(10, 10)));
    in.PointerDown(0, 10, 10);
    StepFrames();
    EXPECT_TRUE(TBDefaultTouchFilter::DefaultTouchFilter(0, Vec2(10, 10)));
    EXPECT_TRUE(TBDefaultTouchFilter::Of(world()).m_bShouldProcessTouch);
    StepFrames();
    // Still held, but no longer new, so the same question is now answered with false.
    EXPECT_FALSE(TBDefaultTouchFilter::DefaultTouchFilter(0, Vec2(10, 10)));
    // The touch has id 7 but is asked about as finger 0, so the id is not what the filter takes as
    // its finger index.
    in.Touch(7, TouchPhase::Began, 50, 50);
    StepFrames();
    EXPECT_TRUE(TBDefaultTouchFilter::DefaultTouchFilter(0, Vec2(50, 50)));
    // No UI event dispatcher: picking treats the pointer as over the UI.
    EXPECT_TRUE(TBDefaultTouchFilter::CheckGuiRaycastObjects());
}

} // namespace
} // namespace orvex::test
