#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/Slider.h>
#include <features/gis/GisRecords.h>
#include <framework/SceneType.h>
#include <framework/ui/UIPanel.h>
#include <net/records/BeamRecords.h>
#include <net/records/BridgeRecords.h>
#include <net/records/RoadRecords.h>

#include <string>

namespace orvex {

class QMsg;

// The GIS overview's tool panel: switches for the X-ray display of the pipelines, fence mode,
// full screen and the terrain, and the progress summary area whose cards (bridge, tunnel, beam
// yard, subgrade) are made from one card template as the stored summaries arrive.
class UI_GISProgress : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_GISProgress)
public:
    static constexpr const char* TITLE_BRIDGE = "桥梁总进度";
    static constexpr const char* TITLE_TUNNEL = "隧道总进度";
    static constexpr const char* TITLE_BEAM = "梁场总进度";
    static constexpr const char* TITLE_ROAD = "路基总进度";

    Ref<Toggle> Toggle_Tunnel;
    Ref<Toggle> Toggle_Fence;
    Ref<Toggle> Toggle_FullScreen;
    Ref<Toggle> Toggle_Progress;
    Ref<Button> Button_HidePanel;
    Ref<RectTransform> Progress;
    Ref<RectTransform> LayoutGourp_Progress;
    Ref<RectTransform> Image_Progress;
    Ref<RectTransform> ScrollView_Detail;
    Ref<RectTransform> Item_Detail;
    Ref<Text> Text_Title;
    Ref<Slider> Slider_Percentage;
    Ref<Text> Text_Percentage;
    Ref<RectTransform> Content_Detail;
    Ref<Text> Text_DetailTitle;
    Ref<Text> Text_All;
    Ref<Text> Text_Finished;
    // The template's visible switches for the summary area and the terrain; the first drives
    // Toggle_Progress, which the hide button turns off.
    Ref<Toggle> Toggle_Summary;
    Ref<Toggle> Toggle_Terrain;

    static const BindingTable& BindingFields();

    void OnValueChanged_SwitchProgressPanel(bool isOn);
    void OnValueChanged_ShowTerrain(bool isOn);
    // The host's terrain command sets the X-ray switch (its handler then runs).
    void SetXRayToggle(bool isOn);

    // "37.50%": two decimals and a percent sign.
    static std::string PercentText(float percent);

protected:
    void OnInit(const Body& uiData) override;
    void RegisterUIEvent() override;
    void OnOpen(const Body& uiData) override;
    void OnClose() override {}

private:
    void OnAddBridgePanel(int32_t, QMsg& msg);
    void OnAddTunnelPanel(int32_t, QMsg& msg);
    void OnAddBeamPanel(int32_t, QMsg& msg);
    void OnAddRoadPanel(int32_t, QMsg& msg);

    void OnTunnelChanged(bool isOn);
    void OnFenceChanged(bool isOn);
    void OnFullScreenChanged(bool isOn);
    void OnProgressChanged(bool isOn);
    void OnSummaryChanged(bool isOn);
    void OnHidePanel();

    // A new card of the kind under LayoutGourp_Progress, its icon and title set.
    Node* AddPanel(SceneType type);
    void SwitchIcon(Node* card, SceneType type);
    void AddDetail(Node* card, const std::string& name, const std::string& all,
                   const std::string& finished);
    static void SetBar(Node* card, float value, float percent);
};

} // namespace orvex
