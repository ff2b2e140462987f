#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

// Receives every log line after escaping. Sinks are called on the thread that logs, outside
// the logger's lock: a sink may log, or add and remove sinks (itself too), from inside Write.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void Write(LogLevel level, std::string_view text) = 0;
};

// Process-wide logger with a list of sinks. Every line is made single-line on the way in:
// CR, LF, the other control characters, the Unicode line separators and invalid UTF-8 from
// outside input are escaped, so one call is one line. Lines are also kept short: text longer
// than kMaxInputBytes is cut there and followed by "... (N bytes)", N its full length.
class Log {
public:
    static constexpr size_t kMaxInputBytes = 4096;

    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // A fixed text followed by outside input (a host argument, a server value): only the input
    // is cut, and the line is built once without copying the whole input first.
    static void Info(std::string_view fixed, std::string_view input) {
        Write(LogLevel::Info, fixed, input);
    }
    static void Warning(std::string_view fixed, std::string_view input) {
        Write(LogLevel::Warning, fixed, input);
    }
    static void Error(std::string_view fixed, std::string_view input) {
        Write(LogLevel::Error, fixed, input);
    }
    static void Write(LogLevel level, std::string_view fixed, std::string_view input);

    static void AddSink(ILogSink* sink);
    // After it returns no other thread is inside the sink's Write, so the sink may be destroyed.
    // Called from inside that Write on the same thread, it does not wait for itself.
    static void RemoveSink(ILogSink* sink);

    // The level below which lines are dropped before reaching any sink.
    static void SetMinLevel(LogLevel level);
    static LogLevel MinLevel();

    // Escapes CR as "\r", LF as "\n", tab as "\t", other control bytes and every byte that is
    // not part of valid UTF-8 as "\xNN", and the C1 controls (NEL among them) and U+2028/U+2029
    // as "\uNNNN".
    static std::string Escape(std::string_view text);

    // "[I] ", "[W] " or "[E] ".
    static std::string_view Prefix(LogLevel level);
};

// Writes "[I] text" lines to standard error (or standard output when asked).
class ConsoleLogSink : public ILogSink {
public:
    explicit ConsoleLogSink(bool toStdout = false) : m_ToStdout(toStdout) {}
    void Write(LogLevel level, std::string_view text) override;

private:
    bool m_ToStdout;
};

// Keeps every line for tests; registers itself while alive.
class CaptureLogSink : public ILogSink {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    CaptureLogSink();
    ~CaptureLogSink() override;
    CaptureLogSink(const CaptureLogSink&) = delete;
    CaptureLogSink& operator=(const CaptureLogSink&) = delete;

    void Write(LogLevel level, std::string_view text) override;
    const std::vector<Line>& Lines() const { return m_Lines; }
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    // Lines whose text contains the fragment.
    size_t Count(std::string_view fragment) const;
    size_t CountLevel(LogLevel level) const;
    void Clear() {
        std::lock_guard lock(m_Mutex);
        m_Lines.clear();
    }

private:
    std::mutex m_Mutex; // lines may arrive from several threads at once
    std::vector<Line> m_Lines;
};

} // namespace orvex
