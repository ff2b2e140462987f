#pragma once

#include <engine/gui/Dropdown.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <features/tunnel/UI_BIMTunnel.h>
#include <framework/ui/UIPanel.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

struct UI_BIMTunnelData;
struct UI_TunnelPredictionData;

// The prediction scene's main panel: the tunnel's chainage range, total and remaining length,
// the switcher to the other unit projects, the host's prediction details and the way back.
class UI_TunnelPrediction : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_TunnelPrediction)
public:
    static constexpr const char* NAME = "UI_TunnelPrediction";

    // One entry of the project switcher.
    using SceneInfo = UI_BIMTunnel::SceneInfo;

    Ref<Button> Button_Back;
    Ref<Button> Button_Progress;
    Ref<Toggle> Toggle_FullScreen;
    Ref<Text> Text_Pile;
    Ref<Text> Text_Length;
    Ref<Text> Text_Remain;
    Ref<Dropdown> Dropdown_Project;
    Ref<Button> Button_Detail;
    Ref<RectTransform> LayoutGroup_Info;

    static const BindingTable& BindingFields();

    // Fills the texts and the switcher from the tunnel's progress and the unit projects.
    void InjectData(const Body& data);

    const std::vector<SceneInfo>& SceneList() const { return m_SceneList; }
    const std::string& TunnelId() const { return m_TunnelId; }

protected:
    void OnInit(const Body& uiData) override;
    void RegisterUIEvent() override;
    void OnClose() override;

private:
    void OnProjectChosen(int index);

    std::shared_ptr<UI_TunnelPredictionData> m_Data;
    std::shared_ptr<UI_BIMTunnelData> m_Injected;
    std::vector<SceneInfo> m_SceneList;
    std::string m_TunnelId;
};

} // namespace orvex
