/*
 * Binds the sign-in panel's four controls and, on opening, logs the id from its data; no input is
 * handled here.
 */
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <ui/UI_Login.h>

namespace orvex {

const BindingTable& UI_Login::BindingFields() {
    static const BindingTable fields = {
        ORVEX_BIND(UI_Login, InputField_Username),
        ORVEX_BIND(UI_Login, InputField_Password),
        ORVEX_BIND(UI_Login, Button_Login),
        ORVEX_BIND(UI_Login, Text_Infomation),
    };
    return fields;
}

void UI_Login::OnOpen(const Body& uiData) {
    // Nothing is logged when As yields null.
    if (const auto* data = uiData.As<UI_LoginData>()) Log::Info(ToText(data->id));
}

} // namespace orvex
