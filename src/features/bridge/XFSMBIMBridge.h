#pragma once

#include <features/bridge/BridgeRecords.h>
#include <framework/XFSM.h>

namespace orvex {

// The bridge sub-state machine: Idle until the scene has loaded, Roaming while the user looks
// around, Check while a precast beam is inspected close up. Check is entered and left only
// from Roaming; entering and leaving it send EnableCheckMode and DisableCheckMode with the
// request's data.
class XFSMBIMBridge : public XFSM<XFSMStateBIMBridge> {
public:
    XFSMBIMBridge();
};

} // namespace orvex
