/*
 * Checks the helpers that turn chainage texts into metres, place a chainage between scene nodes,
 * round numbers, fill in counting words and edit containers, vectors and nodes. Where
 * CommonUtility and GlobalUtility offer the same helper, several tables run through both and
 * expect equal results. The captured log is part of the expected outcome: a failed conversion or
 * placement must leave its message, and a good one must leave none.
 */
#include <support/TestSupport.h>

#include <content/GlobalUtility.h>
#include <engine/scene/Node.h>
#include <features/common/CommonUtility.h>

#include <map>
#include <optional>

namespace orvex::test {
namespace {

using ChainageTest = WorldFixture;

// The number before the plus counts thousands and the one after is added: "12+345.6" is 12 * 1000
// + 345.6, and "-1+500" is -1000 + 500 = -500. An unreadable right side adds nothing, but an
// unreadable left side makes the whole result 0, so "+345" is not 345. Text without exactly one
// plus gives -1 and an error.
TEST_F(ChainageTest, ChainageStringsToMetres) {
    struct Case {
        const char* text;
        float metres;
        const char* error; // null: nothing logged
    } cases[] = {
        {"12+345.6", 12345.6f, nullptr},
        {"0+500", 500, nullptr},
        {"-1+500", -500, nullptr},
        {"12+", 12000, nullptr},
        {"12+abc", 12000, nullptr},
        {"+345", 0, nullptr},
        {"K12+345", 0, nullptr},
        {"inf+0", 0, nullptr},
        {" 1 + 2.5 ", 1002.5f, nullptr},
        {"1e1+5", 10005, nullptr},
        {"1e-50+5", 5, nullptr}, // too small for a float: zero, as any float reader rounds it
        {"1e39+5", 0, nullptr},  // too large: not a number
        {"12345", -1, "Piles Error! 12345"},
        {"1+2+3", -1, "Piles Error! 1+2+3"},
        {"", -1, "Pile string is null!"},
        {nullptr, -1, "Pile string is null!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Cleared for each case, so an earlier case's error can neither satisfy nor spoil this
        // one's check.
        m_Log.Clear();
        EXPECT_EQ(CommonUtility::PileStr2Num(c.text), c.metres);
        EXPECT_EQ(GlobalUtility::PileStr2Num(c.text), c.metres);
        if (c.error) {
            EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.error));
        } else {
            EXPECT_TRUE(m_Log.Lines().empty());
        }
    }
    EXPECT_EQ(CommonUtility::PileStr2Num(std::string("3+0")), 3000);
}

TEST_F(ChainageTest, PlacementAlongPilePoints) {
    // Three points 10 m of chainage apart from 1000, under a moved parent.
    Node* row = world().CreateNode("Piles");
    // The offset of 100 shows up in the expected points, which proves that the results are world
    // positions and not local ones.
    row->GetTransform().SetPosition({0, 0, 100});
    for (int i = 0; i < 3; ++i)
        world().CreateNode("P", row)->GetTransform().SetLocalPosition({10.0f * i, 0, 0});
    // A lone point has no neighbour to interpolate towards, so a chainage in range lands on the
    // point itself.
    Node* single = world().CreateNode("Single");
    world().CreateNode("P", single)->GetTransform().SetPosition({7, 0, 0});

    struct Case {
        Node* parent;
        float pile;
        float interval;
        std::optional<Vec3> at; // none: out of range
    } cases[] = {
        {row, 1005, 10, Vec3(5, 0, 100)},     {row, 1000, 10, Vec3(0, 0, 100)},
        {row, 995, 10, Vec3(-5, 0, 100)}, // less than one interval before: backward extension
        {row, 1015, 10, Vec3(15, 0, 100)},    {row, 1020, 10, Vec3(20, 0, 100)}, // the last point
        {row, 1029.5f, 10, Vec3(20, 0, 100)}, {row, 1030, 10, std::nullopt},
        {row, 989, 10, std::nullopt},         {single, 1005, 10, Vec3(7, 0, 0)},
        {nullptr, 1000, 10, std::nullopt},
    };
    // The place is the distance from 1000 in intervals: 1015 gives 15 / 10 = 1.5, halfway between
    // the second and third points, x 15. Past the last point, 1029.5 (2.95 intervals) stays at x
    // 20, while 1030 (3) is out of range. Before the first, 995 (-0.5) extends backwards and 989
    // (-1.1) is out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pile);
        m_Log.Clear();
        Vec3 p = CommonUtility::GetPilePosition(c.parent, c.pile, c.interval, 1000);
        if (c.at) {
            EXPECT_NEAR(glm::distance(p, *c.at), 0.0f, 1e-3f);
            EXPECT_TRUE(m_Log.Lines().empty());
        } else {
            // Zero is also a possible position, so the logged error is what marks the failure.
            EXPECT_EQ(p, Vec3(0));
            EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Pile out of range."));
        }
    }
    // The log still holds the last case's error, but that text differs from the one expected here.
    EXPECT_EQ(GlobalUtility::GetPilePosition(row, 1005, 0, 1000), Vec3(0));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Interval can not be 0."));
}

TEST_F(ChainageTest, RoundingTakesHalvesToEven) {
    // A negative precision rounds to the left of the decimal point: 125 at -1 is 12.5 tens, which
    // goes to the even 12 and so 120, while 135 is 13.5 tens and goes to 14. The 0.125 case is a
    // true half, since a float holds it exactly.
    const std::tuple<float, int, float> numbers[] = {
        {2.5f, 0, 2},       {3.5f, 0, 4},       {-2.5f, 0, -2}, {-3.5f, 0, -4},
        {2.6f, 0, 3},       {-2.6f, 0, -3},     {125, -1, 120}, {135, -1, 140},
        {0.125f, 2, 0.12f}, {1.234f, 2, 1.23f}, {7, 0, 7},
    };
    for (auto [value, precision, expected] : numbers) {
        SCOPED_TRACE(value);
        EXPECT_FLOAT_EQ(CommonUtility::Round(value, precision), expected);
        EXPECT_FLOAT_EQ(GlobalUtility::Round(value, precision), expected);
    }
    // Text that is not a number rounds to 0. Spaces around it and one leading sign are accepted,
    // two signs are not.
    const std::tuple<const char*, int, float> texts[] = {{"abc", 2, 0},         {"2.5", 0, 2},
                                                         {"3.14159", 2, 3.14f}, {"", 1, 0},
                                                         {" +7 ", 0, 7},        {"+-2", 0, 0}};
    for (auto [text, precision, expected] : texts) {
        SCOPED_TRACE(text);
        EXPECT_FLOAT_EQ(CommonUtility::Round(text, precision), expected);
    }
    // From 2^23 on every float is a whole number and rounds to itself, exactly.
    for (float whole : {8388609.0f, -8388609.0f, 16777215.0f})
        EXPECT_EQ(CommonUtility::Round(whole, 0), whole) << whole;
    // Nothing clears the log in this test, so this covers every call above, the unreadable texts
    // included.
    EXPECT_TRUE(m_Log.Lines().empty());
}

// Any record with the two fields serves; the bridge progress record has these.
struct BridgeSummary {
    // The helper is a template that uses the record's members by these names, so they must match.
    int32_t bridge_component_type = 0;
    std::string rate_daily_progress_detail_unit;
};

TEST_F(ChainageTest, BridgeCountingWordsFillOnlyEmptyWords) {
    // Types 1 to 13 each have a word; 0 and 14 lie just outside and leave the field empty.
    const std::pair<int32_t, const char*> words[] = {
        {1, "根"}, {2, "根"},  {4, "根"}, {5, "根"},  {3, "座"},  {6, "座"}, {12, "座"}, {7, "跨"},
        {9, "跨"}, {13, "跨"}, {8, "片"}, {10, "个"}, {11, "个"}, {0, ""},   {14, ""},
    };
    for (auto [type, word] : words) {
        BridgeSummary r{type, ""};
        GlobalUtility::AsignBridgeTypeUnit(&r);
        EXPECT_EQ(r.rate_daily_progress_detail_unit, word) << type;
    }
    // Type 1 would be given its own word, but a word already present is kept.
    BridgeSummary metres{1, "米"};
    GlobalUtility::AsignBridgeTypeUnit(&metres);
    EXPECT_EQ(metres.rate_daily_progress_detail_unit, "米");
    // The type is spelled out because nullptr gives the template nothing to deduce it from; the
    // call only has to return.
    GlobalUtility::AsignBridgeTypeUnit<BridgeSummary>(nullptr);
}

TEST_F(ChainageTest, ContainerAndVectorHelpers) {
    // The list already holds 3, so both further attempts are refused and logged, and only 4 is
    // appended.
    std::vector<int> list{3};
    CommonUtility::ListElementAdd(list, 3);
    CommonUtility::ListElementAdd(list, 3);
    CommonUtility::ListElementAdd(list, 4);
    EXPECT_EQ(list, (std::vector<int>{3, 4}));
    EXPECT_EQ(m_Log.Count("3 is exist"), 2u);
    std::vector<std::string> names{"A"};
    CommonUtility::ListElementAdd(names, std::string("A"));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "A is exist"));

    std::map<std::string, int> dict{{"a", 1}};
    // An existing key keeps its value: "a" stays 1 and does not become 2.
    CommonUtility::DiceElementAdd(dict, std::string("a"), 2);
    CommonUtility::DiceElementAdd(dict, std::string("b"), 3);
    EXPECT_EQ(dict, (std::map<std::string, int>{{"a", 1}, {"b", 3}}));

    EXPECT_EQ(CommonUtility::DivisionVec3({2, 4, 6}, {2, 2, 3}), Vec3(1, 2, 2));
    EXPECT_EQ(CommonUtility::MultiplyVec3({2, 4, 6}, {2, 2, 3}), Vec3(4, 8, 18));
    // Degenerate input gives ones: a near-zero vector divided by zero yields no infinity or NaN,
    // and zero times 5 is not 0 here.
    EXPECT_EQ(CommonUtility::DivisionVec3({1e-6f, 0, 0}, {0, 0, 0}), Vec3(1));
    EXPECT_EQ(CommonUtility::MultiplyVec3({0, 0, 0}, {5, 5, 5}), Vec3(1));

    Node* parent = world().CreateNode("Parent");
    parent->GetTransform().SetPosition({1, 2, 3});
    parent->GetTransform().SetEulerAngles({0, 90, 0});
    Node* source = world().CreateNode("Source");
    // Starts with a position and scale of its own, so the checks below show that attaching resets
    // both. With no local offset left, the parent's rotation cannot move it away from (1, 2, 3).
    source->GetTransform().SetPosition({9, 9, 9});
    source->GetTransform().SetLocalScale({3, 3, 3});
    CommonUtility::AttachToNode(source, parent);
    EXPECT_EQ(source->Parent(), parent);
    EXPECT_EQ(source->GetTransform().LocalPosition(), Vec3(0));
    EXPECT_EQ(source->GetTransform().LocalScale(), Vec3(1));
    EXPECT_NEAR(glm::distance(source->GetTransform().Position(), Vec3(1, 2, 3)), 0.0f, 1e-5f);
}

} // namespace
} // namespace orvex::test
