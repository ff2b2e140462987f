#pragma once

#include <features/beamyard/BeamYardRecords.h>
#include <features/common/InfoPanelBase.h>

namespace orvex {

// The info panel of a picked beam: its bridge, serial, kind, length, concrete strength and the
// time of its current step. It follows the beam on screen; its check button opens check mode
// (not for a beam in steel binding) and its detail button hands the record to the host.
class UI_BeamInfo : public RecordInfoPanel<UI_BeamInfoData> {
    ORVEX_COMPONENT_NOCLONE(UI_BeamInfo)
public:
    static constexpr const char* NAME = "UI_BeamInfo";

    Ref<Button> Button_Detail;

    static const BindingTable& BindingFields();

protected:
    void OnInit(const Body& uiData) override;
    void FillLines(const UI_BeamInfoData& data) override;
    void OnButtonCheck() override;
    void OnDetail();
};

} // namespace orvex
