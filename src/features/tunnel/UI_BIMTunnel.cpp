/*
 * Shows the figures of one tunnel and turns clicks and choices into events, leaving the scene
 * itself to others. OnInit just keeps the opening data; the texts and the switcher are filled when
 * the view calls InjectData with the progress of the built model. InjectData also stores the
 * tunnel id that the progress button sends and the entry list that OnProjectChosen looks up by
 * drop-down index. That list and the drop-down's options therefore have to stay in the same order.
 */
#include <features/tunnel/UI_BIMTunnel.h>

#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/World.h>
#include <features/common/TunnelModel.h>
#include <features/tunnel/TunnelPanelRecords.h>
#include <framework/APICommand.h>
#include <framework/GlobalSetting.h>
#include <framework/QEventID.h>
#include <framework/XFSMStateData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvex {

namespace {
constexpr const char* LOG_CHOSEN = "选中";

// The star in the format takes the precision from the argument, so 12.5 with 3 decimals gives
// 12.500. The buffer holds even the largest float at the two or three decimals used here.
std::string Fixed(float value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
    return buffer;
}
} // namespace

const BindingTable& UI_BIMTunnel::BindingFields() {
    // Built once, on the first call, and shared by all panels of this type.
    static const BindingTable t = {
        ORVEX_BIND(UI_BIMTunnel, Text_Pile),    ORVEX_BIND(UI_BIMTunnel, Text_Length),
        ORVEX_BIND(UI_BIMTunnel, Text_Remain),  ORVEX_BIND(UI_BIMTunnel, Dropdown_Project),
        ORVEX_BIND(UI_BIMTunnel, Button_Reset), ORVEX_BIND(UI_BIMTunnel, Button_Progress),
        ORVEX_BIND(UI_BIMTunnel, Button_Back),  ORVEX_BIND(UI_BIMTunnel, Toggle_FullScreen),
    };
    return t;
}

void UI_BIMTunnel::OnInit(const Body& uiData) {
    m_Data = uiData.Share<UI_BIMTunnelData>();
    if (Toggle_FullScreen) Toggle_FullScreen->GetNode()->SetActive(false);
}

void UI_BIMTunnel::RegisterUIEvent() {
    // The lambdas hold a reference that is tested on each call instead of a bare this, so a click
    // that comes after the panel's destruction does nothing.
    Ref<UI_BIMTunnel> self(this);
    if (Button_Reset)
        Button_Reset->m_OnClick.AddListener([self] {
            if (self) self->SendEvent(QEventIDCamera::ResetCamera);
        });
    if (Button_Back)
        Button_Back->m_OnClick.AddListener([self] {
            if (!self) return;
            // Closing destroys the panel; the request goes out through the same message centre.
            UI_BIMTunnel* panel = self.Get();
            panel->CloseSelf();
            panel->SendEvent(QEventID::ChangeFSMState,
                             Body(XFSMStateData::Allocate(XFSMState::GIS, Body(true))));
        });
    if (Button_Progress)
        Button_Progress->m_OnClick.AddListener([self] {
            // The id is read at the moment of the click, so the command carries the tunnel
            // injected last and not the one known at registration.
            if (self)
                self->SendEvent(QEventID::SendCommand,
                                Body(APICommandData::Allocate(APICommand::ShowTunnelProgressSummary,
                                                              Body(self->m_TunnelId))));
        });
    if (Dropdown_Project)
        Dropdown_Project->m_OnValueChanged.AddListener({this, &UI_BIMTunnel::OnProjectChosen});
    if (Toggle_FullScreen)
        Toggle_FullScreen->m_OnValueChanged.AddListener([self](bool isOn) {
            if (self) self->SendEvent(QEventID::SwitchFullScreen, Body(int32_t(isOn ? 1 : 0)));
        });
}

void UI_BIMTunnel::OnOpen(const Body&) {
    // Set without notice, since the listener would otherwise send SwitchFullScreen merely because
    // the panel opened.
    if (Toggle_FullScreen)
        Toggle_FullScreen->SetIsOnWithoutNotify(GlobalSetting::Of(*GetWorld()).bFullScrene != 0);
}

float UI_BIMTunnel::RemainingLength(const TunnelBuildSummaryResult& r) {
    const float a = PileUtility::PileStr2Num(r.pile_start);
    const float b = PileUtility::PileStr2Num(r.pile_end);
    // Chainages may run in either direction, so the tunnel's ends, and below each stretch's ends,
    // are put in rising order first.
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    std::vector<std::pair<float, float>> covered;
    for (const TunnelProgressData& d : r.extra) {
        const auto type = static_cast<TunnelUnitType_EN>(d.location_type);
        if (type != TunnelUnitType_EN::CZS && type != TunnelUnitType_EN::CZX) continue;
        const float s = PileUtility::PileStr2Num(d.location_start);
        const float e = PileUtility::PileStr2Num(d.location_end);
        // A stretch wholly outside the tunnel is clamped to zero length and then dropped by the
        // test below.
        const float from = std::clamp(std::min(s, e), lo, hi);
        const float to = std::clamp(std::max(s, e), lo, hi);
        if (to > from) covered.emplace_back(from, to);
    }
    // Sorting by start lets one pass merge overlaps: reach is the furthest point already counted,
    // and just the part beyond it is added. For a tunnel from 100 to 200 with stretches 90 to 130
    // and 120 to 150, clamping gives 100 to 130 and 120 to 150, which add 30 and 20 and leave 50.
    std::sort(covered.begin(), covered.end());
    float done = 0;
    float reach = lo;
    for (const auto& [from, to] : covered) {
        const float start = std::max(from, reach);
        if (to > start) {
            done += to - start;
            reach = to;
        }
    }
    return (hi - lo) - done;
}

void UI_BIMTunnel::InjectData(const Body& body) {
    auto data = body.Share<UI_BIMTunnelData>();
    // Without a first result nothing is touched, so earlier texts and entries stay as they are.
    if (!data || !data->progressData || data->progressData->result.empty()) return;
    m_Data = data;
    const TunnelBuildSummaryResult& r = data->progressData->result.front();
    m_TunnelId = ToText(r.tunnel_unit_id);
    const float L =
        std::fabs(PileUtility::PileStr2Num(r.pile_start) - PileUtility::PileStr2Num(r.pile_end));
    if (Text_Pile) {
        Text_Pile->SetText("起止桩号:" + r.pile_start + "-" + r.pile_end);
        if (Text_Length) Text_Length->SetText("总长度:" + Fixed(L, 3) + "米");
        if (Text_Remain) Text_Remain->SetText("剩余长度:" + Fixed(RemainingLength(r), 2) + "米");
    }
    // Cleared ahead of the drop-down test, so that no entries of an earlier tunnel remain when
    // there is no switcher to fill.
    m_SceneList.clear();
    if (!Dropdown_Project) return;
    m_SceneList =
        UI_BIMTunnel::FillProjectSwitcher(*Dropdown_Project, data->tagConfigDict, r.tunnel_unit_id);
}

std::vector<UI_BIMTunnel::SceneInfo>
UI_BIMTunnel::FillProjectSwitcher(Dropdown& dropdown,
                                  const std::map<int32_t, std::shared_ptr<TagData>>& tags,
                                  int32_t currentId) {
    std::vector<SceneInfo> list;
    Text* caption = dropdown.m_CaptionText.Get(dropdown.GetNode());
    // The caption is read before the options are replaced, because the branch without a current
    // entry has to put it back.
    const std::string authored = caption ? caption->GetText() : std::string();
    dropdown.ClearOptions();
    std::vector<std::string> names;
    int current = -1;
    for (const auto& [id, tag] : tags) {
        // A null tag still gets an entry, with an empty name, so that option index and list index
        // stay equal. The current position is taken before the push: with two names already
        // stored, a match gets index 2.
        const std::string name = tag ? tag->projectName : std::string();
        if (id == currentId) current = static_cast<int>(names.size());
        names.push_back(name);
        list.push_back({name, id});
    }
    dropdown.AddOptions(names);
    if (current >= 0) {
        // A notification here would reach OnProjectChosen and ask for a change to the tunnel
        // already on show.
        dropdown.SetValueWithoutNotify(current);
        dropdown.RefreshShownValue();
    } else if (caption) {
        // No entry for this tunnel: the caption stays as authored and no entry is chosen.
        dropdown.SetInitialValue(-1);
        caption->SetText(authored);
    }
    return list;
}

void UI_BIMTunnel::OnProjectChosen(int index) {
    Log::Info(LOG_CHOSEN + ToText(index));
    // The index can be -1 when no entry is chosen, and the list is empty after OnClose, so both
    // ends are tested before the lookup.
    if (index < 0 || index >= static_cast<int>(m_SceneList.size())) return;
    // The panel does not switch the scene itself: it asks for a state change and passes the chosen
    // project's id as text.
    SendEvent(QEventID::ChangeFSMState,
              Body(XFSMStateData::Allocate(XFSMState::BIMTunnel,
                                           Body(ToText(m_SceneList[index].SceneID)))));
}

void UI_BIMTunnel::OnClose() { m_SceneList.clear(); }

} // namespace orvex
