#pragma once

#include <engine/gui/Font.h>
#include <engine/gui/RectTransform.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Where a text block sits in its rectangle.
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextSettings {
    Font* font = nullptr;
    int fontSize = 14;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    UIRect rect; // the text's rectangle in its local space
};

// One glyph placed by the layout: the quad of its bitmap (Font::Bitmap(codepoint, fontSize))
// in the text's local pixel space, y up. Spaces and other blank glyphs get no entry.
struct LaidGlyph {
    char32_t codepoint = 0;
    int fontSize = 0;
    UIRect rect;
    int line = 0;
    size_t charIndex = 0; // index of the codepoint in the decoded text
};

struct TextLine {
    size_t firstChar = 0; // codepoints [firstChar, endChar) of the decoded text
    size_t endChar = 0;
    float width = 0;
    float baseline = 0; // y of the baseline in local space
};

struct TextLayoutResult {
    std::vector<LaidGlyph> glyphs;
    std::vector<TextLine> lines;
    float lineHeight = 0;
    // Width of the widest line without wrapping, and the height of all lines at the
    // rectangle's width (wrapping as configured).
    float preferredWidth = 0;
    float preferredHeight = 0;
};

// Line breaking and placement. Lines break at "\n"; when wrapping, Latin text breaks at
// spaces (a word longer than the line is cut), CJK text between any two characters, and
// closing punctuation never starts a line.
class TextLayout {
public:
    static TextLayoutResult Build(std::u32string_view text, const TextSettings& settings);
    // The lines alone, for measuring: codepoint ranges and widths at `maxWidth` (<= 0: no wrap).
    static std::vector<TextLine> BreakLines(std::u32string_view text, Font& font, int fontSize,
                                            float maxWidth);
    static float PreferredWidth(std::u32string_view text, Font& font, int fontSize);
    static float PreferredHeight(std::u32string_view text, Font& font, int fontSize,
                                 float lineSpacing, float width);
    static float LineHeight(Font& font, int fontSize, float lineSpacing);
    static bool IsCjk(char32_t cp);
};

} // namespace orvex
