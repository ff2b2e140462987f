#pragma once

#include <features/bridge/BridgeRecords.h>
#include <features/common/InfoPanelBase.h>

namespace orvex {

// The info panel of a picked bridge component: its kind, number and daily record. It follows
// the component on screen; for a precast beam its check button opens check mode.
class UI_BridgeInfo : public RecordInfoPanel<UI_BridgeInfoData> {
    ORVEX_COMPONENT_NOCLONE(UI_BridgeInfo)
public:
    static constexpr const char* NAME = "UI_BridgeInfo";

protected:
    void FillLines(const UI_BridgeInfoData& data) override;
    // The top corner of the component's mesh; its origin without a mesh.
    Vec3 Anchor(Node* unit) const override;
    void OnButtonCheck() override;
};

} // namespace orvex
