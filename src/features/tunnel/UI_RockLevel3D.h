#pragma once

#include <framework/ui/UIPanel.h>

#include <memory>
#include <vector>

namespace orvex {

struct UI_RockLevel3DData;

// The rock-grade markers along the tunnel: one per rock-grade stretch, at its start, showing
// the start chainage and the grade. The panel the panel manager opens is the marker template.
class UI_RockLevel3D : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_RockLevel3D)
public:
    static constexpr const char* NAME = "UI_RockLevel3D";
    static constexpr const char* PATH_MILEAGE = "background/Mileage";
    static constexpr const char* PATH_ROCK = "RockNum";

    static const BindingTable& BindingFields();

    const std::vector<Ref<Node>>& Markers() const { return m_Markers; }

protected:
    void OnInit(const Body& uiData) override;
    void OnClose() override;

private:
    std::vector<Ref<Node>> m_Markers;
};

} // namespace orvex
