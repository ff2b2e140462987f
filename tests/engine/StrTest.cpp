/*
 * Pins the exact output of the string helpers and of the log's escaping and length limit. The
 * string tests compare return values directly. The log tests create a CaptureLogSink first, log
 * through the static Log functions and then read the lines back from the sink. Each sink is local
 * to one test or one table row, so line counts and indexes start from zero.
 */
#include <engine/core/Log.h>
#include <engine/core/Str.h>

#include <gtest/gtest.h>

namespace orvex {

TEST(Str, FormatFillsNumberedHolesAndKeepsUnknownOnes) {
    EXPECT_EQ(Format("Manager {0} has been registered!", 7000),
              "Manager 7000 has been registered!");
    EXPECT_EQ(Format("{1}-{0}-{1}", "a", true), "True-a-True");
    // With one argument, {2} has no value and {x} is not a number, so both stay as written.
    // Doubled braces are an escape: {{0}} gives the text {0}, not {1}.
    EXPECT_EQ(Format("{2} and {x} and {{0}}", 1), "{2} and {x} and {0}");
    EXPECT_EQ(Format("{0}", 2.5), "2.5");
}

TEST(Str, ParseInt32FollowsTheHostProtocol) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"-1", true, -1},
        {" 42 ", true, 42},
        {"+7", true, 7},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"1.5", false, 0},
        {"+-1", false, 0},
        {"#@5", false, 0},
        {"-", false, 0},
    };
    for (const Case& c : cases) {
        auto v = ParseInt32(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // A failed EXPECT_EQ does not stop the loop, so v is tested again before it is
        // dereferenced. The 0 in the failing rows is never compared.
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
}

TEST(Str, SplitKeepsEmptyParts) {
    EXPECT_EQ(Split("1920#@1080", "#@"), (std::vector<std::string>{"1920", "1080"}));
    EXPECT_EQ(Split("#@a#@", "#@"), (std::vector<std::string>{"", "a", ""}));
    // Empty text gives one empty part, not an empty list.
    EXPECT_EQ(Split("", "#@"), (std::vector<std::string>{""}));
}

TEST(Str, TruncateNeverSplitsUtf8) {
    std::string text = "进度进度"; // 3 bytes per character
    // Four bytes would end inside the second character, so the cut falls back to 3. The dots come
    // on top of the limit, making 6 bytes.
    EXPECT_EQ(Truncate(text, 4), "进...");
    EXPECT_EQ(Truncate(text, 100), text);
}

TEST(Log, LinesFromOutsideInputStaySingleLine) {
    CaptureLogSink capture;
    Log::Info("a\r\nb\x01");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, "a\\r\\nb\\x01");
    Log::Warning("plain");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "plain"));
}

TEST(Log, LineBreakingCharactersAndInvalidUtf8AreEscaped) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\u2028b\u2029c", "a\\u2028b\\u2029c"}, // line and paragraph separators
        {"a\u0085b\u009fc", "a\\u0085b\\u009fc"}, // NEL and the other C1 controls
        {"\xff\xfe", "\\xff\\xfe"},               // bytes that never occur in UTF-8
        {"a\x80"
         "b",
         "a\\x80b"},                                  // a lone continuation byte
        {"\xc0\xaf", "\\xc0\\xaf"},                   // an overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a UTF-16 surrogate
        {"\xe8\xbf", "\\xe8\\xbf"},                   // a sequence cut short
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // above U+10FFFF
        {"进度 \u00e9 \U0001F600 \u2027", "进度 \u00e9 \U0001F600 \u2027"}, // valid text stays
    };
    for (const Case& c : cases) {
        CaptureLogSink capture;
        Log::Info(c.in);
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].text, c.out) << c.in;
        EXPECT_EQ(Log::Escape(c.in), c.out) << c.in;
    }
}

TEST(Log, LongLinesAreCutAndShowTheirLength) {
    CaptureLogSink capture;
    // Exactly 4096 bytes still fits and gets no suffix.
    Log::Info(std::string(4096, 'a'));
    Log::Info(std::string(5000, 'b'));
    // Outside input after a fixed text: the input alone is cut, and the cut never splits a
    // character.
    Log::Error("Bad value: ", "x" + std::string(4094, 'y') + "进");
    ASSERT_EQ(capture.Lines().size(), 3u);
    EXPECT_EQ(capture.Lines()[0].text, std::string(4096, 'a'));
    EXPECT_EQ(capture.Lines()[1].text, std::string(4096, 'b') + "... (5000 bytes)");
    // The input is 1 + 4094 + 3 = 4098 bytes. A cut at 4096 would keep one byte of the last
    // character, so 4095 remain; the fixed text counts towards neither number.
    EXPECT_EQ(capture.Lines()[2].text,
              "Bad value: x" + std::string(4094, 'y') + "... (4098 bytes)");
    EXPECT_EQ(capture.Lines()[2].level, LogLevel::Error);
}

} // namespace orvex
