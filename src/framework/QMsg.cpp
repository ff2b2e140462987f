#include <framework/QEventID.h>
#include <framework/QMsg.h>

namespace orvex {

std::string EventKey::NameOfRaw(int32_t v) {
    // A raw number prints as the application event of that value when it has a name.
    return EnumToString(static_cast<QEventID>(v));
}

} // namespace orvex
