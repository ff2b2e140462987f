#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The viewer's settings: plain key/value text handed over by the host when it creates the
// viewer (cache folder, server public key, size caps, ...). Lives as a World service.
class Settings {
public:
    void Set(std::string key, std::string value) { m_Values[std::move(key)] = std::move(value); }
    bool Has(std::string_view key) const {
        return m_Values.find(std::string(key)) != m_Values.end();
    }
    std::optional<std::string> Find(std::string_view key) const;
    std::string Get(std::string_view key, std::string_view fallback = {}) const;
    long long GetInt(std::string_view key, long long fallback) const;
    double GetDouble(std::string_view key, double fallback) const;
    // "1", "true", "yes", "on" (any case) read as true; "0", "false", "no", "off" as false.
    bool GetBool(std::string_view key, bool fallback) const;
    const std::map<std::string, std::string>& All() const { return m_Values; }

private:
    std::map<std::string, std::string> m_Values;
};

} // namespace orvex
