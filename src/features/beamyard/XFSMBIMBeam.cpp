#include <features/beamyard/XFSMBIMBeam.h>

#include <engine/core/Log.h>
#include <framework/QEventID.h>
#include <framework/XFramework.h>

namespace orvex {

namespace {
constexpr const char* LOG_CHANGE = "Change FSM BIMBeam state : ";

class StateBIMBeamIdle : public XFSMStateBase<XFSMStateBIMBeam> {
public:
    StateBIMBeamIdle() : XFSMStateBase(XFSMStateBIMBeam::Idle) {}
};

class StateBIMBeamRoaming : public XFSMStateBase<XFSMStateBIMBeam> {
public:
    StateBIMBeamRoaming() : XFSMStateBase(XFSMStateBIMBeam::Roaming) {}
};

// The yard and bridge views act on check mode only while their own scene is initialised.
class StateBIMBeamCheck : public XFSMStateBase<XFSMStateBIMBeam> {
public:
    StateBIMBeamCheck() : XFSMStateBase(XFSMStateBIMBeam::Check) {}
    void OnEnterState(const Body& param) override {
        if (XFramework* fw = XFramework::Instance())
            fw->SendEvent(QEventID::EnableCheckMode, param);
    }
    void OnExitState(const Body& param) override {
        if (XFramework* fw = XFramework::Instance())
            fw->SendEvent(QEventID::DisableCheckMode, param);
    }
};
} // namespace

XFSMBIMBeam::XFSMBIMBeam()
    : XFSM([](XFSMStateBIMBeam from, XFSMStateBIMBeam to) {
          Log::Info(LOG_CHANGE + EnumToString(from) + " -> " + EnumToString(to));
      }) {
    using S = XFSMStateBIMBeam;
    AddState(std::make_unique<StateBIMBeamIdle>());
    AddState(std::make_unique<StateBIMBeamRoaming>());
    AddState(std::make_unique<StateBIMBeamCheck>());
    AddTransition(S::Idle, S::Roaming);
    AddTransition(S::Roaming, S::Check);
    AddTransition(S::Check, S::Roaming);
    AddTransition(S::Roaming, S::Idle);
}

} // namespace orvex
