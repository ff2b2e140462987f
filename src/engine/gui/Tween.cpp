/*
 * Animates values over time along easing curves, stepped once per frame by a manager that belongs
 * to a World. A factory wraps reading and writing a value into capture and apply closures; Create
 * stores them in a shared State and registers it with the manager. Step then adds the frame time,
 * calls capture once when the delay is over, and calls apply with the eased progress. Handles and
 * manager share the State, so settings made on a returned handle reach the registered animation.
 * Ending one only sets its killed flag; Step erases the entry later.
 */
#include <engine/gui/Tween.h>

#include <engine/gui/Canvas.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {
constexpr float kPi = 3.14159265358979f;

// Four parabolas of equal curvature that meet at height 1. The later ones dip to 0.75, 0.9375 and
// 0.984375, each hop being smaller, and the last reaches 1 at t = 1.
float OutBounce(float t) {
    const float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}
} // namespace

float EvaluateEase(Ease e, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float s = 1.70158f;
    switch (e) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    // The InOut curves join two half-size copies at t = 0.5, the second one mirrored: here 0.25
    // gives 0.125 and 0.75 gives 0.875.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
    case Ease::InOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
    // The power is 2^-10 at t = 0, not 0, so the end point is returned exactly to avoid a small
    // jump. OutExpo does the same at t = 1.
    case Ease::InExpo: return t == 0 ? 0 : std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
        if (t == 0 || t == 1) return t;
        return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InBack: return (s + 1) * t * t * t - s * t * t;
    case Ease::OutBack: return 1 + (s + 1) * std::pow(t - 1, 3.0f) + s * std::pow(t - 1, 2.0f);
    case Ease::InOutBack: {
        const float c2 = s * 1.525f;
        return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                        : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    }
    // The In form is the Out form turned around: time and value are both mirrored.
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce:
        return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    return t;
}

// Shared by every copy of a handle and by the manager's list, so it outlives whichever lets go
// first.
struct Tween::State {
    float duration = 0;
    float delay = 0;
    Ease ease = Ease::OutQuad;
    // Negative repeats forever; SetLoops stores 0 as 1.
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    float elapsed = 0; // including the delay
    bool started = false;
    bool killed = false;
    // Step skips the animation while the World is still in this frame.
    int64_t createdFrame = 0;
    // Tells an animation without a target, which no object's lifetime ends, from one whose target
    // is gone.
    bool hasTarget = false;
    // Used only for comparison in KillAll and never dereferenced, as the object may no longer
    // exist.
    const Object* target = nullptr;
    // Held by shared pointer so the alive flag can still be read after the target is destroyed.
    std::shared_ptr<Lifetime> targetLife;
    std::function<void()> capture;    // reads the start value
    std::function<void(float)> apply; // eased progress (may pass 1 per finished loop)
    std::function<void()> onComplete;
    std::function<void()> onUpdate;
    int completedLoops = 0;

    bool TargetAlive() const { return !hasTarget || (targetLife && targetLife->alive); }
};

// Like the other setters, does nothing on an empty handle and returns the handle for chaining.
// Step reads these settings on each pass, so a change also affects an animation that is already
// running.
Tween& Tween::SetEase(Ease ease) {
    if (m_State) m_State->ease = ease;
    return *this;
}
// elapsed includes the delay, so changing it after the start shifts the playing position.
Tween& Tween::SetDelay(float seconds) {
    if (m_State) m_State->delay = std::max(0.0f, seconds);
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (m_State) {
        m_State->loops = loops == 0 ? 1 : loops;
        m_State->loopType = type;
    }
    return *this;
}
// Holds one callback; a second call replaces the first.
Tween& Tween::OnComplete(std::function<void()> fn) {
    if (m_State) m_State->onComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (m_State) m_State->onUpdate = std::move(fn);
    return *this;
}

// False as soon as the target dies, even before Step has marked the animation killed.
bool Tween::IsActive() const { return m_State && !m_State->killed && m_State->TargetAlive(); }

float Tween::Elapsed() const {
    return m_State ? std::max(0.0f, m_State->elapsed - m_State->delay) : 0.0f;
}

// The flag is set before any callback runs, so a nested Kill from apply or onComplete returns at
// once. The entry stays in the manager's list until the next Step.
void Tween::Kill(bool complete) {
    if (!IsActive()) return;
    State& s = *m_State;
    s.killed = true;
    if (!complete) return;
    // An animation still in its delay has not read its start value; apply would otherwise
    // interpolate from an unset one.
    if (!s.started && s.capture) s.capture();
    s.started = true;
    // Finite loops end on the last loop's end value (a yoyo with an even count ends at the start).
    const bool backAtStart = s.loopType == LoopType::Yoyo && s.loops > 0 && s.loops % 2 == 0;
    // Two yoyo loops apply 0, three apply 1, and an endless yoyo also applies 1.
    if (s.apply) s.apply(backAtStart ? 0.0f : 1.0f);
    if (s.onComplete) s.onComplete();
}

// A negative duration becomes 0. Without a current World the handle is valid but nothing advances
// it; Kill with complete still works.
Tween Tween::Create(float duration, const Object* target, std::function<void()> capture,
                    std::function<void(float)> apply) {
    auto s = std::make_shared<State>();
    s->duration = std::max(0.0f, duration);
    s->capture = std::move(capture);
    s->apply = std::move(apply);
    if (target) {
        s->hasTarget = true;
        s->target = target;
        s->targetLife = target->GetLifetime();
    }
    World* w = World::Current();
    s->createdFrame = w ? w->FrameCount() : 0;
    if (TweenManager* m = TweenManager::For(w)) m->Add(s);
    return Tween(s);
}

namespace {
// Create is private to Tween, so the To overloads, which may name it, pass its address to this
// free function.
template <class T>
Tween MakeTo(std::function<T()> get, std::function<void(T)> set, T end, float duration,
             const Object* target,
             Tween (*create)(float, const Object*, std::function<void()>,
                             std::function<void(float)>)) {
    // One heap slot shared by both closures: capture fills it, apply reads it, and copying the
    // closures does not separate them.
    auto start = std::make_shared<T>();
    return create(
        duration, target, [get, start] { *start = get(); },
        [set, start, end](float p) { set(*start + (end - *start) * p); });
}
} // namespace

// Without a target nothing ends the animation when objects used by get and set go away, so the
// caller must keep them valid or kill it.
Tween Tween::To(std::function<float()> get, std::function<void(float)> set, float end,
                float duration, const Object* target) {
    return MakeTo<float>(std::move(get), std::move(set), end, duration, target, &Tween::Create);
}
Tween Tween::To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, float duration,
                const Object* target) {
    return MakeTo<Vec2>(std::move(get), std::move(set), end, duration, target, &Tween::Create);
}
Tween Tween::To(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end, float duration,
                const Object* target) {
    return MakeTo<Vec3>(std::move(get), std::move(set), end, duration, target, &Tween::Create);
}

// The closures hold a raw pointer. Passing rt as the target as well is what protects them: Step
// checks that it is alive before calling either one. The other object factories follow this
// pattern, and all return an empty handle for null.
Tween Tween::AnchorPos(RectTransform* rt, Vec2 end, float duration) {
    if (!rt) return {};
    return To(std::function<Vec2()>([rt] { return rt->AnchoredPosition(); }),
              std::function<void(Vec2)>([rt](Vec2 v) { rt->SetAnchoredPosition(v); }), end,
              duration, rt);
}
// AnchorPos writes both components on each step, so running it beside a single-axis animation of
// the same object makes them overwrite each other.
Tween Tween::AnchorPosX(RectTransform* rt, float end, float duration) {
    if (!rt) return {};
    return To(std::function<float()>([rt] { return rt->AnchoredPosition().x; }),
              std::function<void(float)>([rt](float v) { rt->SetAnchoredPositionX(v); }), end,
              duration, rt);
}
Tween Tween::AnchorPosY(RectTransform* rt, float end, float duration) {
    if (!rt) return {};
    return To(std::function<float()>([rt] { return rt->AnchoredPosition().y; }),
              std::function<void(float)>([rt](float v) { rt->SetAnchoredPositionY(v); }), end,
              duration, rt);
}
Tween Tween::SizeDelta(RectTransform* rt, Vec2 end, float duration) {
    if (!rt) return {};
    return To(std::function<Vec2()>([rt] { return rt->SizeDelta(); }),
              std::function<void(Vec2)>([rt](Vec2 v) { rt->SetSizeDelta(v); }), end, duration, rt);
}
Tween Tween::LocalMove(Node* node, Vec3 end, float duration) {
    if (!node) return {};
    return To(
        std::function<Vec3()>([node] { return node->GetTransform().LocalPosition(); }),
        std::function<void(Vec3)>([node](Vec3 v) { node->GetTransform().SetLocalPosition(v); }),
        end, duration, node);
}
Tween Tween::Move(Node* node, Vec3 end, float duration) {
    if (!node) return {};
    return To(std::function<Vec3()>([node] { return node->GetTransform().Position(); }),
              std::function<void(Vec3)>([node](Vec3 v) { node->GetTransform().SetPosition(v); }),
              end, duration, node);
}
Tween Tween::Scale(Node* node, Vec3 end, float duration) {
    if (!node) return {};
    return To(std::function<Vec3()>([node] { return node->GetTransform().LocalScale(); }),
              std::function<void(Vec3)>([node](Vec3 v) { node->GetTransform().SetLocalScale(v); }),
              end, duration, node);
}
Tween Tween::Fade(CanvasGroup* group, float end, float duration) {
    if (!group) return {};
    return To(std::function<float()>([group] { return group->Alpha(); }),
              std::function<void(float)>([group](float v) { group->SetAlpha(v); }), end, duration,
              group);
}
Tween Tween::Fade(Graphic* graphic, float end, float duration) {
    if (!graphic) return {};
    return To(std::function<float()>([graphic] { return graphic->m_Color.a; }),
              std::function<void(float)>([graphic](float v) { graphic->m_Color.a = v; }), end,
              duration, graphic);
}
// Builds its own closures because To has no Vec4 form. It writes alpha too, so with a Fade on the
// same graphic the one stepped later wins.
Tween Tween::Color(Graphic* graphic, Vec4 end, float duration) {
    if (!graphic) return {};
    auto start = std::make_shared<Vec4>();
    return Create(
        duration, graphic, [graphic, start] { *start = graphic->m_Color; },
        [graphic, start, end](float p) { graphic->m_Color = *start + (end - *start) * p; });
}

// An animation of zero duration with nothing to apply, so only the delay and the completion
// remain. It has no target, hence KillAll cannot reach it; keep the handle to cancel.
Tween Tween::DelayedCall(float seconds, std::function<void()> fn) {
    Tween t = Create(0.0f, nullptr, nullptr, nullptr);
    t.SetDelay(seconds).SetEase(Ease::Linear).OnComplete(std::move(fn));
    return t;
}

int Tween::KillAll(const Object* target, bool complete) {
    TweenManager* m = TweenManager::For(World::Current());
    return m ? m->KillAll(target, complete) : 0;
}

int Tween::ActiveCount() {
    TweenManager* m = TweenManager::For(World::Current());
    return m ? m->ActiveCount() : 0;
}

// ---- TweenManager ----

TweenManager::TweenManager(World& world) : m_World(world) {
    m_Hook =
        world.AddHook(FramePhase::Poll, [this] { Step(static_cast<float>(m_World.DeltaTime())); });
}

// The hook captures this, so it must not remain registered after the manager is gone.
TweenManager::~TweenManager() {
    if (!m_World.IsShuttingDown()) m_World.RemoveHook(m_Hook);
}

// Creates the manager on first use; returns null only for a null World or if SetService does.
TweenManager* TweenManager::For(World* world) {
    if (!world) return nullptr;
    if (auto* m = world->GetService<TweenManager>()) return m;
    return world->SetService(std::make_shared<TweenManager>(*world));
}

void TweenManager::Add(std::shared_ptr<Tween::State> s) { m_Tweens.push_back(std::move(s)); }

void TweenManager::Step(float dt) {
    const int64_t frame = m_World.FrameCount();
    // Completion callbacks may start new animations: step a snapshot.
    const std::vector<std::shared_ptr<Tween::State>> tweens = m_Tweens;
    for (const auto& sp : tweens) {
        Tween::State& s = *sp;
        // A callback earlier in this pass may have killed an entry that is still in the snapshot.
        if (s.killed) continue;
        if (!s.TargetAlive()) {
            s.killed = true;
            continue;
        }
        if (s.createdFrame >= frame) continue; // started this frame: next frame on
        // Time beyond the delay is not lost: with a delay of 0.5 and elapsed at 0.6, playing
        // starts at 0.1.
        s.elapsed += dt;
        if (s.elapsed < s.delay) continue;
        if (!s.started) {
            s.started = true;
            if (s.capture) s.capture();
        }
        const float played = s.elapsed - s.delay;
        float loopPos; // position within the current loop, in loops
        bool finished = false;
        // Finishes on this step whatever the loop count, and keeps the division below from seeing
        // zero.
        if (s.duration <= 0) {
            loopPos = 1;
            finished = true;
        } else {
            const float total = played / s.duration;
            if (s.loops > 0 && total >= static_cast<float>(s.loops)) {
                finished = true;
                loopPos = static_cast<float>(s.loops);
            } else {
                loopPos = total;
            }
        }
        int loopIndex = static_cast<int>(std::floor(loopPos));
        float local = loopPos - static_cast<float>(loopIndex);
        // At the end loopPos is a whole number: for 3 loops it splits into index 3 and local 0,
        // the start of a fourth loop. This turns it into the end of the last one, index 2 and
        // local 1.
        if (finished && s.duration > 0) {
            loopIndex = s.loops - 1;
            local = 1;
        }
        float progress = EvaluateEase(s.ease, local);
        // Odd loops retrace the same curve backwards: local 0.25 is eased as 0.75.
        if (s.loopType == LoopType::Yoyo && loopIndex % 2 == 1)
            progress = EvaluateEase(s.ease, 1 - local);
        // Each finished loop adds a full distance: from 10 to 20, linear, halfway through the
        // third loop, progress is 2.5 and the value 35.
        if (s.loopType == LoopType::Incremental) progress += static_cast<float>(loopIndex);
        if (s.apply) s.apply(progress);
        if (s.onUpdate) s.onUpdate();
        if (finished) {
            // Set before the callback, so the handle is already inactive inside it and killing it
            // there cannot run the completion again.
            s.killed = true;
            if (s.onComplete) s.onComplete();
        }
    }
    // Works on the live list, not the snapshot, so animations added by callbacks are kept.
    m_Tweens.erase(std::remove_if(m_Tweens.begin(), m_Tweens.end(),
                                  [](const std::shared_ptr<Tween::State>& s) { return s->killed; }),
                   m_Tweens.end());
}

int TweenManager::KillAll(const Object* target, bool complete) {
    int n = 0;
    // Completion callbacks may add animations and reallocate the list, so a copy is walked.
    const auto tweens = m_Tweens;
    for (const auto& sp : tweens) {
        if (sp->killed || !sp->hasTarget || sp->target != target) continue;
        Tween(sp).Kill(complete);
        ++n;
    }
    return n;
}

// Animations still waiting in their delay are counted.
int TweenManager::ActiveCount() const {
    int n = 0;
    for (const auto& sp : m_Tweens)
        if (!sp->killed && sp->TargetAlive()) ++n;
    return n;
}

} // namespace orvex
