#pragma once

#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>

namespace orvex {

// An axis-aligned rectangle: x, y is the lower-left corner (y grows upwards).
struct UIRect {
    float x = 0, y = 0, width = 0, height = 0;

    Vec2 Min() const { return {x, y}; }
    Vec2 Max() const { return {x + width, y + height}; }
    Vec2 Size() const { return {width, height}; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    // True when the two rectangles share some area or touch.
    bool Overlaps(const UIRect& o) const {
        return o.x <= x + width && o.x + o.width >= x && o.y <= y + height && o.y + o.height >= y;
    }
    static UIRect MinMax(Vec2 mn, Vec2 mx) { return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y}; }
    bool operator==(const UIRect&) const = default;
};

// Placement of a 2D element inside its parent's rectangle: anchors (fractions of the parent's
// rectangle), a pivot (fraction of the own rectangle), an anchored position (pivot offset from
// the anchor reference point) and a size delta (own size minus the anchors' span).
//
// The computed pivot position drives the node's Transform local position (x, y; z is kept),
// so screen canvases, world-space canvases and 3D parents all work through the normal
// transform chain. Changes apply at once to this element and to every element below it. A
// local position changed from outside (a Transform move, a reparent keeping the world
// placement) is taken over as the new anchored position before the next computation.
class RectTransform : public Component {
    ORVEX_COMPONENT(RectTransform)
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    static RectTransform* Of(const Node* node);

    Vec2 AnchorMin() const { return m_AnchorMin; }
    Vec2 AnchorMax() const { return m_AnchorMax; }
    Vec2 Pivot() const { return m_Pivot; }
    Vec2 AnchoredPosition() const;
    Vec2 SizeDelta() const { return m_SizeDelta; }
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 mn, Vec2 mx);
    void SetPivot(Vec2 v);
    void SetAnchoredPosition(Vec2 v);
    void SetAnchoredPositionX(float x) { SetAnchoredPosition({x, AnchoredPosition().y}); }
    void SetAnchoredPositionY(float y) { SetAnchoredPosition({AnchoredPosition().x, y}); }
    void SetSizeDelta(Vec2 v);

    // Edge offsets: lower-left corner from the lower-left anchor, upper-right corner from the
    // upper-right anchor. Setting them keeps the other corner where it is.
    Vec2 OffsetMin() const;
    Vec2 OffsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    // Stretches over the whole parent: anchors (0,0)-(1,1), both offsets zero.
    void StretchToParent();

    // The own rectangle in local space (relative to the pivot).
    UIRect Rect() const;
    Vec2 Size() const { return Rect().Size(); }
    // Sets the size on one axis keeping the anchors (size delta adjusted).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    void SetSize(Vec2 size);
    // Anchors both corners to one parent edge, `inset` from it, with the given size.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // Corners in world space: lower-left, upper-left, upper-right, lower-right.
    void GetWorldCorners(Vec3 out[4]) const;
    // On a screen canvas world space is screen pixels: the axis-aligned bounds of the world
    // corners.
    UIRect WorldRect() const;
    // A world point (a screen point on a screen canvas) in this rectangle's local space.
    Vec2 WorldToLocal(Vec2 world) const;
    bool ContainsWorldPoint(Vec2 world) const;

    // The parent element's rectangle (a zero rectangle at the origin without one).
    UIRect ParentRect() const;

    // Recomputes the local position of this element and every element below it.
    void Apply();

    void OnCloned(const CloneMap& map) override;

    // Data (set through the setters so the placement follows).
    Vec2 m_AnchorMin{0.5f};
    Vec2 m_AnchorMax{0.5f};
    Vec2 m_Pivot{0.5f};
    Vec2 m_SizeDelta{100.0f, 100.0f};

protected:
    void Awake() override;

private:
    void Sync() const;
    void ApplySelf();
    Vec2 AnchorReference(const UIRect& parent) const;

    mutable Vec2 m_AnchoredPosition{0.0f};
    mutable Vec2 m_WrittenLocal{0.0f};
    mutable const Node* m_WrittenParent = nullptr;
    mutable bool m_Written = false;
};

} // namespace orvex
