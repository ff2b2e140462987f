#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/scene/Node.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace orvex {

bool PileUtility::TryParseFloat(std::string_view text, float& out) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // One sign at most: from_chars takes a minus only, so a plus is removed first ("+-1" is
    // not a number).
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    // from_chars would also take "inf" and "nan"; a chainage piece never holds letters other
    // than an exponent mark.
    for (char c : text)
        if ((c >= 'a' && c <= 'z' && c != 'e') || (c >= 'A' && c <= 'Z' && c != 'E')) return false;
    float value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (end != text.data() + text.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a float reads as zero (with its sign), as any float parser rounds it;
        // too large is not a number. from_chars reports both alike and leaves the value alone.
        // The C library's reader, in the "C" locale, tells them apart: zero for too small.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string copy(text);
        if (!cLocale || strtof_l(copy.c_str(), nullptr, cLocale) != 0.0f) return false;
        value = text.front() == '-' ? -0.0f : 0.0f;
    } else if (ec != std::errc()) {
        return false;
    }
    out = value;
    return true;
}

float PileUtility::PileStr2Num(const char* pile) {
    if (!pile) {
        Log::Error(ERROR_PILE_NULL);
        return -1;
    }
    return PileStr2Num(std::string_view(pile));
}

float PileUtility::PileStr2Num(std::string_view pile) {
    if (pile.empty()) {
        Log::Error(ERROR_PILE_NULL);
        return -1;
    }
    const size_t plus = pile.find(FLAG_CONNECT);
    if (plus == std::string_view::npos ||
        pile.find(FLAG_CONNECT, plus + 1) != std::string_view::npos) {
        Log::Error(std::string(ERROR_PILES) + std::string(pile));
        return -1;
    }
    float km = 0;
    if (!TryParseFloat(pile.substr(0, plus), km)) return 0;
    float result = km * 1000.0f;
    float metres = 0;
    if (TryParseFloat(pile.substr(plus + 1), metres)) result += metres;
    return result;
}

Vec3 PileUtility::GetPilePosition(const Node* parent, float pile, float interval, float startPile) {
    if (interval == 0.0f) {
        Log::Error(ERROR_INTERVAL_ZERO);
        return Vec3(0.0f);
    }
    const float steps = (pile - startPile) / interval;
    const size_t count = parent ? parent->ChildCount() : 0;
    // Checked as a float first: a huge or undefined quotient has no integer to truncate to.
    if (!(steps > -1.0f) || !(steps < static_cast<float>(count))) {
        Log::Error(ERROR_PILE_OUT_OF_RANGE);
        return Vec3(0.0f);
    }
    const int index = static_cast<int>(steps); // truncation toward zero
    if (index < 0 || static_cast<size_t>(index) >= count) {
        Log::Error(ERROR_PILE_OUT_OF_RANGE);
        return Vec3(0.0f);
    }
    const Vec3 p0 = parent->Child(static_cast<size_t>(index))->GetTransform().Position();
    if (static_cast<size_t>(index) == count - 1) return p0;
    const Vec3 p1 = parent->Child(static_cast<size_t>(index) + 1)->GetTransform().Position();
    const float t = (pile - startPile - static_cast<float>(index) * interval) / interval;
    return p0 + (p1 - p0) * t;
}

float PileUtility::Round(float value, int precision) {
    const float scale = std::pow(10.0f, static_cast<float>(precision));
    const float v = value * scale;
    const float lower = std::floor(v);
    float rounded;
    if (v - lower == 0.5f) {
        rounded = std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
    } else {
        // In double: from 2^23 on a float cannot hold v + 0.5, and the sum would round to the
        // next even integer instead of staying at v.
        const double d = v;
        rounded = static_cast<float>(d >= 0 ? std::floor(d + 0.5) : std::ceil(d - 0.5));
    }
    return rounded / scale;
}

float PileUtility::Round(std::string_view valueStr, int precision) {
    float value = 0;
    if (!TryParseFloat(valueStr, value)) return 0;
    return Round(value, precision);
}

const char* PileUtility::BridgeTypeUnitWord(int32_t type) {
    switch (type) {
    case 1: // ZJ
    case 2: // XL
    case 4: // DZ
    case 5: // GL
        return "根";
    case 3:  // CT
    case 6:  // TS
    case 12: // JC
        return "座";
    case 7:  // XJL
    case 9:  // GXL
    case 13: // SJF
        return "跨";
    case 8: // YZL
        return "片";
    case 10: // EQ
    case 11: // TM
        return "个";
    default: return nullptr;
    }
}

} // namespace orvex
