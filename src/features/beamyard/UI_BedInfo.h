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
struct UI_BedInfoData;

// The info panel of a picked bed: its number and, once the server answered, the number of
// beams on it. It follows the bed on screen; its button hands the bed record to the host.
class UI_BedInfo : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_BedInfo)
public:
    static constexpr const char* NAME = "UI_BedInfo";

    Ref<RectTransform> LayoutGroup_Content;
    Ref<Text> Text_Content;
    Ref<Button> Button_Check;

    static const BindingTable& BindingFields();

    const std::shared_ptr<UI_BedInfoData>& Data() const { return m_Data; }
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
    void OnDetail();
    void AddLine(const std::string& text);
    void ClearLines();
    void Follow();

    std::shared_ptr<UI_BedInfoData> m_Data;
    std::vector<Ref<Node>> m_TextContentList;
    Ref<Node> m_Unit;
    Ref<RectTransform> m_RectTransform;
    Vec3 m_AnchorPosition{0.0f};
};

} // namespace orvex
