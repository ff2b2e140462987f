/*
 * Converts anchors, pivot, anchored position and size delta into a node's local x and y, and
 * converts outside moves back into an anchored position. Setters first call Sync, so a move made
 * directly on the Transform is kept, then change their fields and call Apply, which writes this
 * node and descends through its child elements. Rectangles are not cached: Rect asks the parent
 * for its own, up the chain. The last written position and parent are what let Sync tell an
 * outside move from the class's own writes.
 */
#include <engine/gui/RectTransform.h>

#include <engine/scene/Node.h>

namespace orvex {

RectTransform* RectTransform::Of(const Node* node) {
    return node ? node->GetComponent<RectTransform>() : nullptr;
}

void RectTransform::Awake() { Apply(); }

UIRect RectTransform::ParentRect() const {
    Node* n = GetNode();
    // With a zero parent rectangle the anchors have no effect: the reference point is the origin
    // and the size equals the size delta.
    if (!n || !n->Parent()) return {};
    RectTransform* p = Of(n->Parent());
    return p ? p->Rect() : UIRect{};
}

// The reference lies between the two anchor points, at the pivot's fraction. For a parent spanning
// x -100 to 100, anchors 0.25 and 0.75 give -50 and 50, so pivot 0.5 yields 0.
Vec2 RectTransform::AnchorReference(const UIRect& parent) const {
    const Vec2 refMin = parent.Min() + m_AnchorMin * parent.Size();
    const Vec2 refMax = parent.Min() + m_AnchorMax * parent.Size();
    return refMin + (refMax - refMin) * m_Pivot;
}

void RectTransform::Sync() const {
    Node* n = GetNode();
    // Until the first write there is nothing to compare with, so the stored anchored position
    // stands.
    if (!n || !m_Written) return;
    const Vec3& local = n->GetTransform().LocalPosition();
    const bool moved = local.x != m_WrittenLocal.x || local.y != m_WrittenLocal.y;
    if (!moved && n->Parent() == m_WrittenParent) return;
    // Someone placed the node directly: its local position becomes the truth.
    m_AnchoredPosition = Vec2(local.x, local.y) - AnchorReference(ParentRect());
    m_WrittenLocal = Vec2(local.x, local.y);
    m_WrittenParent = n->Parent();
}

Vec2 RectTransform::AnchoredPosition() const {
    Sync();
    return m_AnchoredPosition;
}

UIRect RectTransform::Rect() const {
    const UIRect parent = ParentRect();
    const Vec2 span = (m_AnchorMax - m_AnchorMin) * parent.Size();
    const Vec2 size = span + m_SizeDelta;
    // The pivot is the local origin. Parent width 200, anchors 0 to 1, size delta -20 and pivot
    // 0.5 give width 180 and x -90.
    return {-m_Pivot.x * size.x, -m_Pivot.y * size.y, size.x, size.y};
}

void RectTransform::ApplySelf() {
    Node* n = GetNode();
    if (!n) return;
    // Must precede the write below, which would otherwise overwrite an outside move before it was
    // adopted.
    Sync();
    const Vec2 pos = AnchorReference(ParentRect()) + m_AnchoredPosition;
    Vec3 local = n->GetTransform().LocalPosition();
    local.x = pos.x;
    local.y = pos.y;
    n->GetTransform().SetLocalPosition(local);
    m_WrittenLocal = pos;
    m_WrittenParent = n->Parent();
    m_Written = true;
}

void RectTransform::Apply() {
    ApplySelf();
    Node* n = GetNode();
    if (!n) return;
    for (size_t i = 0; i < n->ChildCount(); ++i) {
        Node* ch = n->Child(i);
        if (ch->IsDestroyed()) continue;
        // A child without a RectTransform ends the descent; elements under it see a zero parent
        // rectangle, so this size cannot affect them.
        if (RectTransform* rt = Of(ch)) rt->Apply();
    }
}

void RectTransform::SetAnchorMin(Vec2 v) {
    Sync();
    m_AnchorMin = v;
    Apply();
}
void RectTransform::SetAnchorMax(Vec2 v) {
    Sync();
    m_AnchorMax = v;
    Apply();
}
void RectTransform::SetAnchors(Vec2 mn, Vec2 mx) {
    Sync();
    m_AnchorMin = mn;
    m_AnchorMax = mx;
    Apply();
}
void RectTransform::SetPivot(Vec2 v) {
    Sync();
    m_Pivot = v;
    Apply();
}
void RectTransform::SetAnchoredPosition(Vec2 v) {
    Sync();
    m_AnchoredPosition = v;
    Apply();
}
void RectTransform::SetSizeDelta(Vec2 v) {
    Sync();
    m_SizeDelta = v;
    Apply();
}

Vec2 RectTransform::OffsetMin() const { return AnchoredPosition() - m_SizeDelta * m_Pivot; }
Vec2 RectTransform::OffsetMax() const {
    return AnchoredPosition() + m_SizeDelta * (Vec2(1.0f) - m_Pivot);
}

void RectTransform::SetOffsetMin(Vec2 v) {
    Sync();
    // Moving the lower-left corner by offset shrinks the size by it and shifts the pivot by the
    // remaining fraction. From position 0, size delta 100, pivot 0.5, setting -30 gives offset 20,
    // size delta 80, position 10; the upper offset stays 50.
    const Vec2 offset = v - (m_AnchoredPosition - m_SizeDelta * m_Pivot);
    m_SizeDelta -= offset;
    m_AnchoredPosition += offset * (Vec2(1.0f) - m_Pivot);
    Apply();
}

void RectTransform::SetOffsetMax(Vec2 v) {
    Sync();
    const Vec2 offset = v - (m_AnchoredPosition + m_SizeDelta * (Vec2(1.0f) - m_Pivot));
    m_SizeDelta += offset;
    m_AnchoredPosition += offset * m_Pivot;
    Apply();
}

void RectTransform::StretchToParent() {
    Sync();
    m_AnchorMin = Vec2(0.0f);
    m_AnchorMax = Vec2(1.0f);
    m_SizeDelta = Vec2(0.0f);
    m_AnchoredPosition = Vec2(0.0f);
    Apply();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Sync();
    const int a = static_cast<int>(axis);
    const UIRect parent = ParentRect();
    // Parent width 200 with anchors 0 to 1 and size 150 stores -50.
    m_SizeDelta[a] = size - parent.Size()[a] * (m_AnchorMax[a] - m_AnchorMin[a]);
    Apply();
}

void RectTransform::SetSize(Vec2 size) {
    Sync();
    const Vec2 span = ParentRect().Size() * (m_AnchorMax - m_AnchorMin);
    m_SizeDelta = size - span;
    Apply();
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    Sync();
    const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    const bool end = edge == Edge::Top || edge == Edge::Right;
    const float anchor = end ? 1.0f : 0.0f;
    m_AnchorMin[axis] = anchor;
    m_AnchorMax[axis] = anchor;
    m_SizeDelta[axis] = size;
    // Right edge, inset 10, size 40, pivot 0.5 gives -30, putting the right side at -10.
    m_AnchoredPosition[axis] =
        end ? -inset - size * (1.0f - m_Pivot[axis]) : inset + size * m_Pivot[axis];
    Apply();
}

void RectTransform::GetWorldCorners(Vec3 out[4]) const {
    const UIRect r = Rect();
    const Transform& t = GetTransform();
    out[0] = t.TransformPoint(Vec3(r.x, r.y, 0));
    out[1] = t.TransformPoint(Vec3(r.x, r.y + r.height, 0));
    out[2] = t.TransformPoint(Vec3(r.x + r.width, r.y + r.height, 0));
    out[3] = t.TransformPoint(Vec3(r.x + r.width, r.y, 0));
}

UIRect RectTransform::WorldRect() const {
    Vec3 c[4];
    GetWorldCorners(c);
    Vec2 mn(c[0]), mx(c[0]);
    for (int i = 1; i < 4; ++i) {
        mn = glm::min(mn, Vec2(c[i]));
        mx = glm::max(mx, Vec2(c[i]));
    }
    return UIRect::MinMax(mn, mx);
}

Vec2 RectTransform::WorldToLocal(Vec2 world) const {
    return Vec2(GetTransform().InverseTransformPoint(Vec3(world, GetTransform().Position().z)));
}

bool RectTransform::ContainsWorldPoint(Vec2 world) const {
    // Tested in local space, so a rotated element is matched by its real shape, not by the larger
    // bounds of WorldRect.
    return Rect().Contains(WorldToLocal(world));
}

void RectTransform::OnCloned(const CloneMap&) {
    // The copy keeps the original's anchored position: its local position is computed from
    // it under the copy's own parent. An outside move of the original that it had not taken
    // over yet is taken over here, against the original's parent.
    Node* n = GetNode();
    const Vec3& local = n->GetTransform().LocalPosition();
    if (m_Written && (local.x != m_WrittenLocal.x || local.y != m_WrittenLocal.y)) {
        // Read before the field is replaced below, while it still names the original's parent.
        RectTransform* oldParent = Of(m_WrittenParent);
        m_AnchoredPosition =
            Vec2(local.x, local.y) - AnchorReference(oldParent ? oldParent->Rect() : UIRect{});
    }
    // Recording the copied position as already written keeps the next Sync from treating it as a
    // move under the new parent.
    m_WrittenLocal = Vec2(local.x, local.y);
    m_WrittenParent = n->Parent();
    m_Written = true;
}

} // namespace orvex
