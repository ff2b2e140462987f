/*
 * Produces the points to draw for a polyline: the stored points unchanged, chained cubic Bezier
 * curves, or a smooth curve through every point. DrawnPoints scales a copy to the rectangle first
 * when points are relative, then samples it.
 */
#include <engine/gui/UIPolyline.h>

#include <algorithm>

namespace orvex {

Vec2 UIPolyline::CubicBezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
    const float u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

std::vector<Vec2> UIPolyline::DrawnPoints() const {
    std::vector<Vec2> pts = m_Points;
    if (m_RelativeSize)
        if (RectTransform* rt = GetRectTransform()) {
            const UIRect r = rt->Rect();
            // A relative point (0.5, 0.5) lands in the rectangle's centre.
            for (Vec2& p : pts) p = r.Min() + p * r.Size();
        }
    const int segments = std::max(1, m_BezierSegmentsPerCurve);
    if (pts.size() < 3 || m_BezierMode == BezierMode::None) return pts;

    std::vector<Vec2> out;
    if (m_BezierMode == BezierMode::Basic) {
        out.push_back(pts[0]);
        size_t i = 0;
        // Neighbouring curves share an end point, so 7 points make two curves; s starts at 1
        // because the joint is already stored.
        for (; i + 3 < pts.size(); i += 3)
            for (int s = 1; s <= segments; ++s)
                out.push_back(CubicBezier(pts[i], pts[i + 1], pts[i + 2], pts[i + 3],
                                          static_cast<float>(s) / segments));
        // Points left over are joined straight: with 5, only pts[4] is appended.
        for (++i; i < pts.size(); ++i) out.push_back(pts[i]);
        return out;
    }
    // Catmull-Rom through every point, end points repeated.
    out.push_back(pts[0]);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const Vec2 p0 = pts[i == 0 ? 0 : i - 1], p1 = pts[i], p2 = pts[i + 1];
        const Vec2 p3 = pts[std::min(i + 2, pts.size() - 1)];
        for (int s = 1; s <= segments; ++s) {
            const float t = static_cast<float>(s) / segments, t2 = t * t, t3 = t2 * t;
            // At t = 1 this reduces to p2.
            out.push_back(0.5f * ((2.0f * p1) + (-p0 + p2) * t +
                                  (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                  (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3));
        }
    }
    return out;
}

} // namespace orvex
