/*
 * Scrolls by writing the content's anchored position, and measures content and view in the
 * viewport's local space. Drags, the wheel, scrollbar events and the correction in LateUpdate all
 * end in SetContentAnchoredPosition, which applies the axis locks and calls Changed when the
 * position really moves. Changed refreshes the scrollbars and then tells listeners, if the
 * normalised position differs from the last one reported. Scrollbars are listened to between
 * OnEnable and OnDisable, and are written back without notification so that the two sides do not
 * call each other in a loop.
 */
#include <engine/gui/ScrollRect.h>

#include <engine/scene/Node.h>

#include <algorithm>
#include <cmath>

namespace orvex {

RectTransform* ScrollRect::Viewport() const {
    if (RectTransform* v = m_Viewport.Get(GetNode())) return v;
    return RectTransform::Of(GetNode());
}

UIRect ScrollRect::ViewBounds() const {
    RectTransform* v = Viewport();
    return v ? v->Rect() : UIRect{};
}

UIRect ScrollRect::ContentBounds() const {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return {};
    Vec3 corners[4];
    c->GetWorldCorners(corners);
    const Mat4 toView = v->GetTransform().WorldToLocalMatrix();
    // Starts inverted so that the first corner replaces both limits. Taking the extremes of all
    // four corners gives an upright box even when the content is rotated or scaled against the
    // viewport.
    Vec2 mn(1e30f), mx(-1e30f);
    for (auto& w : corners) {
        const Vec2 p(toView * Vec4(w, 1.0f));
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    // Content smaller than the view counts as the view's size, around the content's pivot.
    const UIRect view = ViewBounds();
    Vec2 size = mx - mn;
    Vec2 center = (mn + mx) * 0.5f;
    const Vec2 pivot = c->Pivot();
    for (int a = 0; a < 2; ++a) {
        const float excess = view.Size()[a] - size[a];
        if (excess > 0) {
            // The added size goes to the side away from the pivot. With a view of 0..100, content
            // at 40..100 and pivot 1, the excess is 40, the centre moves from 70 to 50 and the
            // bounds become 0..100, so the top edge stays put.
            center[a] -= excess * (pivot[a] - 0.5f);
            size[a] = view.Size()[a];
        }
    }
    return UIRect::MinMax(center - size * 0.5f, center + size * 0.5f);
}

float ScrollRect::GetNormalizedPosition(int axis) const {
    const UIRect content = ContentBounds();
    const UIRect view = ViewBounds();
    const float hidden = content.Size()[axis] - view.Size()[axis];
    // With nothing hidden the division below would blow up, so the answer is one of the two ends,
    // chosen by whether the content starts below the view's lower edge.
    if (hidden <= 0.0001f) return view.Min()[axis] > content.Min()[axis] + 0.0001f ? 1.0f : 0.0f;
    // Content at -300..100 behind a view of 0..100 hides 300, so the result is (0 + 300) / 300 =
    // 1, the top or right end.
    return (view.Min()[axis] - content.Min()[axis]) / hidden;
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* c = Content();
    if (!c) return;
    const UIRect content = ContentBounds();
    const UIRect view = ViewBounds();
    const float hidden = content.Size()[axis] - view.Size()[axis];
    // Inverse of GetNormalizedPosition: value 1 with 300 hidden and a view starting at 0 puts the
    // content's lower edge at -300. The difference from its present edge is the move.
    const float contentMin = view.Min()[axis] - value * hidden;
    Vec2 pos = c->AnchoredPosition();
    const float move = contentMin - content.Min()[axis];
    if (std::abs(move) < 0.001f) return;
    pos[axis] += move;
    SetContentAnchoredPosition(pos);
}

void ScrollRect::SetNormalizedPosition(Vec2 v) {
    // Each call measures and moves by itself, so listeners can run twice when both axes change.
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
}

// Returns what must be added to a move by delta so that the content still covers the view. With
// content at -300..100 and a view of 0..100, a delta of 320 leaves the lower edge at 20 and gives
// -20; a delta of -30 leaves the upper edge at 70 and gives 30.
Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
    Vec2 offset(0.0f);
    if (m_MovementType == MovementType::Unrestricted) return offset;
    const UIRect content = ContentBounds();
    const UIRect view = ViewBounds();
    Vec2 mn = content.Min() + delta, mx = content.Max() + delta;
    for (int a = 0; a < 2; ++a) {
        if (a == 0 ? !m_Horizontal : !m_Vertical) continue;
        // ContentBounds is at least as large as the view, so a gap can open at one end only and
        // testing the lower edge first hides nothing.
        if (mn[a] > view.Min()[a]) offset[a] = view.Min()[a] - mn[a];
        else if (mx[a] < view.Max()[a]) offset[a] = view.Max()[a] - mx[a];
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vec2 position) {
    RectTransform* c = Content();
    if (!c) return;
    const Vec2 old = c->AnchoredPosition();
    if (!m_Horizontal) position.x = old.x;
    if (!m_Vertical) position.y = old.y;
    if (position == old) return;
    c->SetAnchoredPosition(position);
    Changed();
}

void ScrollRect::Changed() {
    // Bars come first so that a listener reading them sees the new position.
    UpdateScrollbars();
    const Vec2 n = NormalizedPosition();
    if (n != m_LastNormalized) {
        m_LastNormalized = n;
        m_OnValueChanged.Invoke(n);
    }
}

void ScrollRect::UpdateScrollbars() {
    const UIRect content = ContentBounds();
    const UIRect view = ViewBounds();
    if (Scrollbar* h = m_HorizontalScrollbar.Get(GetNode())) {
        // The handle shows the visible share: a view of 100 over content of 400 gives 0.25. Empty
        // content fills the bar.
        h->SetSize(content.width > 0 ? std::clamp(view.width / content.width, 0.0f, 1.0f) : 1.0f);
        h->SetValueWithoutNotify(HorizontalNormalizedPosition());
    }
    if (Scrollbar* v = m_VerticalScrollbar.Get(GetNode())) {
        v->SetSize(content.height > 0 ? std::clamp(view.height / content.height, 0.0f, 1.0f)
                                      : 1.0f);
        v->SetValueWithoutNotify(VerticalNormalizedPosition());
    }
}

void ScrollRect::HookScrollbars(bool on) {
    using D = Delegate<void(float)>;
    // Detaches from the bars remembered at hooking time, since the public references may point
    // elsewhere by now. Doing this before adding also keeps repeated calls from stacking
    // listeners.
    if (Scrollbar* h = m_HookedH.Get())
        h->m_OnValueChanged.RemoveListener(D(this, &ScrollRect::SetHorizontalNormalizedPosition));
    if (Scrollbar* v = m_HookedV.Get())
        v->m_OnValueChanged.RemoveListener(D(this, &ScrollRect::SetVerticalNormalizedPosition));
    m_HookedH.Reset();
    m_HookedV.Reset();
    if (!on) return;
    if (Scrollbar* h = m_HorizontalScrollbar.Get(GetNode())) {
        h->m_OnValueChanged.AddListener(D(this, &ScrollRect::SetHorizontalNormalizedPosition));
        m_HookedH = Ref<Scrollbar>(h);
    }
    if (Scrollbar* v = m_VerticalScrollbar.Get(GetNode())) {
        v->m_OnValueChanged.AddListener(D(this, &ScrollRect::SetVerticalNormalizedPosition));
        m_HookedV = Ref<Scrollbar>(v);
    }
}

void ScrollRect::OnEnable() { HookScrollbars(true); }
void ScrollRect::OnDisable() { HookScrollbars(false); }

void ScrollRect::LateUpdate() {
    // Content may have grown or shrunk (rows added, layout rebuilt): keep it inside the view
    // and the scrollbars in step.
    if (!m_Dragging && m_MovementType != MovementType::Unrestricted) {
        const Vec2 offset = CalculateOffset(Vec2(0.0f));
        if (offset != Vec2(0.0f))
            SetContentAnchoredPosition(Content()->AnchoredPosition() + offset);
    }
    // Runs even when nothing moved, because a change of content size alters the handle's length.
    // It does not raise m_OnValueChanged.
    if (Content()) UpdateScrollbars();
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    RectTransform* v = Viewport();
    RectTransform* c = Content();
    if (!v || !c) return;
    // OnDrag works from these two saved starting points instead of adding up small steps, so
    // rounding does not build up and the content returns exactly with the pointer. Without a
    // viewport or content m_Dragging stays unset and OnDrag does nothing.
    m_PointerStartLocal = v->WorldToLocal(e.position);
    m_ContentStartPosition = c->AnchoredPosition();
    m_Dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* v = Viewport();
    RectTransform* c = Content();
    if (!m_Dragging || !v || !c) return;
    const Vec2 delta = v->WorldToLocal(e.position) - m_PointerStartLocal;
    Vec2 position = m_ContentStartPosition + delta;
    // CalculateOffset expects a move from where the content is now, not from where the drag began,
    // hence the subtraction.
    position += CalculateOffset(position - c->AnchoredPosition());
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) { m_Dragging = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
    RectTransform* c = Content();
    if (!c) return;
    // The wheel turned away from the user moves a list towards its start (content down).
    Vec2 delta = e.scrollDelta;
    delta.y *= -1;
    if (m_Vertical && !m_Horizontal) {
        // On a single-axis view the stronger wheel component drives the free axis: (3, -1) becomes
        // 3 on a vertical list. A tie keeps the view's own axis.
        if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (m_Horizontal && !m_Vertical) {
        if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vec2 position = c->AnchoredPosition() + delta * m_ScrollSensitivity;
    if (m_MovementType != MovementType::Unrestricted)
        position += CalculateOffset(position - c->AnchoredPosition());
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnCloned(const CloneMap& map) {
    m_Content.Remap(map);
    m_Viewport.Remap(map);
    m_HorizontalScrollbar.Remap(map);
    m_VerticalScrollbar.Remap(map);
    // Copied hooks would name bars that the source listens to. They are dropped here, and
    // HookScrollbars fills them once the clone is enabled.
    m_HookedH.Reset();
    m_HookedV.Reset();
    m_Dragging = false;
}

} // namespace orvex
