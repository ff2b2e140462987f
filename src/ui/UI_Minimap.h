#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/Slider.h>
#include <engine/gui/Tween.h>
#include <framework/ui/UIPanel.h>
#include <ui/UIData.h>

#include <optional>
#include <vector>

namespace orvex {

// The minimap of the bridge and beam yard views: the map image scrolled to the current
// location, the location point, and a halo pulsing around it.
class UI_Minimap : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Minimap)
public:
    static constexpr const char* NAME = "UI_Minimap";
    static constexpr float PULSE_SECONDS = 2.0f;
    static constexpr float PULSE_GROWTH = 3.0f;

    Ref<RawImage> RawImage_Minimap;
    Ref<Image> Image_Point;
    Ref<Image> Image_PointAnim;
    Ref<Scrollbar> Scrollbar_Minimap;

    static const BindingTable& BindingFields();

    const std::vector<Tween>& Tweeners() const { return m_ListTweener; }

protected:
    void OnOpen(const Body& uiData) override;
    void OnClose() override;

private:
    void StopAnimations();

    std::vector<Tween> m_ListTweener;
    // The halo as the template made it, restored before each new pulse.
    std::optional<Vec2> m_HaloSize;
    float m_HaloAlpha = 1.0f;
};

} // namespace orvex
