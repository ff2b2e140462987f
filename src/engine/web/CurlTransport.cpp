#include <engine/web/CurlTransport.h>

#include <engine/core/Str.h>
#include <engine/scene/World.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace orvex {

namespace {

constexpr const char* ERROR_ABORTED = "Request aborted";
constexpr const char* ERROR_REFUSED_HEADER = "Refused header: CR, LF or NUL in a header";
constexpr const char* ERROR_TOO_LARGE = "Reply exceeds the size limit of {0} bytes";
constexpr const char* ERROR_FILE = "Cannot write the download file";
constexpr const char* ERROR_TRANSPORT_GONE = "Transport destroyed";
constexpr const char* ERROR_REDIRECT = "HTTP {0} redirect is not followed";
constexpr const char* ERROR_REDIRECT_TO = "HTTP {0} redirect to {1} is not followed";

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

bool IsSafeHeader(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    for (char c : name)
        if (c == '\r' || c == '\n' || c == '\0' || c == ':' || c == ' ') return false;
    // Values can be long (tokens): memchr scans them a word at a time.
    for (char c : {'\r', '\n', '\0'})
        if (std::memchr(value.data(), c, value.size())) return false;
    return true;
}

void WebRequest::SplitRawHeaders() const {
    m_ResponseHeaders.clear();
    std::string_view rest(m_RawHeaders);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        m_ResponseHeaders.emplace_back(ToLowerAscii(TrimAscii(line.substr(0, colon))),
                                       std::string(TrimAscii(line.substr(colon + 1))));
    }
}

namespace {

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

} // namespace

struct CurlTransport::HeaderList {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    curl_slist* lines = nullptr;

    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() {
        if (lines) curl_slist_free_all(lines);
    }
};

class CurlTransport::Request : public WebRequest {
    friend class CurlTransport;

public:
    Request(CurlTransport* owner, WebRequestOptions options) : m_Owner(owner) {
        m_Options = std::move(options);
        m_Alive = owner->m_Alive;
        m_NotifiesDone = true;
    }
    ~Request() override { Cleanup(); }

    void Abort() override {
        if (m_Done) return;
        m_Aborted = true;
        if (!m_Alive.expired() && m_Owner) {
            m_Owner->Release(*this); // may drop the transport's reference to us: keep ourselves
        }
        Complete(true, ERROR_ABORTED);
    }

    void Complete(bool networkError, std::string error) {
        m_NetworkError = networkError;
        if (networkError) m_ResponseCode = 0;
        m_Error = std::move(error);
        CloseFile(!networkError && m_ResponseCode >= 200 && m_ResponseCode < 300);
        MarkDone(); // last: a woken task sees the finished request
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Request*>(user);
        const size_t n = size * count;
        if (self->m_DownloadedBytes + n > self->m_Cap) {
            self->m_TooLarge = true;
            return 0; // stops the transfer with a write error
        }
        self->m_DownloadedBytes += n;
        if (self->m_File) {
            if (std::fwrite(data, 1, n, self->m_File) != n) {
                self->m_FileError = true;
                return 0;
            }
            return n;
        }
        std::string& text = self->m_Text;
        const size_t need = text.size() + n + kTextPadding;
        if (text.capacity() < need) text.reserve(std::max(need, text.capacity() * 2));
        text.append(data, n);
        return n;
    }

    // Keeps the header lines as received (split into name and value only when asked for) and
    // sizes the body buffer from Content-Length.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Request*>(user);
        const size_t n = size * count;
        std::string_view line(data, n);
        if (StartsWith(line, "HTTP/")) {
            self->m_RawHeaders.clear();                 // a new response (after "100 Continue")
            self->m_RawHeaders.reserve(kHeaderReserve); // one allocation for a usual reply's lines
            self->m_ResponseHeaders.clear();
            return n;
        }
        if (line.find(':') == std::string_view::npos) return n;
        if (!self->m_File && StartsWithIgnoreCase(line, "content-length:")) {
            std::string_view value = TrimAscii(line.substr(15));
            if (auto len = ParseInt64(value);
                len && *len > 0 && static_cast<uint64_t>(*len) <= self->m_Cap)
                self->m_Text.reserve(static_cast<size_t>(*len) + kTextPadding);
        }
        self->m_RawHeaders.append(line);
        return n;
    }

    bool OpenFile() {
        if (m_Options.downloadPath.empty()) return true;
        m_PartPath = m_Options.downloadPath + ".part";
        m_File = std::fopen(m_PartPath.c_str(), "wb");
        return m_File != nullptr;
    }

    // Keeps the download only when the whole reply arrived with a success status.
    void CloseFile(bool keep) {
        if (!m_File) return;
        const bool ok = std::fclose(m_File) == 0 && !m_FileError;
        m_File = nullptr;
        if (keep && ok && std::rename(m_PartPath.c_str(), m_Options.downloadPath.c_str()) == 0)
            return;
        std::remove(m_PartPath.c_str());
    }

    void Cleanup() {
        CloseFile(false);
        m_Headers.reset();
    }

    CurlTransport* m_Owner;
    std::weak_ptr<bool> m_Alive;
    CURL* m_Easy = nullptr;
    std::shared_ptr<HeaderList> m_Headers;
    std::FILE* m_File = nullptr;
    std::string m_PartPath;
    uint64_t m_Cap = 0;
    bool m_TooLarge = false;
    bool m_FileError = false;
    char m_ErrorBuffer[CURL_ERROR_SIZE] = {};
};

CurlTransport::CurlTransport(CurlTransportSettings settings)
    : m_Settings(std::move(settings)), m_Alive(std::make_shared<bool>(true)) {
    GlobalInit();
    if (!m_Settings.userAgent.empty() && IsSafeHeader("User-Agent", m_Settings.userAgent))
        m_UserAgentHeader = "User-Agent: " + m_Settings.userAgent;
    m_Multi = curl_multi_init();
    if (m_Settings.maxHostConnections > 0)
        curl_multi_setopt(m_Multi, CURLMOPT_MAX_HOST_CONNECTIONS, m_Settings.maxHostConnections);
}

CurlTransport::~CurlTransport() {
    m_Alive.reset();
    for (auto& r : m_Active) {
        curl_multi_remove_handle(m_Multi, r->m_Easy);
        curl_easy_cleanup(r->m_Easy);
        r->m_Easy = nullptr;
        r->Complete(true, ERROR_TRANSPORT_GONE);
    }
    for (auto& r : m_Refused) r->Complete(true, ERROR_REFUSED_HEADER);
    for (void* h : m_Idle) curl_easy_cleanup(static_cast<CURL*>(h));
    curl_multi_cleanup(m_Multi);
}

CurlTransport* CurlTransport::Install(World& world, CurlTransportSettings settings) {
    auto transport = std::make_shared<CurlTransport>(std::move(settings));
    CurlTransport* raw = transport.get();
    std::shared_ptr<IWebTransport> asInterface = transport;
    world.SetService<IWebTransport>(asInterface);
    std::weak_ptr<IWebTransport> weak = asInterface;
    world.AddHook(FramePhase::Poll, [weak] {
        if (auto t = weak.lock()) t->Poll();
    });
    return raw;
}

void* CurlTransport::TakeHandle() {
    if (!m_Idle.empty()) {
        void* h = m_Idle.back();
        m_Idle.pop_back();
        return h;
    }
    CURL* h = curl_easy_init();
    if (h) ConfigureFixed(h);
    return h;
}

void CurlTransport::ReturnHandle(void* easy) {
    if (!easy) return;
    CURL* h = static_cast<CURL*>(easy);
    if (m_Idle.size() >= m_Settings.maxIdleHandles) {
        curl_easy_cleanup(h);
        return;
    }
    // An idle handle keeps its connections, DNS and TLS session caches and the fixed options;
    // it keeps no pointer into the finished request. Every per-request option is set again
    // by the next request, so nothing of this one can carry over.
    curl_easy_setopt(h, CURLOPT_PRIVATE, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    m_Idle.push_back(easy);
}

// Options that are the same for every request of this transport, set once when a handle is
// made (setting them again per request cost more than the bare transfer's own setup).
void CurlTransport::ConfigureFixed(void* easy) {
    CURL* h = static_cast<CURL*>(easy);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    // Only plain and secure HTTP, never a redirect (libcurl 7.88 has no redirect cap of its own).
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 0L);
    // Certificate and host-name checks are always on; there is deliberately no switch.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_Settings.caInfo.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, m_Settings.caInfo.c_str());
    curl_easy_setopt(h, CURLOPT_PROXY, m_Settings.proxy.c_str()); // "" disables proxies
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(h, CURLOPT_USERAGENT, nullptr); // sent as a header line, see Configure
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr); // bodies arrive as sent, no inflating
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 0L); // error statuses still deliver their body
    // No overall time limit; a connect timeout and a stall guard (per request) keep a silent
    // server from holding a slot for ever.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Request::OnWrite);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
}

bool CurlTransport::Configure(Request& req) {
    CURL* h = req.m_Easy;
    const WebRequestOptions& o = req.m_Options;
    req.m_Cap = o.maxBytes ? o.maxBytes : m_Settings.defaultMaxBytes;

    if (m_LastHeaders && m_LastHeaders->contentType == o.contentType &&
        m_LastHeaders->headers == o.headers) {
        req.m_Headers = m_LastHeaders; // checked when it was made
    } else {
        auto list = std::make_shared<HeaderList>();
        curl_slist*& lines = list->lines;
        bool ownAgent = false;
        for (const auto& [name, value] : o.headers) {
            if (!IsSafeHeader(name, value)) return false;
            std::string line;
            line.reserve(name.size() + 2 + value.size());
            line.append(name).append(": ").append(value);
            lines = curl_slist_append(lines, line.c_str());
            ownAgent = ownAgent || (name.size() == 10 && StartsWithIgnoreCase(name, "user-agent"));
        }
        // A request's own agent header replaces the transport's.
        if (!ownAgent && !m_UserAgentHeader.empty())
            lines = curl_slist_append(lines, m_UserAgentHeader.c_str());
        if (!o.contentType.empty()) {
            if (!IsSafeHeader("Content-Type", o.contentType)) return false;
            lines = curl_slist_append(lines, ("Content-Type: " + o.contentType).c_str());
        }
        // No "Expect: 100-continue" round trip before larger bodies.
        lines = curl_slist_append(lines, "Expect:");
        list->headers = o.headers;
        list->contentType = o.contentType;
        req.m_Headers = list;
        m_LastHeaders = std::move(list);
    }

    // Every option that can differ between requests is set on each one.
    curl_easy_setopt(h, CURLOPT_URL, o.url.c_str());
    curl_easy_setopt(h, CURLOPT_PRIVATE, &req);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, req.m_ErrorBuffer);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(0.001, o.connectTimeoutSeconds) * 1000.0));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, o.lowSpeedBytes));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, o.lowSpeedSeconds));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.m_Cap));
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &req);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &req);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, req.m_Headers->lines);
    if (o.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, o.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); // also drops a previous request's POST body
    }
    return true;
}

std::shared_ptr<WebRequest> CurlTransport::Send(WebRequestOptions options) {
    auto req = std::make_shared<Request>(this, std::move(options));
    if (req->m_Options.method != "GET" && req->m_Options.method != "POST") {
        m_Refused.push_back(req);
        return req;
    }
    req->m_Easy = static_cast<CURL*>(TakeHandle());
    if (!Configure(*req)) {
        ReturnHandle(req->m_Easy);
        req->m_Easy = nullptr;
        m_Refused.push_back(req);
        return req;
    }
    if (!req->OpenFile()) {
        ReturnHandle(req->m_Easy);
        req->m_Easy = nullptr;
        req->Complete(true, ERROR_FILE);
        return req;
    }
    curl_multi_add_handle(m_Multi, req->m_Easy);
    m_Active.push_back(req);
    return req;
}

void CurlTransport::Release(Request& req) {
    if (req.m_Easy) {
        curl_multi_remove_handle(m_Multi, req.m_Easy);
        ReturnHandle(req.m_Easy);
        req.m_Easy = nullptr;
    }
    req.Cleanup();
    auto it = std::find_if(m_Active.begin(), m_Active.end(),
                           [&](const std::shared_ptr<Request>& r) { return r.get() == &req; });
    if (it != m_Active.end()) m_Active.erase(it);
    auto ref = std::find_if(m_Refused.begin(), m_Refused.end(),
                            [&](const std::shared_ptr<Request>& r) { return r.get() == &req; });
    if (ref != m_Refused.end()) m_Refused.erase(ref);
}

void CurlTransport::Finish(Request& req, int code) {
    long status = 0;
    curl_easy_getinfo(req.m_Easy, CURLINFO_RESPONSE_CODE, &status);
    req.m_ResponseCode = status;
    std::string error;
    const bool failed = code != CURLE_OK;
    if (failed) {
        if (req.m_TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            error = Format(ERROR_TOO_LARGE, req.m_Cap);
            req.m_SizeRefused = true;
        } else if (req.m_FileError) error = ERROR_FILE;
        else if (req.m_ErrorBuffer[0]) error = req.m_ErrorBuffer;
        else error = curl_easy_strerror(static_cast<CURLcode>(code));
    } else if (status >= 300 && status < 400) {
        // Redirects are never followed; a redirect reply usually has no body, so without this
        // text a failed request would be reported with an empty cause.
        char* location = nullptr;
        curl_easy_getinfo(req.m_Easy, CURLINFO_REDIRECT_URL, &location);
        error = location && *location ? Format(ERROR_REDIRECT_TO, status, location)
                                      : Format(ERROR_REDIRECT, status);
    }
    std::shared_ptr<Request> keep;
    for (auto& r : m_Active)
        if (r.get() == &req) keep = r;
    // Completing first decides the download's fate (kept and moved into place, or removed);
    // releasing first would close the file as unfinished and delete every download.
    req.Complete(failed, std::move(error));
    Release(req);
}

void CurlTransport::Poll() {
    if (!m_Refused.empty()) {
        auto refused = std::move(m_Refused);
        m_Refused.clear();
        for (auto& r : refused) r->Complete(true, ERROR_REFUSED_HEADER);
    }
    if (m_Active.empty()) return;
    int running = 0;
    curl_multi_perform(m_Multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_Multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Request* req = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &req);
        if (req) Finish(*req, msg->data.result);
    }
}

size_t CurlTransport::InFlight() const { return m_Active.size() + m_Refused.size(); }

bool CurlTransport::WaitForActivity(int timeoutMs) {
    if (m_Active.empty()) return false;
    int fds = 0;
    curl_multi_poll(m_Multi, nullptr, 0, timeoutMs, &fds);
    return true;
}

} // namespace orvex
