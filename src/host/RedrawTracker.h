#pragma once

#include <cstdint>

namespace orvex {

class World;

// Tells whether a frame shows anything the last drawing did not, so a host on a battery draws
// only when needed. Each frame ends with a fingerprint of what would be drawn (resolution,
// the active nodes with their transforms, meshes, materials, cameras, lines and UI graphics);
// a frame is also counted as changed while something moves on its own (tweens, particle
// sprays, loads in progress) and when the host sent input or commands.
class RedrawTracker {
public:
    // Something reached the viewer that may change the picture (input, a command).
    void Invalidate() { m_Invalidated = true; }
    // Called once a frame, before its drawing: whether it needs one.
    bool Update(World& world);
    // The frame's picture was drawn.
    void Drawn() { m_Pending = false; }
    // Whether the last frame showed something the last drawing does not.
    bool NeedsRedraw() const { return m_Pending; }

private:
    uint64_t m_Fingerprint = 0;
    bool m_HasFingerprint = false;
    bool m_Invalidated = true;
    bool m_Pending = true;
};

} // namespace orvex
