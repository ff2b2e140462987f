#pragma once

#include <engine/web/WebRequest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

class World;

// Settings of the libcurl transport. Every option the transport controls is set explicitly from
// these values (the fixed ones once per easy handle, the rest on each request), so nothing
// depends on libcurl's version defaults.
struct CurlTransportSettings {
    // Reply size cap used when a request names none (WebRequestOptions::maxBytes == 0).
    uint64_t defaultMaxBytes = 64ull << 20;
    // Certificate bundle file; empty uses libcurl's built-in system CA store. Verification of the
    // peer certificate and of the host name is always on.
    std::string caInfo;
    // Proxy URL; empty means no proxy (environment variables are not consulted).
    std::string proxy;
    std::string userAgent = "Orvex3D/0.1";
    // Easy handles kept for reuse; they keep their connections, DNS and TLS session caches.
    size_t maxIdleHandles = 8;
    // Connections the multi handle keeps open to one host.
    long maxHostConnections = 0; // 0 = no limit
};

// IWebTransport on libcurl's multi interface. Poll() runs curl_multi_perform (never blocking)
// and completes finished transfers; everything happens on the calling thread. Easy handles are
// reused so connections are too. Bodies kept in memory always have at least kTextPadding spare
// bytes of capacity after their end, so a JSON reader that needs padding can read them in place.
class CurlTransport : public IWebTransport {
public:
    static constexpr size_t kTextPadding = 64;
    // Bytes kept for a reply's header lines when its status line arrives.
    static constexpr size_t kHeaderReserve = 512;

    explicit CurlTransport(CurlTransportSettings settings = {});
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    std::shared_ptr<WebRequest> Send(WebRequestOptions options) override;
    void Poll() override;
    size_t InFlight() const override;
    bool WaitForActivity(int timeoutMs) override;

    const CurlTransportSettings& Settings() const { return m_Settings; }
    size_t IdleHandleCount() const { return m_Idle.size(); }

    // Makes a transport the World's IWebTransport service and polls it in the frame's polling
    // step. Returns the installed transport.
    static CurlTransport* Install(World& world, CurlTransportSettings settings = {});

    class Request;

private:
    friend class Request;
    void Finish(Request& req, int curlCode);
    void Release(Request& req);
    void* TakeHandle();
    void ReturnHandle(void* easy);
    bool Configure(Request& req);
    void ConfigureFixed(void* easy);

    CurlTransportSettings m_Settings;
    // "User-Agent: ..." sent as a request header line (empty when there is no agent to send):
    // libcurl formats its own agent option anew for every request.
    std::string m_UserAgentHeader;
    // The header lines of the last request, shared with the next one that sends the same
    // headers (a scheduler sends the same token and content type with every operation), so
    // they are formatted and copied once instead of once per request.
    struct HeaderList;
    std::shared_ptr<HeaderList> m_LastHeaders;
    void* m_Multi = nullptr;
    std::vector<void*> m_Idle;
    // Requests waiting for their refusal to be reported, and requests on the wire.
    std::vector<std::shared_ptr<Request>> m_Refused;
    std::vector<std::shared_ptr<Request>> m_Active;
    std::shared_ptr<bool> m_Alive;
};

// True when a header name or value may be sent: no CR, LF or NUL (and a name without ':').
bool IsSafeHeader(std::string_view name, std::string_view value);

} // namespace orvex
