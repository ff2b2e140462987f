/*
 * Keeps one cursor state as a service of each World, which the static accessors read and write.
 */
#include <engine/scene/World.h>
#include <ui/Cursor.h>

#include <memory>

namespace orvex {

namespace {
struct CursorState {
    bool visible = true;
    CursorLockMode lock = CursorLockMode::None;
};
// Creates the state on first use, so even a first read finds a visible, unlocked cursor.
CursorState& StateOf(World& world) {
    if (auto* s = world.GetService<CursorState>()) return *s;
    return *world.SetService(std::make_shared<CursorState>());
}
} // namespace

bool Cursor::Visible(World& world) { return StateOf(world).visible; }
void Cursor::SetVisible(World& world, bool visible) { StateOf(world).visible = visible; }
CursorLockMode Cursor::LockState(World& world) { return StateOf(world).lock; }
void Cursor::SetLockState(World& world, CursorLockMode mode) { StateOf(world).lock = mode; }

} // namespace orvex
