/*
 * Declares two draggable controls that share a scheme: a private Set behind a notifying and a
 * silent setter, and a direction reduced to an axis and a flip. Slider maps its value onto a range
 * of its own, while Scrollbar works in 0 to 1 with a handle whose length carries meaning. The
 * public fields are plain data, so writing one redraws nothing until a setter or OnEnable runs.
 */
#pragma once

#include <engine/gui/Selectable.h>

namespace orvex {

// A value in [min, max] shown by a fill rectangle and a handle; pressing or dragging sets it
// from the pointer's place along the bar.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
    ORVEX_COMPONENT(Slider)
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    // Either part may be missing. Those present have their anchors overwritten on each redraw.
    UIRef<RectTransform> m_FillRect;
    UIRef<RectTransform> m_HandleRect;
    Direction m_Direction = Direction::LeftToRight;
    // May be greater than m_MaxValue, in which case the value falls along the bar.
    float m_MinValue = 0.0f;
    float m_MaxValue = 1.0f;
    bool m_WholeNumbers = false;
    UIEvent<float> m_OnValueChanged;

    float Value() const { return m_Value; }
    void SetValue(float v) { Set(v, true); }
    // Skips the listeners but still limits the value and redraws.
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float NormalizedValue() const;
    void SetNormalizedValue(float v);
    // The value read from an archive.
    void SetInitialValue(float v) { m_Value = v; }

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    // Drops the drag threshold so that the handle follows small pointer movements.
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
    void OnCloned(const CloneMap& map) override;

protected:
    void OnEnable() override;

private:
    void Set(float v, bool send);
    float ClampValue(float v) const;
    void UpdateVisuals();
    void UpdateDrag(const PointerEventData& e);
    int Axis() const {
        return m_Direction == Direction::LeftToRight || m_Direction == Direction::RightToLeft ? 0
                                                                                              : 1;
    }
    // Applied both when drawing and when reading the pointer; changing it on one side only would
    // send the handle away from the pointer.
    bool Reversed() const {
        return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom;
    }

    float m_Value = 0.0f;
};

// A handle of `size` (fraction of the bar) at `value` in [0, 1]; scroll views drive theirs.
class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
    ORVEX_COMPONENT(Scrollbar)
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    UIRef<RectTransform> m_HandleRect;
    Direction m_Direction = Direction::LeftToRight;
    // SetSize limits this to 0 to 1 and redraws; a direct write does neither.
    float m_Size = 0.2f;
    // Takes effect from 2 upwards, where 2 leaves just the two ends; 0 and 1 give a continuous
    // bar.
    int m_NumberOfSteps = 0;
    UIEvent<float> m_OnValueChanged;

    float Value() const;
    void SetValue(float v) { Set(v, true); }
    // Used by ScrollRect to mirror its position without being called back.
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float Size() const { return m_Size; }
    void SetSize(float s);
    void SetInitialValue(float v) { m_Value = v; }

    void OnPointerDown(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
    void OnCloned(const CloneMap& map) override;

protected:
    void OnEnable() override;

private:
    void Set(float v, bool send);
    void UpdateVisuals();
    void UpdateDrag(Vec2 screen);
    int Axis() const {
        return m_Direction == Direction::LeftToRight || m_Direction == Direction::RightToLeft ? 0
                                                                                              : 1;
    }
    bool Reversed() const {
        return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom;
    }
    RectTransform* Container() const;

    // Kept unrounded; Value() applies the steps, so changing their number later loses no
    // precision.
    float m_Value = 0.0f;
    Vec2 m_Offset{0.0f}; // pointer offset from the handle's centre when the drag began
};

} // namespace orvex
