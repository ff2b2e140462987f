#pragma once

#include <engine/gui/Dropdown.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/ScrollRect.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/Slider.h>
#include <engine/gui/Tween.h>
#include <features/traffic/TrafficRecords.h>
#include <framework/ui/UIPanel.h>

#include <memory>
#include <vector>

namespace orvex {

// The list's scroll bar type, named apart from the bound field of the same name.
using ScrollbarWidget = Scrollbar;

// The plan's panel, sliding in from the left edge: a drop-down of the construction scenes and
// the list of the chosen scene's paths. Turning a path's entry on draws that path and opens
// its description under the name; the back button asks the host to leave the plan.
class UI_TrafficAssurance : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_TrafficAssurance)
public:
    static constexpr const char* NAME = "UI_TrafficAssurance";
    static constexpr float POSITION_SHOW = 0.0f;
    static constexpr float POSITION_HIDE = -320.0f;
    static constexpr float DEFAULT_CONTENT_HEIGHT = 80.0f;
    static constexpr const char* PATH_SELECTED = "Image_Selected";
    static constexpr const char* PATH_SELECTED_CONTENT = "Image_Selected/Text_Content";

    Ref<Dropdown> Dropdown_Scene;
    Ref<Button> Button_Back;
    Ref<Button> Button_Hide;
    Ref<Button> Button_Show;
    Ref<RectTransform> TrafficAssurance;
    Ref<ScrollRect> ScrollView_Road;
    Ref<RectTransform> Viewport;
    Ref<RectTransform> LayoutGourp_Content;
    Ref<Toggle> Toggle_Road;
    Ref<Text> Text_Name;
    Ref<Text> Text_Content;
    Ref<Image> Image_Tips;
    Ref<ScrollbarWidget> Scrollbar;
    Ref<Image> Image_Selected;

    float durationAnim = 0.5f;

    static const BindingTable& BindingFields();

    bool bShow() const { return m_bShow; }
    void SetShow(bool value);
    // The entries currently listed, in order.
    std::vector<Toggle*> Rows() const;

protected:
    void OnInit(const Body& uiData) override;
    void OnClose() override;

private:
    void BuildList(const TrafficAssuranceData& data);
    void OnSceneChosen(int index);
    void OnEntryToggled(Node* entry, const std::string& pathName, bool isOn);

    std::shared_ptr<TrafficAssuranceConfig> m_Config;
    Ref<ToggleGroup> m_ToggleGroup;
    Tween m_Tweener;
    bool m_bShow = true;
};

} // namespace orvex
