/*
 * Builds a horizontal right and forward pair from a node's axes, finds or creates the drag and
 * pinch recognizers a rig listens to, and decides whether a turn has to begin on an object.
 */
#include <content/CameraRigSupport.h>
#include <engine/core/Log.h>
#include <engine/scene/Node.h>
#include <engine/scene/Transform.h>

namespace orvex::CameraRig {

namespace {
Vec3 Flat(Vec3 v) {
    v.y = 0.0f;
    float len = glm::length(v);
    // Too short a vector becomes exactly zero, which lets HorizontalBasis test for it with plain
    // equality.
    return len > 1e-6f ? v / len : Vec3(0.0f);
}
} // namespace

void HorizontalBasis(const Transform& t, Vec3& right, Vec3& forward) {
    right = Flat(t.Right());
    forward = Flat(t.Forward());
    if (forward == Vec3(0.0f)) forward = Flat(t.Up());
    // Up crossed with forward gives right: forward (0, 0, 1) yields (1, 0, 0).
    if (right == Vec3(0.0f)) right = Flat(glm::cross(Vec3(0, 1, 0), forward));
}

Recognizers EnsureRecognizers(Node& node) {
    Recognizers r;
    for (DragRecognizer* d : node.GetComponents<DragRecognizer>()) {
        // The first recognizer found for each finger count wins; later duplicates are ignored.
        if (d->m_RequiredFingerCount == 1 && !r.oneFinger) r.oneFinger = d;
        if (d->m_RequiredFingerCount == 2 && !r.twoFinger) r.twoFinger = d;
    }
    if (!r.oneFinger) r.oneFinger = node.AddComponent<DragRecognizer>();
    if (!r.twoFinger) {
        r.twoFinger = node.AddComponent<DragRecognizer>();
        r.twoFinger->m_RequiredFingerCount = 2;
    }
    r.pinch = node.GetComponent<PinchRecognizer>();
    if (!r.pinch) r.pinch = node.AddComponent<PinchRecognizer>();
    return r;
}

bool RequiresStartOnObject(const DragGesture& g, const Node& rigNode,
                           bool& onlyRotateWhenDragStartsOnObject) {
    if (!onlyRotateWhenDragStartsOnObject) return false;
    if (g.recognizer && !g.recognizer->m_ScreenRaycaster) {
        Log::Warning(WARNING_NO_RAYCASTER_PREFIX + rigNode.Name() + WARNING_NO_RAYCASTER_SUFFIX);
        // Cleared in the caller's own flag, so later drags return early and the warning is not
        // repeated.
        onlyRotateWhenDragStartsOnObject = false;
        return false;
    }
    return true;
}

} // namespace orvex::CameraRig
