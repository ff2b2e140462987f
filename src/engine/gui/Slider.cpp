/*
 * Converts between a value, a place along a bar and the anchors of the parts that show it. Pointer
 * input becomes a fraction of the area the handle moves in, is flipped for reversed directions and
 * goes through Set, which limits the value, redraws and then notifies. Slider keeps its value in
 * its own range, while Scrollbar keeps 0 to 1 and leaves room for a handle with length. Drawing
 * only sets anchors, so both directions of the conversion must use the same axis and the same
 * flip.
 */
#include <engine/gui/Slider.h>

#include <engine/scene/Node.h>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The rectangle the handle or fill moves in: its parent's.
RectTransform* MovingArea(RectTransform* moving, RectTransform* fallback) {
    // A part with no parent, or whose parent has no rectangle, yields the fallback.
    if (moving && moving->GetNode()->Parent())
        if (auto* p = RectTransform::Of(moving->GetNode()->Parent())) return p;
    return fallback;
}

// Fraction of `area` along `axis` at a screen point (screen canvases: world is pixels).
float FractionAt(RectTransform* area, Vec2 screen, int axis) {
    const UIRect r = area->Rect();
    const Vec2 local = area->WorldToLocal(screen);
    const float len = r.Size()[axis];
    // In an area from -50 to 50, a local point at 25 gives 75 / 100 = 0.75. Points outside stop at
    // the ends and an area without length gives 0.
    return len > 0 ? Clamp01((local[axis] - r.Min()[axis]) / len) : 0.0f;
}
} // namespace

// ---- Slider ----

float Slider::ClampValue(float v) const {
    // std::clamp needs its bounds in order, so they are sorted to allow a minimum above the
    // maximum.
    float c = std::clamp(v, std::min(m_MinValue, m_MaxValue), std::max(m_MinValue, m_MaxValue));
    if (m_WholeNumbers) c = std::round(c);
    return c;
}

float Slider::NormalizedValue() const {
    if (m_MinValue == m_MaxValue) return 0;
    // Works for a falling range too: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
    return Clamp01((m_Value - m_MinValue) / (m_MaxValue - m_MinValue));
}

void Slider::SetNormalizedValue(float v) {
    SetValue(m_MinValue + (m_MaxValue - m_MinValue) * Clamp01(v));
}

void Slider::Set(float v, bool send) {
    const float c = ClampValue(v);
    if (c == m_Value) {
        // Redraws even for an unchanged value, because the range or direction may have been
        // changed directly on the public fields.
        UpdateVisuals();
        return;
    }
    m_Value = c;
    UpdateVisuals();
    if (send) m_OnValueChanged.Invoke(m_Value);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // SetInitialValue stores its argument unchecked; it is brought into range here without an
    // event.
    m_Value = ClampValue(m_Value);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int axis = Axis();
    const float n = NormalizedValue();
    if (RectTransform* fill = m_FillRect.Get(GetNode())) {
        Vec2 mn(0.0f), mx(1.0f);
        // At 0.3 the fill spans 0 to 0.3, or 0.7 to 1 when reversed. The other axis keeps the full
        // 0 to 1.
        if (Reversed()) mn[axis] = 1 - n;
        else mx[axis] = n;
        fill->SetAnchors(mn, mx);
    }
    if (RectTransform* handle = m_HandleRect.Get(GetNode())) {
        Vec2 mn(0.0f), mx(1.0f);
        // Both anchors meet at one point along the axis, so the value sets the handle's place and
        // not its length.
        mn[axis] = mx[axis] = Reversed() ? 1 - n : n;
        handle->SetAnchors(mn, mx);
    }
}

void Slider::UpdateDrag(const PointerEventData& e) {
    RectTransform* self = RectTransform::Of(GetNode());
    // The null fallback shows that the handle offers no area; the fill's parent is tried next,
    // then the slider's own rectangle.
    RectTransform* area = MovingArea(m_HandleRect.Get(GetNode()), nullptr);
    if (!area) area = MovingArea(m_FillRect.Get(GetNode()), self);
    if (!area) return;
    float f = FractionAt(area, e.position, Axis());
    if (Reversed()) f = 1 - f;
    SetNormalizedValue(f);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsActiveAndEnabled() && IsInteractable()) UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsActiveAndEnabled() && IsInteractable()) UpdateDrag(e);
}

void Slider::OnCloned(const CloneMap& map) {
    Selectable::OnCloned(map);
    m_FillRect.Remap(map);
    m_HandleRect.Remap(map);
}

// ---- Scrollbar ----

float Scrollbar::Value() const {
    if (m_NumberOfSteps > 1)
        return std::round(m_Value * (m_NumberOfSteps - 1)) / (m_NumberOfSteps - 1);
    return m_Value;
}

void Scrollbar::SetSize(float s) {
    m_Size = Clamp01(s);
    UpdateVisuals();
}

void Scrollbar::Set(float v, bool send) {
    // Compares the rounded values, so a drag within one step moves m_Value but raises no event. It
    // must be read before m_Value is overwritten.
    const float before = Value();
    m_Value = Clamp01(v);
    if (before == Value()) {
        UpdateVisuals();
        return;
    }
    UpdateVisuals();
    if (send) m_OnValueChanged.Invoke(Value());
}

void Scrollbar::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    RectTransform* handle = m_HandleRect.Get(GetNode());
    if (!handle) return;
    const int axis = Axis();
    Vec2 mn(0.0f), mx(1.0f);
    // The handle can travel only the part of the bar it does not cover. Size 0.2 at value 0.25
    // moves 0.25 * 0.8 = 0.2 and spans 0.2 to 0.4, or 0.6 to 0.8 when reversed.
    const float movement = Value() * (1 - m_Size);
    if (Reversed()) {
        mn[axis] = 1 - movement - m_Size;
        mx[axis] = 1 - movement;
    } else {
        mn[axis] = movement;
        mx[axis] = movement + m_Size;
    }
    handle->SetAnchors(mn, mx);
}

RectTransform* Scrollbar::Container() const {
    return MovingArea(m_HandleRect.Get(GetNode()), RectTransform::Of(GetNode()));
}

void Scrollbar::UpdateDrag(Vec2 screen) {
    RectTransform* area = Container();
    if (!area) return;
    const int axis = Axis();
    const UIRect r = area->Rect();
    // Taking off the grab offset keeps the handle under the spot where it was seized instead of
    // centring it on the pointer.
    const Vec2 local = area->WorldToLocal(screen) - m_Offset;
    const float handleLen = r.Size()[axis] * m_Size;
    const float free = r.Size()[axis] - handleLen;
    // A handle as long as the bar has nowhere to go, and the division below would be by zero.
    if (free <= 0) return;
    // Half the handle is subtracted because the point stands for its centre. On a bar of 100 with
    // size 0.2, a point 50 from the start gives (50 - 10) / 80 = 0.5.
    float f = Clamp01((local[axis] - r.Min()[axis] - handleLen * 0.5f) / free);
    if (Reversed()) f = 1 - f;
    SetValue(f);
}

void Scrollbar::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    // A press beside the handle moves one handle length towards the pointer.
    RectTransform* handle = m_HandleRect.Get(GetNode());
    // A press on the handle leaves the value alone, so that a drag can start from it without a
    // jump.
    if (!handle || handle->ContainsWorldPoint(e.position)) return;
    RectTransform* area = Container();
    if (!area) return;
    const int axis = Axis();
    const float handleCenter = area->WorldToLocal(handle->WorldRect().Center())[axis];
    float towards = area->WorldToLocal(e.position)[axis] < handleCenter ? -1.0f : 1.0f;
    // On a reversed bar a higher coordinate means a lower value.
    if (Reversed()) towards = -towards;
    // Size 0.2 at value 0.5 goes to 0.7 or 0.3; Set stops it at the ends.
    SetValue(Value() + towards * m_Size);
}

void Scrollbar::OnBeginDrag(PointerEventData& e) {
    m_Offset = Vec2(0.0f);
    RectTransform* handle = m_HandleRect.Get(GetNode());
    RectTransform* area = Container();
    // Measured at the press point, so movement made before the drag began still counts. Off the
    // handle the offset stays zero and the handle centres on the pointer.
    if (handle && area && handle->ContainsWorldPoint(e.pressPosition)) {
        const UIRect hr = handle->WorldRect();
        m_Offset = area->WorldToLocal(e.pressPosition) - area->WorldToLocal(hr.Center());
    }
}

void Scrollbar::OnDrag(PointerEventData& e) {
    if (IsActiveAndEnabled() && IsInteractable()) UpdateDrag(e.position);
}

void Scrollbar::OnCloned(const CloneMap& map) {
    Selectable::OnCloned(map);
    m_HandleRect.Remap(map);
}

} // namespace orvex
