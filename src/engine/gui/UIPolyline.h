#pragma once

#include <engine/gui/Graphic.h>

#include <vector>

namespace orvex {

// A line drawn on a canvas through points in the element's local space (or in fractions of
// its rectangle with m_RelativeSize). With a Bézier mode the points are flattened into
// DrawnPoints(), which the renderer strokes with m_LineThickness and the graphic's colour:
//   None     straight segments through the points;
//   Basic    the points are control points of consecutive cubic curves sharing end points
//            (p0..p3, p3..p6, ...); a leftover tail of 1 or 2 points is drawn straight;
//   Smooth   a Catmull-Rom curve through every point.
class UIPolyline : public Graphic {
    ORVEX_COMPONENT(UIPolyline)
public:
    enum class BezierMode { None = 0, Basic = 1, Smooth = 2 };

    UIPolyline() { m_RaycastTarget = false; }

    std::vector<Vec2> m_Points;
    BezierMode m_BezierMode = BezierMode::None;
    int m_BezierSegmentsPerCurve = 10;
    float m_LineThickness = 2.0f;
    bool m_RelativeSize = false;

    void SetPoints(std::vector<Vec2> points) { m_Points = std::move(points); }
    // The flattened line in local space.
    std::vector<Vec2> DrawnPoints() const;

    static Vec2 CubicBezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t);
};

} // namespace orvex
