#pragma once

#include <engine/core/Body.h>
#include <framework/QEventID.h>
#include <framework/SafeObjectPool.h>

#include <cstdint>
#include <memory>

namespace orvex {

// One event in flight. Messages come from a pool and go back to it after dispatch, so a
// handler must not keep the message; it may keep the body.
class QMsg final : public PooledRecord<QMsg> {
public:
    static constexpr std::string_view kTypeName = "QMsg";

    int32_t EventID = 0;
    bool Processed = false;
    bool ReuseAble = false;
    ::orvex::Body Body;
    int32_t ManagerID = 0;

    QMsg() = default;
    explicit QMsg(int32_t eventID) : EventID(eventID) {}

    int32_t msgId() const { return EventID; }
    int32_t GetMgrID() const { return ManagerID; }

    static std::shared_ptr<QMsg> Allocate(EventKey eventId, ::orvex::Body&& body,
                                          int32_t managerID) {
        std::shared_ptr<QMsg> msg = SafeObjectPool<QMsg>::Instance().Allocate();
        msg->EventID = eventId.id;
        msg->Body = std::move(body);
        msg->ManagerID = managerID;
        msg->ReuseAble = true;
        return msg;
    }
    static std::shared_ptr<QMsg> Allocate(EventKey eventId, const ::orvex::Body& body,
                                          int32_t managerID) {
        return Allocate(eventId, ::orvex::Body(body), managerID);
    }

    void OnRecycled() override {
        Body.Reset();
        Processed = false;
    }
};

} // namespace orvex
