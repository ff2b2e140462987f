/*
 * Feeds pointer, touch and scroll events into the world's Input object and checks what its queries
 * report once StepFrames has run. Events wait until the next frame, which turns them into held
 * state, one-frame edges, touch phases and per-frame deltas. A test therefore feeds first, steps,
 * and only then reads. Touches also drive mouse button 0 and the mouse position, so the two kinds
 * of input share state.
 */
#include <engine/input/Input.h>
#include <support/TestSupport.h>

namespace orvex::test {
namespace {

class InputTest : public WorldFixture {
protected:
    Input& in() { return Input::Of(world()); }
};

TEST_F(InputTest, MouseButtonEdgesLastOneFrame) {
    in().PointerDown(0, 10, 20);
    StepFrames();
    EXPECT_TRUE(in().GetMouseButtonDown(0));
    EXPECT_TRUE(in().GetMouseButton(0));
    EXPECT_FALSE(in().GetMouseButtonDown(1));
    EXPECT_EQ(in().MousePosition(), Vec2(10, 20));
    StepFrames();
    EXPECT_FALSE(in().GetMouseButtonDown(0));
    EXPECT_TRUE(in().GetMouseButton(0));
    in().PointerUp(0, 12, 22);
    StepFrames();
    EXPECT_TRUE(in().GetMouseButtonUp(0));
    EXPECT_FALSE(in().GetMouseButton(0));
    StepFrames();
    EXPECT_FALSE(in().GetMouseButtonUp(0));
}

TEST_F(InputTest, EventsFedBetweenFramesAreSeenOnlyFromTheNextFrame) {
    StepFrames();
    in().PointerDown(0, 1, 1);
    // Feeding alone changes nothing a query can see, so code running within one frame gets
    // consistent answers.
    EXPECT_FALSE(in().GetMouseButton(0));
    StepFrames();
    EXPECT_TRUE(in().GetMouseButtonDown(0));
}

TEST_F(InputTest, QuickTapBetweenTwoFramesIsDownThenUp) {
    in().PointerDown(0, 5, 5);
    in().PointerUp(0, 6, 5);
    in().PointerDown(1, 7, 7); // comes after the deferred edge, so it waits too
    StepFrames();
    EXPECT_TRUE(in().GetMouseButtonDown(0));
    // A press and release of the same button in one frame would hide the tap, so the release is
    // held back a frame.
    EXPECT_FALSE(in().GetMouseButtonUp(0));
    EXPECT_FALSE(in().GetMouseButton(1));
    // Still the first press's position: neither the release at (6, 5) nor the press at (7, 7) has
    // been applied.
    EXPECT_EQ(in().MousePosition(), Vec2(5, 5));
    StepFrames();
    EXPECT_TRUE(in().GetMouseButtonUp(0));
    EXPECT_TRUE(in().GetMouseButtonDown(1));
    EXPECT_EQ(in().MousePosition(), Vec2(7, 7));
}

TEST_F(InputTest, TouchPhasesDeltasAndRemoval) {
    in().Touch(42, TouchPhase::Began, 100, 100);
    StepFrames();
    ASSERT_EQ(in().TouchCount(), 1);
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Began);
    // The host's id 42 is mapped to the lowest free finger id, here 0.
    EXPECT_EQ(in().GetTouch(0).fingerId, 0);
    EXPECT_EQ(in().GetTouch(0).deltaPosition, Vec2(0));
    StepFrames();
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Stationary);
    in().Touch(42, TouchPhase::Moved, 110, 95);
    StepFrames();
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Moved);
    // From (100, 100) to (110, 95) gives (10, -5).
    EXPECT_EQ(in().GetTouch(0).deltaPosition, Vec2(10, -5));
    in().Touch(42, TouchPhase::Moved, 110, 95); // same place: not a move
    StepFrames();
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Stationary);
    in().Touch(42, TouchPhase::Ended, 111, 95);
    StepFrames();
    // An ended touch stays listed for one frame so its last phase and position can be read; the
    // next step removes it.
    ASSERT_EQ(in().TouchCount(), 1);
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in().GetTouch(0).position, Vec2(111, 95));
    StepFrames();
    EXPECT_EQ(in().TouchCount(), 0);
}

TEST_F(InputTest, FingerIdsAreSmallAndReused) {
    in().Touch(700, TouchPhase::Began, 1, 1);
    in().Touch(300, TouchPhase::Began, 2, 2);
    StepFrames();
    ASSERT_EQ(in().TouchCount(), 2);
    EXPECT_EQ(in().GetTouch(0).fingerId, 0);
    EXPECT_EQ(in().GetTouch(1).fingerId, 1);
    in().Touch(700, TouchPhase::Canceled, 1, 1);
    // The first frame reports the cancel and the second removes the touch, which frees finger id
    // 0.
    StepFrames(2);
    ASSERT_EQ(in().TouchCount(), 1);
    EXPECT_EQ(in().GetTouch(0).fingerId, 1); // kept while down
    in().Touch(900, TouchPhase::Began, 3, 3);
    StepFrames();
    ASSERT_NE(in().FindTouch(0), nullptr);
    EXPECT_EQ(in().FindTouch(0)->position, Vec2(3, 3));
    // Unknown host ids: a move starts a finger, an end is ignored.
    in().Touch(5, TouchPhase::Ended, 9, 9);
    in().Touch(6, TouchPhase::Moved, 8, 8);
    StepFrames();
    // Ids 0 and 1 belong to hosts 900 and 300, so host 6 gets 2; the ignored end used up no id.
    ASSERT_NE(in().FindTouch(2), nullptr);
    EXPECT_EQ(in().FindTouch(2)->phase, TouchPhase::Began);
    EXPECT_EQ(in().TouchCount(), 3);
}

TEST_F(InputTest, FirstTouchDrivesMouseButtonZero) {
    in().Touch(1, TouchPhase::Began, 50, 60);
    StepFrames();
    EXPECT_TRUE(in().GetMouseButtonDown(0));
    EXPECT_EQ(in().MousePosition(), Vec2(50, 60));
    EXPECT_EQ(in().GetAxis("Mouse X"), 0.0f);   // the jump to the finger is not movement
    in().Touch(2, TouchPhase::Began, 500, 500); // a second finger does not take over
    in().Touch(1, TouchPhase::Moved, 80, 60);
    StepFrames();
    EXPECT_EQ(in().MousePosition(), Vec2(80, 60));
    // The finger moved 80 - 50 = 30 in x, and the axis reports a tenth of that.
    EXPECT_FLOAT_EQ(in().GetAxis("Mouse X"), 3.0f);
    in().Touch(1, TouchPhase::Ended, 80, 60);
    StepFrames();
    EXPECT_TRUE(in().GetMouseButtonUp(0));
    EXPECT_FALSE(in().GetMouseButton(0));
}

TEST_F(InputTest, AxesAndScroll) {
    // Sets a known starting position, so the next frame's movement is exactly (30, -10).
    in().PointerMove(100, 100);
    StepFrames();
    in().PointerMove(130, 90);
    in().Scroll(1.5f);
    in().Scroll(0.5f);
    StepFrames();
    EXPECT_FLOAT_EQ(in().GetAxis("Mouse X"), 3.0f);
    EXPECT_FLOAT_EQ(in().GetAxis("Mouse Y"), -1.0f);
    EXPECT_EQ(in().MouseScrollDelta(), Vec2(0, 2.0f));
    // Both scrolls add up to 2.0 within the frame, and this axis scales the sum by 0.1.
    EXPECT_FLOAT_EQ(in().GetAxis("Mouse ScrollWheel"), 0.2f);
    EXPECT_EQ(in().GetAxis("Mouse Z"), 0.0f);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Input axis is not set up: Mouse Z"));
    // With no new events, movement and scroll fall back to zero instead of keeping their last
    // values.
    StepFrames();
    EXPECT_EQ(in().GetAxis("Mouse X"), 0.0f);
    EXPECT_EQ(in().MouseScrollDelta(), Vec2(0));
}

TEST_F(InputTest, CancelAllLiftsEverything) {
    in().PointerDown(1, 5, 5);
    in().Touch(3, TouchPhase::Began, 5, 5);
    StepFrames();
    // The cancel also shows up on the next frame, as ordinary button releases and a Canceled
    // touch, so code waiting for an end still sees one.
    in().CancelAll();
    StepFrames();
    EXPECT_TRUE(in().GetMouseButtonUp(1));
    EXPECT_TRUE(in().GetMouseButtonUp(0)); // the simulated one
    ASSERT_EQ(in().TouchCount(), 1);
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Canceled);
    StepFrames();
    EXPECT_FALSE(in().AnyPointerDown());
}

} // namespace
} // namespace orvex::test
