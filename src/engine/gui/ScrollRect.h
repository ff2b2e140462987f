#pragma once

#include <engine/gui/EventSystem.h>
#include <engine/gui/Slider.h>
#include <engine/gui/UIRef.h>
#include <engine/scene/Component.h>

namespace orvex {

// A content rectangle moved inside a viewport by drags, the wheel and scrollbars. The
// normalised position is 0 at the content's left or bottom edge and 1 at its right or top
// edge (a vertical list at its top reads 1).
class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
    ORVEX_COMPONENT(ScrollRect)
public:
    // Elastic content is held at the edges like clamped content (no spring back).
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    UIRef<RectTransform> m_Content;
    UIRef<RectTransform> m_Viewport; // null: the scroll view's own rectangle
    bool m_Horizontal = true;
    bool m_Vertical = true;
    MovementType m_MovementType = MovementType::Elastic;
    float m_ScrollSensitivity = 1.0f;
    UIRef<Scrollbar> m_HorizontalScrollbar;
    UIRef<Scrollbar> m_VerticalScrollbar;
    UIEvent<Vec2> m_OnValueChanged;

    RectTransform* Content() const { return m_Content.Get(GetNode()); }
    RectTransform* Viewport() const;

    Vec2 NormalizedPosition() const {
        return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()};
    }
    void SetNormalizedPosition(Vec2 v);
    float HorizontalNormalizedPosition() const { return GetNormalizedPosition(0); }
    float VerticalNormalizedPosition() const { return GetNormalizedPosition(1); }
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }
    void StopMovement() {}

    // Content and view bounds in the viewport's local space.
    UIRect ContentBounds() const;
    UIRect ViewBounds() const;

    void OnInitializePotentialDrag(PointerEventData&) override {}
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    void OnCloned(const CloneMap& map) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    float GetNormalizedPosition(int axis) const;
    void SetNormalizedPosition(float v, int axis);
    Vec2 CalculateOffset(Vec2 delta) const;
    void SetContentAnchoredPosition(Vec2 position);
    void UpdateScrollbars();
    void Changed();
    void HookScrollbars(bool on);

    Vec2 m_PointerStartLocal{0.0f};
    Vec2 m_ContentStartPosition{0.0f};
    bool m_Dragging = false;
    Vec2 m_LastNormalized{-1.0f};
    Ref<Scrollbar> m_HookedH, m_HookedV;
};

} // namespace orvex
