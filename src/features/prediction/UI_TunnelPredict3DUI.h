#pragma once

#include <engine/gui/RectTransform.h>
#include <framework/ui/UIPanel.h>

#include <memory>
#include <string>
#include <vector>

namespace orvex {

struct UI_TunnelPredict3DUIata;

// The 3D display of one prediction along the display nodes of the model: a line at each end of
// every situation above and below the tunnel, a rock-grade label for each situation above and
// below, a hazard tip for each situation that names hazards, and the chainage labels of the
// predicted stretch. The panel the panel manager opens only holds the templates.
class UI_TunnelPredict3DUI : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_TunnelPredict3DUI)
public:
    static constexpr const char* NAME = "UI_TunnelPredict3DUI";
    static constexpr const char* PATH_TIP_BUTTON = "Panel/Icorn";
    static constexpr const char* PATH_TIP_TEXT = "Panel/Icorn/TipWords/Text";
    // How far the chainage labels stand before the start and after the end of the stretch.
    static constexpr float PILE_LABEL_OFFSET = 20.0f;

    struct RockLevel {
        float PileStart = 0;
        float PileEnd = 0;
        float Lenght = 0;
    };
    struct RockLevelTxt {
        float Pos = 0;
        std::string RockLevelDst;
        std::string RockLevelSrc;
        std::string Lenght;
    };
    struct RockDisasterTips {
        float Pos = 0;
        std::string DisaterContent;
    };
    // The display model of one prediction.
    struct Predict3DUI {
        std::string TotalPileStart;
        std::string TotalPileEnd;
        float TunnelStartPile = 0;
        float TunnelEndPile = 0;
        std::vector<RockLevel> RockLevelList;
        std::vector<RockLevelTxt> RockLevelTipsList;
        std::vector<RockDisasterTips> RockDisasterTipsList;
    };

    Ref<RectTransform> RockLevelClasstxt;
    Ref<RectTransform> RockLevelLine;
    Ref<RectTransform> RockDisasterTip;

    static const BindingTable& BindingFields();

    // Builds the display model of the prediction in `data` and places it.
    void StartToCreate(const std::shared_ptr<UI_TunnelPredict3DUIata>& data);
    // Removes everything placed and puts the chainage labels back at their parents' origin.
    void Reset();

    const Predict3DUI& Model() const { return m_Model; }

protected:
    void OnInit(const Body& uiData) override;
    void OnClose() override;

private:
    void Place();

    std::shared_ptr<UI_TunnelPredict3DUIata> m_Data;
    Predict3DUI m_Model;
};

} // namespace orvex
