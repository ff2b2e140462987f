#pragma once

#include <engine/core/Body.h>
#include <engine/core/Delegate.h>
#include <engine/json/JsonRecord.h>
#include <engine/render/Texture.h>
#include <engine/scene/Task.h>
#include <engine/web/WebRequest.h>
#include <framework/Cancellable.h>
#include <net/RSAEncryptor.h>
#include <net/XHttpResponse.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvex {

enum class XHttpRequestState : int32_t {
    Dirty = 0,      // disposed or cancelled
    Waiting = 2,    // created, queued
    Requesting = 4, // sent
};

// A success callback takes the payload (text, texture or the record read from the reply); a
// failure callback takes nothing. Delegates compare by target and method, so registries can
// remove exactly the callback that was added.
using XHttpSuccessCallback = Delegate<void(const Body&)>;
using XHttpFailedCallback = Delegate<void()>;

// Header name -> value in insertion order: the values joined into the token header.
using XHttpHeaderMap = std::vector<std::pair<std::string, std::string>>;

// Limits and timeouts of every request, a setting of the scheduler.
struct XHttpSettings {
    uint64_t maxOperationBytes = 64ull << 20; // operation replies
    uint64_t maxTextBytes = 8ull << 20;       // configuration texts
    uint64_t maxImageBytes = 16ull << 20;     // encoded images
    TextureLimits image;                      // decoded image dimensions
    // The scheduler applies no overall time limit; these only keep a silent or stalled server
    // from holding a running slot for ever.
    double connectTimeoutSeconds = 15.0;
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 30;
};

// The RSA keys of one viewer's server and the last token built with them. Each scheduler owns
// one and hands it to the requests it starts, so two viewers in one process never see each
// other's key or token. Main thread of the owning viewer only.
class XHttpKeys {
public:
    // The key text is never logged; replacing a key that was set warns.
    void SetRSAPublicKey(std::string pem);
    void SetRSAPrivateKey(std::string pem);
    void SetApplyDataEncrypted(bool on) { m_ApplyDataEncrypted = on; }
    const std::string& RSAPublicKey() const { return m_PublicKey; }
    bool ApplyDataEncrypted() const { return m_ApplyDataEncrypted; }

    // The token header value for `headers`: the joined text, encrypted when a public key is
    // set; empty when there is nothing to send or the encryption failed (logged without key
    // material).
    std::string BuildToken(const XHttpHeaderMap& headers);
    std::string RSAEncrypt(std::string_view content) const;
    std::string RSADecrypt(std::string_view content) const;

private:
    std::string m_PublicKey;
    std::string m_PrivateKey;
    std::shared_ptr<RsaKey> m_PublicParsed;
    std::shared_ptr<RsaKey> m_PrivateParsed;
    std::string m_PublicError;
    std::string m_PrivateError;
    bool m_ApplyDataEncrypted = false;
    // The last token built, with the key, the header map and the joined text it was made from.
    std::shared_ptr<RsaKey> m_TokenKey;
    XHttpHeaderMap m_TokenHeaders;
    std::string m_TokenText;
    std::string m_TokenCipher;
};

// co_await WebRequestDone{raw}: resume once the web request has completed. Woken by the
// request's completion signal where the transport sets one, else polled each frame. Trivially
// destructible, so it may be named and awaited like WaitUntil.
struct WebRequestDone {
    WebRequest* request;
    bool await_ready() const { return request->IsDone(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        if (request->NotifiesDone()) {
            request->DoneSignal().await_suspend(h);
            return;
        }
        WebRequest* raw = request;
        NextFrame::Sched(h.promise().state)
            ->ScheduleWhen([raw] { return raw->IsDone(); }, h.promise().state);
    }
    void await_resume() const noexcept {}
};

// One request. Kinds differ in how they build and send the platform request and how they read
// and judge the reply; the scheduler runs them all the same way: StartRequest, then
// IsRequestSuccees, then its callbacks, then Dispose.
class XHttpRequest : public std::enable_shared_from_this<XHttpRequest>, public ICancellable {
public:
    static constexpr std::string_view kTypeName = "XHttpRequest";

    ~XHttpRequest() override;
    XHttpRequest(const XHttpRequest&) = delete;
    XHttpRequest& operator=(const XHttpRequest&) = delete;

    // Builds and sends the platform request, then waits for the reply and reads it.
    virtual Task StartRequest();
    // The two halves of StartRequest, for a caller that waits in a task of its own:
    // BeginRequest builds and sends (false when nothing was sent, e.g. no transport);
    // EndRequest reads the reply of `web` once it is done, unless the request was disposed or
    // sent again meanwhile.
    virtual bool BeginRequest();
    void EndRequest(const std::shared_ptr<WebRequest>& web);
    virtual bool IsRequestSuccees();
    // Aborts and releases the platform request, stops the task, clears the URL, callbacks and
    // response; the state becomes Dirty. Safe to call more than once.
    virtual void Dispose();
    // Stops the request through the scheduler of the current World: taken off its lists, the
    // next waiting one started, no callback run. Nothing happens without a scheduler.
    void Cancel() override;

    std::string url;
    XHttpSuccessCallback OnRequestSuccees;
    XHttpFailedCallback OnRequestFailed;

    XHttpResponse* Response() const { return m_Response.get(); }
    XHttpRequestState State() const { return m_State; }
    bool IsError() const;
    // The platform's error text, or the reply text when that is empty.
    std::string Error() const;
    const std::string& Text() const;
    const std::shared_ptr<::orvex::Texture>& Texture() const { return m_Texture; }
    const std::shared_ptr<WebRequest>& WebRequestHandle() const { return m_WebRequest; }
    // What the scheduler delivers when no record class is registered for the URL.
    virtual Body RawPayload() const;
    virtual bool HasPayload() const;

    // Set by the scheduler before the request starts.
    void Bind(IWebTransport* transport, const XHttpSettings* settings, XHttpKeys* keys = nullptr) {
        m_Transport = transport;
        m_Settings = settings;
        m_Keys = keys;
    }
    void SetTask(Task task) { m_Task = std::move(task); }
    // The record class the payload will be read into, so a reply can be read in one pass; set
    // by the scheduler just before EndRequest.
    void SetPayloadClass(const RecordClass* type) { m_PayloadClass = type; }
    // The payload already read into `type` with the reply, or an empty body.
    Body TakePayload(const RecordClass* type) {
        if (type != m_PayloadClass) return Body();
        return std::exchange(m_Payload, Body());
    }
    bool HasTask() const { return m_Task.IsValid(); }

protected:
    XHttpRequest(std::string url, XHttpSuccessCallback onSuccees, XHttpFailedCallback onFailed);

    // Hands the options to the transport; false when there is none.
    bool SendWebRequest(WebRequestOptions options);
    virtual void ReadReply() = 0;
    WebRequestOptions BaseOptions(uint64_t maxBytes) const;
    const XHttpSettings& Settings() const;

    std::unique_ptr<XHttpResponse> m_Response;
    std::shared_ptr<WebRequest> m_WebRequest;
    std::shared_ptr<::orvex::Texture> m_Texture;
    XHttpRequestState m_State = XHttpRequestState::Waiting;
    IWebTransport* m_Transport = nullptr;
    const XHttpSettings* m_Settings = nullptr;
    XHttpKeys* m_Keys = nullptr; // the owning scheduler's; none: no token encryption
    Task m_Task;
    const RecordClass* m_PayloadClass = nullptr;
    Body m_Payload;
};

// Plain GET; the payload is the reply text.
class XHttpRequestGetText : public XHttpRequest {
public:
    static constexpr std::string_view kTypeName = "XHttpRequestGetText";
    XHttpRequestGetText(std::string url, XHttpSuccessCallback onSuccees,
                        XHttpFailedCallback onFailed)
        : XHttpRequest(std::move(url), std::move(onSuccees), std::move(onFailed)) {}
    bool BeginRequest() override;
    bool IsRequestSuccees() override;

protected:
    void ReadReply() override;
};

// GET of a PNG or JPEG image; the payload is the decoded image.
class XHttpRequestGetTexture : public XHttpRequest {
public:
    static constexpr std::string_view kTypeName = "XHttpRequestGetTexture";
    XHttpRequestGetTexture(std::string url, XHttpSuccessCallback onSuccees,
                           XHttpFailedCallback onFailed)
        : XHttpRequest(std::move(url), std::move(onSuccees), std::move(onFailed)) {}
    bool BeginRequest() override;
    bool IsRequestSuccees() override;
    Body RawPayload() const override;
    bool HasPayload() const override;
    const std::string& DecodeError() const { return m_DecodeError; }

protected:
    void ReadReply() override;
    std::string m_DecodeError;
};

// A request that carries the token header and whose reply is an operation envelope. Plain GET
// of the URL; the kinds below add a record.
class XHttpRequestWithHeader : public XHttpRequest {
public:
    static constexpr std::string_view kTypeName = "XHttpRequestWithHeader";
    XHttpRequestWithHeader(std::string url, std::shared_ptr<XHttpHeaderMap> dictHeader,
                           XHttpSuccessCallback onSuccees, XHttpFailedCallback onFailed);

    bool BeginRequest() override;
    bool IsRequestSuccees() override;
    Body RawPayload() const override;
    bool HasPayload() const override;

    // The joined header text, "k=v&k=v" in insertion order. Keys and values are percent-encoded
    // where they hold '%', '&' or '=', so a value cannot forge another pair.
    static std::string JoinHeaders(const XHttpHeaderMap& headers);
    // The token header value for the current map under the scheduler's key (plain joined text
    // when the request has no keys bound).
    std::string BuildToken() const;
    // Sets the token header on the options (none when the token is empty).
    void SetRequestHeader(WebRequestOptions& options) const;

    const std::shared_ptr<XHttpHeaderMap>& DictHeader() const { return m_DictHeader; }

protected:
    void ReadReply() override;
    std::shared_ptr<XHttpHeaderMap> m_DictHeader;
};

// GET with the record's fields as query parameters.
class XHttpRequestGet : public XHttpRequestWithHeader {
public:
    static constexpr std::string_view kTypeName = "XHttpRequestGet";
    XHttpRequestGet(std::string url, RecordRef dataObj, std::shared_ptr<XHttpHeaderMap> dictHeader,
                    XHttpSuccessCallback onSuccees, XHttpFailedCallback onFailed);
};

// POST of the record as JSON text.
class XHttpRequestBytes : public XHttpRequestWithHeader {
public:
    static constexpr std::string_view kTypeName = "XHttpRequestBytes";
    XHttpRequestBytes(std::string url, RecordRef dataObj,
                      std::shared_ptr<XHttpHeaderMap> dictHeader, XHttpSuccessCallback onSuccees,
                      XHttpFailedCallback onFailed);
    bool BeginRequest() override;
    std::string arrayBytes;

private:
    bool m_BodyEncrypted = false;
};

// POST of the record's fields as a form.
class XHttpRequestForm : public XHttpRequestWithHeader {
public:
    static constexpr std::string_view kTypeName = "XHttpRequestForm";
    XHttpRequestForm(std::string url, RecordRef dataObj, std::shared_ptr<XHttpHeaderMap> dictHeader,
                     XHttpSuccessCallback onSuccees, XHttpFailedCallback onFailed);
    bool BeginRequest() override;
    // Field name -> text value, in declaration order.
    std::vector<std::pair<std::string, std::string>> wwwForm;
};

// Percent-encodes everything but the unreserved characters (letters, digits, "-._~").
std::string UrlEncode(std::string_view text);
std::string UrlDecode(std::string_view text);
// Reply texts quoted in log lines are cut to this many bytes.
inline constexpr size_t LOG_BODY_BYTES = 512;
// A reply text as a log line quotes it: escaped first (a binary byte becomes four characters),
// then cut to LOG_BODY_BYTES, so a binary reply is quoted no longer than a text one.
std::string QuoteForLog(std::string_view text);

} // namespace orvex
