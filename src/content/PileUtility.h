#pragma once

#include <engine/scene/MathTypes.h>

#include <cstdint>
#include <string_view>

namespace orvex {

class Node;

// Chainage arithmetic: a chainage ("pile number") is kilometres, "+", metres (12+345.6); its
// value is kilometres x 1000 + metres in single precision. One implementation behind the
// chainage operations of GlobalUtility and CommonUtility.
struct PileUtility {
    static constexpr std::string_view FLAG_CONNECT = "+";
    static constexpr const char* ERROR_PILE_NULL = "Pile string is null!";
    static constexpr const char* ERROR_PILES = "Piles Error! ";
    static constexpr const char* ERROR_INTERVAL_ZERO = "Interval can not be 0.";
    static constexpr const char* ERROR_PILE_OUT_OF_RANGE = "Pile out of range.";

    // Metres of a chainage string. -1 after logging for a null or empty string and for one that
    // is not exactly two "+"-separated pieces; 0 when the kilometre piece is not a number;
    // kilometres x 1000 when only the metre piece is not a number.
    static float PileStr2Num(const char* pile);
    static float PileStr2Num(std::string_view pile);

    // The world position of chainage `pile` along the children of `parent`, pile points
    // `interval` metres apart starting at `startPile`: interpolated between the two points
    // around it, the last point's own position from the last point on. The zero vector after
    // logging for a zero interval or a chainage outside the row.
    static Vec3 GetPilePosition(const Node* parent, float pile, float interval, float startPile);

    // `value` rounded to `precision` decimal places (negative: tens, hundreds...), halves to
    // the even neighbour.
    static float Round(float value, int precision);
    // The same for a number in text; 0 when the text is not a number.
    static float Round(std::string_view valueStr, int precision);

    // Reads a float the way chainage pieces are read: optional surrounding spaces, an optional
    // sign, digits with a fraction and an exponent; no letters (so no "inf" or "nan").
    static bool TryParseFloat(std::string_view text, float& out);

    // The counting word of a bridge component type (1..13), or null for other types.
    static const char* BridgeTypeUnitWord(int32_t bridgeComponentType);
};

} // namespace orvex
