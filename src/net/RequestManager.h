#pragma once

#include <engine/json/JsonRecord.h>
#include <framework/QMgrBehaviour.h>
#include <net/records/NetRecords.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace orvex {

class QMsg;

// The catalogue of server operations: when the user data arrives it installs the three values
// of the token header, builds the address of every operation and registers which response
// record each address returns. Feature managers ask it for an operation's address and post
// their request record there.
class RequestManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(RequestManager)
public:
    static constexpr int32_t kManagerId = 11000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr std::string_view URL_USERID = "userid";
    static constexpr std::string_view URL_PALTFORM = "platform";
    static constexpr std::string_view URL_DEVICE = "dev";
    static constexpr std::string_view INSIDE_EVENT = "RequestManager";

    // The catalogue registered in the framework.
    static RequestManager* Instance();

    // The address of an operation; empty (logged) when it has none.
    std::string GetUrl(PostUrl postUrl) const;
    void BindAllProtocals();
    void BindProtocal(PostUrl postUrlType, const RecordClass& type);

    const std::map<PostUrl, std::string>& PostUrlDict() const { return m_PostUrlDict; }
    const std::shared_ptr<UserData>& GetUserData() const { return m_UserData; }

protected:
    void OnAwake() override;

private:
    void OnSetUserData(int32_t eventId, QMsg& msg);

    std::map<PostUrl, std::string> m_PostUrlDict;
    std::shared_ptr<UserData> m_UserData;
};

} // namespace orvex
