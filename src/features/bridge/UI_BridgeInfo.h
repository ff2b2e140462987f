#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/scene/MathTypes.h>
#include <framework/ui/UIPanel.h>

#include <memory>
#include <vector>

namespace orvex {

class QMsg;
struct UI_BridgeInfoData;

// The info panel of a picked bridge component: its kind, number and daily record. It follows
// the component on screen; for a precast beam its check button opens check mode.
class UI_BridgeInfo : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_BridgeInfo)
public:
    static constexpr const char* NAME = "UI_BridgeInfo";

    Ref<RectTransform> LayoutGroup_Content;
    Ref<Text> Text_Content;
    Ref<Button> Button_Check;

    static const BindingTable& BindingFields();

    const std::shared_ptr<UI_BridgeInfoData>& Data() const { return m_Data; }
    // The texts of the lines shown, in order.
    std::vector<std::string> Lines() const;

protected:
    void OnInit(const Body& uiData) override;
    void RegisterUIEvent() override;
    void LateUpdate() override;
    void OnClose() override {}

private:
    void OnShowInfoPanel(int32_t, QMsg& msg);
    void OnHideInfoPanel(int32_t, QMsg& msg);
    void OnCheck();
    void AddLine(const std::string& text);
    void Follow();

    std::shared_ptr<UI_BridgeInfoData> m_Data;
    std::vector<Ref<Node>> m_TextContentList;
    Ref<Node> m_Unit;
    Ref<RectTransform> m_RectTransform;
    Vec3 m_AnchorPosition{0.0f};
};

} // namespace orvex
