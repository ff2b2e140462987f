#include <features/bridge/XFSMBIMBridge.h>

#include <engine/core/Log.h>
#include <framework/QEventID.h>
#include <framework/XFramework.h>

namespace orvex {

namespace {
constexpr const char* LOG_CHANGE = "Change FSM BIMBridge state : ";

class StateBIMBridgeIdle : public XFSMStateBase<XFSMStateBIMBridge> {
public:
    StateBIMBridgeIdle() : XFSMStateBase(XFSMStateBIMBridge::Idle) {}
};

class StateBIMBridgeRoaming : public XFSMStateBase<XFSMStateBIMBridge> {
public:
    StateBIMBridgeRoaming() : XFSMStateBase(XFSMStateBIMBridge::Roaming) {}
};

// The views act on check mode only while their own scene is initialised.
class StateBIMBridgeCheck : public XFSMStateBase<XFSMStateBIMBridge> {
public:
    StateBIMBridgeCheck() : XFSMStateBase(XFSMStateBIMBridge::Check) {}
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

XFSMBIMBridge::XFSMBIMBridge()
    : XFSM([](XFSMStateBIMBridge from, XFSMStateBIMBridge to) {
          Log::Info(LOG_CHANGE + EnumToString(from) + " -> " + EnumToString(to));
      }) {
    using S = XFSMStateBIMBridge;
    AddState(std::make_unique<StateBIMBridgeIdle>());
    AddState(std::make_unique<StateBIMBridgeRoaming>());
    AddState(std::make_unique<StateBIMBridgeCheck>());
    AddTransition(S::Idle, S::Roaming);
    AddTransition(S::Roaming, S::Check);
    AddTransition(S::Check, S::Roaming);
    AddTransition(S::Roaming, S::Idle);
}

} // namespace orvex
