/*
 * Supplies the bridge-specific parts of a record panel: the text lines, the point it is anchored
 * to and the action of its check button.
 */
#include <features/bridge/UI_BridgeInfo.h>

#include <engine/render/Mesh.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <features/bridge/BridgeRecords.h>
#include <framework/QEventID.h>

namespace orvex {

void UI_BridgeInfo::FillLines(const UI_BridgeInfoData& data) {
    AddLine("构件类型：" + BridgeUnitType_CN(data.bridge_component_type));
    AddLine("构件编号：" + data.bridge_component_number);
    const auto& r = data.result;
    // An empty day counts as not finished and gives a single status line instead of the four
    // record lines.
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
        button->SetActive(data.bridge_component_type == BridgeUnitType::YZL);
        // Done after the lines are added, so that the button ends up last among its siblings.
        button->SetAsLastSibling();
    }
}

Vec3 UI_BridgeInfo::Anchor(Node* unit) const {
    if (auto* filter = unit->GetComponent<MeshFilter>(); filter && filter->m_Mesh) {
        const Bounds& b = filter->m_Mesh->bounds;
        // Center plus half the size is the maximum corner: bounds from (0, 0, 0) to (4, 2, 6) give
        // (2, 1, 3) + (2, 1, 3) = (4, 2, 6). Empty bounds fall through to zero.
        if (!b.IsEmpty()) return b.Center() + b.Size() * 0.5f;
    }
    return Vec3(0.0f);
}

void UI_BridgeInfo::OnButtonCheck() {
    if (!m_Data) return;
    SendEvent(QEventID::ChangeFSMStateBIMBridge,
              Body(XFSMStateDataBIMBridge::Allocate(XFSMStateBIMBridge::Check, Body(m_Data))));
}

} // namespace orvex
