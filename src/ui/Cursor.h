#pragma once

namespace orvex {

class World;

enum class CursorLockMode { None = 0, Locked = 1, Confined = 2 };

// Whether the mouse cursor is shown and whether it is kept inside the view, per World. A
// desktop window reads it to show or confine the system cursor; on a phone it has no effect.
struct Cursor {
    static bool Visible(World& world);
    static void SetVisible(World& world, bool visible);
    static CursorLockMode LockState(World& world);
    static void SetLockState(World& world, CursorLockMode mode);
};

} // namespace orvex
