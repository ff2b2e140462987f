#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/scene/Node.h>

#include <charconv>
#include <cmath>
#include <string>

namespace orvex {

bool PileUtility::TryParseFloat(std::string_view text, float& out) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // from_chars would also take "inf" and "nan"; a chainage piece never holds letters other
    // than an exponent mark.
    for (char c : text)
        if ((c >= 'a' && c <= 'z' && c != 'e') || (c >= 'A' && c <= 'Z' && c != 'E')) return false;
    float value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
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
        rounded = v >= 0 ? std::floor(v + 0.5f) : std::ceil(v - 0.5f);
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
