/*
 * Fills a tunnel's prediction panel and turns its controls into events for the rest of the
 * program. OnInit keeps the opening data, and RegisterUIEvent connects the controls only when that
 * data arrived. InjectData later supplies the tunnel's figures, its id and the list behind the
 * project switcher. The button handlers read the id at the moment of the click, so they follow the
 * latest injection, and a project choice is an index into the stored list.
 */
#include <features/prediction/UI_TunnelPrediction.h>

#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <features/prediction/PredictionRecords.h>
#include <features/tunnel/TunnelPanelRecords.h>
#include <features/tunnel/UI_BIMTunnel.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/XFSMStateData.h>

#include <cmath>
#include <cstdio>

namespace orvex {

namespace {
constexpr const char* LOG_CHOSEN = "选中";

// Fixed(12.5, 3) gives "12.500". The buffer holds even the largest float: 39 digits, a sign, a
// point and three decimals stay below 64 characters.
std::string Fixed(float value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
    return buffer;
}
} // namespace

const BindingTable& UI_TunnelPrediction::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_TunnelPrediction, Button_Back),
        ORVEX_BIND(UI_TunnelPrediction, Button_Progress),
        ORVEX_BIND(UI_TunnelPrediction, Toggle_FullScreen),
        ORVEX_BIND(UI_TunnelPrediction, Text_Pile),
        ORVEX_BIND(UI_TunnelPrediction, Text_Length),
        ORVEX_BIND(UI_TunnelPrediction, Text_Remain),
        ORVEX_BIND(UI_TunnelPrediction, Dropdown_Project),
        ORVEX_BIND(UI_TunnelPrediction, Button_Detail),
        ORVEX_BIND(UI_TunnelPrediction, LayoutGroup_Info),
    };
    return t;
}

void UI_TunnelPrediction::OnInit(const Body& uiData) {
    m_Data = uiData.Share<UI_TunnelPredictionData>();
    // A body of another type leaves m_Data null, which is also what keeps RegisterUIEvent from
    // connecting anything.
    if (ClassExtention::IsNull(m_Data)) return;
    if (Toggle_FullScreen) Toggle_FullScreen->GetNode()->SetActive(false);
    if (Button_Progress) Button_Progress->GetNode()->SetActive(false);
}

void UI_TunnelPrediction::RegisterUIEvent() {
    // Without opening data nothing is connected.
    if (!m_Data) return;
    // The lambdas hold this reference and test it before use, so a click that arrives after the
    // panel is gone does nothing.
    Ref<UI_TunnelPrediction> self(this);
    if (Button_Back)
        Button_Back->m_OnClick.AddListener([self] {
            if (!self) return;
            // Closing destroys the panel; the request goes out through the same message centre.
            UI_TunnelPrediction* panel = self.Get();
            panel->CloseSelf();
            panel->SendEvent(QEventID::ChangeFSMState,
                             Body(XFSMStateData::Allocate(XFSMState::Empty, Body(true))));
        });
    if (Button_Detail)
        Button_Detail->m_OnClick.AddListener([self] {
            if (!self) return;
            // No data while the tunnel is not known yet.
            Body data = self->m_TunnelId.empty() ? Body() : Body(self->m_TunnelId);
            self->SendEvent(QEventID::SendCommand,
                            Body(APICommandData::Allocate(APICommand::ShowTunnelPredictionDetail,
                                                          std::move(data))));
        });
    if (Button_Progress)
        Button_Progress->m_OnClick.AddListener([self] {
            if (self)
                self->SendEvent(QEventID::SendCommand,
                                Body(APICommandData::Allocate(APICommand::ShowTunnelProgressSummary,
                                                              Body(self->m_TunnelId))));
        });
    if (Dropdown_Project)
        Dropdown_Project->m_OnValueChanged.AddListener(
            {this, &UI_TunnelPrediction::OnProjectChosen});
    if (Toggle_FullScreen)
        Toggle_FullScreen->m_OnValueChanged.AddListener([self](bool isOn) {
            // The event carries the toggle state as an integer, 1 for on and 0 for off.
            if (self) self->SendEvent(QEventID::SwitchFullScreen, Body(int32_t(isOn ? 1 : 0)));
        });
}

void UI_TunnelPrediction::InjectData(const Body& body) {
    auto data = body.Share<UI_BIMTunnelData>();
    // Without at least one result the panel keeps its earlier texts, id and switcher list. Past
    // this check front() is valid; only the first result is shown.
    if (!data || !data->progressData || data->progressData->result.empty()) return;
    m_Injected = data;
    const TunnelBuildSummaryResult& r = data->progressData->result.front();
    m_TunnelId = ToText(r.tunnel_unit_id);
    // The absolute difference makes the length independent of the chainage direction: a start of
    // 1500 and an end of 1200 give 300, shown as 300.000.
    const float L =
        std::fabs(PileUtility::PileStr2Num(r.pile_start) - PileUtility::PileStr2Num(r.pile_end));
    if (Text_Pile) {
        Text_Pile->SetText("起止桩号:" + r.pile_start + "-" + r.pile_end);
        if (Text_Length) Text_Length->SetText("总长度" + Fixed(L, 3) + "米");
        if (Text_Remain)
            Text_Remain->SetText("剩余长度:" + Fixed(UI_BIMTunnel::RemainingLength(r), 2) + "米");
    }
    // Emptied before the dropdown is checked, so a panel without a switcher never keeps entries of
    // an earlier injection.
    m_SceneList.clear();
    if (!Dropdown_Project) return;
    // OnProjectChosen uses the dropdown's index directly on this list, so its order must match the
    // options filled in here.
    m_SceneList =
        UI_BIMTunnel::FillProjectSwitcher(*Dropdown_Project, data->tagConfigDict, r.tunnel_unit_id);
}

void UI_TunnelPrediction::OnProjectChosen(int index) {
    Log::Info(LOG_CHOSEN + ToText(index));
    // With three entries only 0 to 2 pass. An empty list refuses every index.
    if (index < 0 || index >= static_cast<int>(m_SceneList.size())) return;
    SendEvent(QEventID::ChangeFSMState,
              Body(XFSMStateData::Allocate(XFSMState::TunnelPrediction,
                                           Body(ToText(m_SceneList[index].SceneID)))));
}

void UI_TunnelPrediction::OnClose() {
    if (Button_Back) Button_Back->m_OnClick.RemoveAllListeners();
    // Once the list is empty, a late dropdown change fails the range check in OnProjectChosen and
    // sends nothing.
    m_SceneList.clear();
}

} // namespace orvex
