#pragma once

#include <features/beamyard/BeamYardRecords.h>
#include <framework/XFSM.h>

namespace orvex {

// The yard sub-state machine: Idle until the scene has loaded, Roaming while the user looks
// around, Check while a picked beam is inspected with its steel cage. Check is entered and left
// only from Roaming; entering and leaving it send EnableCheckMode and DisableCheckMode with the
// request's data.
class XFSMBIMBeam : public XFSM<XFSMStateBIMBeam> {
public:
    XFSMBIMBeam();
};

} // namespace orvex
