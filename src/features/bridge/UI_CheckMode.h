#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <framework/ui/UIPanel.h>

#include <functional>

namespace orvex {

// The check-mode panel: its back button runs the action the opening view binds (back to
// roaming); its line list is emptied whenever it hides.
class UI_CheckMode : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_CheckMode)
public:
    static constexpr const char* NAME = "UI_CheckMode";

    Ref<Button> Button_Back;
    Ref<RectTransform> LayoutGroup_Content;
    Ref<Text> Text_Content;

    static const BindingTable& BindingFields();

    // Replaces the back button's listeners by this one action.
    void BindBackAction(std::function<void()> action);

protected:
    void OnInit(const Body& uiData) override;
    void OnHide() override;
    void OnClose() override {}
};

} // namespace orvex
