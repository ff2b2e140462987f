/*
 * Splits decoded text into lines and places each visible glyph in a rectangle. BreakLines chooses
 * every line's codepoint range and visible width; Build calls it with the wrapping width, drops
 * lines that do not fit, then walks the ranges to set baselines and glyph quads. Measuring and
 * placing both step by Advance, so widths and pen positions agree. Nothing is kept between calls.
 */
#include <engine/gui/TextLayout.h>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0; }

// Characters that must not begin a line (closing marks and sentence punctuation).
bool IsNoLineStart(char32_t c) {
    switch (c) {
    case U',':
    case U'.':
    case U'!':
    case U'?':
    case U';':
    case U':':
    case U')':
    case U']':
    case U'}':
    case 0x3001:
    case 0x3002:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF01:
    case 0xFF1F:
    case 0xFF1B:
    case 0xFF1A:
    case 0xFF09:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x201D:
    case 0x2019:
    case 0xFF05:
    case 0x2026: return true;
    default: return false;
    }
}

// A tab is as wide as four spaces, wherever it stands; there are no tab stops.
float Advance(Font& font, char32_t c, int size) {
    if (c == U'\t') return font.Glyph(U' ', size).advance * 4;
    return font.Glyph(c, size).advance;
}

} // namespace

bool TextLayout::IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

float TextLayout::LineHeight(Font& font, int fontSize, float lineSpacing) {
    return font.Metrics(fontSize).lineHeight * lineSpacing;
}

// Empty text still yields one empty line. Each pass of the outer loop produces one line and moves
// start forward by at least one character.
std::vector<TextLine> TextLayout::BreakLines(std::u32string_view text, Font& font, int fontSize,
                                             float maxWidth) {
    std::vector<TextLine> lines;
    const bool wrap = maxWidth > 0;
    size_t start = 0;
    while (true) {
        // One line from `start`: extend until "\n", the end, or the width runs out.
        size_t i = start;
        float width = 0;
        size_t lastBreak = std::u32string_view::npos; // a line may end before this index
        size_t end = text.size();
        size_t next = text.size();
        bool hardBreak = false;
        for (; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == U'\n') {
                end = i;
                next = i + 1;
                hardBreak = true;
                break;
            }
            const float adv = Advance(font, c, fontSize);
            // The i > start test keeps at least one character per line, so a glyph wider than
            // maxWidth cannot stall the loop. Blanks never trigger a wrap; they hang past the
            // edge. The small tolerance absorbs rounding in the summed advances.
            if (wrap && i > start && !IsSpace(c) && width + adv > maxWidth + 0.001f) {
                // Past the width: end at the last break opportunity, else cut here.
                size_t cut =
                    lastBreak != std::u32string_view::npos && lastBreak > start ? lastBreak : i;
                // With no break opportunity, a closing mark takes the character before it along:
                // if the comma of "abc," does not fit, the lines are "ab" and "c,". This needs two
                // characters before the mark, or the line would become empty.
                if (cut == i && IsNoLineStart(c) && i - start > 1) cut = i - 1;
                end = cut;
                next = cut;
                break;
            }
            width += adv;
            // Break opportunities: after a space, and on either side of a CJK character
            // (unless the next one may not start a line).
            const char32_t n = i + 1 < text.size() ? text[i + 1] : 0;
            // At the end of the text n is 0, which is neither CJK nor a closing mark.
            if (IsSpace(c) || ((IsCjk(c) || IsCjk(n)) && !IsNoLineStart(n))) lastBreak = i + 1;
        }
        if (i >= text.size() && !hardBreak) end = next = text.size();
        // Trailing blanks do not count towards the width; leading ones of a wrapped line go.
        size_t visibleEnd = end;
        while (visibleEnd > start && IsSpace(text[visibleEnd - 1])) --visibleEnd;
        TextLine line;
        line.firstChar = start;
        line.endChar = end;
        // The running width cannot be reused: it includes trailing blanks and any characters
        // between the chosen break and i.
        for (size_t k = start; k < visibleEnd; ++k) line.width += Advance(font, text[k], fontSize);
        lines.push_back(line);
        if (next >= text.size() && !hardBreak) break;
        // A final "\n" opens one more empty line, so "a\n" gives the ranges [0, 1) and [2, 2).
        if (hardBreak && next >= text.size()) {
            lines.push_back({next, next, 0, 0});
            break;
        }
        start = next;
        // Blanks after a "\n" are kept as indentation and count towards the width.
        if (!hardBreak)
            while (start < text.size() && IsSpace(text[start])) ++start;
        if (start >= text.size() && !hardBreak) break;
    }
    return lines;
}

float TextLayout::PreferredWidth(std::u32string_view text, Font& font, int fontSize) {
    float w = 0;
    for (const TextLine& l : BreakLines(text, font, fontSize, 0)) w = std::max(w, l.width);
    return w;
}

// Empty text measures 0 although BreakLines returns one line for it; Build applies the same rule.
// A width of 0 or less means no wrapping here.
float TextLayout::PreferredHeight(std::u32string_view text, Font& font, int fontSize,
                                  float lineSpacing, float width) {
    if (text.empty()) return 0;
    const size_t n = BreakLines(text, font, fontSize, width).size();
    return static_cast<float>(n) * LineHeight(font, fontSize, lineSpacing);
}

TextLayoutResult TextLayout::Build(std::u32string_view text, const TextSettings& s) {
    TextLayoutResult out;
    if (!s.font || s.fontSize <= 0) return out;
    Font& font = *s.font;
    const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    const UIRect& r = s.rect;
    // BreakLines reads 0 as "no wrap", so a wrapping rectangle of zero width is raised to a tiny
    // positive one and gets one character per line.
    std::vector<TextLine> lines =
        BreakLines(text, font, s.fontSize, wrap ? std::max(r.width, 0.001f) : 0);
    const FontMetrics fm = font.Metrics(s.fontSize);
    out.lineHeight = fm.lineHeight * s.lineSpacing;
    // Both preferred sizes are taken before truncation, so they describe the whole text.
    out.preferredWidth = PreferredWidth(text, font, s.fontSize);
    out.preferredHeight = text.empty() ? 0 : out.lineHeight * static_cast<float>(lines.size());

    // Lines that fall below the rectangle are dropped when truncating (the first always shows).
    if (s.verticalOverflow == VerticalWrapMode::Truncate && out.lineHeight > 0) {
        // A height of 50 with lines of 20 fits 2. The tolerance keeps a rectangle of exactly n
        // lines from losing one to rounding.
        size_t fit = static_cast<size_t>(std::floor((r.height + 0.001f) / out.lineHeight));
        fit = std::max<size_t>(fit, 1);
        if (lines.size() > fit) lines.resize(fit);
    }
    // Relies on the TextAnchor values running row by row, three to a row: LowerCenter is 7, giving
    // column 1 and row 2.
    const int col = static_cast<int>(s.alignment) % 3;
    const int row = static_cast<int>(s.alignment) / 3;
    const float blockHeight = out.lineHeight * static_cast<float>(lines.size());
    float top = r.y + r.height; // upper edge of the block
    // A block taller than the rectangle makes this difference negative, so it spills equally over
    // both edges.
    if (row == 1) top -= (r.height - blockHeight) * 0.5f;
    else if (row == 2) top = r.y + blockHeight;
    // The line box holds the font's ascent and descent centred in the spaced height.
    const float pad = (out.lineHeight - (fm.ascender - fm.descender)) * 0.5f;

    for (size_t li = 0; li < lines.size(); ++li) {
        TextLine& line = lines[li];
        // With line height 24, ascender 16 and descender -4, pad is 2 and the baseline lies 18
        // below the line's top. Each line is rounded from the exact top, so rounding errors do not
        // add up.
        line.baseline =
            std::round(top - out.lineHeight * static_cast<float>(li) - pad - fm.ascender);
        float x = r.x;
        if (col == 1) x += (r.width - line.width) * 0.5f;
        else if (col == 2) x += r.width - line.width;
        x = std::round(x);
        for (size_t k = line.firstChar; k < line.endChar; ++k) {
            const char32_t c = text[k];
            const GlyphMetrics& g = font.Glyph(c, s.fontSize);
            if (g.width > 0 && g.height > 0 && !IsSpace(c)) {
                LaidGlyph lg;
                lg.codepoint = c;
                lg.fontSize = s.fontSize;
                // y points up, so the quad's lower edge is bearingY minus the height: 10 - 12 puts
                // it 2 below the baseline.
                lg.rect = {x + static_cast<float>(g.bearingX),
                           line.baseline + static_cast<float>(g.bearingY - g.height),
                           static_cast<float>(g.width), static_cast<float>(g.height)};
                lg.line = static_cast<int>(li);
                lg.charIndex = k;
                out.glyphs.push_back(lg);
            }
            // Blank glyphs get no quad but must still move the pen.
            x += Advance(font, c, s.fontSize);
        }
    }
    out.lines = std::move(lines);
    return out;
}

} // namespace orvex
