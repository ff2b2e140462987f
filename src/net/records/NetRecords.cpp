#include <net/records/NetRecords.h>

namespace orvex {

namespace {
template <class... T>
void AddAll() {
    (RecordRegistry::Add<T>(), ...);
}
} // namespace

void RegisterNetRecords() {
    AddAll<UserData, XHttpResponseData, XHttpResponseDataSplit,
           QueryAllUnitProjectInfoRequest, QueryAllUnitProjectInfoResponse,
           TunnelBuildSummaryRequest, TunnelBuildSummaryResponse,
           QueryProjectInfoBridgeProjectRequest, QueryProjectInfoBridgeProjectResponse,
           QueryProgressRateSummaryRequest, QueryProgressRateSummaryResponse,
           QueryRoadBaseBuildStatRequest, QueryRoadBaseBuildStatResponse,
           QueryWisdomBeamBeamFieldSummaryRequest, QueryWisdomBeamBeamFieldSummaryResponse,
           QueryProjectInfoBridgeComponentRateDailyDetailRequest,
           QueryProjectInfoBridgeComponentRateDailyDetailResponse,
           QueryInspectionRectificationUnitRequest, QueryInspectionRectificationUnitResponse,
           QueryWisdomBeamFieldPieceStatRequest, QueryWisdomBeamFieldPieceStatResponse,
           QueryWisdomBeamPieceInfoRequest, QueryWisdomBeamPieceInfoResponse,
           QueryProjectInfoProjectBuildRockRequest, QueryProjectInfoProjectBuildRockResponse,
           QueryGeologyPredictRequest, QueryGeologyPredictResponse,
           QueryYsyVideoListRequest, QueryYsyVideoListResponse>();
}

} // namespace orvex
