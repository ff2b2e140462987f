#include <engine/core/Log.h>
#include <engine/core/Str.h>

#include <gtest/gtest.h>

namespace orvex {

TEST(Str, FormatFillsNumberedHolesAndKeepsUnknownOnes) {
    EXPECT_EQ(Format("Manager {0} has been registered!", 7000), "Manager 7000 has been registered!");
    EXPECT_EQ(Format("{1}-{0}-{1}", "a", true), "True-a-True");
    EXPECT_EQ(Format("{2} and {x} and {{0}}", 1), "{2} and {x} and {0}");
    EXPECT_EQ(Format("{0}", 2.5), "2.5");
}

TEST(Str, ParseInt32FollowsTheHostProtocol) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},          {"-1", true, -1},     {" 42 ", true, 42},
        {"+7", true, 7},         {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"", false, 0},      {"abc", false, 0},
        {"12abc", false, 0},     {"1.5", false, 0},    {"+-1", false, 0},
        {"#@5", false, 0},       {"-", false, 0},
    };
    for (const Case& c : cases) {
        auto v = ParseInt32(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
}

TEST(Str, SplitKeepsEmptyParts) {
    EXPECT_EQ(Split("1920#@1080", "#@"), (std::vector<std::string>{"1920", "1080"}));
    EXPECT_EQ(Split("#@a#@", "#@"), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(Split("", "#@"), (std::vector<std::string>{""}));
}

TEST(Str, TruncateNeverSplitsUtf8) {
    std::string text = "进度进度"; // 3 bytes per character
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

} // namespace orvex
