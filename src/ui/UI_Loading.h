#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/Slider.h>
#include <framework/ui/UIPanel.h>
#include <ui/UIData.h>

#include <memory>

namespace orvex {

class QMsg;

// The timed loading panel every view shows while its scene loads: a bar that fills over the
// data's `time` seconds (timed, not tied to real progress), the title, a percentage, and a
// back button wired to the data's cancel action. It hides itself when the time is up or when
// LoadingFinish arrives; hiding runs the finish action.
class UI_Loading : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Loading)
public:
    static constexpr const char* NAME = "UI_Loading";

    Ref<Button> Button_Back;
    Ref<Slider> Slider_Prtogress;
    Ref<Text> Text_Content;
    Ref<Text> Text_Infomation;

    static const BindingTable& BindingFields();

    const std::shared_ptr<UI_LoadingData>& Data() const { return m_Data; }

protected:
    void RegisterUIEvent() override;
    void OnOpen(const Body& uiData) override;
    void OnHide() override;
    void OnClose() override {}
    void Update() override;

private:
    void OnLoadingFinish(int32_t eventId, QMsg& msg);

    double m_StartTime = 0;
    std::shared_ptr<UI_LoadingData> m_Data;
};

} // namespace orvex
