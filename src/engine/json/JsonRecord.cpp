/*
 * Supplies the non-template half of the JSON record code: parser reuse, input padding, error text,
 * number output and the registry of record classes. DocumentParser picks a parser by document
 * size, borrowing one of two thread-local parsers or owning a temporary one, and its destructor
 * hands a borrowed large parser back. ReleaseIdleParsers later frees that one. Parsers are per
 * thread and need no lock, while the registry is shared by all threads and locked.
 */
#include <engine/json/JsonRecord.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace orvex {

namespace json {

simdjson::ondemand::parser& ThreadParser() {
    thread_local simdjson::ondemand::parser parser;
    return parser;
}

namespace {

// The thread's parser for documents over DocumentParser::KEPT_PARSER_BYTES.
struct LargeParser {
    std::unique_ptr<simdjson::ondemand::parser> parser;
    bool busy = false;      // a DocumentParser holds it
    bool usedSince = false; // read with since the last ReleaseIdleParsers
    double lastUse = 0.0;   // the caller's clock at the first release check after a use
};

LargeParser& ThreadLargeParser() {
    thread_local LargeParser large;
    return large;
}

} // namespace

DocumentParser::DocumentParser(size_t documentBytes) {
    if (documentBytes <= KEPT_PARSER_BYTES) {
        m_Parser = &ThreadParser();
        return;
    }
    LargeParser& large = ThreadLargeParser();
    // A large document is still open on this thread; reusing its parser would overwrite the
    // buffers it reads from.
    if (large.busy) {
        m_Own = std::make_unique<simdjson::ondemand::parser>();
        m_Parser = m_Own.get();
        return;
    }
    if (!large.parser) large.parser = std::make_unique<simdjson::ondemand::parser>();
    large.busy = true;
    large.usedSince = true;
    m_HoldsLarge = true;
    m_Parser = large.parser.get();
}

DocumentParser::~DocumentParser() {
    // The flag is looked up in the current thread's slot, so the object must be destroyed on the
    // thread that built it.
    if (m_HoldsLarge) ThreadLargeParser().busy = false;
}

void ReleaseIdleParsers(double now, double idleSeconds) {
    LargeParser& large = ThreadLargeParser();
    if (!large.parser || large.busy) return;
    if (idleSeconds > 0) {
        // The first check after a use only stamps the time. With idleSeconds 30, a check at 100
        // stamps 100, one at 129 keeps the parser and one at 130 frees it.
        if (large.usedSince) {
            large.usedSince = false;
            large.lastUse = now;
            return;
        }
        if (now - large.lastUse < idleSeconds) return;
    }
    large.parser.reset();
    large.usedSince = false;
}

bool HoldsLargeParser() { return ThreadLargeParser().parser != nullptr; }

simdjson::padded_string_view PaddedView(std::string_view text, size_t capacity,
                                        simdjson::padded_string& scratch) {
    if (capacity >= text.size() + simdjson::SIMDJSON_PADDING)
        return simdjson::padded_string_view(text.data(), text.size(), capacity);
    // The returned view points into scratch, which must outlive it. A capacity of 0 always ends up
    // here.
    scratch = simdjson::padded_string(text.data(), text.size());
    return simdjson::padded_string_view(scratch.data(), scratch.size(),
                                        scratch.size() + simdjson::SIMDJSON_PADDING);
}

std::string ErrorText(error_code e, const ReadContext& ctx) {
    std::string text = simdjson::error_message(e);
    if (ctx.field.empty() && ctx.path.empty()) return text;
    text += " (field ";
    text += ctx.field;
    // Field "state" with path "items[2]" gives "state.items[2]"; a path starting with "[" follows
    // the field without a dot.
    if (!ctx.field.empty() && !ctx.path.empty() && ctx.path.front() != '[') text += '.';
    text += ctx.path;
    text += ")";
    return text;
}

bool WriteFloat(Writer& w, double v, bool single) {
    if (!std::isfinite(v)) return w.Null(); // JSON has no NaN or infinity
    char buf[64];
    // Shortest text that reads back to the same value: 0.1f is written as 0.1, where its double
    // form would give 0.10000000149011612.
    std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof(buf), static_cast<float>(v))
                                    : std::to_chars(buf, buf + sizeof(buf), v);
    return w.RawValue(buf, static_cast<size_t>(r.ptr - buf), rapidjson::kNumberType);
}

} // namespace json

namespace {
// Filled once at start-up and read by every viewer after; the lock keeps a late registration
// from racing a lookup on another viewer's thread.
struct RecordClasses {
    std::shared_mutex mutex;
    std::vector<const RecordClass*> list;
};
RecordClasses& Classes() {
    static RecordClasses classes;
    return classes;
}
const RecordClass* FindIn(const std::vector<const RecordClass*>& list, std::string_view name) {
    for (const RecordClass* c : list)
        if (c->name == name) return c;
    return nullptr;
}
} // namespace

void RecordRegistry::Add(const RecordClass& cls) {
    RecordClasses& classes = Classes();
    std::unique_lock lock(classes.mutex);
    if (FindIn(classes.list, cls.name)) return;
    // Only the address is stored, so the class must outlive the registry's use; RecordClassOf
    // returns a static.
    classes.list.push_back(&cls);
}

const RecordClass* RecordRegistry::Find(std::string_view name) {
    RecordClasses& classes = Classes();
    std::shared_lock lock(classes.mutex);
    return FindIn(classes.list, name);
}

} // namespace orvex
