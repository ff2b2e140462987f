#pragma once

// One declaration per record drives both directions of its JSON form:
//
//   struct QueryYsyVideoListResult {
//       int32_t video_id = 0;
//       std::string camera;
//       ORVEX_RECORD(QueryYsyVideoListResult, video_id, camera)
//   };
//
// Reading (simdjson on-demand): keys in any order, a missing key or a null keeps the field's
// default, keys not listed are skipped, enumerations come as numbers, nested records and arrays
// are read in place. Nothing is allocated beyond what the record owns (its strings and arrays).
// Writing (RapidJSON Writer): fields in declaration order, base-record fields first, strings
// escaped. A record built on another names it with `using BodyBase = Base;` (the same trait lets
// an event body holding the derived record answer for its base).

#include <engine/core/Body.h>
#include <engine/core/FieldTable.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

namespace orvex {

// A JSON value kept as its text (for example an envelope's payload of any shape).
struct JsonText {
    std::string text;
    bool operator==(const JsonText&) const = default;
};

namespace json {

// A record's fields: the shared (name, member) entries, named by the JSON key.
using ::orvex::FieldDesc;

// The formatter of this toolchain breaks a requires-expression joined with &&.
// clang-format off
template <class T>
concept Record = requires {
    typename T::RecordSelf;
    T::RecordFields();
} && std::is_same_v<typename T::RecordSelf, T>;

template <class T>
concept HasRecordBase = requires { typename T::BodyBase; } &&
                        std::is_base_of_v<typename T::BodyBase, T> &&
                        !std::is_same_v<typename T::BodyBase, T>;
// clang-format on

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

// A field that tells a missing key or a null (nothing) from a present value, even an empty one.
template <class V>
struct IsOptional : std::false_type {};
template <class E>
struct IsOptional<std::optional<E>> : std::true_type {};

template <class T>
inline constexpr auto kFields = T::RecordFields();

// Reading --------------------------------------------------------------------------------------

using simdjson::error_code;
using simdjson::ondemand::json_type;
using simdjson::ondemand::value;

// Where a read failed, for the error text. `field` is set by a caller that reads a value of
// its own document (an envelope's "state"); `path` is the key path inside the record of the
// value at fault ("details[2].road_base_part_type"). The path is built only on the way out of
// a failed read, each enclosing field and array element putting its part in front, so reading
// that succeeds never touches it; a failure outside any value (broken structure between
// fields, content after the object) leaves it empty.
struct ReadContext {
    std::string_view field;
    std::string path;

    void EnterField(std::string_view name) { Prepend(std::string(name)); }
    void EnterElement(size_t index) { Prepend("[" + std::to_string(index) + "]"); }

private:
    void Prepend(std::string part) {
        if (!path.empty() && path.front() != '[') part += '.';
        path.insert(0, part);
    }
};

template <class T>
error_code ReadObject(simdjson::ondemand::object obj, T& out, ReadContext& ctx);

// The bytes between the quotes of a string token as the reader indexed it (a token runs up to
// the next structural character, so whitespace may follow the closing quote). Null data when
// the token is not a complete string.
inline std::string_view RawStringContent(std::string_view token) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                              token.back() == '\t'))
        token.remove_suffix(1);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') return {};
    return token.substr(1, token.size() - 2);
}

// Whether a string's raw bytes hold a backslash, eight bytes at a time. Record strings are
// short, where a library call costs more than the scan; reading up to seven bytes past the end
// stays inside the document (its closing quote and padding follow).
inline bool HasBackslash(std::string_view raw) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    constexpr uint64_t backslashes = 0x5C5C5C5C5C5C5C5Cull;
    const char* p = raw.data();
    size_t left = raw.size();
    while (left > 0) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (left < 8) { // bytes past the end read as 0xFF, never a backslash
            if constexpr (std::endian::native == std::endian::little) word |= ~0ull << (8 * left);
            else word |= ~0ull >> (8 * left);
        }
        const uint64_t x = word ^ backslashes;
        if ((x - ones) & ~x & highs) return true;
        p += 8;
        left = left < 8 ? 0 : left - 8;
    }
    return false;
}

// A value that could not be read as the field's type is fine when it is null: null keeps the
// default. Checking the type only after a failed read keeps the common path to one step.
inline error_code NullOr(value& v, error_code e) {
    json_type type;
    if (v.type().get(type) == simdjson::SUCCESS && type == json_type::null)
        return simdjson::SUCCESS;
    return e;
}

// The iterator skips a value it was not asked for by counting brackets of either kind, and
// takes whatever stands where a value should for the start of one: a closing bracket, a ':' or
// a ',', or a string followed by ':' (which it takes for a key). So {"a":]} passes as a field,
// and in {"a"::1},{"b":2} or {"a":"b":[1],"c":2} the skip runs on past the object's own end.
// Two readers of one text would then part ways (one skipping a whole object, another reading
// it field by field), so such texts fail the read wherever a value is skipped.
inline bool NotAValue(value& v) {
    const std::string_view token = v.raw_json_token();
    if (token.empty()) return false;
    switch (token.front()) {
    case ']':
    case '}':
    case ':':
    case ',': return true;
    // The token runs to the start of the next one (the document is padded past its end).
    case '"': return token.data()[token.size()] == ':';
    default: return false;
    }
}

// The text of an object or array as the iterator skipped it ends with its own kind of bracket.
inline error_code ClosedBy(std::string_view raw, char close) {
    raw = TrimAscii(raw);
    return !raw.empty() && raw.back() == close ? simdjson::SUCCESS : simdjson::TAPE_ERROR;
}

inline void AssignString(std::string& out, std::string_view s) {
    // A fresh record's strings are empty: building the value and moving it in allocates once at
    // the exact size (or not at all for short ones) and skips the general replace path, which
    // costs several times more for the short strings records are full of.
    if (out.empty()) out = std::string(s.data(), s.size());
    else out.assign(s.data(), s.size());
}

template <class V>
error_code ReadValue(value& v, V& out, ReadContext& ctx) {
    if constexpr (std::is_same_v<V, bool>) {
        if (auto e = v.get_bool().get(out)) return NullOr(v, e);
        return simdjson::SUCCESS;
    } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
        int64_t n = 0;
        if (auto e = v.get_int64().get(n)) return NullOr(v, e);
        using U =
            std::conditional_t<std::is_enum_v<V>, std::underlying_type<V>, std::type_identity<V>>;
        using I = typename U::type;
        if (n < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
            n > static_cast<int64_t>(std::numeric_limits<I>::max()))
            return simdjson::NUMBER_OUT_OF_RANGE;
        out = static_cast<V>(static_cast<I>(n));
        return simdjson::SUCCESS;
    } else if constexpr (std::is_floating_point_v<V>) {
        double d = 0;
        if (auto e = v.get_double().get(d)) return NullOr(v, e);
        // Like an integer too large for its field: a number beyond the float's range would
        // become an infinity, which JSON cannot hold (it would be written back as null).
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<V>::max()))
            return simdjson::NUMBER_OUT_OF_RANGE;
        out = static_cast<V>(d);
        return simdjson::SUCCESS;
    } else if constexpr (std::is_same_v<V, std::string>) {
        // Most strings hold no escape: their bytes between the quotes are the value and go
        // straight into the record's string (the document's UTF-8 and control characters were
        // checked when it was indexed). Only a string with a backslash is unescaped.
        const std::string_view token = v.raw_json_token();
        if (!token.empty() && token.front() == '"') {
            std::string_view raw = RawStringContent(token);
            if (raw.data() && !HasBackslash(raw)) {
                AssignString(out, raw);
                return simdjson::SUCCESS;
            }
        }
        std::string_view s;
        if (auto e = v.get_string().get(s)) return NullOr(v, e);
        AssignString(out, s);
        return simdjson::SUCCESS;
    } else if constexpr (std::is_same_v<V, JsonText>) {
        json_type type;
        if (auto e = v.type().get(type)) return e;
        if (type == json_type::null) return simdjson::SUCCESS;
        std::string_view raw;
        error_code e;
        if (type == json_type::object) {
            simdjson::ondemand::object o;
            if ((e = v.get_object().get(o))) return e;
            if (!(e = o.raw_json().get(raw))) e = ClosedBy(raw, '}');
        } else if (type == json_type::array) {
            simdjson::ondemand::array a;
            if ((e = v.get_array().get(a))) return e;
            if (!(e = a.raw_json().get(raw))) e = ClosedBy(raw, ']');
        } else {
            raw = v.raw_json_token();
        }
        if (e) return e;
        out.text.assign(TrimAscii(raw));
        return simdjson::SUCCESS;
    } else if constexpr (IsOptional<V>::value) {
        json_type type;
        if (auto e = v.type().get(type)) return e;
        if (type == json_type::null) {
            out.reset();
            return simdjson::SUCCESS;
        }
        return ReadValue(v, out.emplace(), ctx);
    } else if constexpr (IsVector<V>::value) {
        simdjson::ondemand::array arr;
        if (auto e = v.get_array().get(arr)) return NullOr(v, e);
        out.clear();
        // Counting first costs a walk over the array's tokens but sizes the array once: growing
        // it would move every record read so far, again and again.
        size_t count = 0;
        if (auto e = arr.count_elements().get(count)) return e;
        out.reserve(count);
        size_t index = 0;
        for (auto element : arr) {
            value ev;
            auto e = element.get(ev);
            if (!e) e = ReadValue(ev, out.emplace_back(), ctx);
            if (e) [[unlikely]] {
                ctx.EnterElement(index);
                return e;
            }
            ++index;
        }
        return simdjson::SUCCESS;
    } else if constexpr (Record<V>) {
        simdjson::ondemand::object o;
        if (auto e = v.get_object().get(o)) return NullOr(v, e);
        return ReadObject(o, out, ctx);
    } else {
        static_assert(sizeof(V) == 0, "field type not supported by the JSON record reader");
    }
}

template <class T>
using FieldReader = error_code (*)(value&, T&, ReadContext&);

template <class T>
struct ReadEntry {
    std::string_view name;
    FieldReader<T> read;
};

template <class T, size_t I>
error_code ReadField(value& v, T& out, ReadContext& ctx) {
    constexpr auto f = std::get<I>(kFields<T>);
    auto e = ReadValue(v, out.*(f.member), ctx);
    if (e) [[unlikely]]
        ctx.EnterField(f.name);
    return e;
}

template <class T, size_t... I>
constexpr auto MakeReadTable(std::index_sequence<I...>) {
    return std::array<ReadEntry<T>, sizeof...(I)>{
        ReadEntry<T>{std::get<I>(kFields<T>).name, &ReadField<T, I>}...};
}

template <class T>
inline constexpr size_t kFieldCount = std::tuple_size_v<decltype(kFields<T>)>;

template <class T>
inline constexpr auto kReadTable = MakeReadTable<T>(std::make_index_sequence<kFieldCount<T>>{});

// Whether a key, as the bytes after its opening quote, is `name`. Field names never need
// escaping, so the name's bytes followed by the closing quote mean the key is the name; a key
// written with escapes never matches here and is looked up again unescaped.
inline bool RawKeyIs(const simdjson::ondemand::raw_json_string& key, std::string_view name) {
    return key.unsafe_is_equal(name);
}

// The same for a name known at compile time: word compares the compiler unrolls. Reading up to
// the name's length past the key start stays inside the document's padding (a key is always
// followed by a colon and a value, and names are short).
template <size_t N>
inline bool RawKeyIsFixed(const char* raw, const char* name) {
    if constexpr (N + 8 > simdjson::SIMDJSON_PADDING) {
        return simdjson::ondemand::raw_json_string(reinterpret_cast<const uint8_t*>(raw))
            .unsafe_is_equal(std::string_view(name, N));
    } else {
        if (raw[N] != '"') return false;
        size_t i = 0;
        for (; i + 8 <= N; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, raw + i, 8);
            std::memcpy(&b, name + i, 8);
            if (a != b) return false;
        }
        for (; i < N; ++i)
            if (raw[i] != name[i]) return false;
        return true;
    }
}

// Whether the key text after its opening quote holds an escape before its closing quote.
inline bool RawKeyHasEscape(const simdjson::ondemand::raw_json_string& key) {
    for (const char* p = key.raw();; ++p) {
        if (*p == '"') return false;
        if (*p == '\\') return true;
    }
}

// Finds the reader of a key among the record's own fields, starting at the position after the
// last match since keys usually come in declaration order.
template <class T, class Key>
FieldReader<T> FindReader(const Key& key, size_t& cursor) {
    constexpr auto& table = kReadTable<T>;
    constexpr size_t n = table.size();
    for (size_t k = 0; k < n; ++k) {
        size_t i = cursor + k;
        if (i >= n) i -= n;
        bool match;
        if constexpr (std::is_same_v<Key, std::string_view>) match = table[i].name == key;
        else match = RawKeyIs(key, table[i].name);
        if (match) {
            cursor = i + 1 == n ? 0 : i + 1;
            return table[i].read;
        }
    }
    return nullptr;
}

// Reads the value of a key into the record's field of that name, or its base's. False when no
// field has that name.
template <class T, class Key>
bool DispatchKey(const Key& key, value& v, T& out, ReadContext& ctx, error_code& err,
                 size_t* cursors) {
    if (FieldReader<T> r = FindReader<T>(key, cursors[0])) {
        err = r(v, out, ctx);
        return true;
    }
    if constexpr (HasRecordBase<T>) {
        using B = typename T::BodyBase;
        return DispatchKey<B>(key, v, static_cast<B&>(out), ctx, err, cursors + 1);
    }
    return false;
}

template <class T>
constexpr size_t BaseDepth() {
    if constexpr (HasRecordBase<T>) return 1 + BaseDepth<typename T::BodyBase>();
    else return 1;
}

// Any key, in any order: looked up by its bytes, then (only when it holds escapes) unescaped.
template <class T>
error_code ReadAnyField(simdjson::ondemand::field& f, T& out, ReadContext& ctx, size_t* cursors) {
    const simdjson::ondemand::raw_json_string key = f.key();
    value& v = f.value();
    error_code err = simdjson::SUCCESS;
    if (DispatchKey<T>(key, v, out, ctx, err, cursors)) return err;
    if (RawKeyHasEscape(key)) {
        std::string_view unescaped;
        if (auto e = f.unescaped_key().get(unescaped)) return e;
        if (DispatchKey<T>(unescaped, v, out, ctx, err, cursors)) return err;
    }
    // Unknown keys are skipped by the iterator, once their value is seen to be one.
    return NotAValue(v) ? simdjson::TAPE_ERROR : simdjson::SUCCESS;
}

// Keys as the writer puts them: base-record fields first, then the record's own, each in
// declaration order. While the object's keys follow that order, each is matched against the
// one name expected next and read by code made for that field, with no lookup at all.
struct InOrder {
    simdjson::ondemand::object_iterator& it;
    simdjson::ondemand::object_iterator& end;
    simdjson::ondemand::field pending; // the field that broke the order
    bool hasPending = false;
    error_code error = simdjson::SUCCESS;
};

template <class T, size_t I>
bool ReadExpectedField(InOrder& s, T& out, ReadContext& ctx) {
    if (!(s.it != s.end)) return false;
    if (auto e = (*s.it).get(s.pending)) {
        s.error = e;
        return false;
    }
    constexpr auto f = std::get<I>(kFields<T>);
    if (!RawKeyIsFixed<f.name.size()>(s.pending.key().raw(), f.name.data())) {
        s.hasPending = true;
        return false;
    }
    if (auto e = ReadValue(s.pending.value(), out.*(f.member), ctx)) [[unlikely]] {
        ctx.EnterField(f.name);
        s.error = e;
        return false;
    }
    ++s.it;
    return true;
}

template <class T, size_t... I>
bool ReadFieldsInOrder(InOrder& s, T& out, ReadContext& ctx, std::index_sequence<I...>) {
    return (ReadExpectedField<T, I>(s, out, ctx) && ...);
}

template <class T>
bool ReadInOrder(InOrder& s, T& out, ReadContext& ctx) {
    if constexpr (HasRecordBase<T>) {
        using B = typename T::BodyBase;
        if (!ReadInOrder<B>(s, static_cast<B&>(out), ctx)) return false;
    }
    return ReadFieldsInOrder(s, out, ctx, std::make_index_sequence<kFieldCount<T>>{});
}

template <class T>
error_code ReadObject(simdjson::ondemand::object obj, T& out, ReadContext& ctx) {
    simdjson::ondemand::object_iterator it, end;
    if (auto e = obj.begin().get(it)) return e;
    if (auto e = obj.end().get(end)) return e;
    InOrder s{it, end, {}};
    ReadInOrder(s, out, ctx);
    if (s.error) return s.error;
    // The order broke, or keys follow the declared ones (unknown keys, a key given again): every
    // remaining key is looked up, so the object is read to its end and a key given twice keeps
    // its last value wherever it stands.
    size_t cursors[BaseDepth<T>()] = {};
    if (s.hasPending) {
        if (auto e = ReadAnyField(s.pending, out, ctx, cursors)) return e;
        ++it;
    }
    for (; it != end; ++it) {
        simdjson::ondemand::field f;
        if (auto e = (*it).get(f)) return e;
        if (auto e = ReadAnyField(f, out, ctx, cursors)) return e;
    }
    return simdjson::SUCCESS;
}

// Whether nothing but whitespace follows what has been read.
inline bool AtEnd(simdjson::ondemand::document& doc) {
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// The thread's reusable parser (its buffers grow to the largest document once).
simdjson::ondemand::parser& ThreadParser();

// The parser for one document. Up to KEPT_PARSER_BYTES it is the thread's parser, kept for the
// thread's life. A larger document takes the thread's large parser: its buffers take several
// bytes per byte of text (about 50 MB for a 10 MB reply), and allocating them afresh for every
// such document doubles the time of its read (the pages are faulted in and zeroed again). They
// are kept while large documents keep coming and freed by ReleaseIdleParsers once none was read
// for a while, so a 10 MB host argument or reply does not hold tens of megabytes for the rest
// of the run. A large document read while the large parser is in use gets a parser of its own.
class DocumentParser {
public:
    static constexpr size_t KEPT_PARSER_BYTES = 4u << 20;
    explicit DocumentParser(size_t documentBytes);
    ~DocumentParser();
    DocumentParser(const DocumentParser&) = delete;
    DocumentParser& operator=(const DocumentParser&) = delete;
    simdjson::ondemand::parser& Get() { return *m_Parser; }

private:
    simdjson::ondemand::parser* m_Parser = nullptr;
    std::unique_ptr<simdjson::ondemand::parser> m_Own;
    bool m_HoldsLarge = false;
};

// Frees the calling thread's large parser once no large document was read on this thread for
// `idleSeconds` of the caller's clock (`now`; called every frame), or at once when
// `idleSeconds` is 0 or less. A parser in use is never freed.
void ReleaseIdleParsers(double now, double idleSeconds);

// Whether the calling thread holds a large parser.
bool HoldsLargeParser();

// A view of text with the padding simdjson needs: in place when the buffer's spare capacity
// allows, else copied once into `scratch`.
simdjson::padded_string_view PaddedView(std::string_view text, size_t capacity,
                                        simdjson::padded_string& scratch);

std::string ErrorText(error_code e, const ReadContext& ctx);

// Writing --------------------------------------------------------------------------------------

using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

bool WriteFloat(Writer& w, double v, bool single);

template <class T>
bool WriteObject(Writer& w, const T& in);

template <class T>
bool WriteFields(Writer& w, const T& in);

template <class V>
bool WriteValue(Writer& w, const V& v) {
    if constexpr (std::is_same_v<V, bool>) return w.Bool(v);
    else if constexpr (std::is_enum_v<V>) return w.Int64(static_cast<int64_t>(v));
    else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) return w.Int64(v);
    else if constexpr (std::is_integral_v<V>) return w.Uint64(v);
    else if constexpr (std::is_floating_point_v<V>)
        return WriteFloat(w, v, std::is_same_v<V, float>);
    else if constexpr (std::is_same_v<V, std::string>)
        return w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
    else if constexpr (std::is_same_v<V, JsonText>) {
        if (v.text.empty()) return w.Null();
        return w.RawValue(v.text.data(), v.text.size(), rapidjson::kObjectType);
    } else if constexpr (IsOptional<V>::value) {
        return v ? WriteValue(w, *v) : w.Null();
    } else if constexpr (IsVector<V>::value) {
        if (!w.StartArray()) return false;
        for (const auto& e : v)
            if (!WriteValue(w, e)) return false;
        return w.EndArray();
    } else if constexpr (Record<V>) {
        return WriteObject(w, v);
    } else {
        static_assert(sizeof(V) == 0, "field type not supported by the JSON record writer");
    }
}

template <class T>
bool WriteFields(Writer& w, const T& in) {
    if constexpr (HasRecordBase<T>) {
        if (!WriteFields(w, static_cast<const typename T::BodyBase&>(in))) return false;
    }
    return std::apply(
        [&](const auto&... f) {
            return ((w.Key(f.name.data(), static_cast<rapidjson::SizeType>(f.name.size())) &&
                     WriteValue(w, in.*(f.member))) &&
                    ...);
        },
        kFields<T>);
}

template <class T>
bool WriteObject(Writer& w, const T& in) {
    return w.StartObject() && WriteFields(w, in) && w.EndObject();
}

// Text forms of fields (query parameters, form fields) ------------------------------------------

template <class V>
std::string FieldText(const V& v) {
    if constexpr (std::is_same_v<V, std::string>) return v;
    else if constexpr (std::is_same_v<V, bool> || std::is_arithmetic_v<V> || std::is_enum_v<V>)
        return ToText(v);
    else if constexpr (std::is_same_v<V, JsonText>) return v.text;
    else {
        // Arrays and nested records have no plain text form: their JSON text stands in.
        rapidjson::StringBuffer sb;
        Writer w(sb);
        if (!WriteValue(w, v)) return {};
        return std::string(sb.GetString(), sb.GetSize());
    }
}

template <class T>
void AppendFieldTexts(const T& in, std::vector<std::pair<std::string, std::string>>& out) {
    if constexpr (HasRecordBase<T>)
        AppendFieldTexts(static_cast<const typename T::BodyBase&>(in), out);
    std::apply(
        [&](const auto&... f) {
            (out.emplace_back(std::string(f.name), FieldText(in.*(f.member))), ...);
        },
        kFields<T>);
}

} // namespace json

// Reads a record from JSON text. `capacity` is the size of the buffer that holds the text (its
// spare bytes serve as the reader's padding; pass text.size() when unknown). On failure returns
// false and sets `error` to the reader's message.
template <class T>
bool ReadJson(std::string_view text, T& out, std::string& error, size_t capacity = 0) {
    simdjson::padded_string scratch;
    auto padded = json::PaddedView(text, capacity, scratch);
    // Declared before the document, which reads from the parser's buffers until it goes.
    json::DocumentParser parser(text.size());
    simdjson::ondemand::document doc;
    json::ReadContext ctx;
    if (auto e = parser.Get().iterate(padded).get(doc)) {
        error = json::ErrorText(e, ctx);
        return false;
    }
    simdjson::ondemand::object obj;
    auto e = doc.get_object().get(obj);
    if (!e) e = json::ReadObject(obj, out, ctx);
    if (!e && !json::AtEnd(doc)) e = simdjson::TRAILING_CONTENT;
    if (e) {
        error = json::ErrorText(e, ctx);
        return false;
    }
    return true;
}

// Reads a record from a body holding JSON text (a downloaded file, a host command's argument).
// Null when the body holds no text, or when the text does not read: the reader's error goes to
// onError (to be logged with where the text came from); callers report the missing record
// their own way.
template <class T, class OnError>
std::shared_ptr<T> ReadJsonBody(const Body& body, OnError&& onError) {
    const std::string* text = body.AsString();
    if (!text) return nullptr;
    auto record = std::make_shared<T>();
    std::string error;
    if (ReadJson(*text, *record, error)) return record;
    onError(error);
    return nullptr;
}

// The same, logging the reader's error as it is.
template <class T>
std::shared_ptr<T> ReadJsonBody(const Body& body) {
    return ReadJsonBody<T>(body, [](const std::string& error) { Log::Error(error); });
}

// Writes a record as compact JSON text. Returns false (and leaves `out` unspecified) when a
// string is not valid UTF-8.
template <class T>
bool WriteJson(const T& in, std::string& out) {
    rapidjson::StringBuffer sb;
    json::Writer w(sb);
    if (!json::WriteObject(w, in)) return false;
    out.assign(sb.GetString(), sb.GetSize());
    return true;
}

template <class T>
std::string ToJson(const T& in) {
    std::string out;
    WriteJson(in, out);
    return out;
}

// The JSON form event bodies use for a record (a host command with a record argument sends it).
template <class T>
requires json::Record<T> std::string ToJsonText(const T& in) { return ToJson(in); }

// A record class known by name: what the scheduler reads an operation's payload into, and how a
// request record is written. Made once per type by RecordClassOf<T>().
struct RecordClass {
    std::string_view name;
    // Reads the JSON text into a new shared record held by the body; on failure an empty body.
    Body (*read)(std::string_view text, size_t capacity, std::string& error);
    bool (*writeJson)(const void* record, std::string& out);
    void (*fieldTexts)(const void* record, std::vector<std::pair<std::string, std::string>>& out);
    // Reads an object that sits inside a larger document (a reply envelope's payload) into a new
    // shared record, without indexing its text again; an empty body when it does not fit.
    Body (*readObject)(simdjson::ondemand::object& obj);
};

template <class T>
const RecordClass& RecordClassOf() {
    static const RecordClass cls{
        T::kTypeName,
        [](std::string_view text, size_t capacity, std::string& error) -> Body {
            auto record = std::make_shared<T>();
            if (!ReadJson(text, *record, error, capacity)) return Body();
            return Body(std::move(record));
        },
        [](const void* record, std::string& out) {
            return WriteJson(*static_cast<const T*>(record), out);
        },
        [](const void* record, std::vector<std::pair<std::string, std::string>>& out) {
            json::AppendFieldTexts(*static_cast<const T*>(record), out);
        },
        [](simdjson::ondemand::object& obj) -> Body {
            auto record = std::make_shared<T>();
            json::ReadContext ctx;
            if (json::ReadObject(obj, *record, ctx)) return Body();
            return Body(std::move(record));
        },
    };
    return cls;
}

// A request record handed to a request without knowing its type. The record must outlive the
// call that takes it (requests encode it at construction).
struct RecordRef {
    const void* record = nullptr;
    const RecordClass* cls = nullptr;

    RecordRef() = default;
    template <class T>
    requires json::Record<T> RecordRef(const T& r) : record(&r), cls(&RecordClassOf<T>()) {}
    template <class T>
    requires json::Record<T> RecordRef(const std::shared_ptr<T>& r)
        : record(r.get()), cls(r ? &RecordClassOf<T>() : nullptr) {}
    explicit operator bool() const { return record && cls; }
};

// Record classes by name ("QueryYsyVideoListResponse"), for catalogues that find a class from an
// operation's name. Registration order does not matter; a name registered twice keeps the first.
class RecordRegistry {
public:
    static void Add(const RecordClass& cls);
    static const RecordClass* Find(std::string_view name);
    template <class T>
    static void Add() {
        Add(RecordClassOf<T>());
    }
};

} // namespace orvex

// The field table of a record: its system name, its fields in declaration order.
#define ORVEX_RECORD(Class, ...)                                                                   \
    using RecordSelf = Class;                                                                      \
    static constexpr std::string_view kTypeName = #Class;                                          \
    static constexpr auto RecordFields() {                                                         \
        return std::make_tuple(ORVEX_JSON_FOR_EACH(ORVEX_JSON_FIELD, Class, __VA_ARGS__));         \
    }

// A record without fields of its own.
#define ORVEX_RECORD_EMPTY(Class)                                                                  \
    using RecordSelf = Class;                                                                      \
    static constexpr std::string_view kTypeName = #Class;                                          \
    static constexpr auto RecordFields() { return std::tuple<>(); }

#define ORVEX_JSON_FIELD(Class, f)                                                                 \
    ::orvex::json::FieldDesc<Class, decltype(Class::f)> { #f, &Class::f }

// ORVEX_JSON_FOR_EACH(M, C, a, b, ...) -> M(C, a), M(C, b), ... (up to 40 fields).
#define ORVEX_JSON_EXPAND(x) x
#define ORVEX_JSON_NARGS(...)                                                                      \
    ORVEX_JSON_EXPAND(ORVEX_JSON_NARGS_(__VA_ARGS__, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,   \
                                        29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,    \
                                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1))
#define ORVEX_JSON_NARGS_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16,   \
                          _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30,    \
                          _31, _32, _33, _34, _35, _36, _37, _38, _39, _40, N, ...)                \
    N
#define ORVEX_JSON_CAT(a, b) ORVEX_JSON_CAT_(a, b)
#define ORVEX_JSON_CAT_(a, b) a##b
#define ORVEX_JSON_FOR_EACH(M, C, ...)                                                             \
    ORVEX_JSON_EXPAND(                                                                             \
        ORVEX_JSON_CAT(ORVEX_JSON_FE_, ORVEX_JSON_NARGS(__VA_ARGS__))(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_1(M, C, x) M(C, x)
#define ORVEX_JSON_FE_2(M, C, x, ...) M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_1(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_3(M, C, x, ...) M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_2(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_4(M, C, x, ...) M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_3(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_5(M, C, x, ...) M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_4(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_6(M, C, x, ...) M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_5(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_7(M, C, x, ...) M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_6(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_8(M, C, x, ...) M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_7(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_9(M, C, x, ...) M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_8(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_10(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_9(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_11(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_10(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_12(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_11(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_13(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_12(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_14(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_13(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_15(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_14(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_16(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_15(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_17(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_16(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_18(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_17(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_19(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_18(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_20(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_19(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_21(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_20(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_22(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_21(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_23(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_22(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_24(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_23(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_25(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_24(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_26(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_25(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_27(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_26(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_28(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_27(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_29(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_28(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_30(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_29(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_31(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_30(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_32(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_31(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_33(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_32(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_34(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_33(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_35(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_34(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_36(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_35(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_37(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_36(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_38(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_37(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_39(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_38(M, C, __VA_ARGS__))
#define ORVEX_JSON_FE_40(M, C, x, ...)                                                             \
    M(C, x), ORVEX_JSON_EXPAND(ORVEX_JSON_FE_39(M, C, __VA_ARGS__))
