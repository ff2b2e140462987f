#pragma once

#include <engine/scene/MathTypes.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvex {

class World;

enum class TouchPhase : int {
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};

// One finger on the screen as seen during the current frame.
struct Touch {
    // Small number of the finger: the lowest number free when it went down, kept until it
    // lifts (0 for the first finger, 1 for the second...). The host's own ids are not shown.
    int fingerId = 0;
    Vec2 position{0.0f};      // pixels from the bottom-left corner
    Vec2 deltaPosition{0.0f}; // movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

enum class PointerAction : int { Down = 0, Move = 1, Up = 2 };

// Per-frame pointer state of one World, like a game engine's input: the host (or a window)
// feeds events at any time on the frame thread; they are applied together at the start of
// the next frame, so "went down this frame" and "went up this frame" hold for exactly one
// frame, and every reader in a frame sees the same state.
//
// When a pointer both went down and up between two frames, the second edge is kept for the
// next frame (a quick tap is seen as down in one frame and up in the next), and so is every
// event fed after it: events are never reordered.
//
// Touches also drive mouse button 0 and the mouse position (the first finger down is the
// mouse), so code that only reads the mouse works on a touch screen.
class Input {
public:
    static constexpr int MOUSE_BUTTONS = 3;
    // Units of the "Mouse X" and "Mouse Y" axes per pixel of movement, and of the
    // "Mouse ScrollWheel" axis per wheel step.
    static constexpr float DEFAULT_MOUSE_AXIS_SENSITIVITY = 0.1f;

    explicit Input(World& world);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The World's input, created (and hooked into its frame) on first use.
    static Input& Of(World& world);

    // Feeding. Coordinates are pixels from the bottom-left corner of the screen.
    void PointerDown(int button, float x, float y);
    void PointerMove(float x, float y);
    void PointerUp(int button, float x, float y);
    void Pointer(int button, PointerAction action, float x, float y);
    // A host finger: `id` is the host's own number for it. A Moved or Stationary of an unknown
    // id starts the finger (the host lost a Began); an Ended of an unknown id is ignored.
    void Touch(int id, TouchPhase phase, float x, float y);
    // Wheel steps; positive scrolls up (away from the user).
    void Scroll(float delta);
    // Lifts every pointer and finger at the next frame (focus lost, surface gone): fingers end
    // as Canceled, buttons go up.
    void CancelAll();

    // Reading (state of the current frame).
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    Vec2 MousePosition() const { return m_MousePosition; }
    // Movement of the mouse position since the previous frame, in pixels.
    Vec2 MouseDelta() const { return m_MouseDelta; }
    // (0, wheel steps this frame).
    Vec2 MouseScrollDelta() const { return Vec2(0.0f, m_ScrollDelta); }
    // "Mouse X", "Mouse Y": pixel movement this frame times the axis sensitivity;
    // "Mouse ScrollWheel": wheel steps times the same. Other names log an error and read 0.
    float GetAxis(std::string_view name) const;
    int TouchCount() const { return static_cast<int>(m_Touches.size()); }
    // Touches of this frame in the order their fingers went down. Out of range: a default touch.
    const orvex::Touch& GetTouch(int index) const;
    // The touch with that finger id this frame, or null.
    const orvex::Touch* FindTouch(int fingerId) const;
    bool AnyPointerDown() const;

    bool m_SimulateMouseWithTouches = true;
    float m_MouseAxisSensitivity = DEFAULT_MOUSE_AXIS_SENSITIVITY;

    // Applies what was fed since the last frame; the World calls it at the start of each frame
    // (tests without a World frame may call it directly).
    void BeginFrame();

private:
    enum class EventKind { Pointer, Touch, Scroll, CancelAll };
    struct Event {
        EventKind kind;
        int id;     // button or host finger id
        int action; // PointerAction or TouchPhase
        Vec2 pos;
        float scroll;
    };
    struct Finger {
        int hostId;
        orvex::Touch touch;
        Vec2 lastFramePosition;
        bool endedThisFrame;
    };

    bool Apply(const Event& e, std::vector<int64_t>& edgedPointers);
    int FreeFingerId() const;
    Finger* FindHost(int hostId);

    World& m_World;
    uint64_t m_Hook = 0;
    std::vector<Event> m_Pending;
    std::vector<Finger> m_Fingers; // live and just-ended fingers, in the order they went down
    std::vector<orvex::Touch> m_Touches;
    std::array<bool, MOUSE_BUTTONS> m_Held{};
    std::array<bool, MOUSE_BUTTONS> m_Down{};
    std::array<bool, MOUSE_BUTTONS> m_Up{};
    Vec2 m_MousePosition{0.0f};
    Vec2 m_LastFrameMousePosition{0.0f};
    Vec2 m_MouseDelta{0.0f};
    float m_ScrollDelta = 0.0f;
    int m_SimulatingFinger = -1; // fingerId that drives mouse button 0, or -1
};

} // namespace orvex
