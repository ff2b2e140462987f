#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/scene/MathTypes.h>
#include <framework/ui/UIPanel.h>

#include <memory>
#include <string>
#include <vector>

namespace orvex {

class QMsg;
struct UI_BeamInfoData;

// The info panel of a picked beam: its bridge, serial, kind, length, concrete strength and the
// time of its current step. It follows the beam on screen; its check button opens check mode
// (not for a beam in steel binding) and its detail button hands the record to the host.
class UI_BeamInfo : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_BeamInfo)
public:
    static constexpr const char* NAME = "UI_BeamInfo";

    Ref<RectTransform> LayoutGroup_Content;
    Ref<Text> Text_Content;
    Ref<Button> Button_Check;
    Ref<Button> Button_Detail;

    static const BindingTable& BindingFields();

    const std::shared_ptr<UI_BeamInfoData>& Data() const { return m_Data; }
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
    void OnDetail();
    void AddLine(const std::string& text);
    void ClearLines();
    void Follow();

    std::shared_ptr<UI_BeamInfoData> m_Data;
    std::vector<Ref<Node>> m_TextContentList;
    Ref<Node> m_Unit;
    Ref<RectTransform> m_RectTransform;
    Vec3 m_AnchorPosition{0.0f};
};

} // namespace orvex
