#include <engine/json/JsonRecord.h>
#include <net/XHttpResponse.h>
#include <net/records/NetRecords.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

enum class Color : int32_t { Red = 1, Blue = 7 };

struct Inner {
    int32_t id = 0;
    std::string label;
    ORVEX_RECORD(Inner, id, label)
};

struct Sample : XHttpResponseDataSplit {
    using BodyBase = XHttpResponseDataSplit;
    int32_t count = 5;
    std::string name = "default";
    bool flag = false;
    float ratio = 0.0f;
    double big = 0.0;
    Color color = Color::Red;
    std::vector<std::string> tags;
    std::vector<Inner> items;
    Inner single;
    ORVEX_RECORD(Sample, count, name, flag, ratio, big, color, tags, items, single)
};

TEST(JsonRecordTest, ReadsKeysInAnyOrderSkipsUnknownAndKeepsDefaults) {
    Sample s;
    std::string error;
    const std::string text = R"({"items":[{"label":"a","id":2,"zzz":{"deep":[1,2]}},{"id":3}],
        "unknown":[1,{"x":null}],"color":7,"page":4,"total_count":9,"name":"桥","tags":["x","y"],
        "single":{"id":8},"flag":true,"ratio":0.5,"big":12345678901})";
    ASSERT_TRUE(ReadJson(text, s, error)) << error;
    EXPECT_EQ(s.count, 5); // missing: default kept
    EXPECT_EQ(s.name, "桥");
    EXPECT_TRUE(s.flag);
    EXPECT_FLOAT_EQ(s.ratio, 0.5f);
    EXPECT_DOUBLE_EQ(s.big, 12345678901.0);
    EXPECT_EQ(s.color, Color::Blue);
    EXPECT_EQ(s.tags, (std::vector<std::string>{"x", "y"}));
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].id, 2);
    EXPECT_EQ(s.items[0].label, "a");
    EXPECT_EQ(s.items[1].label, "");
    EXPECT_EQ(s.single.id, 8);
    EXPECT_EQ(s.total_count, 9); // base-record fields
    EXPECT_EQ(s.page, 4);
    EXPECT_EQ(s.page_size, 0);
}

// Strings are copied from their raw bytes unless they hold an escape, and keys are matched by
// their bytes first: escaped forms, whitespace, and an order that breaks part way must all read
// the same as the plain text.
TEST(JsonRecordTest, ReadsEscapesWhitespaceAndBrokenKeyOrder) {
    struct Case {
        const char* text;
        const char* name;
        int32_t count;
        size_t items;
    };
    const Case cases[] = {
        // In declaration order, then one out of order, then in order again.
        {R"({"total_count":1,"count":2,"name":"n","items":[{"id":1}],"page":3})", "n", 2, 1},
        // Escapes in values: quote, backslash, newline, a BMP code point and a surrogate pair;
        // the backslash sits past the first eight bytes as well as inside them.
        {R"({"name":"a\"b\\c\nd\u00e9\ud83d\ude00"})", "a\"b\\c\nd\xc3\xa9\xf0\x9f\x98\x80", 5, 0},
        {R"({"name":"0123456789abc\\"})", "0123456789abc\\", 5, 0},
        // Keys written with escapes name the same fields.
        {R"({"\u006eame":"x","co\u0075nt":7})", "x", 7, 0},
        // Whitespace around every token; a 15/16/17-byte string on either side of the small buffer.
        {" {\n \"name\" :\t\"0123456789abcde\" , \"count\" : 3 } \n", "0123456789abcde", 3, 0},
        {R"({"name":"0123456789abcdef"})", "0123456789abcdef", 5, 0},
        {R"({"name":"0123456789abcdefg","unknown\u0041":1})", "0123456789abcdefg", 5, 0},
        // A key that starts like a field name but is longer, or a prefix of one.
        {R"({"names":"no","nam":"no","count":4})", "default", 4, 0},
        // The last occurrence of a key wins, as a plain walk would read it.
        {R"({"name":"a","count":1,"name":"b"})", "b", 1, 0},
    };
    for (const auto& c : cases) {
        Sample s;
        std::string error;
        ASSERT_TRUE(ReadJson(c.text, s, error)) << c.text << ": " << error;
        EXPECT_EQ(s.name, c.name) << c.text;
        EXPECT_EQ(s.count, c.count) << c.text;
        EXPECT_EQ(s.items.size(), c.items) << c.text;
    }
    Sample s;
    std::string error;
    ASSERT_TRUE(ReadJson(cases[0].text, s, error)) << error;
    EXPECT_EQ(s.total_count, 1);
    EXPECT_EQ(s.page, 3);
}

TEST(JsonRecordTest, ReadsIntoAUsedRecordAndSizesArraysOnce) {
    Sample s;
    std::string error;
    ASSERT_TRUE(ReadJson(R"({"name":"a long first value, beyond the small buffer","tags":["1","2","3"]})", s,
                         error));
    ASSERT_TRUE(ReadJson(R"({"name":"short","tags":["x"],"items":[{"id":1},{"id":2},{"id":3}]})", s, error));
    EXPECT_EQ(s.name, "short");
    EXPECT_EQ(s.tags, std::vector<std::string>{"x"});
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.items.capacity(), 3u);
    EXPECT_EQ(s.items[2].id, 3);
}

TEST(JsonRecordTest, NullKeepsDefault) {
    Sample s;
    std::string error;
    ASSERT_TRUE(ReadJson(R"({"name":null,"count":null,"items":null,"flag":null,"ratio":null,"single":null,)"
                         R"("tags":null})",
                         s, error))
        << error;
    EXPECT_EQ(s.name, "default");
    EXPECT_EQ(s.count, 5);
}

TEST(JsonRecordTest, RejectsWrongShapes) {
    struct Case {
        const char* text;
    };
    const Case cases[] = {
        {R"({"count":"5"})"},           // string for a number
        {R"({"count":1.5})"},           // fraction for an integer
        {R"({"count":3000000000})"},    // out of int32 range
        {R"({"items":{"id":1}})"},      // object for an array
        {R"({"single":[1]})"},          // array for a record
        {R"({"flag":1})"},              // number for a bool
        {R"([1,2])"},                   // not an object
        {R"({"count":1} trailing)"},    // content after the object
        {R"({"count":1)"},              // cut short
        {""},
    };
    for (const auto& c : cases) {
        Sample s;
        std::string error;
        EXPECT_FALSE(ReadJson(c.text, s, error)) << c.text;
        EXPECT_FALSE(error.empty()) << c.text;
    }
}

TEST(JsonRecordTest, WritesBaseFieldsFirstInDeclarationOrderWithEscaping) {
    Sample s;
    s.total_count = 1;
    s.name = "a\"b\\c\n\x01";
    s.ratio = 0.1f;
    s.color = Color::Blue;
    s.items.push_back({4, "x"});
    EXPECT_EQ(ToJson(s),
              R"({"total_count":1,"total_pages":0,"page":0,"page_size":0,"count":5,"name":"a\"b\\c\n\u0001",)"
              R"("flag":false,"ratio":0.1,"big":0,"color":7,"tags":[],"items":[{"id":4,"label":"x"}],)"
              R"("single":{"id":0,"label":""}})");
}

TEST(JsonRecordTest, WriteRefusesInvalidUtf8) {
    Inner i;
    i.label = "\xff\xfe";
    std::string out;
    EXPECT_FALSE(WriteJson(i, out));
}

TEST(JsonRecordTest, RoundTripsEveryProtocolRecord) {
    QueryWisdomBeamPieceInfoResponse r;
    r.total_count = 2;
    r.result.resize(2);
    r.result[1].daily_progress_info_bz_num = "BZ-01";
    r.result[1].wisdom_beam_piece_status = 7;
    QueryWisdomBeamPieceInfoResponse back;
    std::string error;
    ASSERT_TRUE(ReadJson(ToJson(r), back, error)) << error;
    EXPECT_EQ(ToJson(back), ToJson(r));

    QueryInspectionRectificationUnitResponse insp;
    insp.result.emplace_back().quality_inspections.push_back({"Q1", "K1+2", "t", "d", InspectionType::Quality});
    EXPECT_NE(ToJson(insp).find(R"("inspection_type":1)"), std::string::npos);
    // Not paged: no paging keys.
    EXPECT_EQ(ToJson(insp).find("total_count"), std::string::npos);
}

TEST(JsonRecordTest, RequestRecordsStartPagesAtMinusOne) {
    EXPECT_EQ(ToJson(QueryAllUnitProjectInfoRequest{}), R"({"page":-1,"organ_node":0})");
    EXPECT_EQ(ToJson(QueryProjectInfoBridgeProjectRequest{}),
              R"({"bridge_project_bridge_unit_id_union":0,"page":-1})");
    EXPECT_EQ(ToJson(QueryProjectInfoProjectBuildRockRequest(102)), R"({"project_build_id_union":102})");
}

TEST(JsonRecordTest, RegistryFindsResponseClassesByName) {
    RegisterNetRecords();
    RegisterNetRecords(); // twice is harmless
    for (auto name : POST_URL_NAMES) {
        const RecordClass* cls = RecordRegistry::Find(std::string(name) + "Response");
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(cls->name, std::string(name) + "Response");
    }
    EXPECT_EQ(RecordRegistry::Find("NoSuchResponse"), nullptr);
    std::string error;
    Body b = RecordClassOf<QueryYsyVideoListResponse>().read(R"({"result":[{"video_id":3}]})", 0, error);
    auto* r = b.As<QueryYsyVideoListResponse>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->result.at(0).video_id, 3);
    EXPECT_NE(b.As<XHttpResponseData>(), nullptr); // answers for its base
}

TEST(JsonRecordTest, RoadBasePartNames) {
    EXPECT_EQ(RoadProgressType_CN(RoadBasePartType::Fill), "填方");
    EXPECT_EQ(RoadProgressType_CN(RoadBasePartType::Protection), "边坡防护");
    EXPECT_EQ(RoadProgressType_CN(static_cast<RoadBasePartType>(5)), "");
}

// The reply envelope.
TEST(XHttpResponseTest, ReadsEnvelopes) {
    struct Case {
        const char* text;
        bool ok;
        int state;
        const char* message;
        const char* ext;
    };
    const Case cases[] = {
        {R"({"state":0,"message":"ok","ext":{"a":[1,2]}})", true, 0, "ok", R"({"a":[1,2]})"},
        {R"({"ext":[1, 2] ,"state":5,"message":"denied"})", true, 5, "denied", "[1, 2]"},
        {R"({"state":0,"message":"x","ext":"text"})", true, 0, "x", R"("text")"},
        {R"({"state":0,"ext":12 })", true, 0, "", "12"},
        {R"({"state":0,"message":null,"ext":null})", true, 0, "", ""},
        {R"({"state":0})", true, 0, "", ""},
        {R"({"message":"no state"})", false, 0, "", ""},
        {R"({"state":"0"})", false, 0, "", ""},
        {R"([{"state":0}])", false, 0, "", ""},
        {"<html>oops</html>", false, 0, "", ""},
        {R"({"state":0,"ext":{"a":1})", false, 0, "", ""},
        {R"({"state":0} {"state":1})", false, 0, "", ""},
    };
    for (const auto& c : cases) {
        XHttpResponse r;
        std::string text = c.text, error;
        const bool ok = r.Read(text, error);
        EXPECT_EQ(ok, c.ok) << c.text << " " << error;
        if (!ok) {
            EXPECT_EQ(text, c.text) << "failed read keeps the text";
            continue;
        }
        EXPECT_EQ(r.state, c.state) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.ext(), c.ext) << c.text;
        EXPECT_EQ(r.HasExt(), std::string(c.ext) != "") << c.text;
    }
}

TEST(XHttpResponseTest, PayloadReadsInPlace) {
    std::string text = R"({"state":0,"ext":{"result":[{"gp_id":4}]}})";
    text.reserve(text.size() + 128);
    const char* buffer = text.data();
    XHttpResponse r;
    std::string error;
    ASSERT_TRUE(r.Read(text, error));
    EXPECT_EQ(r.RawText().data(), buffer); // taken over, not copied
    QueryGeologyPredictResponse g;
    ASSERT_TRUE(ReadJson(r.ext(), g, error, r.ExtCapacity())) << error;
    EXPECT_EQ(g.result.at(0).gp_id, 4);
}

TEST(XHttpResponseTest, StateNamesAndWriting) {
    EXPECT_EQ(XHttpResponseStateName(5), "STATE_FORBIDDEN");
    EXPECT_EQ(XHttpResponseStateName(3), "3");
    EXPECT_EQ(XHttpResponse::Write(2, "bad \"x\"", ""), R"({"state":2,"message":"bad \"x\"","ext":null})");
    EXPECT_EQ(XHttpResponse::Write(0, "", R"({"a":1})"), R"({"state":0,"message":"","ext":{"a":1}})");
}

} // namespace
} // namespace orvex
