#pragma once

#include <engine/json/JsonRecord.h>
#include <features/common/TagRecords.h>
#include <framework/ClassExtention.h>
#include <framework/QMgrBehaviour.h>
#include <net/XHttpManager.h>
#include <net/records/PostUrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvex {

class QMsg;
class XHttpRequest;

// What the managers of the BIM scenes (bridge, beam yard, tunnel, geology prediction) share:
// the start-up task of the configuration address prefix, the unit project table from the GIS
// manager, opening a unit project by its ID (its tag's record replaces the configuration's
// project data), the configuration download, and the running request list. A request stays in
// that list until it completes either way; its callbacks run after it has left the list.
class BIMManagerBase : public QMgrBehaviour {
public:
    bool IsInit() const { return m_bInit; }
    const std::shared_ptr<TagData>& CurrentTagData() const { return m_TagData; }

protected:
    // How one manager opens a unit project.
    struct Opening {
        // The start-up task: the configuration address prefix has arrived.
        const char* waitConfigPrefix;
        // Logged when the opening event carries no unit project ID.
        const char* logUnitIdNull;
        // Logged when the configuration download fails.
        const char* logConfigFailed;
        // A second opening before the first configuration arrived stops the first one, so only
        // the latest opens; otherwise every download runs to its end.
        bool latestConfigOnly;
        // A missing tag table or an unreadable configuration is logged by the null check;
        // otherwise it is passed over without a word.
        bool logMissing;
    };

    explicit BIMManagerBase(const Opening& opening) : m_Opening(opening) {}

    // Registers the start-up task and the handlers of the configuration prefix and the tag table.
    void RegisterOpening();
    void OnBeforeDestroy() override;
    void OnFinishAllEventsInside() override;

    // The handler of the manager's opening event (body: the unit project ID as text): finds the
    // project's tag and downloads its configuration, then hands the text to OnConfigLoaded.
    void Initialize(int32_t, QMsg& msg);
    // The unit project has been found; its configuration download starts next.
    virtual void OnUnitProjectChosen(int32_t /*id*/) {}
    virtual void OnConfigLoaded(const Body& text) = 0;

    // The handler of SendInspection, for the scenes that show inspections: forwards the chosen
    // inspection (its kind and ID) to the host once the scene is open.
    void SendInspection(int32_t, QMsg& msg);

    // Reads a downloaded configuration and gives it the chosen tag's project data; null when it
    // cannot be read or no project is chosen any more.
    template <class Config>
    std::shared_ptr<Config> ReadConfig(const Body& text) const {
        std::shared_ptr<Config> config = ReadJsonBody<Config>(text, [](const std::string&) {});
        if (m_Opening.logMissing ? ClassExtention::IsNull(config) : !config) return nullptr;
        if (!m_TagData) return nullptr;
        config->projectData = m_TagData->projectData;
        return config;
    }

    // Stops the requests of the visit and forgets the project being opened.
    void DropOpening();

    // Starts a request with `start`, which is given the callback to run first on completion,
    // and keeps it in the running list; null when it could not start or completed at once.
    std::shared_ptr<XHttpRequest>
    Track(const std::function<std::shared_ptr<XHttpRequest>(std::function<void()>)>& start);
    // A tracked text download.
    std::shared_ptr<XHttpRequest> GetTextTracked(const std::string& url,
                                                 std::function<void(const Body&)> onSuccees,
                                                 std::function<void()> onFailed = {});
    // A tracked post of a request record to a server operation.
    template <class Request>
    std::shared_ptr<XHttpRequest> PostTracked(PostUrl op, const Request& request,
                                              std::function<void(const Body&)> onSuccees,
                                              std::function<void()> onFailed = {}) {
        XHttpManager* http = XHttpManager::Instance();
        if (!http) return nullptr;
        const std::string url = OperationUrl(op);
        return Track([&](std::function<void()> finish) {
            return http->Post(url, request, Completion(finish, std::move(onSuccees)),
                              Failure(finish, std::move(onFailed)));
        });
    }
    // Stops a tracked request and forgets it.
    void StopTracked(std::shared_ptr<XHttpRequest>& request);
    void Untrack(const XHttpRequest* request);

    // The address of a server operation: from the operation catalogue when it runs, else the
    // scheduler's prefix.
    static std::string OperationUrl(PostUrl op);

    bool m_bInit = false;
    std::shared_ptr<TagDataDictionary> m_TagConfigDict = std::make_shared<TagDataDictionary>();
    std::shared_ptr<TagData> m_TagData;
    std::string m_UrlConfigPrefix;
    // The configuration download of the unit project being opened.
    std::shared_ptr<XHttpRequest> m_ConfigRequest;

private:
    void InitManagerConfig(int32_t, QMsg& msg);
    void SetTagConfigToBIM(int32_t, QMsg& msg);
    std::optional<int32_t> FindUnitProject(QMsg& msg);
    void DownloadConfig();

    static XHttpSuccessCallback Completion(const std::function<void()>& finish,
                                           std::function<void(const Body&)> onSuccees);
    static XHttpFailedCallback Failure(const std::function<void()>& finish,
                                       std::function<void()> onFailed);

    Opening m_Opening;
};

} // namespace orvex
