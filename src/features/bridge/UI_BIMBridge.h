#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/Slider.h>
#include <engine/gui/Tween.h>
#include <framework/ui/UIPanel.h>

#include <cstdint>
#include <map>
#include <memory>

namespace orvex {

struct BIMBridgeLocationData;
struct QueryAllUnitProjectInfoResult;
struct QueryProjectInfoBridgeProjectResponse;
struct UI_BIMBridgeData;

// The bridge scene's main panel: the unit project's title, chainage range and length, the list
// of the unit's bridges as camera locations, the terrain switch, the progress button and the
// back button. The location part slides out to the right and back.
class UI_BIMBridge : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_BIMBridge)
public:
    static constexpr const char* NAME = "UI_BIMBridge";
    static constexpr float POSITION_SHOW = 0.0f;
    static constexpr float POSITION_HIDE = 400.0f;
    static constexpr float DEFAULT_CONTENT_HEIGHT = 80.0f;

    Ref<RectTransform> Location;
    Ref<Button> Button_Hide;
    Ref<Button> Button_Show;
    Ref<Text> Text_ProjectName;
    Ref<Text> Text_Pile;
    Ref<Text> Text_Length;
    Ref<RectTransform> Viewport;
    Ref<RectTransform> LayoutGourp_Bridge;
    Ref<Toggle> Toggle_Bridge;
    Ref<Text> Text_Name;
    Ref<Text> Text_Content;
    Ref<Image> Image_Tips;
    Ref<Scrollbar> Scrollbar_Location;
    Ref<Image> Image_Selected;
    Ref<Toggle> Toggle_Terrain;
    Ref<Toggle> Toggle_FullScreen;
    Ref<Button> Button_Progress;
    Ref<Button> Button_Back;

    float durationAnim = 0.5f;

    static const BindingTable& BindingFields();

    // The unit project's title, chainage range and length; the progress button then asks the
    // host for this unit project's progress summary.
    void RefreshProjectPanel(const QueryAllUnitProjectInfoResult& projectData);
    // Lists the configured locations whose bridge is in the reply, in configuration order.
    void RefreshSubProjectLocation(const QueryProjectInfoBridgeProjectResponse& response);
    // The host chose a bridge: its entry scrolls into view and is selected.
    void APIChangeBridgeLocation(int32_t bridgeProjectId);

    bool bShow() const { return m_bShow; }
    void SetShow(bool value);

    // The list entries by bridge_project_id.
    const std::map<int32_t, Ref<Toggle>>& LocationToggles() const { return m_DictLocationToggle; }

protected:
    void OnInit(const Body& uiData) override;
    void RegisterUIEvent() override;
    void OnOpen(const Body& uiData) override;
    void OnClose() override;

private:
    void AddLocation(const std::shared_ptr<BIMBridgeLocationData>& location);
    void OnLocationToggled(Toggle* toggle, const std::shared_ptr<BIMBridgeLocationData>& location,
                           bool isOn);
    void ClearLocations();

    bool m_bShow = true;
    Tween m_Tweener;
    std::map<int32_t, Ref<Toggle>> m_DictLocationToggle;
    std::shared_ptr<UI_BIMBridgeData> m_Data;
    Ref<ToggleGroup> ToggleGroup_Content;
    int32_t m_UnitProjectId = 0;
};

} // namespace orvex
