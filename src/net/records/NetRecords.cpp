/*
 * Registers the protocol's record classes with the RecordRegistry, once per process, by expanding
 * a single type list into one call per class.
 */
#include <net/records/NetRecords.h>

#include <mutex>

namespace orvex {

namespace {
// Folds over the comma operator, so AddAll<A, B>() runs Add<A>() and then Add<B>(), in the order
// listed.
template <class... T>
void AddAll() {
    (RecordRegistry::Add<T>(), ...);
}
} // namespace

void RegisterNetRecords() {
    static std::once_flag once;
    // Callers that arrive during the first run wait for it, so the list is complete when any call
    // returns normally.
    std::call_once(once, [] {
        // A new operation needs both its classes added here, or the lookup by name will not find
        // them. Row classes such as InspectionData are not listed; they are members of the
        // responses.
        AddAll<UserData, XHttpResponseData, XHttpResponseDataSplit, QueryAllUnitProjectInfoRequest,
               QueryAllUnitProjectInfoResponse, TunnelBuildSummaryRequest,
               TunnelBuildSummaryResponse, QueryProjectInfoBridgeProjectRequest,
               QueryProjectInfoBridgeProjectResponse, QueryProgressRateSummaryRequest,
               QueryProgressRateSummaryResponse, QueryRoadBaseBuildStatRequest,
               QueryRoadBaseBuildStatResponse, QueryWisdomBeamBeamFieldSummaryRequest,
               QueryWisdomBeamBeamFieldSummaryResponse,
               QueryProjectInfoBridgeComponentRateDailyDetailRequest,
               QueryProjectInfoBridgeComponentRateDailyDetailResponse,
               QueryInspectionRectificationUnitRequest, QueryInspectionRectificationUnitResponse,
               QueryWisdomBeamFieldPieceStatRequest, QueryWisdomBeamFieldPieceStatResponse,
               QueryWisdomBeamPieceInfoRequest, QueryWisdomBeamPieceInfoResponse,
               QueryProjectInfoProjectBuildRockRequest, QueryProjectInfoProjectBuildRockResponse,
               QueryGeologyPredictRequest, QueryGeologyPredictResponse, QueryYsyVideoListRequest,
               QueryYsyVideoListResponse>();
    });
}

} // namespace orvex
