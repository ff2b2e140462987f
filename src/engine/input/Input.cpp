/*
 * Collects pointer, touch and scroll events from the host and turns them into input state that is
 * stable for a whole frame. The host calls only append to a queue; BeginFrame resets the per-frame
 * values, applies queued events in order, then derives touch deltas, the simulated mouse button
 * and the mouse delta. A pointer may go down or up only once per frame, so a quick tap is spread
 * over two frames instead of being lost. The query methods read the result and change nothing.
 */
#include <engine/core/Log.h>
#include <engine/input/Input.h>
#include <engine/scene/World.h>

#include <algorithm>
#include <string>

namespace orvex {

namespace {
constexpr std::string_view UNKNOWN_AXIS = "Input axis is not set up: ";

// Pointers are keyed for the one-edge-per-frame rule: mouse buttons as -1 - button, host
// fingers by their id shifted past them.
int64_t ButtonKey(int button) { return -1 - static_cast<int64_t>(button); }
// Button 0 becomes -1 and host finger 0 becomes 16, so the two kinds of key do not meet for
// non-negative ids.
int64_t FingerKey(int hostId) { return static_cast<int64_t>(hostId) + 16; }
} // namespace

Input::Input(World& world) : m_World(world) {
    m_Hook = m_World.AddHook(FramePhase::BeginFrame, [this] { BeginFrame(); });
}

Input::~Input() {
    if (!m_World.IsShuttingDown()) m_World.RemoveHook(m_Hook);
}

Input& Input::Of(World& world) {
    if (auto* in = world.GetService<Input>()) return *in;
    return *world.SetService(std::make_shared<Input>(world));
}

void Input::PointerDown(int button, float x, float y) {
    Pointer(button, PointerAction::Down, x, y);
}
void Input::PointerMove(float x, float y) { Pointer(0, PointerAction::Move, x, y); }
void Input::PointerUp(int button, float x, float y) { Pointer(button, PointerAction::Up, x, y); }

void Input::Pointer(int button, PointerAction action, float x, float y) {
    // Apply uses the button as an array index, so bad ones are dropped before queuing. A move
    // ignores its button.
    if (action != PointerAction::Move && (button < 0 || button >= MOUSE_BUTTONS)) return;
    m_Pending.push_back({EventKind::Pointer, button, static_cast<int>(action), Vec2(x, y), 0.0f});
}

void Input::Touch(int id, TouchPhase phase, float x, float y) {
    int p = static_cast<int>(phase);
    // Apply casts this number back to a TouchPhase, so values outside the range never reach the
    // queue.
    if (p < 0 || p > static_cast<int>(TouchPhase::Canceled)) return;
    m_Pending.push_back({EventKind::Touch, id, p, Vec2(x, y), 0.0f});
}

void Input::Scroll(float delta) {
    m_Pending.push_back({EventKind::Scroll, 0, 0, Vec2(0.0f), delta});
}

// Queued like any other event, so it cancels what earlier events started and leaves later ones
// alone.
void Input::CancelAll() { m_Pending.push_back({EventKind::CancelAll, 0, 0, Vec2(0.0f), 0.0f}); }

// Returns the smallest id not in use: with 0 and 2 taken it gives 1. Fingers that ended this frame
// still hold theirs, so no two touches in one frame share an id.
int Input::FreeFingerId() const {
    for (int id = 0;; ++id) {
        bool used = std::any_of(m_Fingers.begin(), m_Fingers.end(),
                                [&](const Finger& f) { return f.touch.fingerId == id; });
        if (!used) return id;
    }
}

// Skips fingers that ended this frame, because the host may already be using the same id for a new
// contact. The pointer is invalidated when m_Fingers grows or shrinks.
Input::Finger* Input::FindHost(int hostId) {
    for (auto& f : m_Fingers)
        if (f.hostId == hostId && !f.endedThisFrame) return &f;
    return nullptr;
}

// Applies one event; false when it must wait for the next frame because its pointer already
// had an edge in this one.
bool Input::Apply(const Event& e, std::vector<int64_t>& edgedPointers) {
    auto edged = [&](int64_t key) {
        return std::find(edgedPointers.begin(), edgedPointers.end(), key) != edgedPointers.end();
    };
    auto markEdge = [&](int64_t key) { edgedPointers.push_back(key); };

    switch (e.kind) {
    case EventKind::Scroll: m_ScrollDelta += e.scroll; return true;
    case EventKind::Pointer: {
        auto action = static_cast<PointerAction>(e.action);
        if (action == PointerAction::Move) {
            m_MousePosition = e.pos;
            return true;
        }
        int b = e.id;
        bool down = action == PointerAction::Down;
        if (down == m_Held[b]) { // no change of state: only the position counts
            m_MousePosition = e.pos;
            return true;
        }
        // The position is left untouched too, since the whole event is applied again next frame.
        if (edged(ButtonKey(b))) return false;
        markEdge(ButtonKey(b));
        m_MousePosition = e.pos;
        m_Held[b] = down;
        (down ? m_Down : m_Up)[b] = true;
        return true;
    }
    case EventKind::Touch: {
        auto phase = static_cast<TouchPhase>(e.action);
        Finger* f = FindHost(e.id);
        if (!f) {
            // The end of an unknown finger is consumed without effect, while any other phase, even
            // a move, starts a new finger.
            if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) return true;
            if (edged(FingerKey(e.id))) return false;
            markEdge(FingerKey(e.id));
            Finger nf;
            nf.hostId = e.id;
            nf.touch.fingerId = FreeFingerId();
            nf.touch.position = e.pos;
            nf.touch.phase = TouchPhase::Began;
            nf.lastFramePosition = e.pos;
            nf.endedThisFrame = false;
            m_Fingers.push_back(nf);
            return true;
        }
        if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) {
            if (edged(FingerKey(e.id))) return false;
            markEdge(FingerKey(e.id));
            f->touch.position = e.pos;
            f->touch.phase = phase;
            // The finger stays in the list so this frame can report its last phase; the next
            // BeginFrame removes it.
            f->endedThisFrame = true;
            return true;
        }
        f->touch.position = e.pos; // Began of a known finger counts as a move
        return true;
    }
    case EventKind::CancelAll: {
        // Everything is checked before anything is changed, so the cancel either applies to all
        // pointers at once or waits as a whole.
        for (auto& f : m_Fingers)
            if (!f.endedThisFrame && edged(FingerKey(f.hostId))) return false;
        for (int b = 0; b < MOUSE_BUTTONS; ++b)
            if (m_Held[b] && edged(ButtonKey(b))) return false;
        for (auto& f : m_Fingers) {
            if (f.endedThisFrame) continue;
            markEdge(FingerKey(f.hostId));
            f.touch.phase = TouchPhase::Canceled;
            f.endedThisFrame = true;
        }
        for (int b = 0; b < MOUSE_BUTTONS; ++b) {
            if (!m_Held[b]) continue;
            markEdge(ButtonKey(b));
            m_Held[b] = false;
            m_Up[b] = true;
        }
        return true;
    }
    }
    return true;
}

void Input::BeginFrame() {
    // Fingers that ended last frame are gone; the others start the frame unmoved.
    std::erase_if(m_Fingers, [](const Finger& f) { return f.endedThisFrame; });
    for (auto& f : m_Fingers) {
        f.lastFramePosition = f.touch.position;
        f.touch.phase = TouchPhase::Stationary;
    }
    m_Down.fill(false);
    m_Up.fill(false);
    m_ScrollDelta = 0.0f;
    m_LastFrameMousePosition = m_MousePosition;
    // Read before events are applied: true only if button 0 was held at the start of the frame by
    // something other than a simulating finger.
    bool realButton0 = m_Held[0] && m_SimulatingFinger < 0;

    std::vector<int64_t> edged;
    size_t applied = 0;
    // Stops at the first event that has to wait, and everything behind it waits as well, which
    // keeps the host's order. Down, up, down of one button queued together take three frames.
    for (; applied < m_Pending.size(); ++applied)
        if (!Apply(m_Pending[applied], edged)) break;
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(applied));

    bool simulatedBegan = false;
    for (auto& f : m_Fingers) {
        orvex::Touch& t = f.touch;
        if (t.phase == TouchPhase::Began) {
            t.deltaPosition = Vec2(0.0f);
        } else {
            // Measures the whole frame's travel, however many moves were applied. A finger that
            // returned to its starting point stays Stationary.
            t.deltaPosition = t.position - f.lastFramePosition;
            if (t.phase == TouchPhase::Stationary && t.deltaPosition != Vec2(0.0f))
                t.phase = TouchPhase::Moved;
        }
    }

    // The first finger down drives mouse button 0 while the real button is not held.
    if (m_SimulateMouseWithTouches) {
        // Testing both values also keeps a touch from taking over button 0 when the real button
        // was released or pressed during this frame.
        if (m_SimulatingFinger < 0 && !realButton0 && !m_Held[0]) {
            for (auto& f : m_Fingers) {
                if (f.touch.phase == TouchPhase::Began) {
                    m_SimulatingFinger = f.touch.fingerId;
                    m_Held[0] = true;
                    m_Down[0] = true;
                    simulatedBegan = true;
                    break;
                }
            }
        }
        if (m_SimulatingFinger >= 0) {
            const Finger* sim = nullptr;
            for (auto& f : m_Fingers)
                if (f.touch.fingerId == m_SimulatingFinger) sim = &f;
            // The position is updated before the release is handled, so the button comes up where
            // the finger lifted.
            if (sim) m_MousePosition = sim->touch.position;
            // The finger can be missing altogether if simulation was switched off during the frame
            // in which it ended; the button is then released here.
            if (!sim || sim->touch.phase == TouchPhase::Ended ||
                sim->touch.phase == TouchPhase::Canceled) {
                m_SimulatingFinger = -1;
                m_Held[0] = false;
                m_Up[0] = true;
            }
        }
    }
    // When a finger takes over the mouse, the position jumps to it from wherever the pointer was.
    // That jump is not movement, so the delta is zero for this frame.
    m_MouseDelta = simulatedBegan ? Vec2(0.0f) : m_MousePosition - m_LastFrameMousePosition;

    // Copied last, once phases and deltas are final. References from GetTouch and FindTouch point
    // into this list and hold until the next frame rebuilds it.
    m_Touches.clear();
    for (auto& f : m_Fingers) m_Touches.push_back(f.touch);
}

bool Input::GetMouseButton(int button) const {
    return button >= 0 && button < MOUSE_BUTTONS && m_Held[button];
}
bool Input::GetMouseButtonDown(int button) const {
    return button >= 0 && button < MOUSE_BUTTONS && m_Down[button];
}
bool Input::GetMouseButtonUp(int button) const {
    return button >= 0 && button < MOUSE_BUTTONS && m_Up[button];
}

// Counts a touch in the frame it ends as well, since it is still in the list.
bool Input::AnyPointerDown() const {
    return std::any_of(m_Held.begin(), m_Held.end(), [](bool b) { return b; }) ||
           !m_Touches.empty();
}

// An unknown name logs an error on each call and reads as 0.
float Input::GetAxis(std::string_view name) const {
    if (name == "Mouse X") return m_MouseDelta.x * m_MouseAxisSensitivity;
    if (name == "Mouse Y") return m_MouseDelta.y * m_MouseAxisSensitivity;
    if (name == "Mouse ScrollWheel") return m_ScrollDelta * m_MouseAxisSensitivity;
    Log::Error(std::string(UNKNOWN_AXIS) + std::string(name));
    return 0.0f;
}

const orvex::Touch& Input::GetTouch(int index) const {
    // Shared default returned for a bad index, so the caller gets a valid reference either way.
    static const orvex::Touch none{};
    if (index < 0 || index >= TouchCount()) return none;
    return m_Touches[static_cast<size_t>(index)];
}

const orvex::Touch* Input::FindTouch(int fingerId) const {
    for (auto& t : m_Touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

} // namespace orvex
