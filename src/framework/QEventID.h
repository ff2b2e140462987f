#pragma once

#include <engine/core/EnumName.h>
#include <framework/events/BeamEvents.h>
#include <framework/events/BridgeEvents.h>
#include <framework/events/CameraEvents.h>
#include <framework/events/CoreEvents.h>
#include <framework/events/GisEvents.h>
#include <framework/events/OrganizationEvents.h>
#include <framework/events/PredictionEvents.h>
#include <framework/events/TrafficEvents.h>
#include <framework/events/TunnelEvents.h>

#include <cstdint>
#include <string>

namespace orvex {

// Application events. Each block of 1000 IDs belongs to one manager; delivery goes by exact ID.
// Each block's list lives in its own file under events/, so a feature's new event touches only
// its own list.
#define ORVEX_EVENTS_ALL(X)                                                                        \
    ORVEX_EVENTS_CORE(X)                                                                           \
    ORVEX_EVENTS_GIS(X)                                                                            \
    ORVEX_EVENTS_BRIDGE(X)                                                                         \
    ORVEX_EVENTS_TUNNEL(X)                                                                         \
    ORVEX_EVENTS_BEAM(X)                                                                           \
    ORVEX_EVENTS_ORGANIZATION(X)                                                                   \
    ORVEX_EVENTS_TRAFFIC(X)                                                                        \
    ORVEX_EVENTS_PREDICTION(X)

ORVEX_ENUM(QEventID, int32_t, ORVEX_EVENTS_ALL)

// The camera manager's events share the bus with QEventID.
ORVEX_ENUM(QEventIDCamera, int32_t, ORVEX_EVENTS_CAMERA)

// Manager IDs of the framework itself and the UI manager; one block is QMsgSpan::Count wide.
struct QMgrID {
    static constexpr int32_t Framework = 0;
    static constexpr int32_t UI = 1000;
};
struct QMsgSpan {
    static constexpr int32_t Count = 1000;
};

// An event ID as handlers register and senders name it: any value of QEventID or
// QEventIDCamera (or a plain number), remembering how to print its name.
struct EventKey {
    int32_t id;
    std::string (*name)(int32_t);

    EventKey(QEventID e) : id(static_cast<int32_t>(e)), name(&NameOf<QEventID>) {}
    EventKey(QEventIDCamera e) : id(static_cast<int32_t>(e)), name(&NameOf<QEventIDCamera>) {}
    explicit EventKey(int32_t raw) : id(raw), name(&NameOfRaw) {}

    std::string Name() const { return name(id); }

private:
    template <class E>
    static std::string NameOf(int32_t v) {
        return EnumToString(static_cast<E>(v));
    }
    static std::string NameOfRaw(int32_t v);
};

} // namespace orvex
