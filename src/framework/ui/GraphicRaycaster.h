#pragma once

#include <engine/scene/Component.h>

namespace orvex {

// Marks a canvas as one that takes pointer input. The toolkit's event system hits every
// enabled canvas on its own, so this carries settings only; the UI root has one so the panel
// manager can hand it out like its canvas and scaler.
class GraphicRaycaster : public Component {
    ORVEX_COMPONENT(GraphicRaycaster)
public:
    bool m_IgnoreReversedGraphics = true;
};

} // namespace orvex
