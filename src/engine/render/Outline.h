#pragma once

#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>

#include <vector>

namespace orvex {

// The outline highlight effect of a camera: after the scene, that camera draws the silhouette
// of every node that carries an enabled OutlineMarker, in the marker's colour.
class OutlineEffect : public Component {
    ORVEX_COMPONENT(OutlineEffect)
public:
    float m_LineThickness = 1.0f; // outline width in pixels is 2 x thickness
    float m_LineIntensity = 1.0f; // scales the colour's brightness
    std::vector<Vec4> m_LineColors{
        {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.3f, 1.0f}, {0.2f, 0.5f, 1.0f, 1.0f}};

    Vec4 ColorFor(int index) const {
        if (m_LineColors.empty()) return Vec4(1.0f);
        if (index < 0 || index >= static_cast<int>(m_LineColors.size())) index = 0;
        return m_LineColors[static_cast<size_t>(index)];
    }
};

// Marks a node for the outline effect: the meshes of the node and of its active descendants are
// outlined in the effect's colour number m_ColorIndex while the marker is enabled (a descendant
// with a marker of its own uses that one).
class OutlineMarker : public Component {
    ORVEX_COMPONENT(OutlineMarker)
public:
    int m_ColorIndex = 0;
};

} // namespace orvex
