/*
 * Converts values to text, fills numbered holes in format strings, parses numbers strictly and
 * does byte-wise work on strings. The functions share no state; malformed numbers come back as an
 * empty optional, and holes that cannot be filled stay in the text. Both number parsers trim
 * through TrimAscii first and then require everything that is left to be consumed.
 */
#include <engine/core/Str.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvex {

std::string ToText(double v) {
    // std::to_chars would spell these "nan" and "inf", so they are handled before it.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    // The shortest round-trip form of a double takes at most 24 characters, so the buffer cannot
    // run out and the error code needs no check.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

namespace detail {
// Works in one pass and never rescans inserted arguments, so braces inside them stay as they are.
// With "7" as argument 0, "{{{0}}}" becomes "{7}": an escaped brace, the hole, an escaped brace.
void FormatInto(std::string& out, std::string_view fmt, const std::string* args, size_t count) {
    out.reserve(fmt.size() + 16);
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c == '{') {
            if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
                out += '{';
                i += 2;
                continue;
            }
            size_t close = fmt.find('}', i + 1);
            if (close != std::string_view::npos) {
                std::string_view num = fmt.substr(i + 1, close - i - 1);
                size_t idx = 0;
                bool ok = !num.empty();
                for (char d : num) {
                    if (d < '0' || d > '9') {
                        ok = false;
                        break;
                    }
                    idx = idx * 10 + static_cast<size_t>(d - '0');
                }
                // When this fails, only the opening brace is copied below and scanning resumes
                // right after it, so "{x}" comes out as written.
                if (ok && idx < count) {
                    out += args[idx];
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == '}' && i + 1 < fmt.size() && fmt[i + 1] == '}') {
            out += '}';
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
}
} // namespace detail

// std::from_chars accepts a leading minus but no plus, so one plus is stripped by hand; a lone "+"
// or "++5" is refused.
template <class T>
static std::optional<T> ParseIntT(std::string_view text) {
    text = TrimAscii(text);
    if (text.empty()) return std::nullopt;
    bool plus = text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    T value{};
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Stopping early means trailing characters, as in "12a"; a value outside T, such as 3000000000
    // for 32 bits, sets ec.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    // Catches "+-5", where the plus was stripped and from_chars then took the minus.
    if (plus && value < 0) return std::nullopt;
    return value;
}

std::optional<int32_t> ParseInt32(std::string_view text) { return ParseIntT<int32_t>(text); }
std::optional<int64_t> ParseInt64(std::string_view text) { return ParseIntT<int64_t>(text); }

std::optional<double> ParseDouble(std::string_view text) {
    text = TrimAscii(text);
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for a double, such as "1e999", sets ec and so gives nothing.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    // An empty separator would match at the same position forever, so the text is returned as a
    // single part.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    while (true) {
        size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            // The rest after the last separator is a part even when empty: "a,,b" gives "a", "",
            // "b", and empty text gives one empty part.
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 characters lie outside this range and pass through unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view TrimAscii(std::string_view text) {
    // The cast matters: std::isspace is undefined for negative values, which a plain char may
    // hold. The result is a view into the caller's storage and must not outlive it.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap around for a suffix longer than
    // the text.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern matches at every position, so the loop would never end.
    if (from.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Skips the inserted text, so replacing "a" with "aa" ends instead of matching its own
        // output.
        pos += to.size();
    }
    return text;
}

// The marker comes on top of maxBytes. For "aé" (3 bytes) and maxBytes 2, the cut at 2 falls on a
// continuation byte and moves back to 1, giving "a...".
std::string Truncate(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t cut = maxBytes;
    // Step back over UTF-8 continuation bytes so a character is never split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string out(text.substr(0, cut));
    out += "...";
    return out;
}

} // namespace orvex
