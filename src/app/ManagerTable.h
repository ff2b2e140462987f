#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

class XFramework;

// One manager the viewer creates: its own ID constant, how to create it (and its view, when it
// has one) and its place in the system manager's start-up wait.
struct ManagerEntry {
    int32_t id;
    void (*createManager)(XFramework&);
    void (*createView)(XFramework&); // null: the manager has no view
    int32_t waitRank;                // 0: start-up does not wait for it; else its place in the wait
};

// Every manager of this build, in creation order: each one's handlers exist before the next one
// is created. Views are created after all managers, in the same order; view IDs count from 0.
// This table is the one place that names the features: creation, the system manager's waiting
// list and the start-up wait all come from it, so they cannot disagree.
std::span<const ManagerEntry> ManagerTable();

// The IDs the system manager waits for at start-up (itself included), in wait order.
std::vector<int32_t> WaitedManagerIds();

} // namespace orvex
