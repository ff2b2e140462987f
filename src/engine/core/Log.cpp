#include <engine/core/Log.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace orvex {

namespace {

struct LogState {
    std::mutex mutex;
    std::condition_variable idle; // signalled when a sink's Write returns
    std::vector<ILogSink*> sinks;
    // One entry per sink call in progress: which sink, on which thread.
    std::vector<std::pair<ILogSink*, std::thread::id>> active;
    LogLevel minLevel = LogLevel::Info;
};
LogState& State() {
    static LogState state;
    return state;
}

// Length of the valid UTF-8 sequence at text[i] and its code point, or 0 when the bytes there do
// not form one (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or a
// sequence cut short).
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0Fu;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07u;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return len;
}

// Appends text escaped; returns whether anything had to be escaped.
bool AppendEscaped(std::string* out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    bool escaped = false;
    size_t plainFrom = 0; // start of the run of bytes copied as they are
    auto flush = [&](size_t to) {
        if (out && to > plainFrom) out->append(text.substr(plainFrom, to - plainFrom));
    };
    auto emit = [&](std::string_view s) {
        escaped = true;
        if (out) *out += s;
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            flush(i);
            if (c == '\r') emit("\\r");
            else if (c == '\n') emit("\\n");
            else if (c == '\t') emit("\\t");
            else {
                const char e[] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
                emit(std::string_view(e, 4));
            }
            plainFrom = ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            flush(i);
            const char e[] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            emit(std::string_view(e, 4));
            plainFrom = ++i;
        } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
            // C1 controls (NEL U+0085 among them) and the line and paragraph separators break
            // lines in some readers, as CR and LF do.
            flush(i);
            const char e[] = {
                '\\',        'u', hex[(cp >> 12) & 15], hex[(cp >> 8) & 15], hex[(cp >> 4) & 15],
                hex[cp & 15]};
            emit(std::string_view(e, 6));
            i += len;
            plainFrom = i;
        } else {
            i += len;
        }
    }
    flush(text.size());
    return escaped;
}

// The longest prefix of at most max bytes that does not end inside a UTF-8 sequence.
size_t CutPoint(std::string_view text, size_t max) {
    size_t cut = max;
    // Step back over at most three continuation bytes: a longer run is not one character.
    for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k)
        --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = max;
    return cut;
}

// Appends outside text escaped and, when it is longer than the limit, cut with its length.
void AppendInput(std::string& out, std::string_view text) {
    if (text.size() <= Log::kMaxInputBytes) {
        AppendEscaped(&out, text);
        return;
    }
    AppendEscaped(&out, text.substr(0, CutPoint(text, Log::kMaxInputBytes)));
    out += "... (";
    out += std::to_string(text.size());
    out += " bytes)";
}

bool Wanted(LogLevel level) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return level >= state.minLevel && !state.sinks.empty();
}

// Hands the line to every sink outside the lock, so a sink may log or change the sinks; a sink
// removed meanwhile is skipped, and RemoveSink waits for calls in progress on other threads.
void Deliver(LogLevel level, std::string_view line) {
    LogState& state = State();
    std::vector<ILogSink*> sinks;
    {
        std::lock_guard lock(state.mutex);
        sinks = state.sinks;
    }
    const std::thread::id me = std::this_thread::get_id();
    for (ILogSink* sink : sinks) {
        {
            std::lock_guard lock(state.mutex);
            if (std::find(state.sinks.begin(), state.sinks.end(), sink) == state.sinks.end())
                continue;
            state.active.emplace_back(sink, me);
        }
        struct Leave {
            LogState& state;
            ILogSink* sink;
            std::thread::id me;
            ~Leave() {
                std::lock_guard lock(state.mutex);
                auto it =
                    std::find(state.active.begin(), state.active.end(), std::make_pair(sink, me));
                if (it != state.active.end()) state.active.erase(it);
                state.idle.notify_all();
            }
        } leave{state, sink, me};
        sink->Write(level, line);
    }
}

} // namespace

std::string Log::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    AppendEscaped(&out, text);
    return out;
}

std::string_view Log::Prefix(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return "[I] ";
    case LogLevel::Warning: return "[W] ";
    case LogLevel::Error: return "[E] ";
    }
    return "[?] ";
}

void Log::Write(LogLevel level, std::string_view text) {
    if (!Wanted(level)) return;
    if (text.size() <= kMaxInputBytes && !AppendEscaped(nullptr, text)) {
        Deliver(level, text);
        return;
    }
    std::string line;
    AppendInput(line, text);
    Deliver(level, line);
}

void Log::Write(LogLevel level, std::string_view fixed, std::string_view input) {
    if (!Wanted(level)) return;
    std::string line;
    line.reserve(fixed.size() + std::min(input.size(), kMaxInputBytes) + 24);
    AppendEscaped(&line, fixed);
    AppendInput(line, input);
    Deliver(level, line);
}

void Log::AddSink(ILogSink* sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (std::find(state.sinks.begin(), state.sinks.end(), sink) == state.sinks.end())
        state.sinks.push_back(sink);
}

void Log::RemoveSink(ILogSink* sink) {
    LogState& state = State();
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(state.mutex);
    state.sinks.erase(std::remove(state.sinks.begin(), state.sinks.end(), sink), state.sinks.end());
    state.idle.wait(lock, [&] {
        return std::none_of(state.active.begin(), state.active.end(),
                            [&](const auto& a) { return a.first == sink && a.second != me; });
    });
}

void Log::SetMinLevel(LogLevel level) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.minLevel = level;
}

LogLevel Log::MinLevel() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.minLevel;
}

void ConsoleLogSink::Write(LogLevel level, std::string_view text) {
    FILE* out = m_ToStdout ? stdout : stderr;
    std::string_view prefix = Log::Prefix(level);
    // Lines from several threads must not interleave.
    flockfile(out);
    std::fwrite(prefix.data(), 1, prefix.size(), out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (m_ToStdout) std::fflush(out);
    funlockfile(out);
}

CaptureLogSink::CaptureLogSink() { Log::AddSink(this); }
CaptureLogSink::~CaptureLogSink() { Log::RemoveSink(this); }

void CaptureLogSink::Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(m_Mutex);
    m_Lines.push_back({level, std::string(text)});
}

bool CaptureLogSink::Contains(std::string_view text) const {
    return std::any_of(m_Lines.begin(), m_Lines.end(),
                       [&](const Line& l) { return l.text == text; });
}

bool CaptureLogSink::Contains(LogLevel level, std::string_view text) const {
    return std::any_of(m_Lines.begin(), m_Lines.end(),
                       [&](const Line& l) { return l.level == level && l.text == text; });
}

size_t CaptureLogSink::Count(std::string_view fragment) const {
    return static_cast<size_t>(std::count_if(m_Lines.begin(), m_Lines.end(), [&](const Line& l) {
        return l.text.find(fragment) != std::string::npos;
    }));
}

size_t CaptureLogSink::CountLevel(LogLevel level) const {
    return static_cast<size_t>(std::count_if(m_Lines.begin(), m_Lines.end(),
                                             [&](const Line& l) { return l.level == level; }));
}

} // namespace orvex
