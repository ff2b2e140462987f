#pragma once

#include <engine/scene/Component.h>

namespace orvex {

// The entry component of the start-up scene. Its start step sets the frame rate, makes the
// framework, sets up the HTTP scheduler and creates every manager and view of the manager
// table in its order, then keeps its node across scene loads.
class Main : public Component {
    ORVEX_COMPONENT_NOCLONE(Main)
public:
    static constexpr int TARGET_FRAME_RATE = 60;
    static constexpr int MAX_REQUESTING_COUNT = 4;

    void Initialize();
    bool IsInitialized() const { return m_Initialized; }

    // Fills the process-wide registries (component readers, panel classes, record classes).
    // Runs before the first viewer starts; safe from any thread and any number of times.
    // The layer number the scenes' art puts check-mode content on, and its name.
    static constexpr int CHECK_LAYER = 8;
    static constexpr const char* CHECK_LAYER_NAME = "Check";

    static void RegisterTypes();

protected:
    void Start() override;

private:
    void InitializeNetworkManager();
    void CreateManager();
    void CreateView();
    bool m_Initialized = false;
};

} // namespace orvex
