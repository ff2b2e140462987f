/*
 * Turns stored text into typed values: the getters go through Find and return the caller's
 * fallback when the key is absent or, for numbers and booleans, when the text cannot be read as
 * that type.
 */
#include <engine/core/Str.h>
#include <engine/platform/Settings.h>

namespace orvex {

std::optional<std::string> Settings::Find(std::string_view key) const {
    auto it = m_Values.find(std::string(key));
    if (it == m_Values.end()) return std::nullopt;
    return it->second;
}

std::string Settings::Get(std::string_view key, std::string_view fallback) const {
    auto v = Find(key);
    // An empty stored value counts as present, so it is returned instead of the fallback.
    return v ? *v : std::string(fallback);
}

long long Settings::GetInt(std::string_view key, long long fallback) const {
    auto v = Find(key);
    if (!v) return fallback;
    auto parsed = ParseInt64(*v);
    return parsed ? *parsed : fallback;
}

double Settings::GetDouble(std::string_view key, double fallback) const {
    auto v = Find(key);
    if (!v) return fallback;
    auto parsed = ParseDouble(*v);
    return parsed ? *parsed : fallback;
}

bool Settings::GetBool(std::string_view key, bool fallback) const {
    auto v = Find(key);
    if (!v) return fallback;
    std::string s = ToLowerAscii(TrimAscii(*v));
    if (s == "1" || s == "true" || s == "yes" || s == "on") return true;
    if (s == "0" || s == "false" || s == "no" || s == "off") return false;
    // Unrecognised text, such as "2", counts as unset.
    return fallback;
}

} // namespace orvex
