/*
 * Sets up the roaming-check state machine for bridge states, with its log prefix.
 */
#include <features/bridge/XFSMBIMBridge.h>

namespace orvex {

namespace {
constexpr const char* LOG_CHANGE = "Change FSM BIMBridge state : ";
} // namespace

XFSMBIMBridge::XFSMBIMBridge() : XFSMRoamingCheck(LOG_CHANGE) {}

} // namespace orvex
