#pragma once

#include <engine/scene/Task.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvex {

// What to send. Every field is explicit so the transport can set every option it controls.
struct WebRequestOptions {
    std::string method = "GET"; // "GET" or "POST"
    std::string url;
    // Request headers in insertion order. Values holding CR, LF or NUL are refused.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;        // raw POST body (already encoded)
    std::string contentType; // e.g. "application/json", "application/x-www-form-urlencoded"
    // Reply size cap in bytes, enforced while receiving; 0 means the transport's default.
    uint64_t maxBytes = 0;
    // When set, the reply is written to this file instead of memory (large archives).
    std::string downloadPath;
    double connectTimeoutSeconds = 15.0;
    // The request fails when fewer than lowSpeedBytes arrive per second for lowSpeedSeconds.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 30;
};

// One request in flight. Polled from the frame loop: nothing here blocks or calls back on
// another thread; IsDone() flips during the transport's Poll().
class WebRequest {
public:
    virtual ~WebRequest() = default;

    bool IsDone() const { return m_Done; }
    // No reply at all: could not connect, DNS failure, timeout, dropped connection, size cap,
    // refused option. The HTTP status is then 0.
    bool IsNetworkError() const { return m_NetworkError; }
    // The reply was refused for exceeding the request's size cap (a network error too). Unlike
    // the other network errors, sending the request again cannot help.
    bool IsSizeRefused() const { return m_SizeRefused; }
    // HTTP status code of the reply (0 when none).
    long ResponseCode() const { return m_ResponseCode; }
    const std::string& Error() const { return m_Error; }
    // The reply body (empty when written to a file).
    const std::string& Text() const { return m_Text; }
    std::string& MutableText() { return m_Text; }
    uint64_t DownloadedBytes() const { return m_DownloadedBytes; }
    // Reply headers, names lower-cased. Transports may keep the header lines as received
    // (m_RawHeaders) and leave the splitting to the first call here.
    const std::vector<std::pair<std::string, std::string>>& ResponseHeaders() const {
        if (!m_RawHeaders.empty() && m_ResponseHeaders.empty()) SplitRawHeaders();
        return m_ResponseHeaders;
    }
    const WebRequestOptions& Options() const { return m_Options; }

    // Stops the request; it completes at once as a network error "Request aborted".
    virtual void Abort() = 0;
    bool IsAborted() const { return m_Aborted; }

    // Set when the request completes, for tasks that wait without polling IsDone() each frame.
    // Only meaningful when NotifiesDone(): transports that flip m_Done themselves never set it.
    Signal& DoneSignal() { return m_DoneSignal; }
    bool NotifiesDone() const { return m_NotifiesDone; }

protected:
    void MarkDone() {
        m_Done = true;
        m_DoneSignal.Set();
    }
    // Splits m_RawHeaders ("Name: value\r\n" lines) into m_ResponseHeaders.
    void SplitRawHeaders() const;

    WebRequestOptions m_Options;
    bool m_Done = false;
    bool m_NetworkError = false;
    bool m_Aborted = false;
    bool m_SizeRefused = false;
    long m_ResponseCode = 0;
    std::string m_Error;
    std::string m_Text;
    uint64_t m_DownloadedBytes = 0;
    std::string m_RawHeaders;
    mutable std::vector<std::pair<std::string, std::string>> m_ResponseHeaders;
    Signal m_DoneSignal;
    bool m_NotifiesDone = false;
};

// Sends requests and moves them forward. Poll() runs once a frame in the frame loop's polling
// step and never blocks. A transport may run many requests at once on reused connections.
class IWebTransport {
public:
    virtual ~IWebTransport() = default;
    virtual std::shared_ptr<WebRequest> Send(WebRequestOptions options) = 0;
    virtual void Poll() = 0;
    // Requests started and not yet done.
    virtual size_t InFlight() const = 0;
    // Blocks up to timeoutMs until some request may have progressed. Never called by the frame
    // loop itself; tests, tools and benchmarks use it between frames to avoid spinning. Returns
    // false when the transport cannot wait (the caller then just polls again).
    virtual bool WaitForActivity(int timeoutMs) {
        (void)timeoutMs;
        return false;
    }
};

// Whether the device believes it can reach the internet. A platform hook; on a desktop a
// setting that tests can switch off, in an embedded viewer what the host reports.
class IReachability {
public:
    virtual ~IReachability() = default;
    virtual bool IsReachable() const = 0;
};

// A flag set from outside. Set may be called from any thread (a host's network callback);
// readers on the frame thread see the new value at their next check.
class FixedReachability : public IReachability {
public:
    explicit FixedReachability(bool reachable = true) : m_Reachable(reachable) {}
    bool IsReachable() const override { return m_Reachable.load(std::memory_order_relaxed); }
    void Set(bool reachable) { m_Reachable.store(reachable, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_Reachable;
};

} // namespace orvex
