/*
 * Hands the shared roaming-check machine the yard's own text for state changes.
 */
#include <features/beamyard/XFSMBIMBeam.h>

namespace orvex {

namespace {
constexpr const char* LOG_CHANGE = "Change FSM BIMBeam state : ";
} // namespace

XFSMBIMBeam::XFSMBIMBeam() : XFSMRoamingCheck(LOG_CHANGE) {}

} // namespace orvex
