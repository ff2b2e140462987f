/*
 * Plays mouse, touch and wheel input into a small world and checks which drag and pinch gestures
 * come out. One node carries a one-finger drag, a two-finger drag and a pinch recognizer, so a
 * test can check both that the right one spoke and that the others kept quiet. Input is queued
 * first and StepFrames lets the recognizers see it; their handlers append to the fixture's
 * vectors, which the tests then read. Events queued before the same StepFrames count as
 * simultaneous, so where a test places its frames is part of what it tests.
 */
#include <engine/input/Gestures.h>
#include <engine/input/Input.h>
#include <engine/scene/Node.h>
#include <support/TestSupport.h>

#include <vector>

namespace orvex::test {
namespace {

class GesturesTest : public WorldFixture {
protected:
    GesturesTest() {
        m_Node = world().CreateNode("Camera");
        m_Drag = m_Node->AddComponent<DragRecognizer>();
        m_TwoDrag = m_Node->AddComponent<DragRecognizer>();
        // Set before the first frame, so the recognizer already has its finger count when it
        // starts.
        m_TwoDrag->m_RequiredFingerCount = 2;
        m_Pinch = m_Node->AddComponent<PinchRecognizer>();
        m_Drag->OnDrag.Add([this](const DragGesture& g) { m_Drags.push_back(g); });
        m_TwoDrag->OnDrag.Add([this](const DragGesture& g) { m_TwoDrags.push_back(g); });
        m_Pinch->OnPinch.Add([this](const PinchGesture& g) { m_Pinches.push_back(g); });
        StepFrames(); // recognizers start
    }
    // The handlers capture this and push into the vectors, which are members and so would be
    // destroyed before the base class lets go of the world. Recognizers can raise events outside a
    // frame (disabling one does), so the world has to go first.
    ~GesturesTest() override { m_World.reset(); } // before the recorded gestures go
    Input& in() { return Input::Of(world()); }

    // Moves the mouse in straight steps, one frame each.
    void MouseDrag(int button, Vec2 from, Vec2 to, int frames) {
        // The press gets a frame of its own, so the drag starts at from and not at the first step.
        in().PointerDown(button, from.x, from.y);
        StepFrames();
        for (int i = 1; i <= frames; ++i) {
            // Counting from 1 skips the point already pressed and lands exactly on to: 200 to 260
            // in 6 frames gives 210, 220, ... 260. The release at to then adds no travel.
            Vec2 p = glm::mix(from, to, float(i) / float(frames));
            in().PointerMove(p.x, p.y);
            StepFrames();
        }
        in().PointerUp(button, to.x, to.y);
        StepFrames();
    }
    static Vec2 Total(const std::vector<DragGesture>& gs) {
        Vec2 sum(0);
        for (auto& g : gs) sum += g.delta;
        return sum;
    }

    Node* m_Node;
    DragRecognizer* m_Drag;
    DragRecognizer* m_TwoDrag;
    PinchRecognizer* m_Pinch;
    std::vector<DragGesture> m_Drags, m_TwoDrags;
    std::vector<PinchGesture> m_Pinches;
};

TEST_F(GesturesTest, OneFingerDragStartsPastToleranceAndDeltasAddUpToTravel) {
    in().PointerDown(0, 100, 100);
    StepFrames();
    in().PointerMove(104, 100); // within the 5 pixel tolerance
    StepFrames();
    EXPECT_TRUE(m_Drags.empty());
    in().PointerMove(110, 100);
    StepFrames();
    ASSERT_EQ(m_Drags.size(), 1u);
    EXPECT_EQ(m_Drags[0].phase, GesturePhase::Began);
    // The whole 10 pixels since the press, not just the 6 since the last frame: travel held back
    // by the tolerance is delivered with the first event.
    EXPECT_EQ(m_Drags[0].delta, Vec2(10, 0));
    EXPECT_EQ(m_Drags[0].startPosition, Vec2(100, 100));
    StepFrames(); // no movement, no event
    EXPECT_EQ(m_Drags.size(), 1u);
    in().PointerMove(130, 80);
    StepFrames();
    ASSERT_EQ(m_Drags.size(), 2u);
    EXPECT_EQ(m_Drags[1].phase, GesturePhase::Changed);
    EXPECT_EQ(m_Drags[1].delta, Vec2(20, -20));
    // The release is one pixel further on, and that pixel must arrive with the Ended event: 10 +
    // 20 + 1 = 31 across.
    in().PointerUp(0, 131, 80);
    StepFrames();
    ASSERT_EQ(m_Drags.size(), 3u);
    EXPECT_EQ(m_Drags[2].phase, GesturePhase::Ended);
    EXPECT_EQ(Total(m_Drags), Vec2(31, -20));
    for (auto& g : m_Drags) EXPECT_EQ(g.fingerIndex, 0);
    EXPECT_TRUE(m_TwoDrags.empty());
    EXPECT_TRUE(m_Pinches.empty());
}

TEST_F(GesturesTest, FingerIndexOfTheButtonOrFinger) {
    MouseDrag(1, {200, 200}, {260, 200}, 6); // right button
    ASSERT_FALSE(m_Drags.empty());
    EXPECT_EQ(m_Drags.front().fingerIndex, 1);
    m_Drags.clear();

    // Two fingers, the first lifts: the second alone drags as finger 1.
    in().Touch(10, TouchPhase::Began, 100, 100);
    in().Touch(11, TouchPhase::Began, 300, 100);
    StepFrames();
    in().Touch(10, TouchPhase::Ended, 100, 100);
    StepFrames();
    // The remaining finger keeps index 1 although it is now the only one down; indices don't move
    // up when an earlier finger lifts.
    in().Touch(11, TouchPhase::Moved, 300, 150);
    StepFrames();
    ASSERT_EQ(m_Drags.size(), 1u);
    EXPECT_EQ(m_Drags[0].fingerIndex, 1);
    EXPECT_EQ(m_Drags[0].delta, Vec2(0, 50));
}

TEST_F(GesturesTest, SecondFingerEndsOneFingerDrag) {
    in().Touch(1, TouchPhase::Began, 100, 100);
    StepFrames();
    in().Touch(1, TouchPhase::Moved, 120, 100);
    StepFrames();
    ASSERT_EQ(m_Drags.size(), 1u);
    in().Touch(2, TouchPhase::Began, 300, 300);
    StepFrames();
    ASSERT_EQ(m_Drags.size(), 2u);
    EXPECT_EQ(m_Drags[1].phase, GesturePhase::Ended);
    // Finger 1 moves another 40 pixels, but with two fingers down the one-finger drag must neither
    // continue nor begin again.
    in().Touch(1, TouchPhase::Moved, 160, 100);
    StepFrames();
    EXPECT_EQ(m_Drags.size(), 2u);
}

TEST_F(GesturesTest, TwoFingersMovingTogetherDragNotPinch) {
    in().Touch(1, TouchPhase::Began, 100, 100);
    // Both touches begin before the same frame, so the one-finger recognizer never sees a finger
    // alone.
    in().Touch(2, TouchPhase::Began, 200, 100);
    StepFrames();
    for (int i = 1; i <= 4; ++i) {
        in().Touch(1, TouchPhase::Moved, 100, 100 + 10.0f * i);
        in().Touch(2, TouchPhase::Moved, 200, 100 + 10.0f * i);
        StepFrames();
    }
    in().Touch(1, TouchPhase::Ended, 100, 140);
    in().Touch(2, TouchPhase::Ended, 200, 140);
    StepFrames();
    ASSERT_GE(m_TwoDrags.size(), 3u);
    EXPECT_EQ(m_TwoDrags.front().phase, GesturePhase::Began);
    EXPECT_EQ(m_TwoDrags.back().phase, GesturePhase::Ended);
    EXPECT_EQ(m_TwoDrags.front().fingerIndex, 0);
    EXPECT_EQ(m_TwoDrags.front().fingerCount, 2);
    // The drag follows the fingers' average, not their sum: both move 4 x 10 pixels, which gives
    // 40 and not 80.
    EXPECT_EQ(Total(m_TwoDrags), Vec2(0, 40));
    EXPECT_TRUE(m_Drags.empty());
    EXPECT_TRUE(m_Pinches.empty());
}

TEST_F(GesturesTest, PinchDeltaIsPositiveApartNegativeTogether) {
    struct Case {
        float endGap;
        float total;
    };
    for (Case c : {Case{300, 100}, Case{120, -80}}) {
        m_Pinches.clear();
        in().Touch(1, TouchPhase::Began, 500 - 100, 300);
        in().Touch(2, TouchPhase::Began, 500 + 100, 300);
        StepFrames();
        for (int i = 1; i <= 5; ++i) {
            // Half the gap at step i, starting from 200. For an end gap of 300 the first step
            // gives (200 + 20) / 2 = 110, so the gap grows by 20 a step and by 100 in all.
            float half = (200 + (c.endGap - 200) * i / 5.0f) / 2;
            in().Touch(1, TouchPhase::Moved, 500 - half, 300);
            in().Touch(2, TouchPhase::Moved, 500 + half, 300);
            StepFrames();
        }
        in().Touch(1, TouchPhase::Ended, 500 - c.endGap / 2, 300);
        in().Touch(2, TouchPhase::Ended, 500 + c.endGap / 2, 300);
        StepFrames(2);
        ASSERT_GE(m_Pinches.size(), 2u) << c.endGap;
        float sum = 0;
        for (auto& g : m_Pinches) {
            sum += g.delta;
            // The product also accepts a zero delta, which an event without movement may carry.
            EXPECT_TRUE(g.delta * c.total >= 0) << "every step has the same sign";
        }
        EXPECT_NEAR(sum, c.total, 1e-3);
        EXPECT_EQ(m_Pinches.front().phase, GesturePhase::Began);
        EXPECT_EQ(m_Pinches.back().phase, GesturePhase::Ended);
        // Both fingers move symmetrically about x = 500, so the centre stays put; that is also why
        // no two-finger drag may appear.
        EXPECT_EQ(m_Pinches.front().position, Vec2(500, 300));
    }
    EXPECT_TRUE(m_TwoDrags.empty());
}

TEST_F(GesturesTest, ScrollWheelPinchesWithoutTouches) {
    in().PointerMove(400, 300);
    in().Scroll(2);
    StepFrames();
    ASSERT_EQ(m_Pinches.size(), 1u);
    EXPECT_EQ(m_Pinches[0].phase, GesturePhase::Began);
    EXPECT_FLOAT_EQ(m_Pinches[0].delta, 2 * PinchRecognizer::DEFAULT_SCROLL_PINCH_PIXELS);
    in().Scroll(-1);
    StepFrames();
    ASSERT_EQ(m_Pinches.size(), 2u);
    EXPECT_LT(m_Pinches[1].delta, 0);
    // A frame without scrolling is what ends a wheel pinch, as there is no finger to lift.
    StepFrames();
    ASSERT_EQ(m_Pinches.size(), 3u);
    EXPECT_EQ(m_Pinches[2].phase, GesturePhase::Ended);
}

TEST_F(GesturesTest, GlobalFilterIsAskedOncePerFingerAndHidesRefusedFingers) {
    // A "panel" covers x < 200.
    std::vector<int> asked;
    FingerTracker::Of(world()).SetGlobalTouchFilter([&](int finger, Vec2 pos) {
        asked.push_back(finger);
        return pos.x >= 200;
    });
    MouseDrag(0, {100, 100}, {400, 100}, 5); // starts on the panel, leaves it
    EXPECT_TRUE(m_Drags.empty());
    // One question for the whole drag, asked at the press: the answer holds even after the pointer
    // has left the panel.
    EXPECT_EQ(asked, std::vector<int>{0});

    // A refused second finger is not there for the recognizers: the first drags on.
    in().Touch(1, TouchPhase::Began, 300, 300);
    StepFrames();
    in().Touch(2, TouchPhase::Began, 50, 300);
    in().Touch(1, TouchPhase::Moved, 340, 300);
    StepFrames();
    in().Touch(1, TouchPhase::Moved, 360, 300);
    // The refused finger moves off the panel to x = 250 and must still stay hidden, without being
    // asked about again.
    in().Touch(2, TouchPhase::Moved, 250, 300);
    StepFrames();
    ASSERT_EQ(m_Drags.size(), 2u);
    EXPECT_EQ(m_Drags[1].phase, GesturePhase::Changed);
    EXPECT_TRUE(m_Pinches.empty());
    // The mouse press, the first touch and the refused second touch, in that order.
    EXPECT_EQ(asked, (std::vector<int>{0, 0, 1}));

    // The scroll wheel asks too.
    in().Touch(1, TouchPhase::Ended, 360, 300);
    in().Touch(2, TouchPhase::Ended, 250, 300);
    StepFrames(2);
    m_Pinches.clear();
    in().PointerMove(100, 100);
    // The pointer rests at x = 100, on the panel, so the wheel must not pinch.
    in().Scroll(1);
    StepFrames();
    EXPECT_TRUE(m_Pinches.empty());
}

TEST_F(GesturesTest, DisabledRecognizerEndsItsDragAndStaysQuiet) {
    in().PointerDown(0, 100, 100);
    StepFrames();
    in().PointerMove(150, 100);
    StepFrames();
    ASSERT_EQ(m_Drags.size(), 1u);
    m_Drag->SetEnabled(false);
    // No frame runs in between: SetEnabled itself raises the Ended event.
    ASSERT_EQ(m_Drags.size(), 2u);
    EXPECT_EQ(m_Drags[1].phase, GesturePhase::Ended);
    in().PointerMove(200, 100);
    StepFrames();
    EXPECT_EQ(m_Drags.size(), 2u);
}

TEST_F(GesturesTest, StartSelectionComesFromTheScreenRaycaster) {
    Node* target = world().CreateNode("Target");
    m_Drag->m_ScreenRaycaster = [&](Vec2 p) { return p.x > 500 ? target : nullptr; };
    // The path stays right of x = 500, so the raycaster finds the target; the second drag stays
    // left of it and must report null, not the earlier selection.
    MouseDrag(0, {600, 100}, {700, 100}, 4);
    ASSERT_FALSE(m_Drags.empty());
    for (auto& g : m_Drags) EXPECT_EQ(g.startSelection, target);
    m_Drags.clear();
    MouseDrag(0, {100, 100}, {200, 100}, 4);
    ASSERT_FALSE(m_Drags.empty());
    EXPECT_EQ(m_Drags.front().startSelection, nullptr);
}

} // namespace
} // namespace orvex::test
