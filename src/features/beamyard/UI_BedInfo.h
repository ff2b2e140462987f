#pragma once

#include <features/beamyard/BeamYardRecords.h>
#include <features/common/InfoPanelBase.h>

namespace orvex {

// The info panel of a picked bed: its number and, once the server answered, the number of
// beams on it. It follows the bed on screen; its button hands the bed record to the host.
class UI_BedInfo : public RecordInfoPanel<UI_BedInfoData> {
    ORVEX_COMPONENT_NOCLONE(UI_BedInfo)
public:
    static constexpr const char* NAME = "UI_BedInfo";

protected:
    void FillLines(const UI_BedInfoData& data) override;
    // The button hands the bed record to the host.
    void OnButtonCheck() override;
};

} // namespace orvex
