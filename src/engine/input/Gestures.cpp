/*
 * Turns raw touches, mouse buttons and the scroll wheel into drag and pinch events. At the start
 * of a frame the tracker rebuilds its finger list from the Input, carrying over where and when
 * each finger went down. The recognizers then read that list in their own update and compare the
 * considered fingers with the candidate set they remember. A set must stay the same from one
 * update to the next before a gesture can begin, and any change of the set ends a running one.
 * Handlers are called synchronously from inside these updates.
 */
#include <engine/input/Gestures.h>
#include <engine/input/Input.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <cmath>

namespace orvex {

// ---- FingerTracker ----

FingerTracker::FingerTracker(World& world) : m_World(world), m_Input(Input::Of(world)) {
    // Registered after the Input's own hook, so it reads the state of the new frame.
    m_Hook = m_World.AddHook(FramePhase::BeginFrame, [this] { Update(); });
}

FingerTracker::~FingerTracker() {
    if (!m_World.IsShuttingDown()) m_World.RemoveHook(m_Hook);
}

FingerTracker& FingerTracker::Of(World& world) {
    if (auto* t = world.GetService<FingerTracker>()) return *t;
    return *world.SetService(std::make_shared<FingerTracker>(world));
}

// Samples the current pointers, matches each with last frame's finger of the same index, and
// replaces the whole list. Pointers into Fingers() are therefore good only until the next call.
void FingerTracker::Update() {
    struct Sample {
        int index;
        bool down;
        Vec2 pos;
    };
    std::vector<Sample> samples;
    m_FromMouse = m_Input.TouchCount() == 0;
    if (!m_FromMouse) {
        for (int i = 0; i < m_Input.TouchCount(); ++i) {
            const Touch& t = m_Input.GetTouch(i);
            bool down = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
            samples.push_back({t.fingerId, down, t.position});
        }
    } else {
        for (int b = 0; b < Input::MOUSE_BUTTONS; ++b) {
            // A button released this frame is sampled too, so its finger stays in the list for one
            // frame with isDown false and recognizers can see where it lifted.
            if (m_Input.GetMouseButton(b) || m_Input.GetMouseButtonUp(b))
                samples.push_back({b, m_Input.GetMouseButton(b), m_Input.MousePosition()});
        }
    }

    std::vector<GestureFinger> next;
    next.reserve(samples.size());
    for (const Sample& s : samples) {
        // Only a finger that was still down is continued. One that lifted last frame is not
        // matched, so a reused index starts afresh with its own start position and filter result.
        auto old = std::find_if(m_Fingers.begin(), m_Fingers.end(), [&](const GestureFinger& f) {
            return f.index == s.index && f.isDown;
        });
        GestureFinger f;
        if (old != m_Fingers.end()) {
            f = *old;
            f.previousPosition = f.position;
        } else {
            if (!s.down) continue; // lifted before anyone saw it down
            f.index = s.index;
            f.startPosition = s.pos;
            f.previousPosition = s.pos;
            f.startTime = m_World.Time();
            // The filter is asked only here; later frames copy the answer along with the rest of
            // the old finger.
            f.considered = !m_Filter || m_Filter(s.index, s.pos);
        }
        f.position = s.pos;
        f.isDown = s.down;
        next.push_back(f);
    }
    // Index order lets recognizers compare finger sets as plain lists and makes the first entry
    // the lowest index.
    std::sort(next.begin(), next.end(),
              [](const GestureFinger& a, const GestureFinger& b) { return a.index < b.index; });
    m_Fingers = std::move(next);
}

namespace {

const GestureFinger* FindFinger(const std::vector<GestureFinger>& fingers, int index) {
    for (auto& f : fingers)
        if (f.index == index) return &f;
    return nullptr;
}

// Keeps the tracker's index order, which Indices and the stored start positions rely on.
std::vector<const GestureFinger*> ConsideredDown(const FingerTracker& tracker) {
    std::vector<const GestureFinger*> out;
    for (auto& f : tracker.Fingers())
        if (f.considered && f.isDown) out.push_back(&f);
    return out;
}

std::vector<int> Indices(const std::vector<const GestureFinger*>& fingers) {
    std::vector<int> out;
    out.reserve(fingers.size());
    for (auto* f : fingers) out.push_back(f->index);
    return out;
}

Vec2 Average(const std::vector<const GestureFinger*>& fingers) {
    Vec2 sum(0.0f);
    for (auto* f : fingers) sum += f->position;
    return fingers.empty() ? sum : sum / static_cast<float>(fingers.size());
}

} // namespace

// ---- DragRecognizer ----

void DragRecognizer::Update() {
    World* world = GetWorld();
    if (!world) return;
    FingerTracker& tracker = FingerTracker::Of(*world);
    auto downs = ConsideredDown(tracker);
    size_t required = static_cast<size_t>(std::max(1, m_RequiredFingerCount));

    if (m_Active) {
        // Both the count and the exact indices must match, so swapping one finger for another ends
        // the drag even though the number stays the same.
        if (downs.size() == required && Indices(downs) == m_Candidate) {
            Vec2 avg = Average(downs);
            Vec2 delta = avg - m_LastAverage;
            m_LastAverage = avg;
            if (delta != Vec2(0.0f)) {
                DragGesture g;
                g.phase = GesturePhase::Changed;
                g.position = avg;
                g.startPosition = m_StartAverage;
                g.delta = delta;
                g.fingerIndex = m_Candidate.front();
                g.fingerCount = static_cast<int>(required);
                g.startSelection = m_StartSelection.Get();
                g.recognizer = this;
                OnDrag.Fire(g);
            }
            return;
        }
        // The finger set changed: the last known positions of the drag's fingers (a lifted
        // finger reports where it came up) give the final movement.
        std::vector<const GestureFinger*> mine;
        for (int idx : m_Candidate)
            if (auto* f = FindFinger(tracker.Fingers(), idx)) mine.push_back(f);
        bool complete = mine.size() == m_Candidate.size();
        // If a finger has vanished from the list, an average of the rest would jump, so the last
        // average is used and the final delta is zero.
        Vec2 avg = complete ? Average(mine) : m_LastAverage;
        // End clears the candidate and control falls through, so the fingers now down can become a
        // new candidate in this same frame.
        End(avg - m_LastAverage, avg);
    }

    if (downs.size() != required) {
        m_Candidate.clear();
        return;
    }
    std::vector<int> ids = Indices(downs);
    // A new set only records its starting point here; movement is measured from the next update
    // on.
    if (ids != m_Candidate) {
        m_Candidate = ids;
        m_CandidateStarts.clear();
        for (auto* f : downs) m_CandidateStarts.push_back(f->position);
        m_StartAverage = Average(downs);
        return;
    }
    Vec2 avg = Average(downs);
    Vec2 moved = avg - m_StartAverage;
    // With a tolerance of 5 and a start at (100, 100), an average of (103, 104) has moved exactly
    // 5 and does not begin a drag; (106, 108) has moved 10 and begins one with delta (6, 8).
    if (glm::length(moved) <= m_MoveTolerance) return;
    if (required >= 2) {
        // Every finger must have moved, all the same way.
        Vec2 first(0.0f);
        for (size_t i = 0; i < downs.size(); ++i) {
            Vec2 d = downs[i]->position - m_CandidateStarts[i];
            float len = glm::length(d);
            // A finger that has hardly moved holds the drag back, and the check also keeps the
            // division below away from zero.
            if (len < 1e-3f) return;
            d /= len;
            // The dot product of two unit vectors is the cosine of their angle, so every other
            // finger must head within about 45 degrees of the first.
            if (i == 0) first = d;
            else if (glm::dot(first, d) < 0.7071f) return;
        }
    }
    m_Active = true;
    m_LastAverage = avg;
    // The ray goes through the point where the fingers came together, not where they are now, so
    // crossing the tolerance cannot change what was picked.
    m_StartSelection = m_ScreenRaycaster ? m_ScreenRaycaster(m_StartAverage) : nullptr;
    DragGesture g;
    g.phase = GesturePhase::Began;
    g.position = avg;
    g.startPosition = m_StartAverage;
    g.delta = moved;
    g.fingerIndex = m_Candidate.front();
    g.fingerCount = static_cast<int>(required);
    g.startSelection = m_StartSelection.Get();
    g.recognizer = this;
    OnDrag.Fire(g);
}

// Fills in the event before clearing the state it reads, and fires last, so handlers already see
// the recognizer as inactive.
void DragRecognizer::End(Vec2 delta, Vec2 position) {
    DragGesture g;
    g.phase = GesturePhase::Ended;
    g.position = position;
    g.startPosition = m_StartAverage;
    g.delta = delta;
    g.fingerIndex = m_Candidate.empty() ? 0 : m_Candidate.front();
    g.fingerCount = static_cast<int>(m_Candidate.size());
    g.startSelection = m_StartSelection.Get();
    g.recognizer = this;
    m_Active = false;
    m_Candidate.clear();
    m_StartSelection.Reset();
    OnDrag.Fire(g);
}

// A recognizer switched off in the middle of a gesture ends it, so handlers can tidy up; not
// while the World is torn down, when the handlers' owners may be gone already.
void DragRecognizer::OnDisable() {
    bool quiet = GetWorld() && GetWorld()->IsShuttingDown();
    if (m_Active && !quiet) End(Vec2(0.0f), m_LastAverage);
    m_Active = false;
    m_Candidate.clear();
}

// ---- PinchRecognizer ----

void PinchRecognizer::Fire(GesturePhase phase, Vec2 position, float delta, float gap,
                           int fingerIndex) {
    PinchGesture g;
    g.phase = phase;
    g.position = position;
    g.delta = delta;
    g.gap = gap;
    g.fingerIndex = fingerIndex;
    g.recognizer = this;
    OnPinch.Fire(g);
}

// Handles the wheel first and the fingers second. Each has its own active flag, but both share
// m_LastPosition.
void PinchRecognizer::Update() {
    World* world = GetWorld();
    if (!world) return;
    FingerTracker& tracker = FingerTracker::Of(*world);
    Input& input = tracker.GetInput();

    // The scroll wheel pinches while there are no touches.
    float scroll = tracker.FromMouse() && m_ScrollWheelPinches ? input.MouseScrollDelta().y : 0.0f;
    // The first frame with scroll sends Began, further ones Changed, and the first without scroll
    // sends Ended. Two wheel steps at 10 pixels per step give a delta of 20. A touch also zeroes
    // the scroll and so ends the wheel pinch.
    if (scroll != 0.0f) {
        Vec2 pos = input.MousePosition();
        if (!m_ScrollActive) {
            const TouchFilter& filter = tracker.GlobalTouchFilter();
            // The wheel asks the filter as finger 0. After a refusal the flag stays off, so the
            // next frame with scroll asks again.
            if (!filter || filter(0, pos)) {
                m_ScrollActive = true;
                Fire(GesturePhase::Began, pos, scroll * m_ScrollPinchPixels, 0.0f, 0);
            }
        } else {
            Fire(GesturePhase::Changed, pos, scroll * m_ScrollPinchPixels, 0.0f, 0);
        }
        m_LastPosition = pos;
    } else if (m_ScrollActive) {
        m_ScrollActive = false;
        Fire(GesturePhase::Ended, m_LastPosition, 0.0f, 0.0f, 0);
    }

    auto downs = ConsideredDown(tracker);
    auto gapOf = [](const GestureFinger* a, const GestureFinger* b) {
        return glm::length(a->position - b->position);
    };
    auto midOf = [](const GestureFinger* a, const GestureFinger* b) {
        return (a->position + b->position) * 0.5f;
    };

    if (m_Active) {
        if (downs.size() == 2 && Indices(downs) == m_Candidate) {
            float gap = gapOf(downs[0], downs[1]);
            float delta = gap - m_LastGap;
            m_LastGap = gap;
            m_LastPosition = midOf(downs[0], downs[1]);
            if (delta != 0.0f)
                Fire(GesturePhase::Changed, m_LastPosition, delta, gap, m_Candidate.front());
            return;
        }
        // An active pinch has exactly two candidates, so both entries exist. A finger that lifted
        // this frame is still listed and supplies the final gap.
        const GestureFinger* a = FindFinger(tracker.Fingers(), m_Candidate[0]);
        const GestureFinger* b = FindFinger(tracker.Fingers(), m_Candidate[1]);
        float delta = 0.0f;
        float gap = m_LastGap;
        if (a && b) {
            gap = gapOf(a, b);
            delta = gap - m_LastGap;
            m_LastPosition = midOf(a, b);
        }
        // Saved before the candidate list is cleared, since the Ended event still reports it.
        int first = m_Candidate.front();
        m_Active = false;
        m_Candidate.clear();
        Fire(GesturePhase::Ended, m_LastPosition, delta, gap, first);
    }

    if (downs.size() != 2) {
        m_Candidate.clear();
        return;
    }
    std::vector<int> ids = Indices(downs);
    float gap = gapOf(downs[0], downs[1]);
    if (ids != m_Candidate) {
        m_Candidate = ids;
        m_StartGap = gap;
        return;
    }
    // The absolute value lets a pinch begin inwards or outwards. With a start gap of 100 and a
    // minimum of 5, a gap of 105 is not enough; 108 begins with delta 8, and a following 112
    // reports 4.
    if (std::fabs(gap - m_StartGap) <= m_MinDistance) return;
    m_Active = true;
    m_LastGap = gap;
    m_LastPosition = midOf(downs[0], downs[1]);
    Fire(GesturePhase::Began, m_LastPosition, gap - m_StartGap, gap, m_Candidate.front());
}

void PinchRecognizer::OnDisable() {
    bool quiet = GetWorld() && GetWorld()->IsShuttingDown();
    // Sends a single Ended event even if both the wheel and the fingers were active. A wheel pinch
    // without candidates reports finger 0.
    if ((m_Active || m_ScrollActive) && !quiet) {
        int first = m_Candidate.empty() ? 0 : m_Candidate.front();
        m_Active = false;
        m_ScrollActive = false;
        m_Candidate.clear();
        Fire(GesturePhase::Ended, m_LastPosition, 0.0f, m_LastGap, first);
    }
    // Repeated for the shutdown case, where the block above is skipped.
    m_Active = false;
    m_ScrollActive = false;
    m_Candidate.clear();
}

} // namespace orvex
