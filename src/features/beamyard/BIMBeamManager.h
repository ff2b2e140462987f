#pragma once

#include <features/beamyard/BeamYardRecords.h>
#include <features/beamyard/XFSMBIMBeam.h>
#include <features/common/BIMManagerBase.h>

#include <cstdint>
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
class BIMBeamManager : public BIMManagerBase {
    ORVEX_COMPONENT_NOCLONE(BIMBeamManager)
public:
    static constexpr int32_t kManagerId = 10000;
    int32_t ManagerId() const override { return kManagerId; }

    // The start-up task: the configuration address prefix has arrived.
    static constexpr const char* WAIT_CONFIG_PREFIX = "BIMBeamManager";

    BIMBeamManager();

    const std::shared_ptr<BIMBeamConfig>& Config() const { return m_Config; }
    const XFSMBIMBeam& FSM() const { return m_FSMBIMBeam; }
    size_t CachedBedCount() const { return m_DictBedInfoData.size(); }
    bool BedRequestInFlight() const { return m_BedInfoRequest != nullptr; }

protected:
    void OnAwake() override;
    void Update() override;
    void OnConfigLoaded(const Body& text) override;

private:
    void ChangeFSMStateBIMBeam(int32_t, QMsg& msg);
    void RequestQueryWisdomBeamPieceInfo(int32_t, QMsg& msg);
    void RequestQueryWisdomBeamFieldPieceStat(int32_t, QMsg& msg);
    void RequestQueryWisdomBedPieceInfo(int32_t, QMsg& msg);
    void Reset(int32_t, QMsg& msg);

    void OnBedLoaded(const std::shared_ptr<UI_BedInfoData>& data, const Body& reply);
    int32_t UnitProjectId() const;

    std::shared_ptr<BIMBeamConfig> m_Config;
    XFSMBIMBeam m_FSMBIMBeam;
    std::shared_ptr<XHttpRequest> m_BedInfoRequest;
    // Beds already fetched, by the bed's scene node.
    std::map<const Node*, std::shared_ptr<UI_BedInfoData>> m_DictBedInfoData;
};

} // namespace orvex
