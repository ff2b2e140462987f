#pragma once

#include <features/beamyard/BeamYardRecords.h>
#include <features/common/XFSMRoamingCheck.h>

namespace orvex {

// The yard sub-state machine (Check: a picked beam inspected with its steel cage).
class XFSMBIMBeam : public XFSMRoamingCheck<XFSMStateBIMBeam> {
public:
    XFSMBIMBeam();
};

} // namespace orvex
