#pragma once

#include <features/beamyard/BeamYardRecords.h>
#include <features/beamyard/XFSMBIMBeam.h>
#include <features/common/TagRecords.h>
#include <framework/QMgrBehaviour.h>
#include <net/records/PostUrl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace orvex {

class QMsg;
class XHttpRequest;

// The manager of the precast beam yard scene: resolves the unit project the host asked for,
// downloads the yard configuration and hands it to the yard view, fetches the records the view
// asks for (every beam piece in production or storage, the yard's totals, the beams on one
// picked bed) and runs the yard sub-state machine. It owns no scene content.
class BIMBeamManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(BIMBeamManager)
public:
    static constexpr int32_t kManagerId = 10000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "BIMBeamManager";

    bool IsInit() const { return m_bInit; }
    const std::shared_ptr<BIMBeamConfig>& Config() const { return m_Config; }
    const std::shared_ptr<TagData>& CurrentTagData() const { return m_TagData; }
    const XFSMBIMBeam& FSM() const { return m_FSMBIMBeam; }
    size_t CachedBedCount() const { return m_DictBedInfoData.size(); }
    bool BedRequestInFlight() const { return m_BedInfoRequest != nullptr; }

protected:
    void OnAwake() override;
    void OnBeforeDestroy() override;
    void OnFinishAllEventsInside() override;
    void Update() override;

private:
    void InitManagerConfig(int32_t, QMsg& msg);
    void SetTagConfigToBIM(int32_t, QMsg& msg);
    void Initialize(int32_t, QMsg& msg);
    void ChangeFSMStateBIMBeam(int32_t, QMsg& msg);
    void RequestQueryWisdomBeamPieceInfo(int32_t, QMsg& msg);
    void RequestQueryWisdomBeamFieldPieceStat(int32_t, QMsg& msg);
    void RequestQueryWisdomBedPieceInfo(int32_t, QMsg& msg);
    void Reset(int32_t, QMsg& msg);

    void OnConfigLoaded(const Body& text);
    void OnBedLoaded(const std::shared_ptr<UI_BedInfoData>& data, const Body& reply);
    int32_t UnitProjectId() const;

    // Posts a request record to an operation. The request stays in the running list until it
    // completes either way; the callbacks run after it has left the list.
    template <class Request>
    std::shared_ptr<XHttpRequest> PostTracked(PostUrl op, const Request& request,
                                              std::function<void(const Body&)> onSuccees,
                                              std::function<void()> onFailed = {});
    void Untrack(const XHttpRequest* request);

    std::shared_ptr<TagDataDictionary> m_TagConfigDict = std::make_shared<TagDataDictionary>();
    std::shared_ptr<TagData> m_TagData;
    std::shared_ptr<BIMBeamConfig> m_Config;
    XFSMBIMBeam m_FSMBIMBeam;
    bool m_bInit = false;
    std::string m_UrlConfigPrefix;
    std::shared_ptr<XHttpRequest> m_BedInfoRequest;
    // Beds already fetched, by the bed's scene node.
    std::map<const Node*, std::shared_ptr<UI_BedInfoData>> m_DictBedInfoData;
    // The configuration download of the unit project being opened.
    std::shared_ptr<XHttpRequest> m_ConfigRequest;
};

} // namespace orvex
