/*
 * Builds a constant table with one row per manager and answers two questions from it: what to
 * create, and whom start-up waits for. Each row pairs a manager's ID with plain function pointers
 * stamped out from templates, so a caller can create managers and views through an XFramework
 * without naming their types. ManagerTable() hands out the rows in declaration order, while
 * WaitedManagerIds() reorders the awaited ones by rank. The ID and rank rules are checked during
 * compilation.
 */
#include <app/ManagerTable.h>

#include <app/APIManager.h>
#include <app/SceneManager.h>
#include <app/SystemManager.h>
#include <content/CameraManager.h>
#include <features/beamyard/BIMBeamManager.h>
#include <features/beamyard/BIMBeamView.h>
#include <features/bridge/BIMBridgeManager.h>
#include <features/bridge/BIMBridgeView.h>
#include <features/gis/GisManager.h>
#include <features/gis/GisView.h>
#include <features/organization/OrganizationManager.h>
#include <features/organization/OrganizationView.h>
#include <features/prediction/TunnelPredictionManager.h>
#include <features/prediction/TunnelPredictionView.h>
#include <features/traffic/TrafficAssuranceManager.h>
#include <features/traffic/TrafficAssuranceView.h>
#include <features/tunnel/BIMTunnelManager.h>
#include <features/tunnel/BIMTunnelView.h>
#include <framework/XFramework.h>
#include <net/RequestManager.h>

#include <algorithm>
#include <type_traits>

namespace orvex {

namespace {

constexpr int32_t NOT_AWAITED = 0;

template <class M>
void CreateManagerOf(XFramework& fw) {
    fw.CreateManager<M>();
}

template <class V>
void CreateViewOf(XFramework& fw) {
    fw.CreateView<V>();
}

template <class M, class V = void>
constexpr ManagerEntry Row(int32_t waitRank) {
    // The branch must be `if constexpr`: with V left at void the other branch is discarded, so
    // V::kManagerId is never formed for a manager without a view.
    if constexpr (std::is_void_v<V>) {
        return {M::kManagerId, &CreateManagerOf<M>, nullptr, waitRank};
    } else {
        static_assert(V::kManagerId == M::kManagerId, "a view reports its own manager's ID");
        return {M::kManagerId, &CreateManagerOf<M>, &CreateViewOf<V>, waitRank};
    }
}

// Start-up waits in this order: system 2000, GIS 7000, tunnel 9000, bridge 8000, beam yard
// 10000, traffic assurance 13000, users 4000, operation catalogue 11000, geology prediction
// 14000. A row's rank is its place in that order, so a feature's row keeps the wait order
// whichever of the others are built.
constexpr ManagerEntry MANAGERS[] = {
    Row<APIManager>(NOT_AWAITED),
    Row<SystemManager>(1),
    Row<UserManager>(7),
    Row<SceneManager>(NOT_AWAITED),
    Row<CameraManager>(NOT_AWAITED),
    Row<GisManager, GisView>(2),
    Row<BIMBridgeManager, BIMBridgeView>(4),
    Row<BIMTunnelManager, BIMTunnelView>(3),
    Row<BIMBeamManager, BIMBeamView>(5),
    Row<RequestManager>(8),
    Row<OrganizationManager, OrganizationView>(NOT_AWAITED),
    Row<TrafficAssuranceManager, TrafficAssuranceView>(6),
    Row<TunnelPredictionManager, TunnelPredictionView>(9),
};

constexpr bool IdsAndRanksAreUnique() {
    for (const ManagerEntry& a : MANAGERS)
        for (const ManagerEntry& b : MANAGERS) {
            // Rows are told apart by address, so a row is skipped only against itself and two
            // separate rows with equal IDs still fail.
            if (&a == &b) continue;
            if (a.id == b.id) return false;
            if (a.waitRank != NOT_AWAITED && a.waitRank == b.waitRank) return false;
        }
    return true;
}
static_assert(IdsAndRanksAreUnique(), "every manager has its own ID and its own place in the wait");

} // namespace

// The span points at static storage, so it stays valid for the whole run.
std::span<const ManagerEntry> ManagerTable() { return MANAGERS; }

std::vector<int32_t> WaitedManagerIds() {
    std::vector<const ManagerEntry*> waited;
    for (const ManagerEntry& e : MANAGERS)
        if (e.waitRank != NOT_AWAITED) waited.push_back(&e);
    // std::sort is not stable, but awaited ranks are unique, so the result does not depend on the
    // table order.
    std::sort(waited.begin(), waited.end(), [](const ManagerEntry* a, const ManagerEntry* b) {
        return a->waitRank < b->waitRank;
    });
    std::vector<int32_t> ids;
    ids.reserve(waited.size());
    for (const ManagerEntry* e : waited) ids.push_back(e->id);
    return ids;
}

} // namespace orvex
