/*
 * When user data arrives, this code stores it, passes three header values to the HTTP scheduler
 * and, on the first arrival, builds the table from operation to URL that GetUrl reads. The same
 * URL strings key the response classes in XHttpManager, so a request must be posted to exactly the
 * string GetUrl returns. The scheduler's prefix is copied into each URL at binding time, so it has
 * to be set before the first user data comes in.
 */
#include <net/RequestManager.h>

#include <engine/core/Log.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/WaitingManagerData.h>
#include <framework/XFramework.h>
#include <net/DeviceIdentifier.h>
#include <net/XHttpManager.h>

namespace orvex {

namespace {
constexpr const char* LOG_NO_RESPONSE_TYPE = "Can not get protocal response type! ";
constexpr const char* LOG_NOT_REGISTERED = "未注册该地址：";
// The GIS manager runs its data loading again when the user data changes.
constexpr int32_t GIS_MANAGER_ID = 7000;
} // namespace

RequestManager* RequestManager::Instance() {
    XFramework* framework = XFramework::Instance();
    return framework ? framework->GetManager<RequestManager>() : nullptr;
}

void RequestManager::OnAwake() {
    RegisterNetRecords();
    AddWaitingEventsInside(std::string(INSIDE_EVENT));
    RegisterEvent<&RequestManager::OnSetUserData>(QEventID::SetUserData);
}

void RequestManager::OnSetUserData(int32_t, QMsg& msg) {
    std::shared_ptr<UserData> data = ReadUserData(msg.Body);
    if (ClassExtention::IsNull(data)) return;
    m_UserData = data;

    if (XHttpManager* http = XHttpManager::Instance()) {
        http->RegisterHeader(std::string(URL_USERID), data->userid);
        http->RegisterHeader(std::string(URL_PALTFORM), ToText(data->platform));
        http->RegisterHeader(std::string(URL_DEVICE), DeviceIdentifier::Get());
    }

    // Later arrivals refresh the user data and headers but keep the URLs already built.
    const bool first = !m_bInitEventsInside && !m_ListWaitingEventsInside.empty();
    if (first) {
        m_PostUrlDict.clear();
        BindAllProtocals();
        // Finished only after binding, so that whatever reacts to it can already call GetUrl.
        OnFinishEventsInside(std::string(INSIDE_EVENT), true);
        SendEvent(QEventID::OnInitAnotherManager,
                  Body(WaitingManagerData::Allocate(kManagerId, true, -1)));
    } else {
        SendEvent(QEventID::OnInitAnotherManager,
                  Body(WaitingManagerData::Allocate(kManagerId, true, GIS_MANAGER_ID)));
    }
}

void RequestManager::BindAllProtocals() {
    // The index doubles as the PostUrl value, so the order of POST_URL_NAMES must match the enum.
    // A name "Foo" needs a record class "FooResponse"; without one it gets no URL either.
    for (size_t i = 0; i < POST_URL_NAMES.size(); ++i) {
        const std::string name = std::string(POST_URL_NAMES[i]) + "Response";
        const RecordClass* type = RecordRegistry::Find(name);
        if (!type) {
            Log::Error(LOG_NO_RESPONSE_TYPE + name);
            continue;
        }
        BindProtocal(static_cast<PostUrl>(i), *type);
    }
}

void RequestManager::BindProtocal(PostUrl postUrlType, const RecordClass& type) {
    XHttpManager* http = XHttpManager::Instance();
    // Without a scheduler the prefix is empty: "Foo" is stored as "?op=Foo" and no response class
    // is registered.
    const std::string prefix = http ? http->UrlPrefix() : std::string();
    std::string url = prefix + std::string(XHttpManager::REQUEST_OPERATION_KEY) +
                      std::string(PostUrlName(postUrlType));
    if (http) http->RegisterProtocalType(url, type);
    m_PostUrlDict[postUrlType] = std::move(url);
}

std::string RequestManager::GetUrl(PostUrl postUrl) const {
    auto it = m_PostUrlDict.find(postUrl);
    if (it == m_PostUrlDict.end()) {
        Log::Error(LOG_NOT_REGISTERED + std::string(PostUrlName(postUrl)));
        return {};
    }
    return it->second;
}

} // namespace orvex
