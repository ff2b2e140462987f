/*
 * Schedules HTTP requests over two lists, waiting and requesting. The starting methods build a
 * request and queue it; TryStartRequest moves it to the running list while there is a free slot,
 * and the RunRequest coroutine sends it, waits, and hands it to the success or failure handler.
 * Both handlers end in Finish, which frees the slot and starts the next request. The exact URL
 * string is the key that ties a reply to its record class and shared callbacks. User callbacks can
 * call back into the manager at several points, so the code copies what it iterates over and
 * checks for the Dirty state before going on.
 */
#include <net/XHttpManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <engine/web/CurlTransport.h>

#include <algorithm>

namespace orvex {

namespace {

constexpr const char* LOG_TYPE_NOT_FOUND = "Type not found! Returning raw data. ";
constexpr const char* LOG_PAYLOAD_UNREADABLE = "Payload could not be read as {0}: {1}. {2}";
constexpr const char* LOG_SUCCEES_LOST = "One of url request succees callback is lost! ";
constexpr const char* LOG_FAILED_LOST = "One of url request failed callback is lost! ";
constexpr const char* LOG_HTTP_ERROR = "Http request error : {0}.\n{1}";
constexpr const char* LOG_STOP_NULL = "The request you want to stop is null!";
constexpr const char* LOG_OPERATION_EMPTY = "Operation is null or empty!";
constexpr const char* LOG_PREFIX_EMPTY = "UrlPrefix has not been assigned!";
constexpr const char* LOG_TYPE_REGISTERED = "Type has been registered! ";
constexpr const char* LOG_UNREGISTER_SUCCEES =
    "Unregister succees callback failed! Url has not beed registered.";
constexpr const char* LOG_UNREGISTER_FAILED =
    "Unregister failed callback failed! Url has not beed registered.";
constexpr const char* LOG_HEADER_REPLACED = "Header has been replaced! {0} : {1} to {2} : {3}";
constexpr const char* LOG_BIND_NULL = "Bind instance is null!";
constexpr const char* LOG_TIMEOUT = "Set failed! Time out seconds can not be less than 0!";
constexpr const char* LOG_MAX_COUNT = "Set failed! MaxRequestingCount must be 1 or more";
constexpr const char* LOG_NETWORK_REPLACED =
    "OnNetworkNotAvailable has been replaced but it's not null!";
constexpr const char* LOG_PREFIX_REPLACED = "Url prefix has been replaced : ";

// Header values are user data: the replacement warning names the key and hides the values.
constexpr const char* HIDDEN_VALUE = "***";

// Removes the first element equal to the value.
template <class L, class V>
bool RemoveFrom(L& list, const V& value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Removes one registration of a callback under a url; a url nobody registered is logged.
template <class Map, class Callback>
bool RemoveCallback(Map& dict, const std::string& url, const Callback& callback,
                    const char* logUnknownUrl) {
    // An unknown url is logged, but a known url without this callback just gives false. The url's
    // entry stays when its last callback goes, so a later attempt on it is no longer logged.
    auto it = dict.find(url);
    if (it == dict.end()) {
        Log::Error(logUnknownUrl + url);
        return false;
    }
    return RemoveFrom(it->second, callback);
}

} // namespace

XHttpManager* XHttpManager::Initialize(std::function<void()> onNetworkNotAvailable) {
    World* world = World::Current();
    if (!world) return nullptr;
    // Looks for the recorded singleton first, then for a component on a root node of the right
    // name, and creates a node only when both fail. The last two cases are made persistent and
    // recorded, so the next call stops at the first step.
    XHttpManager* manager = world->GetSingleton<XHttpManager>();
    if (!manager) {
        Node* node = world->FindAny(NODE_NAME);
        if (node && node->Parent() == nullptr) manager = node->GetComponent<XHttpManager>();
        if (!manager) {
            node = world->CreateNode(std::string(NODE_NAME));
            manager = node->AddComponent<XHttpManager>();
        }
        world->DontDestroyOnLoad(manager->GetNode());
        world->SetSingleton<XHttpManager>(manager);
    }
    // Checked on each call, also for an existing manager. A transport that the World already has
    // is kept, so a different one must be installed before this point to be used from the start.
    if (!world->GetService<IWebTransport>()) CurlTransport::Install(*world);
    if (onNetworkNotAvailable) manager->SetOnNetworkNotAvailable(std::move(onNetworkNotAvailable));
    return manager;
}

XHttpManager* XHttpManager::Instance() {
    World* world = World::Current();
    return world ? world->GetSingleton<XHttpManager>() : nullptr;
}

void XHttpManager::OnDestroy() { Reset(); }

// Needs the component to be attached to a World; unlike Transport, there is no fallback to the
// current one.
XHttpKeys& XHttpManager::Keys() const { return GetWorld()->GetServices().State<XHttpKeys>(); }

// Properties -------------------------------------------------------------------------------------

void XHttpManager::SetTimeOut(float seconds) {
    // Zero is accepted; only negative values are refused.
    if (seconds < 0) {
        Log::Error(LOG_TIMEOUT);
        return;
    }
    m_TimeOut = seconds;
}

void XHttpManager::SetOnNetworkNotAvailable(std::function<void()> callback) {
    // The message is only a notice: the new callback is installed all the same, and an empty one
    // removes the old.
    if (m_OnNetworkNotAvailable) Log::Error(LOG_NETWORK_REPLACED);
    m_OnNetworkNotAvailable = std::move(callback);
}

void XHttpManager::SetMaxRequestingCount(int32_t count) {
    if (count <= 0) {
        Log::Error(LOG_MAX_COUNT);
        return;
    }
    m_MaxRequestingCount = count;
}

void XHttpManager::SetUrlPrefix(std::string prefix) {
    // Only URLs built afterwards use the new prefix. Types and callbacks registered under full
    // URLs with the old prefix stay under those keys and no longer match new operation URLs.
    if (!m_UrlPrefix.empty()) Log::Warning(LOG_PREFIX_REPLACED + prefix);
    m_UrlPrefix = std::move(prefix);
}

// Starting ---------------------------------------------------------------------------------------

std::shared_ptr<XHttpRequest> XHttpManager::Enqueue(std::shared_ptr<XHttpRequest> request) {
    // The request may start, and even finish, inside this call, so its callbacks can run before
    // the caller has received the returned pointer.
    m_LListWaiting.push_back(request);
    TryStartRequest();
    return request;
}

std::shared_ptr<XHttpRequest> XHttpManager::GetText(std::string url, XHttpSuccessCallback onSuccees,
                                                    XHttpFailedCallback onFailed) {
    // Text and texture requests are not given the registered headers; Get and Post pass the shared
    // header map along.
    return Enqueue(std::make_shared<XHttpRequestGetText>(std::move(url), std::move(onSuccees),
                                                         std::move(onFailed)));
}

std::shared_ptr<XHttpRequest> XHttpManager::GetTexture(std::string url,
                                                       XHttpSuccessCallback onSuccees,
                                                       XHttpFailedCallback onFailed) {
    return Enqueue(std::make_shared<XHttpRequestGetTexture>(std::move(url), std::move(onSuccees),
                                                            std::move(onFailed)));
}

std::shared_ptr<XHttpRequest> XHttpManager::Get(std::string url, RecordRef dataObj,
                                                XHttpSuccessCallback onSuccees,
                                                XHttpFailedCallback onFailed) {
    return Enqueue(std::make_shared<XHttpRequestGet>(std::move(url), dataObj, m_DictHeader,
                                                     std::move(onSuccees), std::move(onFailed)));
}

std::shared_ptr<XHttpRequest> XHttpManager::Post(std::string url, RecordRef dataObj,
                                                 XHttpSuccessCallback onSuccees,
                                                 XHttpFailedCallback onFailed, bool toJson) {
    if (toJson)
        return Enqueue(std::make_shared<XHttpRequestBytes>(
            std::move(url), dataObj, m_DictHeader, std::move(onSuccees), std::move(onFailed)));
    return Enqueue(std::make_shared<XHttpRequestForm>(std::move(url), dataObj, m_DictHeader,
                                                      std::move(onSuccees), std::move(onFailed)));
}

std::shared_ptr<XHttpRequest> XHttpManager::GetOperation(std::string_view operation,
                                                         RecordRef dataObj,
                                                         XHttpSuccessCallback onSuccees,
                                                         XHttpFailedCallback onFailed) {
    std::string url = GetUrlWithOperation(operation);
    // Nothing is queued in this case, so neither callback will run; the null result is the only
    // sign for the caller.
    if (url.empty()) return nullptr;
    return Get(std::move(url), dataObj, std::move(onSuccees), std::move(onFailed));
}

std::shared_ptr<XHttpRequest> XHttpManager::PostOperation(std::string_view operation,
                                                          RecordRef dataObj,
                                                          XHttpSuccessCallback onSuccees,
                                                          XHttpFailedCallback onFailed,
                                                          bool toJson) {
    std::string url = GetUrlWithOperation(operation);
    if (url.empty()) return nullptr;
    return Post(std::move(url), dataObj, std::move(onSuccees), std::move(onFailed), toJson);
}

std::string XHttpManager::GetUrlWithOperation(std::string_view operation) {
    if (operation.empty()) {
        Log::Error(LOG_OPERATION_EMPTY);
        return {};
    }
    if (m_UrlPrefix.empty()) {
        Log::Error(LOG_PREFIX_EMPTY);
        return {};
    }
    // The buffer is emptied but reused, and the caller gets a copy that the next call cannot
    // change. With prefix "P" and operation "Login" the result is "P?op=Login", which must equal
    // the key used for registration, character for character.
    m_UrlBuffer.clear();
    m_UrlBuffer.append(m_UrlPrefix).append(REQUEST_OPERATION_KEY).append(operation);
    return m_UrlBuffer;
}

IWebTransport* XHttpManager::Transport() const {
    World* world = GetWorld() ? GetWorld() : World::Current();
    return world ? world->GetService<IWebTransport>() : nullptr;
}

bool XHttpManager::CheckNetworkAvailable() const {
    World* world = GetWorld() ? GetWorld() : World::Current();
    IReachability* reach = world ? world->GetService<IReachability>() : nullptr;
    return !reach || reach->IsReachable();
}

void XHttpManager::TryStartRequest() {
    // The waiting list is left as it is; the request stays queued until the hold ends or
    // StopAllRequest drops it.
    if (m_HoldStarts) return;
    // Both lists are read again on each pass because RunRequest can finish a request at once and
    // re-enter this method through Finish. With a limit of 2, one running and three waiting, one
    // request starts and, if it has to wait for its reply, the loop ends with two running and two
    // waiting.
    while (static_cast<int64_t>(m_LListRequesting.size()) < m_MaxRequestingCount &&
           !m_LListWaiting.empty()) {
        std::shared_ptr<XHttpRequest> request = m_LListWaiting.front();
        m_LListWaiting.pop_front();
        // A request already disposed while queued is dropped here without taking up a slot.
        if (request->State() == XHttpRequestState::Dirty) {
            request->Dispose();
            continue;
        }
        // Listed as running before its first step, so that Finish or StopAllRequest, called from
        // within that step, can find and remove it.
        m_LListRequesting.push_back(request);
        request->Bind(Transport(), &m_Settings, &Keys());
        // The task's first step runs inside this call; it may already have finished (and even
        // disposed the request) when it returns.
        Task task = RunRequest(request);
        // Only a coroutine still waiting for its transfer is stored in the request, where
        // StopRequest can replace it. Otherwise the task ends with this pass of the loop.
        if (!task.IsDone() && request->State() != XHttpRequestState::Dirty)
            request->SetTask(std::move(task));
    }
}

Task XHttpManager::RunRequest(std::shared_ptr<XHttpRequest> request) {
    // The request is taken by value, so the coroutine holds its own reference across the wait.
    // Without a network, all queued and running requests are dropped together: the network
    // callback is told once, and no request's failure callback runs.
    if (!CheckNetworkAvailable()) {
        if (m_OnNetworkNotAvailable) {
            // A request the callback queues is dropped below with all the others; started
            // inside the callback it would find no network and call it again, once per free slot.
            auto callback = m_OnNetworkNotAvailable;
            // The local copy keeps the function alive even if the callback installs another one
            // through SetOnNetworkNotAvailable.
            m_HoldStarts = true;
            callback();
            m_HoldStarts = false;
        }
        // Empties both lists, this request included, which is why the coroutine can return without
        // calling Finish.
        StopAllRequest();
        co_return;
    }
    // The request's own send-and-wait, inline: one task per request, woken when the transfer
    // completes instead of being asked each frame.
    if (request->BeginRequest()) {
        // WebRequestDone gets only a raw pointer, so this local reference keeps the transfer
        // object alive during the wait and then passes it to EndRequest.
        std::shared_ptr<WebRequest> web = request->WebRequestHandle();
        WebRequestDone done{web.get()};
        co_await done;
        // Looked up after the transfer, so a class registered while the request was under way
        // still counts. It is null for an unregistered URL. It must be set before EndRequest,
        // which processes the reply.
        request->SetPayloadClass(ProtocalType(request->url));
        request->EndRequest(web);
    }
    // Whoever stopped the request has already taken it off the lists, so it leaves without
    // callbacks and without Finish.
    if (request->State() == XHttpRequestState::Dirty) co_return;
    if (request->IsRequestSuccees()) OnRequestSuccees(request);
    else OnRequestFailed(request);
}

void XHttpManager::OnRequestSuccees(const std::shared_ptr<XHttpRequest>& request) {
    // Copied, so lookups and log messages do not depend on the request once callbacks have run.
    const std::string url = request->url;
    Body payload;
    if (request->HasPayload()) {
        const RecordClass* type = ProtocalType(url);
        XHttpResponse* response = request->Response();
        if (type && response) {
            std::string error;
            // The request's own payload is used if it has one; the response is read here only when
            // TakePayload comes back empty.
            payload = request->TakePayload(type);
            if (payload.IsEmpty())
                payload = type->read(response->ext(), response->ExtCapacity(), error);
            if (payload.IsEmpty()) {
                // A payload of the wrong shape fails the request instead of leaving it running.
                Log::Error(Format(LOG_PAYLOAD_UNREADABLE, type->name, error, url));
                // This happens before any success callback, so listeners see a failure only. The
                // failure handler also calls Finish, hence the return.
                OnRequestFailed(request);
                return;
            }
        } else {
            // Also reached when a class is registered but the request has no response object. The
            // callbacks then get the raw payload and must not expect a record.
            Log::Warning(LOG_TYPE_NOT_FOUND + url);
            payload = request->RawPayload();
        }
    }
    if (auto it = m_DictSucceesCallback.find(url); it != m_DictSucceesCallback.end()) {
        // Iterating over a copy lets a callback register or unregister callbacks for this URL;
        // such changes take effect with the next reply.
        const std::vector<XHttpSuccessCallback> callbacks = it->second;
        for (const auto& callback : callbacks) {
            if (!callback) {
                Log::Error(LOG_SUCCEES_LOST + url);
                continue;
            }
            callback(payload);
        }
    }
    // A shared callback may have stopped this request, in which case its own callback is skipped.
    // The function is copied before the call because it may dispose the request that holds it.
    if (request->State() != XHttpRequestState::Dirty && request->OnRequestSuccees) {
        XHttpSuccessCallback own = request->OnRequestSuccees;
        own(payload);
    }
    Finish(request);
}

void XHttpManager::OnRequestFailed(const std::shared_ptr<XHttpRequest>& request) {
    const std::string url = request->url;
    // The switch silences this message only; lost callbacks below are still logged.
    if (m_EnableLogError) Log::Error(Format(LOG_HTTP_ERROR, url, QuoteForLog(request->Error())));
    // Works like the success path: shared callbacks from a copy in order of registration, then the
    // request's own unless it was stopped meanwhile.
    if (auto it = m_DictFailedCallback.find(url); it != m_DictFailedCallback.end()) {
        const std::vector<XHttpFailedCallback> callbacks = it->second;
        for (const auto& callback : callbacks) {
            if (!callback) {
                Log::Error(LOG_FAILED_LOST + url);
                continue;
            }
            callback();
        }
    }
    if (request->State() != XHttpRequestState::Dirty && request->OnRequestFailed) {
        XHttpFailedCallback own = request->OnRequestFailed;
        own();
    }
    Finish(request);
}

void XHttpManager::Finish(const std::shared_ptr<XHttpRequest>& request) {
    // The parameter is a reference, possibly to the list element erased below, so a copy keeps the
    // request alive to the end.
    std::shared_ptr<XHttpRequest> keep = request;
    keep->Dispose();
    RemoveFrom(m_LListRequesting, keep);
    // The slot must be free by now: with a limit of 1 nothing could start while this request was
    // still listed.
    TryStartRequest();
}

// Stopping ---------------------------------------------------------------------------------------

void XHttpManager::StopRequest(const std::shared_ptr<XHttpRequest>& request) {
    if (!request) {
        Log::Error(LOG_STOP_NULL);
        return;
    }
    std::shared_ptr<XHttpRequest> keep = request;
    // The task is replaced first, so the old coroutine is let go before another request can take
    // the slot.
    keep->SetTask(Task());
    // Only a running request frees a slot; removing a waiting one gives no reason to start
    // another. A request in neither list is still disposed below.
    if (RemoveFrom(m_LListRequesting, keep)) TryStartRequest();
    else RemoveFrom(m_LListWaiting, keep);
    keep->Dispose();
}

void XHttpManager::StopAllRequest() {
    // Both lists are moved into locals before their requests are disposed, so the loops walk lists
    // that calls back into the manager cannot alter. A moved-from list has unspecified contents,
    // so clear() makes it surely empty. No new request is started here.
    auto waiting = std::move(m_LListWaiting);
    m_LListWaiting.clear();
    for (auto& r : waiting) r->Dispose();
    auto requesting = std::move(m_LListRequesting);
    m_LListRequesting.clear();
    for (auto& r : requesting) r->Dispose();
}

void XHttpManager::Reset() {
    // Requests go first, while the registries still exist. The URL prefix, the request limit, the
    // time-out, the settings and the keys are kept.
    StopAllRequest();
    m_OnNetworkNotAvailable = nullptr;
    m_DictProtocalType.clear();
    m_DictSucceesCallback.clear();
    m_DictFailedCallback.clear();
    m_DictHeader->clear(); // requests hold this same map
}

// Registries -------------------------------------------------------------------------------------

void XHttpManager::RegisterProtocalType(const std::string& url, const RecordClass& type) {
    // The first registration wins, and the message names the class already there. To change a
    // class, unregister the URL first.
    if (auto it = m_DictProtocalType.find(url); it != m_DictProtocalType.end()) {
        Log::Error(LOG_TYPE_REGISTERED + std::string(it->second->name));
        return;
    }
    // Only the address is stored, so the RecordClass must outlive its entry.
    m_DictProtocalType.emplace(url, &type);
}

bool XHttpManager::UnregisterProtocalType(const std::string& url) {
    return m_DictProtocalType.erase(url) > 0;
}

const RecordClass* XHttpManager::ProtocalType(const std::string& url) const {
    auto it = m_DictProtocalType.find(url);
    return it == m_DictProtocalType.end() ? nullptr : it->second;
}

void XHttpManager::RegisterSucceesCallback(const std::string& url, XHttpSuccessCallback callback) {
    // Duplicates are kept: a callback registered twice runs twice per reply and needs two calls to
    // unregister.
    m_DictSucceesCallback[url].push_back(std::move(callback));
}

bool XHttpManager::UnregisterSucceesCallback(const std::string& url,
                                             const XHttpSuccessCallback& callback) {
    return RemoveCallback(m_DictSucceesCallback, url, callback, LOG_UNREGISTER_SUCCEES);
}

void XHttpManager::RegisterFailedCallback(const std::string& url, XHttpFailedCallback callback) {
    m_DictFailedCallback[url].push_back(std::move(callback));
}

bool XHttpManager::UnregisterFailedCallback(const std::string& url,
                                            const XHttpFailedCallback& callback) {
    return RemoveCallback(m_DictFailedCallback, url, callback, LOG_UNREGISTER_FAILED);
}

void XHttpManager::RegisterHeader(const std::string& key, std::string value) {
    // Keys are compared exactly, so "dev" and "Dev" would be two entries. A known key keeps its
    // position and gets the new value.
    for (auto& [k, v] : *m_DictHeader) {
        if (k != key) continue;
        Log::Warning(Format(LOG_HEADER_REPLACED, key, HIDDEN_VALUE, key, HIDDEN_VALUE));
        v = std::move(value);
        return;
    }
    m_DictHeader->emplace_back(key, std::move(value));
}

bool XHttpManager::UnregisterHeader(const std::string& key) {
    auto& map = *m_DictHeader;
    auto it = std::find_if(map.begin(), map.end(), [&](const auto& kv) { return kv.first == key; });
    if (it == map.end()) return false;
    map.erase(it);
    return true;
}

void XHttpManager::BindOperation(std::string_view httpURLPrefix, std::string_view operation,
                                 const RecordClass* type, XHttpSuccessCallback succees,
                                 XHttpFailedCallback failed, bool isSuccees) {
    // Uses the prefix passed in, not m_UrlPrefix, so it must match the one used for sending. "P"
    // with "Login" gives "P?op=Login"; an empty operation gives "P".
    std::string url(httpURLPrefix);
    if (!operation.empty()) url.append(REQUEST_OPERATION_KEY).append(operation);
    // When two table entries give a class for the same URL, the second is logged and ignored, but
    // its callback is still added below.
    if (type) RegisterProtocalType(url, *type);
    if (isSuccees) RegisterSucceesCallback(url, std::move(succees));
    else RegisterFailedCallback(url, std::move(failed));
}

// Called by the AutoBindHttpOperation template in the header, which cannot see the message
// constant local to this source file.
void XHttpManager::LogBindInstanceNull() { Log::Error(LOG_BIND_NULL); }

} // namespace orvex
