/*
 * Sends HTTP requests and turns their replies into a verdict and a payload. BeginRequest fills the
 * options and passes them to the transport, EndRequest gives the finished reply to the kind's
 * ReadReply, and IsRequestSuccees judges what ReadReply stored. Bind must come first: it lends the
 * transport, settings and keys as raw pointers, which have to stay valid while the request uses
 * them. The header-carrying kinds also send a token built by XHttpKeys and read the reply as an
 * envelope with a state of its own. Dispose marks the request Dirty, after which a late reply is
 * ignored.
 */
#include <net/XHttpRequest.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/MemoryLedger.h>
#include <engine/scene/World.h>
#include <net/XHttpManager.h>

namespace orvex {

namespace {

constexpr const char* LOG_ISERROR_NO_REQUEST =
    "Accees XHttpRequest.IsError but m_WebRequest is null!";
constexpr const char* LOG_ERROR_NO_REQUEST = "Accees XHttpRequest.Error but m_WebRequest is null!";
constexpr const char* LOG_TEXT_NULL = "Request text is null!";
constexpr const char* LOG_TEXTURE_NULL = "Request texture is null!";
constexpr const char* LOG_RESPONSE_EMPTY = "Http response text is null or empty! ";
// The arguments are the URL, the parse error and the quoted reply, in that order; Format calls
// must keep to it.
constexpr const char* LOG_SERIALIZE = "Serialize error : {0}.\n{1}\nReceive text :\n{2}";
constexpr const char* LOG_STATE_FAILED = "Request failed! Http response state is {0} : {1}. {2}";
constexpr const char* LOG_RESPONSE_NULL = "Request failed! Http response is null. ";
constexpr const char* LOG_PUBLIC_REPLACED = "RSA public key has been replaced : ";
constexpr const char* LOG_PRIVATE_REPLACED = "RSA Private key has been replaced : ";
constexpr const char* LOG_PUBLIC_UNREADABLE = "RSA public key unreadable: ";
constexpr const char* LOG_TOKEN_FAILED = "Token encryption failed, no token header sent: ";
constexpr const char* LOG_BODY_FAILED = "Request record could not be written as JSON: ";
constexpr const char* LOG_NO_TRANSPORT = "No web transport for request: ";
constexpr const char* LOG_IMAGE = "Texture decode failed: {0}. {1}";
constexpr const char* MESSAGE_SUCCEES = "Succees";
constexpr const char* HEADER_TOKEN = "Token-Tavrel";
constexpr const char* CONTENT_TYPE_TEXT = "text/plain; charset=utf-8";
constexpr const char* CONTENT_TYPE_FORM = "application/x-www-form-urlencoded";

// Text returns a reference, so the case with no text needs a string that outlives the call.
const std::string kEmpty;

// Tests ASCII ranges by hand, so the locale has no say and bytes from 0x80 up are refused. UTF-8
// text is therefore escaped byte by byte: the two bytes C3 A9 become %C3%A9.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The byte must be unsigned: a negative char would give a negative table index. For '&', 0x26, the
// high half is 2 and the low half 6, giving %26.
void AppendEscaped(std::string& out, unsigned char c) {
    static const char* hex = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
}

// Keeps a token pair readable as one pair: only the separators and the escape itself are encoded.
std::string EscapeTokenPart(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Control bytes are encoded too, so a line feed in a value becomes %0A and cannot break
        // the header line the token travels in. Bytes from 0x80 up pass unchanged.
        if (c == '%' || c == '&' || c == '=' || c < 0x20 || c == 0x7F) AppendEscaped(out, c);
        else out.push_back(static_cast<char>(c));
    }
    return out;
}

// Keeps a query the URL already has: "page?v=2" with "n=1" gives "page?v=2&n=1", while "page"
// gives "page?n=1".
std::string WithQuery(const std::string& url, std::string_view query) {
    if (query.empty()) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + std::string(query);
}

} // namespace

std::string UrlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsUnreserved(c)) out.push_back(static_cast<char>(c));
        else AppendEscaped(out, c);
    }
    return out;
}

// The inner cut bounds the work on a reply of many megabytes, the outer one the growth from
// escaping: 512 binary bytes can become 2048 characters before the second cut.
std::string QuoteForLog(std::string_view text) {
    // Escaping is done on no more than the bytes that can be shown.
    return Truncate(Log::Escape(Truncate(text, LOG_BODY_BYTES)), LOG_BODY_BYTES);
}

// Malformed escapes are copied as they stand, so "100%" and "%zz" come back unchanged. '+' is not
// turned into a space, which matches UrlEncode writing a space as %20.
std::string UrlDecode(std::string_view text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. In "%41" the escape starts at 0 and 0 + 2 < 3
        // holds; in "%4" it fails and the percent sign is kept.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For "%41" this is 4 * 16 + 1 = 65, the letter A. The output is not scanned
                // again, so "%2541" decodes to "%41" and no further.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// XHttpKeys --------------------------------------------------------------------------------------

void XHttpKeys::SetRSAPublicKey(std::string pem) {
    if (!m_PublicKey.empty()) Log::Warning(LOG_PUBLIC_REPLACED);
    // The text is kept even if parsing fails. BuildToken relies on this to tell "no key", where
    // the token goes out plain, from "unreadable key", where no token goes out.
    m_PublicKey = std::move(pem);
    // The old parsed key goes before the new text is tried, so a failed or empty replacement
    // cannot leave the previous key in use.
    m_PublicParsed.reset();
    m_PublicError.clear();
    if (!m_PublicKey.empty()) {
        m_PublicParsed = RsaKey::FromPublicPem(m_PublicKey, m_PublicError);
        if (!m_PublicParsed) Log::Error(LOG_PUBLIC_UNREADABLE + m_PublicError);
    }
}

void XHttpKeys::SetRSAPrivateKey(std::string pem) {
    if (!m_PrivateKey.empty()) Log::Warning(LOG_PRIVATE_REPLACED);
    m_PrivateKey = std::move(pem);
    m_PrivateParsed.reset();
    m_PrivateError.clear();
    if (!m_PrivateKey.empty())
        m_PrivateParsed = RsaKey::FromPrivatePem(m_PrivateKey, m_PrivateError);
}

// Comparing key pointers is enough because m_TokenKey keeps its key alive, so a different key
// cannot turn up at the same address. The null test matters because both pointers start out null
// and would otherwise match before any token was built.
std::string XHttpKeys::BuildToken(const XHttpHeaderMap& headers) {
    // Same headers under the same key: the last token, without joining the headers again.
    if (m_TokenKey && m_TokenKey == m_PublicParsed && !m_PublicKey.empty() &&
        m_TokenHeaders == headers)
        return m_TokenCipher;
    std::string text = XHttpRequestWithHeader::JoinHeaders(headers);
    if (text.empty() || m_PublicKey.empty()) return text;
    // Returning an empty token makes SetRequestHeader leave the header out, so the identity is not
    // sent in plain text when a key was meant to protect it.
    if (!m_PublicParsed) {
        Log::Error(LOG_TOKEN_FAILED + m_PublicError);
        return {};
    }
    // The same identity under the same key gives the same token: one RSA operation per change
    // of the headers or the key, not one per request.
    if (m_TokenKey == m_PublicParsed && m_TokenText == text) {
        m_TokenHeaders = headers;
        return m_TokenCipher;
    }
    std::string cipher, error;
    if (!m_PublicParsed->Encrypt(text, cipher, error)) {
        Log::Error(LOG_TOKEN_FAILED + error);
        return {};
    }
    // The remembered token is replaced only after a successful encryption. A failure leaves the
    // earlier entry intact and the next request tries again.
    m_TokenKey = m_PublicParsed;
    m_TokenHeaders = headers;
    m_TokenText = std::move(text);
    m_TokenCipher = cipher;
    return cipher;
}

std::string XHttpKeys::RSAEncrypt(std::string_view content) const {
    if (m_PublicKey.empty()) return std::string(content);
    if (!m_PublicParsed) return m_PublicError;
    return RSAEncryptor::RSAEncript(content, *m_PublicParsed);
}

std::string XHttpKeys::RSADecrypt(std::string_view content) const {
    if (m_PrivateKey.empty()) return std::string(content);
    if (!m_PrivateParsed) return m_PrivateError;
    return RSAEncryptor::RSADecript(content, *m_PrivateParsed);
}

// XHttpRequest -----------------------------------------------------------------------------------

XHttpRequest::XHttpRequest(std::string u, XHttpSuccessCallback onSuccees,
                           XHttpFailedCallback onFailed)
    : url(std::move(u)), OnRequestSuccees(std::move(onSuccees)),
      OnRequestFailed(std::move(onFailed)) {}

XHttpRequest::~XHttpRequest() {
    // The web request is shared, for instance with a waiting task, so dropping this reference
    // alone need not end the transfer.
    if (m_WebRequest) m_WebRequest->Abort();
}

const XHttpSettings& XHttpRequest::Settings() const {
    // Serves requests that were never given settings; being static, it can be returned by
    // reference.
    static const XHttpSettings defaults;
    return m_Settings ? *m_Settings : defaults;
}

// Method, body and content type keep their WebRequestOptions defaults here; the POST kinds set
// them afterwards. The byte limit is passed in because it differs by kind of reply.
WebRequestOptions XHttpRequest::BaseOptions(uint64_t maxBytes) const {
    const XHttpSettings& s = Settings();
    WebRequestOptions o;
    o.url = url;
    o.maxBytes = maxBytes;
    o.connectTimeoutSeconds = s.connectTimeoutSeconds;
    o.lowSpeedBytes = s.lowSpeedBytes;
    o.lowSpeedSeconds = s.lowSpeedSeconds;
    return o;
}

Task XHttpRequest::StartRequest() {
    if (!BeginRequest()) co_return;
    std::shared_ptr<WebRequest> web = m_WebRequest; // kept alive while the task waits
    // The awaiter holds only a raw pointer, so the shared copy above must live across the wait,
    // even if Dispose resets m_WebRequest meanwhile.
    WebRequestDone done{web.get()};
    co_await done;
    EndRequest(web);
}

// The base kind sends nothing, and false makes StartRequest finish without waiting.
bool XHttpRequest::BeginRequest() { return false; }

void XHttpRequest::EndRequest(const std::shared_ptr<WebRequest>& web) {
    // Comparing with the current web request rejects a reply that a later send has superseded; the
    // Dirty test rejects one that arrives after Dispose.
    if (m_State == XHttpRequestState::Dirty || !web || m_WebRequest != web) return;
    ReadReply();
}

// False covers both a missing transport and a transport that returned no request. The callers have
// already set the state to Requesting, so the state alone does not prove that something was sent.
bool XHttpRequest::SendWebRequest(WebRequestOptions options) {
    if (!m_Transport) {
        Log::Error(std::string(LOG_NO_TRANSPORT) + url);
        return false;
    }
    m_WebRequest = m_Transport->Send(std::move(options));
    return m_WebRequest != nullptr;
}

// Only status 200 counts as success, so a 204 or a redirect status is an error here. With no web
// request the answer is true and a line is logged, which is why the IsRequestSuccees overrides
// test the pointer first.
bool XHttpRequest::IsError() const {
    if (!m_WebRequest) {
        Log::Error(LOG_ISERROR_NO_REQUEST);
        return true;
    }
    return m_WebRequest->IsNetworkError() || m_WebRequest->ResponseCode() != 200;
}

std::string XHttpRequest::Error() const {
    if (!m_WebRequest) {
        Log::Error(LOG_ERROR_NO_REQUEST);
        return {};
    }
    // When the platform reports no error of its own, the server's reply text, such as the body of
    // a 500, serves as the explanation.
    if (!m_WebRequest->Error().empty()) return m_WebRequest->Error();
    return Text();
}

// The reference points into the web request or the response, so it must not be kept past Dispose
// or another send.
const std::string& XHttpRequest::Text() const {
    if (m_WebRequest && !m_WebRequest->Text().empty()) return m_WebRequest->Text();
    if (m_Response) return m_Response->RawText();
    return kEmpty;
}

bool XHttpRequest::IsRequestSuccees() { return false; }

Body XHttpRequest::RawPayload() const {
    if (!m_Response) return Body();
    return Body(std::string(m_Response->ext()));
}

bool XHttpRequest::HasPayload() const { return m_Response && m_Response->HasExt(); }

void XHttpRequest::Dispose() {
    url.clear();
    OnRequestSuccees = {};
    OnRequestFailed = {};
    // Set before the task is cancelled and the transfer aborted, so an EndRequest reached from
    // here on returns without reading.
    m_State = XHttpRequestState::Dirty;
    m_Task.Cancel(); // safe from inside the task itself: its frame goes once it suspends
    if (m_WebRequest) {
        m_WebRequest->Abort();
        m_WebRequest.reset();
    }
    if (m_Response) {
        m_Response->Clear();
        m_Response.reset();
    }
    m_Texture.reset();
    m_Payload = Body();
}

void XHttpRequest::Cancel() {
    // shared_from_this requires the request to be owned by a shared_ptr; on any other object it
    // throws.
    if (XHttpManager* http = XHttpManager::Instance()) http->StopRequest(shared_from_this());
}

// XHttpRequestGetText ----------------------------------------------------------------------------

bool XHttpRequestGetText::BeginRequest() {
    WebRequestOptions o = BaseOptions(Settings().maxTextBytes);
    m_State = XHttpRequestState::Requesting;
    return SendWebRequest(std::move(o));
}

void XHttpRequestGetText::ReadReply() {
    m_Response = std::make_unique<XHttpResponse>(0, MESSAGE_SUCCEES);
    // The text of a 404 page is stored as well; IsRequestSuccees turns it down by status, and Text
    // can still show it.
    if (!m_WebRequest->IsNetworkError()) m_Response->SetExt(m_WebRequest->Text());
}

bool XHttpRequestGetText::IsRequestSuccees() {
    if (!m_WebRequest || IsError()) return false;
    // A reply that arrived has a text, possibly empty; only a missing reply has none.
    if (!m_Response) {
        Log::Error(LOG_TEXT_NULL);
        return false;
    }
    return true;
}

// XHttpRequestGetTexture -------------------------------------------------------------------------

bool XHttpRequestGetTexture::BeginRequest() {
    WebRequestOptions o = BaseOptions(Settings().maxImageBytes);
    m_State = XHttpRequestState::Requesting;
    return SendWebRequest(std::move(o));
}

void XHttpRequestGetTexture::ReadReply() {
    // Error pages are not handed to the decoder, so a 404 is reported as a failed request and not
    // as a broken picture.
    if (m_WebRequest->IsNetworkError() || m_WebRequest->ResponseCode() != 200) return;
    const std::string& bytes = m_WebRequest->Text();
    m_Texture = ::orvex::Texture::Decode(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size(), &m_DecodeError, Settings().image);
    if (!m_Texture) {
        Log::Warning(Format(LOG_IMAGE, m_DecodeError, url));
        return;
    }
    // The picture counts towards the viewer's resident bytes for as long as a panel keeps it.
    if (World* world = World::Current())
        world->GetServices().State<MemoryLedger>().TrackImage(m_Texture, &m_Texture->pixels);
    // Set only once decoding has worked, so a response object here means there is a texture.
    m_Response = std::make_unique<XHttpResponse>(0, MESSAGE_SUCCEES);
}

bool XHttpRequestGetTexture::IsRequestSuccees() {
    if (!m_WebRequest || IsError()) return false;
    if (!m_Texture) {
        Log::Error(LOG_TEXTURE_NULL);
        return false;
    }
    return true;
}

// The payload comes from the texture because this kind never fills the response's ext, which is
// where the base versions look.
Body XHttpRequestGetTexture::RawPayload() const { return m_Texture ? Body(m_Texture) : Body(); }
bool XHttpRequestGetTexture::HasPayload() const { return m_Texture != nullptr; }

// XHttpRequestWithHeader -------------------------------------------------------------------------

XHttpRequestWithHeader::XHttpRequestWithHeader(std::string u,
                                               std::shared_ptr<XHttpHeaderMap> dictHeader,
                                               XHttpSuccessCallback onSuccees,
                                               XHttpFailedCallback onFailed)
    : XHttpRequest(std::move(u), std::move(onSuccees), std::move(onFailed)),
      m_DictHeader(dictHeader ? std::move(dictHeader) : std::make_shared<XHttpHeaderMap>()) {}

std::string XHttpRequestWithHeader::JoinHeaders(const XHttpHeaderMap& headers) {
    std::string out;
    for (const auto& [key, value] : headers) {
        // Each pair adds at least its '=', so the text is non-empty from the second pair on and
        // the separator is never missed, even after an empty key and value. The pairs id/7 and
        // name/a&b give "id=7&name=a%26b".
        if (!out.empty()) out.push_back('&');
        out += EscapeTokenPart(key);
        out.push_back('=');
        out += EscapeTokenPart(value);
    }
    return out;
}

std::string XHttpRequestWithHeader::BuildToken() const {
    if (!m_Keys) return JoinHeaders(*m_DictHeader);
    return m_Keys->BuildToken(*m_DictHeader);
}

void XHttpRequestWithHeader::SetRequestHeader(WebRequestOptions& options) const {
    // The token is built when the request starts, not when it is created, so changes made to the
    // shared header map while it was queued are included.
    std::string token = BuildToken();
    if (!token.empty()) options.headers.emplace_back(HEADER_TOKEN, std::move(token));
}

bool XHttpRequestWithHeader::BeginRequest() {
    WebRequestOptions o = BaseOptions(Settings().maxOperationBytes);
    SetRequestHeader(o);
    m_State = XHttpRequestState::Requesting;
    return SendWebRequest(std::move(o));
}

void XHttpRequestWithHeader::ReadReply() {
    // A transfer that broke off has nothing worth reading; the failure path reports it.
    if (m_WebRequest->IsNetworkError()) return;
    // Taken by reference so that decryption replaces the stored text: Text and the log line below
    // then show the decrypted reply.
    std::string& content = m_WebRequest->MutableText();
    if (m_Keys && m_Keys->ApplyDataEncrypted()) content = m_Keys->RSADecrypt(content);
    if (content.empty()) {
        Log::Error(LOG_RESPONSE_EMPTY + url);
        return;
    }
    // Read into a local object first, so a reply that fails to parse leaves no half-filled
    // response in m_Response.
    auto response = std::make_unique<XHttpResponse>();
    std::string error;
    // With a payload class bound, the envelope and its record are read together and the record
    // waits in m_Payload for TakePayload; otherwise only the envelope is read and the payload
    // stays text.
    const bool read = m_PayloadClass ? response->Read(content, error, *m_PayloadClass, m_Payload)
                                     : response->Read(content, error);
    if (!read) {
        Log::Error(Format(LOG_SERIALIZE, url, error, QuoteForLog(content)));
        return;
    }
    m_Response = std::move(response);
}

bool XHttpRequestWithHeader::IsRequestSuccees() {
    if (!m_WebRequest || IsError()) return false;
    if (m_Response) {
        // Status 200 only says the transfer worked. The server can still refuse the operation
        // through the envelope's state, and that counts as failure too.
        if (m_Response->state == static_cast<int32_t>(XHttpResponseState::STATE_SUCCESS))
            return true;
        Log::Error(Format(LOG_STATE_FAILED, XHttpResponseStateName(m_Response->state),
                          QuoteForLog(m_Response->message), url));
        return false;
    }
    Log::Error(LOG_RESPONSE_NULL + url);
    return false;
}

Body XHttpRequestWithHeader::RawPayload() const {
    if (!m_Response || !m_Response->HasExt()) return Body();
    return Body(std::string(m_Response->ext()));
}

bool XHttpRequestWithHeader::HasPayload() const { return m_Response && m_Response->HasExt(); }

// Data-carrying kinds ----------------------------------------------------------------------------

XHttpRequestGet::XHttpRequestGet(std::string u, RecordRef dataObj,
                                 std::shared_ptr<XHttpHeaderMap> dictHeader,
                                 XHttpSuccessCallback onSuccees, XHttpFailedCallback onFailed)
    : XHttpRequestWithHeader(std::move(u), std::move(dictHeader), std::move(onSuccees),
                             std::move(onFailed)) {
    // Without a record the URL is left as given and this is a plain GET.
    if (!dataObj) return;
    std::vector<std::pair<std::string, std::string>> fields;
    dataObj.cls->fieldTexts(dataObj.record, fields);
    std::string query;
    for (const auto& [name, value] : fields) {
        if (!query.empty()) query.push_back('&');
        query += UrlEncode(name);
        query.push_back('=');
        query += UrlEncode(value);
    }
    // The query is fixed at construction, so later changes to the record are not sent. It extends
    // the member url because the parameter u has already been moved from.
    url = WithQuery(url, query);
}

XHttpRequestBytes::XHttpRequestBytes(std::string u, RecordRef dataObj,
                                     std::shared_ptr<XHttpHeaderMap> dictHeader,
                                     XHttpSuccessCallback onSuccees, XHttpFailedCallback onFailed)
    : XHttpRequestWithHeader(std::move(u), std::move(dictHeader), std::move(onSuccees),
                             std::move(onFailed)) {
    if (!dataObj) return;
    // The record is written out here, so it need not live until the request is started.
    if (!dataObj.cls->writeJson(dataObj.record, arrayBytes)) {
        Log::Error(std::string(LOG_BODY_FAILED) + std::string(dataObj.cls->name));
        // Drops whatever was written before the failure, so half a JSON text is not sent.
        arrayBytes.clear();
        return;
    }
}

bool XHttpRequestBytes::BeginRequest() {
    // The keys are the scheduler's, known once it starts the request; encrypted once only.
    if (m_Keys && m_Keys->ApplyDataEncrypted() && !m_BodyEncrypted) {
        // Overwrites the plain JSON. The flag set next keeps a second start from encrypting the
        // cipher text again.
        arrayBytes = m_Keys->RSAEncrypt(arrayBytes);
        m_BodyEncrypted = true;
    }
    WebRequestOptions o = BaseOptions(Settings().maxOperationBytes);
    o.method = "POST";
    // Assigned without a move, so arrayBytes still holds the body if the request is started again.
    o.body = arrayBytes;
    o.contentType = CONTENT_TYPE_TEXT;
    SetRequestHeader(o);
    m_State = XHttpRequestState::Requesting;
    return SendWebRequest(std::move(o));
}

XHttpRequestForm::XHttpRequestForm(std::string u, RecordRef dataObj,
                                   std::shared_ptr<XHttpHeaderMap> dictHeader,
                                   XHttpSuccessCallback onSuccees, XHttpFailedCallback onFailed)
    : XHttpRequestWithHeader(std::move(u), std::move(dictHeader), std::move(onSuccees),
                             std::move(onFailed)) {
    if (dataObj) dataObj.cls->fieldTexts(dataObj.record, wwwForm);
}

bool XHttpRequestForm::BeginRequest() {
    WebRequestOptions o = BaseOptions(Settings().maxOperationBytes);
    o.method = "POST";
    // The body is assembled at the start from wwwForm, so fields changed before then are sent. It
    // is built in fresh options, so starting twice does not append the fields twice.
    for (const auto& [name, value] : wwwForm) {
        if (!o.body.empty()) o.body.push_back('&');
        o.body += UrlEncode(name);
        o.body.push_back('=');
        // Encoding the value keeps its own separators out of the form syntax: a field q holding
        // "a=b&c" is sent as "q=a%3Db%26c".
        o.body += UrlEncode(value);
    }
    o.contentType = CONTENT_TYPE_FORM;
    SetRequestHeader(o);
    m_State = XHttpRequestState::Requesting;
    return SendWebRequest(std::move(o));
}

} // namespace orvex
