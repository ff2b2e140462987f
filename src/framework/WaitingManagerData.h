#pragma once

#include <framework/SafeObjectPool.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace orvex {

// The body of OnInitAnotherManager: which manager finished its start-up, for whom, and whether
// it succeeded. Returned to its pool by the manager it was meant for.
class WaitingManagerData : public PooledRecord<WaitingManagerData> {
public:
    static constexpr std::string_view kTypeName = "WaitingManagerData";

    int32_t senderMgrID = 0;
    int32_t receiverMgrID = -1;
    bool bSuccees = false;

    static std::shared_ptr<WaitingManagerData> Allocate(int32_t senderMgrID, bool bSuccees,
                                                        int32_t receiverMgrID = -1) {
        auto d = SafeObjectPool<WaitingManagerData>::Instance().Allocate();
        d->senderMgrID = senderMgrID;
        d->bSuccees = bSuccees;
        d->receiverMgrID = receiverMgrID;
        return d;
    }
};

} // namespace orvex
