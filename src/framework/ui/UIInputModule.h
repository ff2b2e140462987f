#pragma once

#include <engine/scene/Component.h>

namespace orvex {

// Hands the World's pointer (mouse button 0, which the first finger also drives) and scroll
// wheel to the UI event system once a frame, so the host's input reaches the panels; lets the
// event system hit world-space canvases as the main camera sees them.
class UIInputModule : public Component {
    ORVEX_COMPONENT_NOCLONE(UIInputModule)
protected:
    void Start() override;
    void Update() override;
};

} // namespace orvex
