/*
 * Turns the record of a picked beam into the lines of the info panel and gives the panel its two
 * ways out. FillLines writes the label lines first and then decides which buttons show and where
 * they stand. The two button handlers read m_Data when pressed, so they act on the record the
 * panel holds at that moment: one asks the yard state machine for check mode, the other sends the
 * record as JSON in a command.
 */
#include <features/beamyard/UI_BeamInfo.h>

#include <engine/json/JsonRecord.h>
#include <engine/scene/Node.h>
#include <features/beamyard/BeamYardRecords.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>

namespace orvex {

namespace {
// The time of a step, for the steps that have one (1 to 7).
const std::string* StepTime(const QueryWisdomBeamPieceInfoResult& r) {
    // The number comes from the server, so one that names no listed step ends in the default
    // branch and gives null. The returned pointer leads into r and is valid only as long as r is.
    switch (static_cast<BeamState>(r.wisdom_beam_piece_status)) {
    case BeamState::SteelBinding: return &r.daily_progress_info_bz;
    case BeamState::TemplateInstallation: return &r.daily_progress_info_lm;
    case BeamState::Pouring: return &r.daily_progress_info_jz;
    case BeamState::Maintaining: return &r.daily_progress_info_yh;
    case BeamState::Stretching: return &r.daily_progress_info_zl;
    case BeamState::Grouting: return &r.daily_progress_info_yf;
    case BeamState::Store: return &r.daily_progress_info_cl;
    default: return nullptr;
    }
}
} // namespace

const BindingTable& UI_BeamInfo::BindingFields() {
    static const BindingTable t =
        InheritBindings(InfoPanelBase::BindingFields(), {ORVEX_BIND(UI_BeamInfo, Button_Detail)});
    return t;
}

void UI_BeamInfo::OnInit(const Body& uiData) {
    InfoPanelBase::OnInit(uiData);
    if (Button_Detail) Button_Detail->m_OnClick.AddListener({this, &UI_BeamInfo::OnDetail});
}

void UI_BeamInfo::FillLines(const UI_BeamInfoData& data) {
    const QueryWisdomBeamPieceInfoResult& r = data.result;
    // A field the server left empty gives no line.
    auto line = [this](const char* label, const std::string& value, const char* unit = "") {
        // Label, value and unit are simply joined: a length of 30 gives 梁片长度：30米.
        if (!value.empty()) AddLine(label + value + unit);
    };
    line("桥梁：", r.daily_progress_info_name);
    line("梁片编号：", r.daily_progress_info_serial);
    line("梁片类型：", r.daily_progress_info_type);
    line("梁片长度：", r.daily_progress_info_length, "米");
    line("砼强度：", r.daily_progress_info_tong);
    if (const std::string* time = StepTime(r))
        AddLine(BeamState_CN(r.wisdom_beam_piece_status) + "时间：" + *time);
    // A beam still in steel binding has no concrete shell to look through.
    if (Button_Check) {
        Node* button = Button_Check->GetNode();
        button->SetActive(r.wisdom_beam_piece_status !=
                          static_cast<int32_t>(BeamState::SteelBinding));
        // Moves the button behind the lines just added. The detail button is moved after it, so
        // the order ends as lines, check, detail.
        button->SetAsLastSibling();
    }
    if (Button_Detail) Button_Detail->GetNode()->SetAsLastSibling();
}

void UI_BeamInfo::OnButtonCheck() {
    if (!m_Data) return;
    SendEvent(QEventID::ChangeFSMStateBIMBeam,
              Body(XFSMStateDataBIMBeam::Allocate(XFSMStateBIMBeam::Check, Body(m_Data))));
}

void UI_BeamInfo::OnDetail() {
    if (!m_Data) return;
    SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(APICommand::ShowBeamDetail,
                                                                   Body(ToJson(m_Data->result)))));
}

} // namespace orvex
