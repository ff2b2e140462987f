#pragma once

#include <framework/XFSM.h>
#include <framework/XFSMStateData.h>

namespace orvex {

// The top-level state machine: which feature scene is active. Each state's enter action starts
// its feature (Init event with the change's parameter), its exit action resets it.
class XFSMSystem : public XFSM<XFSMState> {
public:
    XFSMSystem();

private:
    void InitState();
    void InitTransition();
};

} // namespace orvex
