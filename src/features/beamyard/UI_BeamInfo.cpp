#include <features/beamyard/UI_BeamInfo.h>

#include <engine/json/JsonRecord.h>
#include <engine/physics/CameraMath.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/beamyard/BeamYardRecords.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>

namespace orvex {

namespace {
// The time of a step, for the steps that have one (1 to 7).
const std::string* StepTime(const QueryWisdomBeamPieceInfoResult& r) {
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
    static const BindingTable t = {
        ORVEX_BIND(UI_BeamInfo, LayoutGroup_Content),
        ORVEX_BIND(UI_BeamInfo, Text_Content),
        ORVEX_BIND(UI_BeamInfo, Button_Check),
        ORVEX_BIND(UI_BeamInfo, Button_Detail),
    };
    return t;
}

void UI_BeamInfo::OnInit(const Body&) {
    m_RectTransform = RectTransform::Of(GetNode());
    if (Text_Content) {
        Text_Content->GetNode()->SetParent(GetNode(), false);
        Text_Content->GetNode()->SetActive(false);
    }
    if (Button_Check) Button_Check->m_OnClick.AddListener({this, &UI_BeamInfo::OnCheck});
    if (Button_Detail) Button_Detail->m_OnClick.AddListener({this, &UI_BeamInfo::OnDetail});
    Hide();
}

void UI_BeamInfo::RegisterUIEvent() {
    RegisterEvent<&UI_BeamInfo::OnShowInfoPanel>(QEventID::ShowInfoPanel);
    RegisterEvent<&UI_BeamInfo::OnHideInfoPanel>(QEventID::HideInfoPanel);
}

std::vector<std::string> UI_BeamInfo::Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : m_TextContentList)
        if (Node* n = line.Get())
            if (Text* t = n->GetComponent<Text>()) lines.push_back(t->GetText());
    return lines;
}

void UI_BeamInfo::OnShowInfoPanel(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<UI_BeamInfoData>();
    // A bed's or a bridge component's record goes to another panel: this one gets out of the way.
    if (!data) {
        Hide();
        return;
    }
    m_Data = data;
    Show();
    ClearLines();
    const QueryWisdomBeamPieceInfoResult& r = data->result;
    // A field the server left empty gives no line.
    auto line = [this](const char* label, const std::string& value, const char* unit = "") {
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
        button->SetAsLastSibling();
    }
    if (Button_Detail) Button_Detail->GetNode()->SetAsLastSibling();

    m_Unit = data->unitTransform;
    m_AnchorPosition = Vec3(0.0f);
    Follow();
}

void UI_BeamInfo::AddLine(const std::string& text) {
    if (!Text_Content || !LayoutGroup_Content) return;
    Node* line = GetWorld()->Instantiate(*Text_Content->GetNode(), LayoutGroup_Content->GetNode());
    if (Text* t = line->GetComponent<Text>()) t->SetText(text);
    line->SetActive(true);
    m_TextContentList.push_back(line);
}

void UI_BeamInfo::ClearLines() {
    World* world = GetWorld();
    for (auto& line : m_TextContentList)
        if (Node* n = line.Get()) {
            n->SetParent(nullptr, false);
            world->Destroy(n);
        }
    m_TextContentList.clear();
}

void UI_BeamInfo::OnHideInfoPanel(int32_t, QMsg&) { Hide(); }

void UI_BeamInfo::OnCheck() {
    if (!m_Data) return;
    SendEvent(QEventID::ChangeFSMStateBIMBeam,
              Body(XFSMStateDataBIMBeam::Allocate(XFSMStateBIMBeam::Check, Body(m_Data))));
}

void UI_BeamInfo::OnDetail() {
    if (!m_Data) return;
    SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(APICommand::ShowBeamDetail,
                                                                   Body(ToJson(m_Data->result)))));
}

void UI_BeamInfo::LateUpdate() { Follow(); }

void UI_BeamInfo::Follow() {
    Node* unit = m_Unit.Get();
    RectTransform* rect = m_RectTransform.Get();
    if (!unit || !rect) return;
    Camera* camera = CameraMath::MainCamera(*GetWorld());
    if (!camera) return;
    const Vec3 world = unit->GetTransform().TransformPoint(m_AnchorPosition);
    const Vec3 screen = CameraMath::WorldToScreenPoint(*camera, world);
    rect->SetAnchoredPosition({screen.x, screen.y});
}

} // namespace orvex
