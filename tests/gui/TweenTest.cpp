/*
 * Drives tweens frame by frame and compares the animated values with the easing formulas. Creating
 * a tween starts it, StepFrames moves it on, and the returned handle serves to query, kill or
 * complete it. The frame counts assume 60 frames per second, so 15 frames are 0.25 s. Callbacks
 * count into locals by reference, which therefore have to outlive the tween.
 */
#include <gui/GuiTestSupport.h>

#include <engine/gui/Tween.h>

#include <cmath>

namespace orvex::test {
namespace {

class TweenTest : public GuiFixture {};

// The loop relies on the Ease values being contiguous from 0 with InOutBounce as the last. A curve
// added after it would go untested unless the bound is moved.
TEST(EaseTest, CurvesStartAtZeroEndAtOneAndOutQuadIsTheDefaultShape) {
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_NEAR(EvaluateEase(static_cast<Ease>(e), 0), 0, 1e-5) << e;
        EXPECT_NEAR(EvaluateEase(static_cast<Ease>(e), 1), 1, 1e-5) << e;
    }
    // Expected values at the midpoint: 1 - 0.5 * 0.5 = 0.75 for OutQuad and 0.5 * 0.5 = 0.25 for
    // InQuad. InOutQuad at a quarter is 2 * 0.25 * 0.25 = 0.125.
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::Linear, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::InOutQuad, 0.25f), 0.125f);
}

// No ease is set, so the 0.75 at half time also proves that OutQuad is the default.
TEST_F(TweenTest, SlideUsesEaseOutQuadAndCompletesOnceAtTheEnd) {
    RectTransform* body = Box("Location", nullptr, Vec2(0, 0), Vec2(300, 400));
    int completed = 0;
    Tween t = Tween::AnchorPosX(body, -310, 0.5f).OnComplete([&] { ++completed; });
    StepFrames(15); // half of 0.5 s
    EXPECT_NEAR(body->AnchoredPosition().x, -310 * 0.75f, 1e-2);
    EXPECT_TRUE(t.IsActive());
    // Frame 29 of 30 must not complete yet. The next one lands exactly on the end value, and the
    // later frames must not fire the callback again.
    StepFrames(14);
    EXPECT_EQ(completed, 0);
    StepFrames(1);
    EXPECT_FLOAT_EQ(body->AnchoredPosition().x, -310);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
    StepFrames(5);
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(body->AnchoredPosition().y, 0); // the other axis is untouched
}

TEST_F(TweenTest, KillStopsWhereItIsAndKillWithCompleteJumpsToTheEnd) {
    RectTransform* body = Box("Body", nullptr, Vec2(0, 0), Vec2(100, 100));
    int completed = 0;
    Tween t =
        Tween::AnchorPosX(body, 400, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    StepFrames(6);
    const float at = body->AnchoredPosition().x;
    // Six frames are 0.1 s of 0.5 s, a fifth of the way to 400.
    EXPECT_NEAR(at, 80, 1e-2);
    t.Kill();
    StepFrames(60);
    EXPECT_FLOAT_EQ(body->AnchoredPosition().x, at);
    EXPECT_EQ(completed, 0);

    // A new slide starts from where the killed one stopped.
    Tween back =
        Tween::AnchorPosX(body, 0, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    StepFrames(15);
    EXPECT_NEAR(body->AnchoredPosition().x, at / 2, 1e-2);
    // Complete writes the end value and runs the callback within the call, with no frame needed,
    // whereas Kill does neither.
    back.Complete();
    EXPECT_FLOAT_EQ(body->AnchoredPosition().x, 0);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, DelayLoopsAndDestroyedTargets) {
    Image* halo = ImageBox("Image_PointAnim", nullptr, Vec2(0), Vec2(20, 20));
    RectTransform* rt = halo->GetRectTransform();
    // The minimap halo: fades and grows over 2 s, restarting forever.
    Tween fade = Tween::Fade(halo, 0, 2).SetEase(Ease::Linear).SetLoops(-1);
    Tween grow = Tween::SizeDelta(rt, Vec2(60), 2).SetEase(Ease::Linear).SetLoops(-1);
    StepFrames(60);
    // After 1 s of 2, alpha has gone from 1 to 0.5 and the size from 20 to 40.
    EXPECT_NEAR(halo->m_Color.a, 0.5f, 1e-3);
    EXPECT_NEAR(rt->SizeDelta().x, 40, 1e-2);
    StepFrames(90); // 2.5 s: a quarter into the second loop, restarted from the start values
    EXPECT_NEAR(halo->m_Color.a, 0.75f, 1e-3);
    EXPECT_NEAR(rt->SizeDelta().x, 30, 1e-2);

    // The tweens find out about the destroyed node on the next frame and must end there instead of
    // writing to it.
    world().Destroy(halo->GetNode());
    StepFrames(1);
    EXPECT_FALSE(fade.IsActive());
    EXPECT_FALSE(grow.IsActive());

    // A delayed start reads its start value when it starts.
    RectTransform* box = Box("Box", nullptr, Vec2(0), Vec2(10, 10));
    Tween::AnchorPosY(box, 100, 1).SetDelay(0.5f).SetEase(Ease::Linear);
    StepFrames(15);
    box->SetAnchoredPositionY(50); // moved during the delay
    // 15 frames finish the delay and 30 cover half of the 1 s move, from 50 to 75. A start value
    // taken at creation would have been 0 and given 50.
    StepFrames(15 + 30);
    EXPECT_NEAR(box->AnchoredPosition().y, 75, 1e-2);

    int calls = 0;
    Tween::DelayedCall(0.25f, [&] { ++calls; });
    StepFrames(14);
    EXPECT_EQ(calls, 0);
    StepFrames(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(TweenTest, KillAllStopsEveryAnimationOfATarget) {
    RectTransform* body = Box("Body", nullptr, Vec2(0), Vec2(10, 10));
    Tween::AnchorPosX(body, 10, 1);
    Tween::SizeDelta(body, Vec2(50), 1);
    Tween other = Tween::Scale(body->GetNode(), Vec3(2), 1);
    // Matching is by the target object. The scale tween was started on the node and not on its
    // RectTransform, so it is not counted and runs on to 2.
    EXPECT_EQ(Tween::KillAll(body), 2);
    EXPECT_TRUE(other.IsActive());
    StepFrames(60);
    EXPECT_EQ(body->AnchoredPosition().x, 0);
    EXPECT_NEAR(body->GetTransform().LocalScale().x, 2, 1e-4);
}

} // namespace
} // namespace orvex::test
