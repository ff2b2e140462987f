#pragma once

#include <engine/core/Delegate.h>
#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/Object.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvex {

class Input;
class Node;
class World;

// Decides whether a finger that just went down takes part in gestures (false for a finger
// that lands on a UI panel). Asked once per finger, on the frame it goes down; a refused
// finger is invisible to every recognizer until it lifts.
using TouchFilter = std::function<bool(int fingerIndex, Vec2 position)>;

// A finger as the recognizers see it. Index: the touch's finger id on a touch screen; with a
// mouse (no touches), the button (0 left, 1 right, 2 middle) at the mouse position.
struct GestureFinger {
    int index = 0;
    bool isDown = false;     // false only in the frame it lifted
    bool considered = false; // passed the global touch filter when it went down
    Vec2 position{0.0f};
    Vec2 previousPosition{0.0f}; // position in the previous frame
    Vec2 startPosition{0.0f};    // where it went down
    double startTime = 0.0;
};

// Tracks fingers for the gesture recognizers of one World and holds the global touch filter.
// It updates at the start of each frame, right after the World's Input.
class FingerTracker {
public:
    explicit FingerTracker(World& world);
    ~FingerTracker();
    FingerTracker(const FingerTracker&) = delete;
    FingerTracker& operator=(const FingerTracker&) = delete;

    static FingerTracker& Of(World& world);

    void SetGlobalTouchFilter(TouchFilter filter) { m_Filter = std::move(filter); }
    const TouchFilter& GlobalTouchFilter() const { return m_Filter; }

    // Fingers down this frame or lifted this frame, by index.
    const std::vector<GestureFinger>& Fingers() const { return m_Fingers; }
    // True when the fingers come from the mouse (no touches on the screen).
    bool FromMouse() const { return m_FromMouse; }
    Input& GetInput() const { return m_Input; }

    void Update();

private:
    World& m_World;
    Input& m_Input;
    uint64_t m_Hook = 0;
    TouchFilter m_Filter;
    std::vector<GestureFinger> m_Fingers;
    bool m_FromMouse = true;
};

enum class GesturePhase { Began, Changed, Ended };

// A list of handlers that refuses the same handler twice.
template <class T>
class GestureEvent {
public:
    using Handler = Delegate<void(const T&)>;
    bool Add(Handler h) {
        if (std::find(m_Handlers.begin(), m_Handlers.end(), h) != m_Handlers.end()) return false;
        m_Handlers.push_back(std::move(h));
        return true;
    }
    bool Remove(const Handler& h) {
        auto it = std::find(m_Handlers.begin(), m_Handlers.end(), h);
        if (it == m_Handlers.end()) return false;
        m_Handlers.erase(it);
        return true;
    }
    size_t Count() const { return m_Handlers.size(); }
    // Handlers may add or remove handlers while it runs; the list of this call is a copy.
    void Fire(const T& g) const {
        auto copy = m_Handlers;
        for (auto& h : copy) h(g);
    }

private:
    std::vector<Handler> m_Handlers;
};

class DragRecognizer;
class PinchRecognizer;

struct DragGesture {
    GesturePhase phase = GesturePhase::Began;
    Vec2 position{0.0f};      // average of the fingers, pixels
    Vec2 startPosition{0.0f}; // average when the fingers came together
    // Movement in pixels since the previous event of this drag. The Began event carries the
    // movement that crossed the start threshold, so the deltas of one drag add up to its travel.
    Vec2 delta{0.0f};
    int fingerIndex = 0; // index of the first finger (the lowest)
    int fingerCount = 1;
    Node* startSelection = nullptr; // what the screen ray caster found at the start, if set
    DragRecognizer* recognizer = nullptr;
};

struct PinchGesture {
    GesturePhase phase = GesturePhase::Began;
    Vec2 position{0.0f}; // midpoint of the two fingers
    // Change of the gap between the fingers in pixels since the previous event: positive when
    // they move apart. A scroll wheel pinches too (no touches): steps times m_ScrollPinchPixels.
    float delta = 0.0f;
    float gap = 0.0f;
    int fingerIndex = 0;
    PinchRecognizer* recognizer = nullptr;
};

// Finds the object under a screen position (a ray from a camera, see physics).
using ScreenRaycaster = std::function<Node*(Vec2 screenPosition)>;

// A drag of exactly m_RequiredFingerCount considered fingers. It begins once their average
// position has moved more than m_MoveTolerance pixels from where they came together (two
// fingers must move the same way, else it is a pinch), changes on each frame they move, and
// ends when one lifts or another finger comes down. Events arrive during the per-frame pass.
class DragRecognizer : public Component {
    ORVEX_COMPONENT(DragRecognizer)
public:
    static constexpr float DEFAULT_MOVE_TOLERANCE = 5.0f;

    int m_RequiredFingerCount = 1;
    float m_MoveTolerance = DEFAULT_MOVE_TOLERANCE;
    // Optional: asked for the object under the start position when a drag begins.
    ScreenRaycaster m_ScreenRaycaster;
    GestureEvent<DragGesture> OnDrag;

    bool IsActive() const { return m_Active; }

protected:
    void Update() override;
    void OnDisable() override;

private:
    void End(Vec2 delta, Vec2 position);
    std::vector<int> m_Candidate; // finger indices
    std::vector<Vec2> m_CandidateStarts;
    Vec2 m_StartAverage{0.0f};
    Vec2 m_LastAverage{0.0f};
    bool m_Active = false;
    Ref<Node> m_StartSelection;
};

// A pinch of two considered fingers: begins when their gap has changed by more than
// m_MinDistance pixels, reports each change of the gap, ends when one lifts or a third finger
// comes down. Without touches the scroll wheel pinches at the mouse position.
class PinchRecognizer : public Component {
    ORVEX_COMPONENT(PinchRecognizer)
public:
    static constexpr float DEFAULT_MIN_DISTANCE = 5.0f;
    static constexpr float DEFAULT_SCROLL_PINCH_PIXELS = 10.0f;

    float m_MinDistance = DEFAULT_MIN_DISTANCE;
    bool m_ScrollWheelPinches = true;
    float m_ScrollPinchPixels = DEFAULT_SCROLL_PINCH_PIXELS;
    GestureEvent<PinchGesture> OnPinch;

    bool IsActive() const { return m_Active || m_ScrollActive; }

protected:
    void Update() override;
    void OnDisable() override;

private:
    void Fire(GesturePhase phase, Vec2 position, float delta, float gap, int fingerIndex);
    std::vector<int> m_Candidate;
    float m_StartGap = 0.0f;
    float m_LastGap = 0.0f;
    bool m_Active = false;
    bool m_ScrollActive = false;
    Vec2 m_LastPosition{0.0f};
};

} // namespace orvex
