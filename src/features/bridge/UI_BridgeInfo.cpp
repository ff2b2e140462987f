#include <features/bridge/UI_BridgeInfo.h>

#include <engine/physics/CameraMath.h>
#include <engine/render/Mesh.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/bridge/BridgeRecords.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>

namespace orvex {

const BindingTable& UI_BridgeInfo::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_BridgeInfo, LayoutGroup_Content),
        ORVEX_BIND(UI_BridgeInfo, Text_Content),
        ORVEX_BIND(UI_BridgeInfo, Button_Check),
    };
    return t;
}

void UI_BridgeInfo::OnInit(const Body&) {
    m_RectTransform = RectTransform::Of(GetNode());
    if (Text_Content) {
        Text_Content->GetNode()->SetParent(GetNode(), false);
        Text_Content->GetNode()->SetActive(false);
    }
    if (Button_Check) Button_Check->m_OnClick.AddListener({this, &UI_BridgeInfo::OnCheck});
    Hide();
}

void UI_BridgeInfo::RegisterUIEvent() {
    RegisterEvent<&UI_BridgeInfo::OnShowInfoPanel>(QEventID::ShowInfoPanel);
    RegisterEvent<&UI_BridgeInfo::OnHideInfoPanel>(QEventID::HideInfoPanel);
}

std::vector<std::string> UI_BridgeInfo::Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : m_TextContentList)
        if (Node* n = line.Get())
            if (Text* t = n->GetComponent<Text>()) lines.push_back(t->GetText());
    return lines;
}

void UI_BridgeInfo::OnShowInfoPanel(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<UI_BridgeInfoData>();
    // The beam yard's records go to its own panels: this one just gets out of the way.
    if (!data) {
        Hide();
        return;
    }
    m_Data = data;
    Show();
    World* world = GetWorld();
    for (auto& line : m_TextContentList)
        if (Node* n = line.Get()) {
            n->SetParent(nullptr, false);
            world->Destroy(n);
        }
    m_TextContentList.clear();

    AddLine("构件类型：" + BridgeUnitType_CN(data->bridge_component_type));
    AddLine("构件编号：" + data->bridge_component_number);
    const auto& r = data->result;
    if (r.rate_daily_progress_detail_day.empty()) {
        AddLine("完成状态：未完成");
    } else {
        AddLine("完成时间：" + r.rate_daily_progress_detail_day);
        AddLine("施工人员：" + r.rate_daily_progress_detail_construction);
        AddLine("监理人员：" + r.rate_daily_progress_detail_supervision);
        AddLine("施工时间：" + r.rate_daily_progress_detail_date);
    }
    if (Button_Check) {
        Node* button = Button_Check->GetNode();
        button->SetActive(data->bridge_component_type == BridgeUnitType::YZL);
        button->SetAsLastSibling();
    }

    m_Unit = data->unitTransform;
    if (Node* unit = m_Unit.Get()) {
        // The top corner of the component's mesh, in its own space.
        m_AnchorPosition = Vec3(0.0f);
        if (auto* filter = unit->GetComponent<MeshFilter>(); filter && filter->m_Mesh) {
            const Bounds& b = filter->m_Mesh->bounds;
            if (!b.IsEmpty()) m_AnchorPosition = b.Center() + b.Size() * 0.5f;
        }
        Follow();
    }
}

void UI_BridgeInfo::AddLine(const std::string& text) {
    if (!Text_Content || !LayoutGroup_Content) return;
    Node* line = GetWorld()->Instantiate(*Text_Content->GetNode(), LayoutGroup_Content->GetNode());
    if (Text* t = line->GetComponent<Text>()) t->SetText(text);
    line->SetActive(true);
    m_TextContentList.push_back(line);
}

void UI_BridgeInfo::OnHideInfoPanel(int32_t, QMsg&) { Hide(); }

void UI_BridgeInfo::OnCheck() {
    if (!m_Data) return;
    SendEvent(QEventID::ChangeFSMStateBIMBridge,
              Body(XFSMStateDataBIMBridge::Allocate(XFSMStateBIMBridge::Check, Body(m_Data))));
}

void UI_BridgeInfo::LateUpdate() { Follow(); }

void UI_BridgeInfo::Follow() {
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
