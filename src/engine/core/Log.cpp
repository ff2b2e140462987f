#include <engine/core/Log.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace orvex {

namespace {
struct LogState {
    std::mutex mutex; // sinks may be added from tests on other threads; writes are cheap
    std::vector<ILogSink*> sinks;
    LogLevel minLevel = LogLevel::Info;
};
LogState& State() {
    static LogState state;
    return state;
}

bool NeedsEscape(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}
} // namespace

std::string Log::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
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
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (level < state.minLevel || state.sinks.empty()) return;
    if (NeedsEscape(text)) {
        std::string escaped = Escape(text);
        for (ILogSink* sink : state.sinks) sink->Write(level, escaped);
    } else {
        for (ILogSink* sink : state.sinks) sink->Write(level, text);
    }
}

void Log::AddSink(ILogSink* sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (std::find(state.sinks.begin(), state.sinks.end(), sink) == state.sinks.end())
        state.sinks.push_back(sink);
}

void Log::RemoveSink(ILogSink* sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.erase(std::remove(state.sinks.begin(), state.sinks.end(), sink), state.sinks.end());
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
    std::fwrite(prefix.data(), 1, prefix.size(), out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (m_ToStdout) std::fflush(out);
}

CaptureLogSink::CaptureLogSink() { Log::AddSink(this); }
CaptureLogSink::~CaptureLogSink() { Log::RemoveSink(this); }

void CaptureLogSink::Write(LogLevel level, std::string_view text) {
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
