#pragma once

#include <engine/core/Body.h>
#include <engine/core/EnumName.h>
#include <framework/SafeObjectPool.h>

#include <cstdint>
#include <memory>

namespace orvex {

// The top-level states of the viewer, one per feature plus start-up and the empty scene.
#define ORVEX_XFSM_STATES(X)                                                                       \
    X(Start, 0)                                                                                    \
    X(Initialize, 1)                                                                               \
    X(Empty, 2)                                                                                    \
    X(GIS, 3)                                                                                      \
    X(BIMTunnel, 4)                                                                                \
    X(BIMBridge, 5)                                                                                \
    X(BIMBeam, 6)                                                                                  \
    X(Organization, 7)                                                                             \
    X(TrafficAssurance, 8)                                                                         \
    X(TunnelPrediction, 9)
ORVEX_ENUM(XFSMState, int32_t, ORVEX_XFSM_STATES)

// A pooled state-change request: target state and the parameter handed to the actions.
// Generic over the state enumeration so the feature machines share it.
template <class Derived, class E>
class XFSMStateDataT : public PooledRecord<Derived> {
public:
    E state = static_cast<E>(0);
    Body data;

    static std::shared_ptr<Derived> Allocate(E state, Body data = {}) {
        auto d = SafeObjectPool<Derived>::Instance().Allocate();
        d->state = state;
        d->data = std::move(data);
        return d;
    }
};

class XFSMStateData : public XFSMStateDataT<XFSMStateData, XFSMState> {
public:
    static constexpr std::string_view kTypeName = "XFSMStateData";
};

} // namespace orvex
