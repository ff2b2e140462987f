#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/InputField.h>
#include <engine/gui/Selectable.h>
#include <framework/ui/UIPanel.h>
#include <ui/UIData.h>

namespace orvex {

// A sign-in panel kept for completeness: nothing in the viewer opens it; opening it with its
// data logs the data's id.
class UI_Login : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Login)
public:
    static constexpr const char* NAME = "UI_Login";

    Ref<InputField> InputField_Username;
    Ref<InputField> InputField_Password;
    Ref<Button> Button_Login;
    Ref<Text> Text_Infomation;

    static const BindingTable& BindingFields();

protected:
    void OnOpen(const Body& uiData) override;
    void OnClose() override {}
};

} // namespace orvex
