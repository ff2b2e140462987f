#pragma once

// Every record of the server protocol.
#include <net/records/BeamRecords.h>
#include <net/records/BridgeRecords.h>
#include <net/records/InspectionRecords.h>
#include <net/records/PostUrl.h>
#include <net/records/RoadRecords.h>
#include <net/records/TunnelRecords.h>
#include <net/records/UnitProjectRecords.h>
#include <net/records/UserRecords.h>

namespace orvex {

// Adds every request and response record class of the protocol to the RecordRegistry, so an
// operation's classes can be found by name. Safe to call more than once.
void RegisterNetRecords();

} // namespace orvex
