/*
 * Picks the bed's number and count label by bed type, writes up to two lines from them and, on a
 * press, sends the held record out as JSON.
 */
#include <features/beamyard/UI_BedInfo.h>

#include <engine/core/Str.h>
#include <engine/json/JsonRecord.h>
#include <engine/scene/Node.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>

namespace orvex {

void UI_BedInfo::FillLines(const UI_BedInfoData& data) {
    // Both stay null for a bed type outside the three cases, and then no line is written. They are
    // set together, so the check on number below covers countLabel too.
    const char* countLabel = nullptr;
    const std::string* number = nullptr;
    switch (data.bedType) {
    case BedType::Store:
        number = &data.daily_progress_info_cl_num;
        countLabel = "存梁数量：";
        break;
    case BedType::Normal:
        number = &data.daily_progress_info_lm_num;
        countLabel = "制梁数量：";
        break;
    case BedType::SteelBinding:
        number = &data.daily_progress_info_bz_num;
        countLabel = "绑扎数量：";
        break;
    }
    if (number) {
        AddLine("台座编号：" + *number);
        if (data.hasResult) AddLine(countLabel + ToText(data.result.total_count));
    }
    // The button stays below the lines.
    if (Button_Check) Button_Check->GetNode()->SetAsLastSibling();
}

void UI_BedInfo::OnButtonCheck() {
    if (!m_Data) return;
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(APICommand::ShowBedDetail, Body(ToJson(*m_Data)))));
}

} // namespace orvex
