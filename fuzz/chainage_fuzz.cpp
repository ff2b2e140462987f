// Chainage texts ("12+345.6") as servers and hosts send them, read by every reader of them:
// the general conversion, the rounding of a number in text, and the tunnel windows' distance
// and comparison values. Each result is checked against a reference reading built on the C
// library's parser in the "C" locale, while the process itself runs under a locale that writes
// decimals with a comma when one is installed: the readers must not depend on the locale.
//
// Input: the first byte picks the mode, the rest is the data.
//   even: two chainage texts separated by a NUL byte (the second may be absent);
//   odd:  an integer station, kilometres and metres as two 32-bit integers, written out as
//         text and read back: the value must be kilometres x 1000 + metres in single precision,
//         exactly the integer when it is below 2^24.
#include <content/PileUtility.h>
#include <engine/core/Str.h>
#include <features/common/CommonUtility.h>
#include <features/tunnel/UI_BIMTunnel3D.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

// Same value, with -0 and 0 told apart only where both are zero anyway.
bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// A decimal number the way a chainage piece is written: surrounding spaces, an optional sign,
// digits with an optional fraction (at least one digit in all), an optional exponent. A value
// too small for a float reads as zero; one too large is not a number.
std::optional<float> ReferenceNumber(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    size_t i = 0;
    auto digits = [&] {
        size_t n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++n;
        return n;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    const std::string text(s);
    errno = 0;
    char* end = nullptr;
    const float v = strtof_l(text.c_str(), &end, CLocale());
    FUZZ_CHECK(end == text.c_str() + text.size());
    if (std::isinf(v)) return std::nullopt;
    return v;
}

// The general conversion: -1 for an empty text or one without exactly one "+", 0 when the
// kilometres are not a number, kilometres x 1000 when only the metres are not.
float ReferencePile(std::string_view s) {
    const size_t plus = s.find('+');
    if (s.empty() || plus == std::string_view::npos ||
        s.find('+', plus + 1) != std::string_view::npos)
        return -1.0f;
    const std::optional<float> km = ReferenceNumber(s.substr(0, plus));
    if (!km) return 0.0f;
    float result = *km * 1000.0f;
    if (const std::optional<float> m = ReferenceNumber(s.substr(plus + 1))) result += *m;
    return result;
}

// Both pieces must read, else nothing (the tunnel windows' distance).
std::optional<float> ReferenceStrict(std::string_view s) {
    const size_t plus = s.find('+');
    if (plus == std::string_view::npos || s.find('+', plus + 1) != std::string_view::npos)
        return std::nullopt;
    const std::optional<float> km = ReferenceNumber(s.substr(0, plus));
    const std::optional<float> m = ReferenceNumber(s.substr(plus + 1));
    if (!km || !m) return std::nullopt;
    return *km * 1000.0f + *m;
}

// Each piece counts as 0 when it is not a number; a missing metre piece counts as 0.
float ReferenceLoose(std::string_view s) {
    const size_t plus = s.find('+');
    const std::string_view first = s.substr(0, plus);
    std::string_view second;
    if (plus != std::string_view::npos) {
        second = s.substr(plus + 1);
        second = second.substr(0, second.find('+'));
    }
    return ReferenceNumber(first).value_or(0.0f) * 1000.0f + ReferenceNumber(second).value_or(0.0f);
}

void CheckText(std::string_view a, std::string_view b) {
    using orvex::PileUtility;
    FUZZ_CHECK(Same(PileUtility::PileStr2Num(a), ReferencePile(a)));
    FUZZ_CHECK(Same(orvex::CommonUtility::PileStr2Num(a), ReferencePile(a)));

    for (int precision : {0, 2, -1}) {
        const std::optional<float> v = ReferenceNumber(a);
        const float expected = v ? PileUtility::Round(*v, precision) : 0.0f;
        FUZZ_CHECK(Same(PileUtility::Round(a, precision), expected));
    }

    FUZZ_CHECK(Same(orvex::UI_BIMTunnel3D::GetNum(a), ReferenceLoose(a)));
    const std::optional<float> sa = ReferenceStrict(a), sb = ReferenceStrict(b);
    const float distance = sa && sb ? std::fabs(*sa - *sb) : 0.0f;
    FUZZ_CHECK(Same(orvex::UI_BIMTunnel3D::CalculatePileToLength(a, b), distance));
}

void CheckStation(const uint8_t* data, size_t size) {
    int32_t km = 0, m = 0;
    if (size >= 4) std::memcpy(&km, data, 4);
    if (size >= 8) std::memcpy(&m, data + 4, 4);
    const std::string text = orvex::ToText(km) + "+" + orvex::ToText(m);
    const float expected = static_cast<float>(km) * 1000.0f + static_cast<float>(m);
    const float value = orvex::PileUtility::PileStr2Num(text);
    FUZZ_CHECK(Same(value, expected));
    const int64_t exact = static_cast<int64_t>(km) * 1000 + m;
    if (km >= 0 && m >= 0 && exact < (int64_t(1) << 24))
        FUZZ_CHECK(value == static_cast<float>(exact));
    FUZZ_CHECK(orvex::PileUtility::Round(orvex::ToText(m), 0) == static_cast<float>(m));
}

// The first installed locale that writes decimals with a comma.
void UseCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) {
            if (std::localeconv()->decimal_point[0] == ',') return;
        }
    }
    std::setlocale(LC_ALL, "C");
    std::fprintf(stderr, "chainage: no comma-decimal locale installed; running in \"C\"\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool localeSet = (UseCommaLocale(), true);
    (void)localeSet;
    if (size == 0) return 0;
    if (data[0] & 1) {
        CheckStation(data + 1, size - 1);
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t nul = rest.find('\0');
    const std::string_view a = rest.substr(0, nul);
    const std::string_view b =
        nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    CheckText(a, b);
    CheckText(b, a);
    return 0;
}
