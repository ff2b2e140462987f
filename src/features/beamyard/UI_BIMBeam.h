#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/Slider.h>
#include <engine/gui/Tween.h>
#include <framework/ui/UIPanel.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvex {

struct BIMBeamLocationData;
struct QueryWisdomBeamFieldPieceStatResult;
struct UI_BIMBeamData;

// The yard's main panel: the yard's name and totals, the list of camera locations (storage
// locations only for the storage length on display), the progress button and the back button
// to the GIS overview. The location part slides out to the right and back.
class UI_BIMBeam : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_BIMBeam)
public:
    static constexpr const char* NAME = "UI_BIMBeam";
    static constexpr float POSITION_SHOW = 0.0f;
    static constexpr float POSITION_HIDE = 400.0f;
    static constexpr float DEFAULT_CONTENT_HEIGHT = 80.0f;

    Ref<RectTransform> Location;
    Ref<Button> Button_Hide;
    Ref<Button> Button_Show;
    Ref<Text> Text_ProjectName;
    Ref<Text> Text_Manufacture;
    Ref<Text> Text_Store;
    Ref<RectTransform> Viewport;
    Ref<RectTransform> LayoutGourp_Project;
    Ref<Toggle> Toggle_Project;
    Ref<Text> Text_Name;
    Ref<Text> Text_Content;
    Ref<Image> Image_Tips;
    Ref<Scrollbar> Scrollbar_Location;
    Ref<Image> Image_Selected;
    Ref<Toggle> Toggle_FullScreen;
    Ref<Button> Button_Progress;
    Ref<Button> Button_Back;

    float durationAnim = 0.5f;

    static const BindingTable& BindingFields();

    // The yard's name and its planned and stored totals.
    void RefreshProjectPanel(const QueryWisdomBeamFieldPieceStatResult& result);
    // Shows exactly the storage locations whose label holds `length`; other entries stay as
    // they are.
    void SwitchStoreRoot(const std::string& length);

    bool bShow() const { return m_bShow; }
    void SetShow(bool value);

    // The list entries with their locations, in list order.
    const std::vector<std::pair<Ref<Toggle>, std::shared_ptr<BIMBeamLocationData>>>&
    LocationToggles() const {
        return m_DictLocationToggle;
    }

protected:
    void OnInit(const Body& uiData) override;
    void RegisterUIEvent() override;
    void OnOpen(const Body& uiData) override;
    void OnClose() override;

private:
    void BuildLocations();
    void AddLocation(const std::shared_ptr<BIMBeamLocationData>& location);
    void OnLocationToggled(Toggle* toggle, const std::shared_ptr<BIMBeamLocationData>& location,
                           bool isOn);
    void ClearLocations();

    bool m_bShow = true;
    Tween m_Tweener;
    std::shared_ptr<UI_BIMBeamData> m_Data;
    // In list order.
    std::vector<std::pair<Ref<Toggle>, std::shared_ptr<BIMBeamLocationData>>> m_DictLocationToggle;
    Ref<ToggleGroup> ToggleGroup_Content;
};

} // namespace orvex
