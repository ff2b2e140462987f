#pragma once

#include <features/bridge/BridgeRecords.h>
#include <features/common/XFSMRoamingCheck.h>

namespace orvex {

// The bridge sub-state machine (Check: a precast beam inspected close up).
class XFSMBIMBridge : public XFSMRoamingCheck<XFSMStateBIMBridge> {
public:
    XFSMBIMBridge();
};

} // namespace orvex
