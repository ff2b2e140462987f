#pragma once

#include <engine/core/EnumName.h>
#include <engine/core/Log.h>
#include <framework/QEventID.h>
#include <framework/XFSM.h>
#include <framework/XFramework.h>

#include <memory>
#include <string>

namespace orvex {

// The sub-state machine the bridge and the beam yard share: Idle until the scene has loaded,
// Roaming while the user looks around, Check while a picked piece is inspected close up.
// Check is entered and left only from Roaming; entering and leaving it send EnableCheckMode
// and DisableCheckMode with the request's data (the views act on them only while their own
// scene is initialised). S is the feature's own state enumeration with Idle, Roaming and
// Check; every change is logged as `logChange` + "from -> to".
template <class S>
class XFSMRoamingCheck : public XFSM<S> {
public:
    explicit XFSMRoamingCheck(const char* logChange)
        : XFSM<S>([logChange](S from, S to) {
              Log::Info(logChange + EnumToString(from) + " -> " + EnumToString(to));
          }) {
        this->AddState(std::make_unique<Plain>(S::Idle));
        this->AddState(std::make_unique<Plain>(S::Roaming));
        this->AddState(std::make_unique<Check>());
        this->AddTransition(S::Idle, S::Roaming);
        this->AddTransition(S::Roaming, S::Check);
        this->AddTransition(S::Check, S::Roaming);
        this->AddTransition(S::Roaming, S::Idle);
    }

private:
    class Plain : public XFSMStateBase<S> {
    public:
        explicit Plain(S state) : XFSMStateBase<S>(state) {}
    };
    class Check : public XFSMStateBase<S> {
    public:
        Check() : XFSMStateBase<S>(S::Check) {}
        void OnEnterState(const Body& param) override {
            if (XFramework* fw = XFramework::Instance())
                fw->SendEvent(QEventID::EnableCheckMode, param);
        }
        void OnExitState(const Body& param) override {
            if (XFramework* fw = XFramework::Instance())
                fw->SendEvent(QEventID::DisableCheckMode, param);
        }
    };
};

} // namespace orvex
