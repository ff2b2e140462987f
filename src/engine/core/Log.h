#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

// Receives every log line after escaping. Sinks are called on the thread that logs.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void Write(LogLevel level, std::string_view text) = 0;
};

// Process-wide logger with a list of sinks. Every line is made single-line on the way in:
// CR, LF and other control characters from outside input are escaped, so one call is one line.
class Log {
public:
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    static void AddSink(ILogSink* sink);
    static void RemoveSink(ILogSink* sink);

    // The level below which lines are dropped before reaching any sink.
    static void SetMinLevel(LogLevel level);
    static LogLevel MinLevel();

    // Escapes CR as "\r", LF as "\n" and other control bytes as "\xNN".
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
    void Clear() { m_Lines.clear(); }

private:
    std::vector<Line> m_Lines;
};

} // namespace orvex
