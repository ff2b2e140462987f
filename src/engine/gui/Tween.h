#pragma once

#include <engine/scene/MathTypes.h>
#include <engine/scene/Object.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvex {

class CanvasGroup;
class Graphic;
class Node;
class RectTransform;
class World;

// Easing curves: progress in [0, 1] -> eased progress.
enum class Ease {
    Linear = 0,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};
float EvaluateEase(Ease ease, float t);

enum class LoopType { Restart = 0, Yoyo = 1, Incremental = 2 };

// A handle to one timed value animation. Animations advance with the World's frame time in a
// step after the per-frame steps and before the late steps (so layout and drawing see the new
// values in the same frame); one created during a frame starts advancing with the next
// frame. The start value is read when the animation starts (after its delay). Animations end
// by themselves when their target is destroyed. Copies of a handle refer to the same
// animation; an empty handle is inactive.
class Tween {
public:
    Tween() = default;

    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    // loops < 0 repeats forever.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& OnComplete(std::function<void()> fn);
    Tween& OnUpdate(std::function<void()> fn);

    // Stops the animation; with complete, jumps to the end value and runs the completion.
    void Kill(bool complete = false);
    void Complete() { Kill(true); }
    bool IsActive() const;
    explicit operator bool() const { return IsActive(); }
    // Seconds played since the delay ended (loops included).
    float Elapsed() const;

    // Factories. The target object keeps the animation alive only while it lives.
    static Tween AnchorPos(RectTransform* rt, Vec2 end, float duration);
    static Tween AnchorPosX(RectTransform* rt, float end, float duration);
    static Tween AnchorPosY(RectTransform* rt, float end, float duration);
    static Tween SizeDelta(RectTransform* rt, Vec2 end, float duration);
    static Tween LocalMove(Node* node, Vec3 end, float duration);
    static Tween Move(Node* node, Vec3 end, float duration);
    static Tween Scale(Node* node, Vec3 end, float duration);
    static Tween Fade(CanvasGroup* group, float end, float duration);
    static Tween Fade(Graphic* graphic, float end, float duration);
    static Tween Color(Graphic* graphic, Vec4 end, float duration);
    static Tween To(std::function<float()> get, std::function<void(float)> set, float end,
                    float duration, const Object* target = nullptr);
    static Tween To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end,
                    float duration, const Object* target = nullptr);
    static Tween To(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end,
                    float duration, const Object* target = nullptr);
    static Tween DelayedCall(float seconds, std::function<void()> fn);

    // Stops every animation of a target; returns how many.
    static int KillAll(const Object* target, bool complete = false);
    // Running animations of the current World.
    static int ActiveCount();

    struct State;

private:
    friend class TweenManager;
    explicit Tween(std::shared_ptr<State> s) : m_State(std::move(s)) {}
    static Tween Create(float duration, const Object* target, std::function<void()> capture,
                        std::function<void(float)> apply);
    std::shared_ptr<State> m_State;
};

// Runs the animations of one World (a service of the World, created on first use).
class TweenManager {
public:
    explicit TweenManager(World& world);
    ~TweenManager();
    static TweenManager* For(World* world);

    void Add(std::shared_ptr<Tween::State> s);
    void Step(float dt);
    int KillAll(const Object* target, bool complete);
    int ActiveCount() const;

private:
    World& m_World;
    uint64_t m_Hook = 0;
    std::vector<std::shared_ptr<Tween::State>> m_Tweens;
};

} // namespace orvex
