/*
 * Covers the text path from UTF-8 bytes to placed glyphs: decoding, line breaking, measuring, and
 * building quads within a rectangle. Widths are expressed as multiples of real glyph advances from
 * the shared test font, so the expectations follow the font's metrics and avoid fixed pixel
 * numbers. Lines and Adv wrap the layout calls for the breaking tests, and a last test feeds the
 * font loader unusable input.
 */
#include <gui/GuiTestSupport.h>

#include <engine/gui/TextLayout.h>

namespace orvex::test {
namespace {

// Malformed input is replaced byte by byte: two bytes of a truncated sequence give two U+FFFD, and
// the three bytes of an encoded surrogate give three. Decoding then carries on, so the valid \"b\"
// after a stray byte survives.
TEST(Utf8Test, DecodesAndReplacesMalformedBytes) {
    // The stray-byte literal is split in two because a hex escape takes as many hex digits as
    // follow, and \"b\" is one.
    struct {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"abc", U"abc"},
        {"\xE6\xA1\xA5\xE6\xA2\x81", U"桥梁"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xFF"
         "b",
         U"a\uFFFDb"},                           // stray byte
        {"\xE6\xA1", U"\uFFFD\uFFFD"},           // truncated sequence
        {"\xC0\xAF", U"\uFFFD\uFFFD"},           // overlong "/"
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // surrogate
    };
    for (auto& c : cases) {
        EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
    }
    // Encoding is checked with one-, three- and four-byte characters in the same string.
    EXPECT_EQ(EncodeUtf8(U"起：K1+200\U0001F600"), "起：K1+200\xF0\x9F\x98\x80");
}

// Turns the half-open ranges [firstChar, endChar) from BreakLines into strings, so that a failure
// shows the text itself. A width of 0 switches wrapping off and leaves only the hard breaks.
std::vector<std::u32string> Lines(const std::u32string& text, float width, int size = 20) {
    std::vector<std::u32string> out;
    for (const TextLine& l : TextLayout::BreakLines(text, *TestFont(), size, width))
        out.push_back(text.substr(l.firstChar, l.endChar - l.firstChar));
    return out;
}

float Adv(char32_t c, int size = 20) { return TestFont()->Glyph(c, size).advance; }

TEST(TextLayoutTest, CjkBreaksBetweenCharactersButNeverBeforeClosingPunctuation) {
    // The width of 3.5 advances has room for three full-width characters and not for a fourth, and
    // the spare half keeps rounding from deciding the break.
    const float cjk = Adv(U'桥');
    ASSERT_GT(cjk, 0);
    EXPECT_EQ(Lines(U"桥梁总进度完成", cjk * 3.5f),
              (std::vector<std::u32string>{U"桥梁总", U"进度完", U"成"}));
    // "，" may not start a line: the character before it moves down with it.
    EXPECT_EQ(Lines(U"桥梁总，进度", cjk * 3.5f),
              (std::vector<std::u32string>{U"桥梁", U"总，进", U"度"}));
    // Hard breaks always break, and an empty last line counts.
    EXPECT_EQ(Lines(U"起：K1\n止：K2\n", 0),
              (std::vector<std::u32string>{U"起：K1", U"止：K2", U""}));
}

// A space belongs to the line it ends, which is why the first two expected lines keep theirs.
TEST(TextLayoutTest, LatinBreaksAtSpacesAndCutsOverlongWords) {
    const float hello = Adv(U'h') + Adv(U'e') + 2 * Adv(U'l') + Adv(U'o');
    const float world = Adv(U'w') + Adv(U'o') + Adv(U'r') + Adv(U'l') + Adv(U'd');
    // Leaves room for the longer of the two words with its space, plus one pixel of slack. Two
    // words together do not fit, so each gets its own line.
    const auto lines = Lines(U"hello world foo", std::max(hello, world) + Adv(U' ') + 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], U"hello ");
    EXPECT_EQ(lines[1], U"world ");
    EXPECT_EQ(lines[2], U"foo");
    // A word wider than the line is cut, never dropped.
    const auto cut = Lines(U"abcdefgh", Adv(U'a') * 3.2f);
    std::u32string joined;
    for (auto& l : cut) joined += l;
    EXPECT_EQ(joined, U"abcdefgh");
    EXPECT_GT(cut.size(), 1u);
    // Mixed: Latin words stay whole next to CJK.
    const auto mixed = Lines(U"总长度 length", Adv(U'总') * 3 + Adv(U' ') + Adv(U'l') * 2);
    EXPECT_EQ(mixed.back(), U"length");
}

TEST(TextLayoutTest, PreferredHeightGrowsWithWrappedLinesAndLineSpacing) {
    Font& f = *TestFont();
    const float lh = TextLayout::LineHeight(f, 20, 1.0f);
    ASSERT_GT(lh, 15);
    const float cjk = Adv(U'桥');
    // Width 0 means unlimited, so all five characters share one line. At 2.5 advances they wrap as
    // 2 + 2 + 1, and line spacing 1.5 multiplies all three line heights.
    EXPECT_FLOAT_EQ(TextLayout::PreferredHeight(U"桥梁总进度", f, 20, 1.0f, 0), lh);
    EXPECT_FLOAT_EQ(TextLayout::PreferredHeight(U"桥梁总进度", f, 20, 1.0f, cjk * 2.5f), 3 * lh);
    EXPECT_FLOAT_EQ(TextLayout::PreferredHeight(U"桥梁总进度", f, 20, 1.5f, cjk * 2.5f),
                    3 * lh * 1.5f);
    // Empty text takes no height at all, not even that of one line.
    EXPECT_FLOAT_EQ(TextLayout::PreferredHeight(U"", f, 20, 1.0f, 100), 0);
    // The preferred width is that of the widest line between hard breaks, here the first with two
    // characters.
    EXPECT_FLOAT_EQ(TextLayout::PreferredWidth(U"桥梁\n总", f, 20), 2 * cjk);
}

TEST(TextLayoutTest, GlyphQuadsFollowAlignmentAndBitmapsHaveCoverage) {
    Font& f = *TestFont();
    TextSettings s;
    s.font = &f;
    s.fontSize = 20;
    // The rectangle is centred on the origin and y grows upwards, so the sign of a glyph's y tells
    // whether it lies in the upper or lower half.
    s.rect = {-100, -50, 200, 100};
    // The space gets no quad but still moves the pen, so it has to be part of the line width used
    // for centring and right alignment.
    const float w = Adv(U'桥') + Adv(U' ') + Adv(U'梁');
    struct {
        TextAnchor a;
        float left;
    } cases[] = {
        {TextAnchor::UpperLeft, -100},
        {TextAnchor::MiddleCenter, -w / 2},
        {TextAnchor::LowerRight, 100 - w},
    };
    for (auto c : cases) {
        s.alignment = c.a;
        const TextLayoutResult r = TextLayout::Build(U"桥 梁", s);
        SCOPED_TRACE(static_cast<int>(c.a));
        ASSERT_EQ(r.glyphs.size(), 2u); // the space has no quad
        ASSERT_EQ(r.lines.size(), 1u);
        const GlyphMetrics& g = f.Glyph(U'桥', 20);
        // The quad begins at the line's start plus the glyph's left bearing. One pixel of
        // tolerance allows for rounding to whole pixels.
        EXPECT_NEAR(r.glyphs[0].rect.x, std::round(c.left) + g.bearingX, 1.0f);
        // Glyphs stay inside the rectangle vertically.
        EXPECT_GE(r.glyphs[0].rect.y, -50 - 1);
        EXPECT_LE(r.glyphs[0].rect.y + r.glyphs[0].rect.height, 50 + 1);
        if (c.a == TextAnchor::UpperLeft) {
            EXPECT_GT(r.glyphs[0].rect.y, 0);
        } else if (c.a == TextAnchor::LowerRight) {
            EXPECT_LT(r.glyphs[0].rect.y, 0);
        }
    }
    const GlyphBitmap& b = f.Bitmap(U'桥', 20);
    // Coverage holds one byte per pixel with no row padding. Counting values above 128 then shows
    // that the glyph was really drawn and is not an empty bitmap of the right size.
    EXPECT_EQ(b.coverage.size(), static_cast<size_t>(b.width * b.height));
    int inked = 0;
    for (uint8_t v : b.coverage) inked += v > 128;
    EXPECT_GT(inked, 20);
    EXPECT_TRUE(f.HasGlyph(U'梁'));
}

TEST(TextLayoutTest, TruncateDropsLinesBelowTheRectangle) {
    TextSettings s;
    s.font = TestFont().get();
    s.fontSize = 20;
    const float lh = TextLayout::LineHeight(*s.font, 20, 1);
    // Seven characters at 2.5 advances need four lines, while the height has room for two whole
    // lines and a fifth of a third. A line that fits only partly is dropped.
    s.rect = {0, 0, Adv(U'桥') * 2.5f, lh * 2.2f};
    EXPECT_EQ(TextLayout::Build(U"桥梁总进度完成", s).lines.size(), 2u);
    // With overflow allowed, all four lines are kept although they reach beyond the rectangle.
    s.verticalOverflow = VerticalWrapMode::Overflow;
    const TextLayoutResult r = TextLayout::Build(U"桥梁总进度完成", s);
    EXPECT_EQ(r.lines.size(), 4u);
    EXPECT_FLOAT_EQ(r.preferredHeight, 4 * lh);
}

// Empty data, junk data and a missing path each give a null font instead of a crash, and the first
// case also checks that a message was written.
TEST(FontTest, BadBytesAreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(Font::LoadFromMemory({}, "empty", 0, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Font::LoadFromMemory({1, 2, 3, 4, 5}, "junk", 0, &error));
    EXPECT_FALSE(Font::LoadFromFile("/no/such/font.ttf", 0, &error));
}

} // namespace
} // namespace orvex::test
