/*
 * Shows a progress bar driven by world time rather than by real loading. OnOpen stores the data
 * and start time, Update moves the bar, and either the time limit or LoadingFinish hides the
 * panel. OnHide then runs the finish action and clears the button.
 */
#include <engine/scene/World.h>
#include <framework/ClassExtention.h>
#include <framework/QMsg.h>
#include <ui/UI_Loading.h>

#include <string>

namespace orvex {

const BindingTable& UI_Loading::BindingFields() {
    static const BindingTable fields = {
        ORVEX_BIND(UI_Loading, Button_Back),
        ORVEX_BIND(UI_Loading, Slider_Prtogress),
        ORVEX_BIND(UI_Loading, Text_Content),
        ORVEX_BIND(UI_Loading, Text_Infomation),
    };
    return fields;
}

void UI_Loading::RegisterUIEvent() {
    RegisterEvent<&UI_Loading::OnLoadingFinish>(QEventID::LoadingFinish);
}

void UI_Loading::OnLoadingFinish(int32_t, QMsg&) { Hide(); }

void UI_Loading::OnOpen(const Body& uiData) {
    if (ClassExtention::IsNull<UI_LoadingData>(uiData)) {
        // Dropping old data makes Update return at once.
        m_Data.reset();
        return;
    }
    m_Data = uiData.Share<UI_LoadingData>();
    // Update divides by this time, so it has to be positive.
    if (m_Data->time <= 0) m_Data->time = 1;
    if (m_Data->OnCancel && Button_Back) {
        // The action is captured by copy, so it stays valid if m_Data is replaced.
        Button_Back->m_OnClick.AddListener([cancel = m_Data->OnCancel] { cancel(); });
    }
    if (Slider_Prtogress) Slider_Prtogress->SetValue(0);
    if (Text_Content) Text_Content->SetText(m_Data->content);
    if (Text_Infomation) Text_Infomation->SetText("0%");
    m_StartTime = GetWorld()->Time();
    Show();
}

void UI_Loading::Update() {
    if (!m_Data) return;
    const float elapsed = static_cast<float>(GetWorld()->Time() - m_StartTime);
    if (m_Data->time > elapsed) {
        // After 1.5 of 4 seconds this is 0.375, shown as "37%" because the cast drops the
        // fraction.
        const float progress = elapsed / m_Data->time;
        if (Slider_Prtogress) Slider_Prtogress->SetValue(progress);
        if (Text_Infomation)
            Text_Infomation->SetText(std::to_string(static_cast<int>(progress * 100.0f)) + "%");
    } else {
        Hide();
    }
}

void UI_Loading::OnHide() {
    // Only a visible panel finishes: a LoadingFinish that arrives after the time ran out (or
    // a second cancel) must not run the finish action again.
    if (!GetNode()->ActiveSelf()) return;
    if (m_Data && m_Data->OnFinish) {
        // Runs a copy, since the action may reopen the panel and replace m_Data.
        auto finish = m_Data->OnFinish;
        finish();
    }
    // Otherwise the next opening would add a second cancel action.
    if (Button_Back) Button_Back->m_OnClick.RemoveAllListeners();
}

} // namespace orvex
