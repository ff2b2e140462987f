/*
 * Opens a unit project from an ID carried by an event: the ID picks a tag from the table, the tag
 * gives the configuration's address, and the downloaded text reaches OnConfigLoaded in the derived
 * manager. The address prefix and the tag table come in through events of their own and need to be
 * in place before an opening. Requests started through Track share one running list, which lets
 * DropOpening and OnBeforeDestroy stop them together.
 */
#include <features/common/BIMManagerBase.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/WaitingManagerData.h>
#include <net/RequestManager.h>
#include <net/records/InspectionRecords.h>

#include <algorithm>

namespace orvex {

namespace {
// Between the parts of a host command's data.
constexpr const char* SPLIT_FLAG = "#@";
constexpr const char* LOG_PREFIX_EMPTY = "urlConfigPrefix is null or empty";
constexpr const char* LOG_PARSE_UNIT_ID = "Parse project_unit_id to int error. ";
constexpr const char* LOG_TAG_NOT_FOUND = "TagData is not found! ";

// Ties a request's callbacks to the request itself, which exists only once it has been
// started: the callbacks find it here to take it off the running list.
struct RequestSlot {
    // Stays null while the start call is still running, and Untrack ignores a null.
    const XHttpRequest* request = nullptr;
    // Tells Track that completion came inside the start call, so a finished request is not listed.
    bool done = false;
};
} // namespace

void BIMManagerBase::RegisterOpening() {
    AddWaitingEventsInside(m_Opening.waitConfigPrefix);
    RegisterEvent<&BIMManagerBase::InitManagerConfig>(QEventID::InitManagerConfig);
    RegisterEvent<&BIMManagerBase::SetTagConfigToBIM>(QEventID::SetTagConfigToBIM);
}

// The callbacks of running requests point at this manager.
void BIMManagerBase::OnBeforeDestroy() { StopAllHttpRequest(); }

void BIMManagerBase::InitManagerConfig(int32_t, QMsg& msg) {
    const std::string* prefix = msg.Body.AsString();
    if (!prefix || prefix->empty()) {
        Log::Error(LOG_PREFIX_EMPTY);
        // A bad prefix still ends the wait, with false, so the start-up task is not left pending.
        OnFinishEventsInside(m_Opening.waitConfigPrefix, false);
        return;
    }
    m_UrlConfigPrefix = *prefix;
    OnFinishEventsInside(m_Opening.waitConfigPrefix, true);
}

void BIMManagerBase::OnFinishAllEventsInside() {
    SendEvent(QEventID::OnInitAnotherManager,
              Body(WaitingManagerData::Allocate(ManagerId(), m_bInitEventsInside, -1)));
}

void BIMManagerBase::SetTagConfigToBIM(int32_t, QMsg& msg) {
    std::shared_ptr<TagDataDictionary> dict = msg.Body.Share<TagDataDictionary>();
    // Without a table in the body the earlier one stays in use.
    if (m_Opening.logMissing ? ClassExtention::IsNull(dict) : !dict) return;
    m_TagConfigDict = std::move(dict);
}

std::optional<int32_t> BIMManagerBase::FindUnitProject(QMsg& msg) {
    const std::string* text = msg.Body.AsString();
    if (!text || text->empty()) {
        Log::Error(m_Opening.logUnitIdNull);
        return std::nullopt;
    }
    const std::optional<int32_t> id = ParseInt32(*text);
    if (!id) {
        Log::Error(LOG_PARSE_UNIT_ID);
        return std::nullopt;
    }
    // The default iterator only fills the type when there is no table; the next test checks the
    // table first, so it is never compared.
    auto it = m_TagConfigDict ? m_TagConfigDict->find(*id) : TagDataDictionary::iterator();
    if (!m_TagConfigDict || it == m_TagConfigDict->end() || !it->second) {
        Log::Error(LOG_TAG_NOT_FOUND + ToText(*id));
        return std::nullopt;
    }
    // Set after the checks have passed, so a bad ID leaves the earlier project chosen.
    m_TagData = it->second;
    return id;
}

void BIMManagerBase::Initialize(int32_t, QMsg& msg) {
    const std::optional<int32_t> id = FindUnitProject(msg);
    if (!id) return;
    // Runs before the download starts, so the derived manager is ready even if the callback comes
    // before DownloadConfig returns.
    OnUnitProjectChosen(*id);
    DownloadConfig();
}

void BIMManagerBase::DownloadConfig() {
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    // A second opening before the first configuration arrived: only the latest one opens.
    if (m_Opening.latestConfigOnly && m_ConfigRequest) {
        http->StopRequest(m_ConfigRequest);
        Untrack(m_ConfigRequest.get());
    }
    // The download forgets itself as the one being opened once it completes.
    auto started = std::make_shared<const XHttpRequest*>(nullptr);
    // The callbacks are made before the handle exists, so they share `started`, which is filled in
    // afterwards. The comparison keeps an older download that ends late from clearing a newer
    // one's handle. If completion comes inside the call, `started` is still null and the
    // assignment below stores null itself.
    auto forget = [this, started] {
        if (*started && m_ConfigRequest.get() == *started) m_ConfigRequest.reset();
    };
    m_ConfigRequest = GetTextTracked(
        m_UrlConfigPrefix + m_TagData->urlConfig,
        [this, forget](const Body& body) {
            // Cleared first, so an opening begun from OnConfigLoaded finds no finished download to
            // stop.
            forget();
            OnConfigLoaded(body);
        },
        [this, forget] {
            forget();
            Log::Error(m_Opening.logConfigFailed);
        });
    *started = m_ConfigRequest.get();
}

void BIMManagerBase::SendInspection(int32_t, QMsg& msg) {
    if (!m_bInit) return;
    const Inspection* inspection = msg.Body.As<Inspection>();
    if (ClassExtention::IsNull(inspection)) return;
    // Kind 2 with ID A7 becomes 2#@A7.
    const std::string data = ToText(static_cast<int32_t>(inspection->inspection_type)) +
                             SPLIT_FLAG + inspection->inspection_id;
    SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(APICommand::Inspection, data)));
}

void BIMManagerBase::DropOpening() {
    StopAllHttpRequest();
    m_ConfigRequest.reset();
    // With no tag, ReadConfig returns null for a configuration that is read after this.
    m_TagData.reset();
}

std::shared_ptr<XHttpRequest> BIMManagerBase::Track(
    const std::function<std::shared_ptr<XHttpRequest>(std::function<void()>)>& start) {
    auto slot = std::make_shared<RequestSlot>();
    std::shared_ptr<XHttpRequest> handle = start([this, slot] {
        slot->done = true;
        Untrack(slot->request);
    });
    if (!handle || slot->done) return nullptr;
    slot->request = handle.get();
    m_ListXHttpRequest.push_back(handle);
    return handle;
}

XHttpSuccessCallback BIMManagerBase::Completion(const std::function<void()>& finish,
                                                std::function<void(const Body&)> onSuccees) {
    return XHttpSuccessCallback([finish, onSuccees = std::move(onSuccees)](const Body& body) {
        // Takes the request off the list before the handler runs, so a handler that stops the
        // running requests does not stop its own.
        finish();
        if (onSuccees) onSuccees(body);
    });
}

XHttpFailedCallback BIMManagerBase::Failure(const std::function<void()>& finish,
                                            std::function<void()> onFailed) {
    return XHttpFailedCallback([finish, onFailed = std::move(onFailed)] {
        finish();
        if (onFailed) onFailed();
    });
}

std::shared_ptr<XHttpRequest>
BIMManagerBase::GetTextTracked(const std::string& url, std::function<void(const Body&)> onSuccees,
                               std::function<void()> onFailed) {
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return nullptr;
    // Capturing by reference works because Track calls this once, before it returns; the callbacks
    // are moved out and so outlive the call.
    return Track([&](std::function<void()> finish) {
        return http->GetText(url, Completion(finish, std::move(onSuccees)),
                             Failure(finish, std::move(onFailed)));
    });
}

void BIMManagerBase::StopTracked(std::shared_ptr<XHttpRequest>& request) {
    if (!request) return;
    if (XHttpManager* http = XHttpManager::Instance()) http->StopRequest(request);
    Untrack(request.get());
    request.reset();
}

void BIMManagerBase::Untrack(const XHttpRequest* request) {
    if (!request) return;
    std::erase_if(m_ListXHttpRequest, [request](const std::shared_ptr<ICancellable>& r) {
        // Both sides are compared as ICancellable addresses, the type the list holds.
        return r.get() == static_cast<const ICancellable*>(request);
    });
}

std::string BIMManagerBase::OperationUrl(PostUrl op) {
    // The result is an empty string when neither manager is running.
    if (RequestManager* catalogue = RequestManager::Instance()) return catalogue->GetUrl(op);
    XHttpManager* http = XHttpManager::Instance();
    return http ? http->GetUrlWithOperation(PostUrlName(op)) : std::string();
}

} // namespace orvex
