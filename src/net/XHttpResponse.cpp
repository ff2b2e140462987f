/*
 * Parses a JSON reply into a state, a message and a span of payload text, and writes such an
 * envelope back out. Both Read overloads go through ReadEnvelope, which takes the caller's text by
 * swap, walks the object once with simdjson's on-demand parser, and gives the text back if
 * anything fails. The payload is held as an offset and a size into m_Raw, so code that changes
 * m_Raw must set those two with it. The overload with a record class fills the payload during that
 * walk and falls back to a second, envelope-only walk when the payload does not fit.
 */
#include <net/XHttpResponse.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace orvex {

namespace {
constexpr const char* ERROR_NOT_OBJECT = "The reply is not a JSON object";
constexpr const char* ERROR_NO_STATE = "The reply has no \"state\"";
} // namespace

// The switch has no default: a code such as 3, which no enumerator has, leaves it and comes back
// as "3".
std::string XHttpResponseStateName(int32_t state) {
    switch (static_cast<XHttpResponseState>(state)) {
    case XHttpResponseState::STATE_SUCCESS: return "STATE_SUCCESS";
    case XHttpResponseState::STATE_INTERNAL: return "STATE_INTERNAL";
    case XHttpResponseState::STATE_BAD_REQUEST: return "STATE_BAD_REQUEST";
    case XHttpResponseState::STATE_ACCESS_DB: return "STATE_ACCESS_DB";
    case XHttpResponseState::STATE_FORBIDDEN: return "STATE_FORBIDDEN";
    }
    return std::to_string(state);
}

bool XHttpResponse::Read(std::string& text, std::string& error) {
    return ReadEnvelope(text, error, nullptr, nullptr, nullptr);
}

bool XHttpResponse::Read(std::string& text, std::string& error, const RecordClass& payloadClass,
                         Body& payload) {
    bool payloadFailed = false;
    payload = Body();
    if (ReadEnvelope(text, error, &payloadClass, &payload, &payloadFailed)) return true;
    // The envelope itself is at fault here, so a second pass would fail the same way. The payload
    // is emptied because it may have been filled before the error, for instance when "ext" was
    // read and "state" then turned out to be missing.
    if (!payloadFailed) {
        payload = Body();
        return false;
    }
    // The payload broke off the single pass: read the envelope alone.
    payload = Body();
    error.clear();
    // The failed pass swapped the reply back into `text`, so this one starts from the full text
    // again and alone decides the result and the error.
    return ReadEnvelope(text, error, nullptr, nullptr, nullptr);
}

bool XHttpResponse::ReadEnvelope(std::string& text, std::string& error,
                                 const RecordClass* payloadClass, Body* payload,
                                 bool* payloadFailed) {
    Clear();
    state = 0;
    // Clear has just emptied m_Raw, so the swap leaves `text` empty and takes the reply without
    // copying it.
    m_Raw.swap(text);
    simdjson::padded_string scratch;
    // Made after the swap, since the view has to point at the buffer's final place. `scratch` is
    // declared outside the call so that it lives as long as the view.
    auto padded = json::PaddedView(m_Raw, m_Raw.capacity(), scratch);
    json::DocumentParser parser(m_Raw.size());
    simdjson::ondemand::document doc;
    json::ReadContext ctx;
    bool hasState = false;
    // Undoes a partial read. The swap must come before Clear, which would otherwise wipe the reply
    // the caller is to get back.
    auto fail = [&](std::string why) {
        error = std::move(why);
        text.swap(m_Raw);
        Clear();
        state = 0;
        return false;
    };
    if (auto e = parser.Get().iterate(padded).get(doc)) return fail(json::ErrorText(e, ctx));
    simdjson::ondemand::json_type type;
    if (auto e = doc.type().get(type)) return fail(json::ErrorText(e, ctx));
    if (type != simdjson::ondemand::json_type::object) return fail(ERROR_NOT_OBJECT);
    simdjson::ondemand::object obj;
    if (auto e = doc.get_object().get(obj)) return fail(json::ErrorText(e, ctx));
    for (auto field : obj) {
        std::string_view key;
        if (auto e = field.unescaped_key().get(key)) return fail(json::ErrorText(e, ctx));
        simdjson::ondemand::value v;
        if (auto e = field.value().get(v)) return fail(json::ErrorText(e, ctx));
        json::error_code e = simdjson::SUCCESS;
        if (key == "state") {
            ctx.field = "state";
            simdjson::ondemand::json_type t;
            // A null state is skipped without setting hasState, so {"state":null} ends in
            // ERROR_NO_STATE, while {"state":1,"state":null} keeps 1.
            if (!(e = v.type().get(t)) && t != simdjson::ondemand::json_type::null) {
                e = json::ReadValue(v, state, ctx);
                hasState = !e;
            }
        } else if (key == "message") {
            ctx.field = "message";
            e = json::ReadValue(v, message, ctx);
        } else if (key == "ext") {
            // A key given again replaces what came before: the payload and its text are always
            // those of the last "ext".
            ctx.field = "ext";
            m_ExtOffset = 0;
            m_ExtSize = 0;
            if (payload) *payload = Body();
            std::string_view span;
            simdjson::ondemand::json_type t;
            if ((e = v.type().get(t))) return fail(json::ErrorText(e, ctx));
            if (t == simdjson::ondemand::json_type::null) continue;
            if (t == simdjson::ondemand::json_type::object && payloadClass) {
                // The payload is read where it stands; its span is where the reader stopped.
                const char* start = v.raw_json_token().data();
                simdjson::ondemand::object o;
                if ((e = v.get_object().get(o))) return fail(json::ErrorText(e, ctx));
                *payload = payloadClass->readObject(o);
                const char* end = nullptr;
                // An empty Body means the object did not fit the class. The error text stays empty
                // because the calling Read starts over and sets its own.
                if (payload->IsEmpty() || doc.current_location().get(end)) {
                    *payloadFailed = true;
                    return fail({});
                }
                span = std::string_view(start, static_cast<size_t>(end - start));
            } else if (t == simdjson::ondemand::json_type::object) {
                simdjson::ondemand::object o;
                // raw_json finds the end by bracket depth and does not parse what lies between, so
                // whoever reads ext() later can still meet errors inside it.
                if (!(e = v.get_object().get(o)) && !(e = o.raw_json().get(span)))
                    e = json::ClosedBy(span, '}');
            } else if (t == simdjson::ondemand::json_type::array) {
                simdjson::ondemand::array a;
                if (!(e = v.get_array().get(a)) && !(e = a.raw_json().get(span)))
                    e = json::ClosedBy(span, ']');
            } else {
                // A scalar keeps its JSON spelling: for "ext":"ok" the payload is four characters
                // long, quotes included.
                span = TrimAscii(v.raw_json_token());
            }
            if (!e) {
                span = TrimAscii(span); // raw values carry the whitespace after them
                // Measured from the view's own start, which is where span points. In
                // {"ext":{"a":1} ,"state":0} the span is 8 bytes with its trailing space, trimmed
                // to 7, and the offset is 7.
                m_ExtOffset = static_cast<size_t>(span.data() - padded.data());
                m_ExtSize = span.size();
            }
        } else if (json::NotAValue(v)) {
            e = simdjson::TAPE_ERROR; // what the iterator would skip as a value is none
        }
        if (e) return fail(json::ErrorText(e, ctx));
    }
    // The loop ends at the object's closing brace, so text after it, as in {"state":0} x, has to
    // be caught separately.
    if (!json::AtEnd(doc)) return fail(json::ErrorText(simdjson::TRAILING_CONTENT, ctx));
    if (!hasState) return fail(ERROR_NO_STATE);
    return true;
}

void XHttpResponse::SetExt(std::string text) {
    m_Raw = std::move(text);
    m_ExtOffset = 0;
    // Read from m_Raw because `text` has been moved from. State and message stay as they are, and
    // RawText() now returns this text.
    m_ExtSize = m_Raw.size();
}

// Leaves `state` alone, so ReadEnvelope resets it separately. Views obtained from ext() before
// this call must not be used after it.
void XHttpResponse::Clear() {
    message.clear();
    m_Raw.clear();
    m_Raw.shrink_to_fit();
    m_ExtOffset = 0;
    m_ExtSize = 0;
}

std::string XHttpResponse::Write(int32_t state, std::string_view message,
                                 std::string_view extJson) {
    rapidjson::StringBuffer sb;
    json::Writer w(sb);
    w.StartObject();
    w.Key("state");
    w.Int(state);
    w.Key("message");
    w.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
    w.Key("ext");
    if (extJson.empty()) w.Null();
    else w.RawValue(extJson.data(), extJson.size(), rapidjson::kObjectType);
    w.EndObject();
    return std::string(sb.GetString(), sb.GetSize());
}

} // namespace orvex
