#pragma once

#include <engine/scene/Component.h>
#include <engine/web/WebRequest.h>
#include <net/XHttpRequest.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class World;

// One entry of a class's declarative operation table, read by AutoBindHttpOperation: the
// operation (empty: the prefix itself is the URL), the response record class (may be null) and
// the method, either a success callback taking the payload or a failure callback.
template <class T>
struct BindHttpOperation {
    std::string_view OperationName;
    const RecordClass* Type = nullptr;
    void (T::*Succees)(const Body&) = nullptr;
    void (T::*Failed)() = nullptr;
    bool IsSuccees() const { return Succees != nullptr; }
};

// The one scheduler of every HTTP request: configuration texts, server operations, images.
// Requests wait in arrival order; at most MaxRequestingCount run at once; the network is checked
// before each start; a successful operation reply is read into the record class registered for
// its URL; the callbacks registered for the URL run first, the request's own last. Everything
// runs on the main loop: requests are tasks resumed once a frame, the transport is polled in the
// frame's polling step.
//
// A component singleton on the persistent node "XHttpManager" of the current World.
class XHttpManager : public Component {
    ORVEX_COMPONENT_NOCLONE(XHttpManager)
public:
    static constexpr std::string_view REQUEST_OPERATION_KEY = "?op=";
    static constexpr std::string_view NODE_NAME = "XHttpManager";

    // Finds or creates the singleton of the current World (its node kept across scene loads)
    // and installs the network callback when one is given. The World's IWebTransport service is
    // used for sending; when it has none, a libcurl transport is installed.
    static XHttpManager* Initialize(std::function<void()> onNetworkNotAvailable = {});
    static XHttpManager* Instance();

    // Properties. Setters refuse invalid values with the logged error and keep the old one.
    float TimeOut() const { return m_TimeOut; } // stored only: no request applies it
    void SetTimeOut(float seconds);
    bool EnableLogError() const { return m_EnableLogError; }
    void SetEnableLogError(bool on) { m_EnableLogError = on; }
    const std::function<void()>& OnNetworkNotAvailable() const { return m_OnNetworkNotAvailable; }
    void SetOnNetworkNotAvailable(std::function<void()> callback);
    int32_t MaxRequestingCount() const { return m_MaxRequestingCount; }
    // Raising the limit does not start waiting requests; the next queued or finished one does.
    void SetMaxRequestingCount(int32_t count);
    const std::string& UrlPrefix() const { return m_UrlPrefix; }
    void SetUrlPrefix(std::string prefix);
    // The server's keys and the token cache of this viewer (kept in its services, so they
    // outlive the scheduler's node); every request this scheduler starts uses them.
    XHttpKeys& Keys() const;
    void SetRSAPublicKey(std::string pem) { Keys().SetRSAPublicKey(std::move(pem)); }
    void SetRSAPrivateKey(std::string pem) { Keys().SetRSAPrivateKey(std::move(pem)); }
    void SetApplyDataEncrypted(bool on) { Keys().SetApplyDataEncrypted(on); }

    // Size caps and transport guards of every request started from now on.
    XHttpSettings& Settings() { return m_Settings; }

    // Starting requests. Each returns the request (keep it only to stop it).
    std::shared_ptr<XHttpRequest> GetText(std::string url, XHttpSuccessCallback onSuccees = {},
                                          XHttpFailedCallback onFailed = {});
    std::shared_ptr<XHttpRequest> GetTexture(std::string url, XHttpSuccessCallback onSuccees = {},
                                             XHttpFailedCallback onFailed = {});
    std::shared_ptr<XHttpRequest> Get(std::string url, RecordRef dataObj,
                                      XHttpSuccessCallback onSuccees = {},
                                      XHttpFailedCallback onFailed = {});
    // POST of the record: JSON text when toJson, else form fields.
    std::shared_ptr<XHttpRequest> Post(std::string url, RecordRef dataObj,
                                       XHttpSuccessCallback onSuccees = {},
                                       XHttpFailedCallback onFailed = {}, bool toJson = true);
    // The same on GetUrlWithOperation(operation); null when that URL is empty.
    std::shared_ptr<XHttpRequest> GetOperation(std::string_view operation, RecordRef dataObj,
                                               XHttpSuccessCallback onSuccees = {},
                                               XHttpFailedCallback onFailed = {});
    std::shared_ptr<XHttpRequest> PostOperation(std::string_view operation, RecordRef dataObj,
                                                XHttpSuccessCallback onSuccees = {},
                                                XHttpFailedCallback onFailed = {},
                                                bool toJson = true);

    // UrlPrefix + "?op=" + operation, or "" (logged) when either is missing.
    std::string GetUrlWithOperation(std::string_view operation);

    // No callback of a stopped request runs.
    void StopRequest(const std::shared_ptr<XHttpRequest>& request);
    void StopAllRequest();
    // Stops everything and empties every registry (run when the node is destroyed).
    void Reset();

    // Registries.
    void RegisterProtocalType(const std::string& url, const RecordClass& type);
    template <class T>
    void RegisterProtocalType(const std::string& url) {
        RegisterProtocalType(url, RecordClassOf<T>());
    }
    bool UnregisterProtocalType(const std::string& url);
    const RecordClass* ProtocalType(const std::string& url) const;
    void RegisterSucceesCallback(const std::string& url, XHttpSuccessCallback callback);
    bool UnregisterSucceesCallback(const std::string& url, const XHttpSuccessCallback& callback);
    void RegisterFailedCallback(const std::string& url, XHttpFailedCallback callback);
    bool UnregisterFailedCallback(const std::string& url, const XHttpFailedCallback& callback);
    void RegisterHeader(const std::string& key, std::string value);
    bool UnregisterHeader(const std::string& key);
    const XHttpHeaderMap& Headers() const { return *m_DictHeader; }

    // Registers the methods of `instance` listed in its class's own table,
    //   static std::span<const BindHttpOperation<T>> HttpOperations();
    // (tables of base classes are not read for T).
    template <class T>
    void AutoBindHttpOperation(std::string_view httpURLPrefix, T* instance);

    // Whether the platform reports any network reachability (the World's IReachability
    // service; reachable when there is none).
    bool CheckNetworkAvailable() const;

    size_t WaitingCount() const { return m_LListWaiting.size(); }
    size_t RequestingCount() const { return m_LListRequesting.size(); }
    const std::list<std::shared_ptr<XHttpRequest>>& Waiting() const { return m_LListWaiting; }
    const std::list<std::shared_ptr<XHttpRequest>>& Requesting() const { return m_LListRequesting; }

protected:
    void OnDestroy() override;

private:
    std::shared_ptr<XHttpRequest> Enqueue(std::shared_ptr<XHttpRequest> request);
    void TryStartRequest();
    Task RunRequest(std::shared_ptr<XHttpRequest> request);
    void OnRequestSuccees(const std::shared_ptr<XHttpRequest>& request);
    void OnRequestFailed(const std::shared_ptr<XHttpRequest>& request);
    void Finish(const std::shared_ptr<XHttpRequest>& request);
    IWebTransport* Transport() const;
    void BindOperation(std::string_view httpURLPrefix, std::string_view operation,
                       const RecordClass* type, XHttpSuccessCallback succees,
                       XHttpFailedCallback failed, bool isSuccees);
    static void LogBindInstanceNull();

    float m_TimeOut = 0.0f;
    bool m_EnableLogError = true;
    std::function<void()> m_OnNetworkNotAvailable;
    int32_t m_MaxRequestingCount = 1;
    std::list<std::shared_ptr<XHttpRequest>> m_LListWaiting;
    std::list<std::shared_ptr<XHttpRequest>> m_LListRequesting;
    std::map<std::string, const RecordClass*, std::less<>> m_DictProtocalType;
    std::map<std::string, std::vector<XHttpSuccessCallback>, std::less<>> m_DictSucceesCallback;
    std::map<std::string, std::vector<XHttpFailedCallback>, std::less<>> m_DictFailedCallback;
    std::shared_ptr<XHttpHeaderMap> m_DictHeader = std::make_shared<XHttpHeaderMap>();
    std::string m_UrlPrefix;
    std::string m_UrlBuffer;   // reused to build operation URLs
    bool m_HoldStarts = false; // while the network callback runs: queue, start nothing
    XHttpSettings m_Settings;
};

template <class T>
void XHttpManager::AutoBindHttpOperation(std::string_view httpURLPrefix, T* instance) {
    if (!instance) {
        LogBindInstanceNull();
        return;
    }
    if constexpr (requires { T::HttpOperations(); }) {
        using Entry = typename decltype(T::HttpOperations())::value_type;
        if constexpr (std::is_same_v<std::remove_cv_t<Entry>, BindHttpOperation<T>>) {
            for (const BindHttpOperation<T>& b : T::HttpOperations()) {
                if (b.IsSuccees())
                    BindOperation(httpURLPrefix, b.OperationName, b.Type,
                                  XHttpSuccessCallback(instance, b.Succees), {}, true);
                else if (b.Failed)
                    BindOperation(httpURLPrefix, b.OperationName, b.Type, {},
                                  XHttpFailedCallback(instance, b.Failed), false);
            }
        }
    }
}

} // namespace orvex
