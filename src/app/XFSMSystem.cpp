/*
 * Describes the top-level state machine as data: ten states, each with an optional event for entry
 * and for exit, and the list of permitted changes between them. The states do no feature work
 * themselves; they send events through the framework, and the handlers of those events do it. The
 * constructor adds the states before the transitions that refer to them.
 */
#include <app/XFSMSystem.h>
#include <engine/core/Log.h>
#include <framework/XFramework.h>

#include <optional>

namespace orvex {

namespace {
constexpr const char* LOG_CHANGE = "Change FSM state : ";

// A state whose actions send one event each through the framework (manager ID 0).
class SystemState : public XFSMStateBase<XFSMState> {
public:
    SystemState(XFSMState state, std::optional<QEventID> enter, std::optional<QEventID> exit)
        : XFSMStateBase(state), m_Enter(enter), m_Exit(exit) {}
    // The change's parameter goes along with the enter event, while the exit event carries none.
    // The framework is looked up on each call, and without one the action does nothing.
    void OnEnterState(const Body& param) override {
        XFramework* fw = XFramework::Instance();
        if (m_Enter && fw) fw->SendEvent(*m_Enter, param);
    }
    void OnExitState(const Body&) override {
        XFramework* fw = XFramework::Instance();
        if (m_Exit && fw) fw->SendEvent(*m_Exit);
    }

private:
    std::optional<QEventID> m_Enter, m_Exit;
};
} // namespace

XFSMSystem::XFSMSystem()
    : XFSM([](XFSMState from, XFSMState to) {
          Log::Info(LOG_CHANGE + EnumToString(from) + " -> " + EnumToString(to));
      }) {
    InitState();
    InitTransition();
}

void XFSMSystem::InitState() {
    using S = XFSMState;
    using E = QEventID;
    // An event left at nullopt keeps that side silent: Empty announces its entry, but leaving it
    // sends nothing.
    auto add = [this](S s, std::optional<E> enter, std::optional<E> exit) {
        AddState(std::make_unique<SystemState>(s, enter, exit));
    };
    add(S::Start, std::nullopt, std::nullopt);              // StateStart
    add(S::Initialize, std::nullopt, std::nullopt);         // StateInitialize
    add(S::Empty, E::ChangeSceneToEmpty, std::nullopt);     // StateEmpty
    add(S::GIS, E::InitGIS, E::ResetGIS);                   // StateGIS
    add(S::BIMBridge, E::InitBIMBridge, E::ResetBIMBridge); // StateBIMBridge
    add(S::BIMTunnel, E::InitBIMTunnel, E::ResetBIMTunnel); // StateBIMTunnel
    add(S::BIMBeam, E::InitBIMBeam, E::ResetBIMBeam);       // StateBIMBeam
    add(S::TrafficAssurance, E::InitTrafficAssurance, E::ResetTrafficAssurance);
    add(S::Organization, E::InitOrganization, E::ResetOrganization);
    add(S::TunnelPrediction, E::InitTunnelPrediction, E::ResetTunnelPrediction);
}

void XFSMSystem::InitTransition() {
    using S = XFSMState;
    AddTransition(S::Start, S::Initialize);
    // This is the one way out of Initialize, so a feature scene can be reached only by way of
    // Empty. No transition leads back to Start or Initialize.
    AddTransition(S::Initialize, S::Empty);
    const S scenes[] = {S::Empty, S::GIS, S::BIMBridge, S::BIMTunnel, S::BIMBeam};
    const S all[] = {S::Empty,   S::GIS,          S::BIMBridge,        S::BIMTunnel,
                     S::BIMBeam, S::Organization, S::TrafficAssurance, S::TunnelPrediction};
    // The plain scenes may go anywhere, themselves included.
    for (S from : scenes)
        for (S to : all) AddTransition(from, to);
    // The three others may not re-enter themselves; the prediction cannot go to the chart.
    for (S to : all)
        if (to != S::TrafficAssurance) AddTransition(S::TrafficAssurance, to);
    for (S to : all)
        if (to != S::Organization) AddTransition(S::Organization, to);
    // Traffic assurance and organization thus have seven targets each and the prediction has six.
    // The bar is one-way: the organization may still go to the prediction.
    for (S to : all)
        if (to != S::TunnelPrediction && to != S::Organization)
            AddTransition(S::TunnelPrediction, to);
}

} // namespace orvex
