#include <features/beamyard/UI_BedInfo.h>

#include <engine/core/Str.h>
#include <engine/json/JsonRecord.h>
#include <engine/physics/CameraMath.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/beamyard/BeamYardRecords.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>

namespace orvex {

const BindingTable& UI_BedInfo::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_BedInfo, LayoutGroup_Content),
        ORVEX_BIND(UI_BedInfo, Text_Content),
        ORVEX_BIND(UI_BedInfo, Button_Check),
    };
    return t;
}

void UI_BedInfo::OnInit(const Body&) {
    m_RectTransform = RectTransform::Of(GetNode());
    if (Text_Content) {
        Text_Content->GetNode()->SetParent(GetNode(), false);
        Text_Content->GetNode()->SetActive(false);
    }
    if (Button_Check) Button_Check->m_OnClick.AddListener({this, &UI_BedInfo::OnDetail});
    Hide();
}

void UI_BedInfo::RegisterUIEvent() {
    RegisterEvent<&UI_BedInfo::OnShowInfoPanel>(QEventID::ShowInfoPanel);
    RegisterEvent<&UI_BedInfo::OnHideInfoPanel>(QEventID::HideInfoPanel);
}

std::vector<std::string> UI_BedInfo::Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : m_TextContentList)
        if (Node* n = line.Get())
            if (Text* t = n->GetComponent<Text>()) lines.push_back(t->GetText());
    return lines;
}

void UI_BedInfo::OnShowInfoPanel(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<UI_BedInfoData>();
    // A beam's or a bridge component's record goes to another panel: this one gets out of the way.
    if (!data) {
        Hide();
        return;
    }
    m_Data = data;
    Show();
    ClearLines();
    const char* countLabel = nullptr;
    const std::string* number = nullptr;
    switch (data->bedType) {
    case BedType::Store:
        number = &data->daily_progress_info_cl_num;
        countLabel = "存梁数量：";
        break;
    case BedType::Normal:
        number = &data->daily_progress_info_lm_num;
        countLabel = "制梁数量：";
        break;
    case BedType::SteelBinding:
        number = &data->daily_progress_info_bz_num;
        countLabel = "绑扎数量：";
        break;
    }
    if (number) {
        AddLine("台座编号：" + *number);
        if (data->hasResult) AddLine(countLabel + ToText(data->result.total_count));
    }
    m_Unit = data->unitTransform;
    m_AnchorPosition = Vec3(0.0f);
    Follow();
}

void UI_BedInfo::AddLine(const std::string& text) {
    if (!Text_Content || !LayoutGroup_Content) return;
    Node* line = GetWorld()->Instantiate(*Text_Content->GetNode(), LayoutGroup_Content->GetNode());
    if (Text* t = line->GetComponent<Text>()) t->SetText(text);
    line->SetActive(true);
    m_TextContentList.push_back(line);
    // The button stays below the lines.
    if (Button_Check) Button_Check->GetNode()->SetAsLastSibling();
}

void UI_BedInfo::ClearLines() {
    World* world = GetWorld();
    for (auto& line : m_TextContentList)
        if (Node* n = line.Get()) {
            n->SetParent(nullptr, false);
            world->Destroy(n);
        }
    m_TextContentList.clear();
}

void UI_BedInfo::OnHideInfoPanel(int32_t, QMsg&) { Hide(); }

void UI_BedInfo::OnDetail() {
    if (!m_Data) return;
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(APICommand::ShowBedDetail, Body(ToJson(*m_Data)))));
}

void UI_BedInfo::LateUpdate() { Follow(); }

void UI_BedInfo::Follow() {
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
