#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvex {

// Text form of a value as the system writes it: integers in decimal, bools as "True"/"False",
// floating-point numbers in their shortest round-trip form.
inline std::string ToText(const std::string& v) { return v; }
inline std::string ToText(std::string_view v) { return std::string(v); }
inline std::string ToText(const char* v) { return v ? std::string(v) : std::string(); }
inline std::string ToText(bool v) { return v ? "True" : "False"; }
std::string ToText(double v);
inline std::string ToText(float v) { return ToText(static_cast<double>(v)); }
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) std::string ToText(T v) {
    return std::to_string(v);
}
template <class T>
requires std::is_enum_v<T> std::string ToText(T v) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(v));
}

namespace detail {
void FormatInto(std::string& out, std::string_view fmt, const std::string* args, size_t count);
}

// Composite formatting with numbered holes: Format("Manager {0} has been registered!", 7000).
// A hole whose number has no argument is kept as written.
template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
    std::string out;
    if constexpr (sizeof...(Args) == 0) {
        detail::FormatInto(out, fmt, nullptr, 0);
    } else {
        const std::string texts[] = {ToText(args)...};
        detail::FormatInto(out, fmt, texts, sizeof...(Args));
    }
    return out;
}

// Parses a decimal 32-bit integer the way the host protocol expects: optional surrounding
// spaces, an optional sign, digits only, no overflow. Empty or malformed text gives nothing.
std::optional<int32_t> ParseInt32(std::string_view text);
std::optional<int64_t> ParseInt64(std::string_view text);
// Parses a decimal floating-point number (optional surrounding spaces), nothing on failure.
std::optional<double> ParseDouble(std::string_view text);

// Splits at every occurrence of the separator; empty parts are kept.
std::vector<std::string> Split(std::string_view text, std::string_view separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

std::string ToLowerAscii(std::string_view text);
std::string_view TrimAscii(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// Cuts text to at most maxBytes without splitting a UTF-8 sequence; marks the cut with "...".
std::string Truncate(std::string_view text, size_t maxBytes);

} // namespace orvex
