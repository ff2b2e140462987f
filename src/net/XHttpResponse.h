#pragma once

#include <engine/json/JsonRecord.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// Outcome codes of an operation reply. Only STATE_SUCCESS counts as success.
enum class XHttpResponseState : int32_t {
    STATE_SUCCESS = 0,
    STATE_INTERNAL = 1,
    STATE_BAD_REQUEST = 2,
    STATE_ACCESS_DB = 4,
    STATE_FORBIDDEN = 5,
};

// "STATE_FORBIDDEN"; a code without a name gives its number.
std::string XHttpResponseStateName(int32_t state);

// The reply envelope of an operation: {"state": n, "message": "...", "ext": <any JSON>}.
// The payload stays JSON text until the scheduler reads it into the operation's record class.
// A reply read from the wire keeps the whole reply text and points into it, so the payload is
// neither copied nor re-padded before it is read.
class XHttpResponse {
public:
    static constexpr std::string_view kTypeName = "XHttpResponse";

    int32_t state = 0;
    std::string message;

    XHttpResponse() = default;
    XHttpResponse(int32_t s, std::string msg) : state(s), message(std::move(msg)) {}

    // Reads an envelope from reply text. The text must be a JSON object with a numeric "state"
    // key; "message" and "ext" may be missing or null. On success the text is taken over (and
    // `text` left empty); on failure `text` is left as it was, and `error` is set.
    bool Read(std::string& text, std::string& error);
    // The same, reading an object payload into `payloadClass` in the same pass. `payload` stays
    // empty when the payload is missing, not an object or does not fit the class; the envelope
    // is then read as by Read(text, error), and the payload is left for the caller to read.
    bool Read(std::string& text, std::string& error, const RecordClass& payloadClass,
              Body& payload);
    // The whole reply text the envelope was read from.
    const std::string& RawText() const { return m_Raw; }

    // The payload's JSON text; empty when there is none (missing or null).
    std::string_view ext() const { return std::string_view(m_Raw).substr(m_ExtOffset, m_ExtSize); }
    bool HasExt() const { return m_ExtSize > 0; }
    // Bytes of the buffer that holds ext() from its start on (the reader's padding).
    size_t ExtCapacity() const { return m_Raw.capacity() - m_ExtOffset; }
    // Replaces the payload by this text (a plain-text reply's body).
    void SetExt(std::string text);
    void Clear();

    // Writes the envelope; `extJson` is the payload's JSON text (empty writes null).
    static std::string Write(int32_t state, std::string_view message, std::string_view extJson);

private:
    // payloadFailed is set (and the text handed back) when the payload did not fit its class.
    bool ReadEnvelope(std::string& text, std::string& error, const RecordClass* payloadClass,
                      Body* payload, bool* payloadFailed);

    std::string m_Raw;
    size_t m_ExtOffset = 0;
    size_t m_ExtSize = 0;
};

// Base of every response record (adds no field).
struct XHttpResponseData {
    ORVEX_RECORD_EMPTY(XHttpResponseData)
};

// Base of paged list responses.
struct XHttpResponseDataSplit : XHttpResponseData {
    using BodyBase = XHttpResponseData;
    int32_t total_count = 0;
    int32_t total_pages = 0;
    int32_t page = 0;
    int32_t page_size = 0;
    ORVEX_RECORD(XHttpResponseDataSplit, total_count, total_pages, page, page_size)
};

} // namespace orvex
