#include <framework/QEventID.h>
#include <framework/QMsg.h>

namespace orvex {

std::shared_ptr<QMsg> QMsg::Allocate(EventKey eventId, ::orvex::Body body, int32_t managerID) {
    std::shared_ptr<QMsg> msg = SafeObjectPool<QMsg>::Instance().Allocate();
    msg->EventID = eventId.id;
    msg->Body = std::move(body);
    msg->ManagerID = managerID;
    msg->ReuseAble = true;
    return msg;
}

std::string EventKey::NameOfRaw(int32_t v) {
    // A raw number prints as the application event of that value when it has a name.
    return EnumToString(static_cast<QEventID>(v));
}

} // namespace orvex
