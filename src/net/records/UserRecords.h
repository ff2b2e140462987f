#pragma once

#include <engine/json/JsonRecord.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orvex {

// Client platform codes the host puts in UserData.platform (sent in the token header).
enum class PlatformType : int32_t {
    POSTMAN = 1,
    WEB = 2,
    IOS = 3,
    ANDROID = 4,
    ORVEX = 5,
};

// The user data the host hands over as JSON text.
struct UserData {
    std::string userid;
    int32_t platform = 0;
    int32_t organ_id = 0;
    int32_t organ_node = 0;
    std::string config_gis;
    std::string authority; // rights as a string of binary digits
    ORVEX_RECORD(UserData, userid, platform, organ_id, organ_node, config_gis, authority)
};

// The user data of a SetUserData body (the host's JSON text), or null with the reader's error
// logged. Every manager that takes the user data reads it this way.
inline std::shared_ptr<UserData> ReadUserData(const Body& body) {
    return ReadJsonBody<UserData>(body);
}

} // namespace orvex
