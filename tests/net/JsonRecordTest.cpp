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
    ASSERT_TRUE(
        ReadJson(R"({"name":"a long first value, beyond the small buffer","tags":["1","2","3"]})",
                 s, error));
    ASSERT_TRUE(ReadJson(R"({"name":"short","tags":["x"],"items":[{"id":1},{"id":2},{"id":3}]})", s,
                         error));
    EXPECT_EQ(s.name, "short");
    EXPECT_EQ(s.tags, std::vector<std::string>{"x"});
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.items.capacity(), 3u);
    EXPECT_EQ(s.items[2].id, 3);
}

TEST(JsonRecordTest, NullKeepsDefault) {
    Sample s;
    std::string error;
    ASSERT_TRUE(
        ReadJson(R"({"name":null,"count":null,"items":null,"flag":null,"ratio":null,"single":null,)"
                 R"("tags":null})",
                 s, error))
        << error;
    EXPECT_EQ(s.name, "default");
    EXPECT_EQ(s.count, 5);
}

// Every refusal says what went wrong and, when a field's value was at fault, the key path of
// that value (records and array elements included); a fault outside any value names no field.
TEST(JsonRecordTest, RejectsWrongShapesNamingTheFieldAtFault) {
    const std::string wrongType = "The JSON element does not have the requested type.";
    struct Case {
        const char* text;
        const char* field; // nullptr: the error names no field
    };
    const Case cases[] = {
        {R"({"count":"5"})", "count"},         // string for a number
        {R"({"count":1.5})", "count"},         // fraction for an integer
        {R"({"count":3000000000})", "count"},  // out of int32 range
        {R"({"ratio":1e39})", "ratio"},        // out of float range
        {R"({"name":"ok","flag":1})", "flag"}, // number for a bool, keys in order
        {R"({"flag":1,"name":"ok"})", "flag"}, // and out of order
        {R"({"page":"x"})", "page"},           // a base-record field
        {R"({"items":{"id":1}})", "items"},    // object for an array
        {R"({"items":[{"id":1},{"label":2}]})", "items[1].label"},
        {R"({"tags":["a",3]})", "tags[1]"},
        {R"({"single":[1]})", "single"}, // array for a record
        {R"({"single":{"id":"7"}})", "single.id"},
        {R"({"count":1,"single":{"id":2}} 5)", nullptr}, // content after the object
        {R"({"count":1} trailing)", nullptr},
        {R"({"name":"x","count":1,})", nullptr}, // broken after a good value
        {R"({"name":"x","count":1)", nullptr},   // cut short
        {R"([1,2])", nullptr},                   // not an object
        {"", nullptr},
        // A closing bracket where an unknown key's value should be (skipped as if a value).
        {R"({"count":1,"other":]})", nullptr},
        {R"({"other":},"count":1})", nullptr},
        // A string followed by ':' where an unknown key's value should be (taken for a key,
        // the skip ran past the object's end).
        {R"({"count":1,"other":"b":[1],"name":"x"})", nullptr},
        {R"({"count":1,"other"::1,"name":"x"})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Sample s;
        std::string error;
        EXPECT_FALSE(ReadJson(c.text, s, error));
        EXPECT_FALSE(error.empty());
        if (c.field) EXPECT_TRUE(error.ends_with(std::string(" (field ") + c.field + ")")) << error;
        else EXPECT_EQ(error.find("(field"), std::string::npos) << error;
    }
    std::string error;
    Sample s;
    ReadJson(R"({"single":{"label":null,"id":true}})", s, error);
    EXPECT_EQ(error, wrongType + " (field single.id)");
}

TEST(JsonRecordTest, WritesBaseFieldsFirstInDeclarationOrderWithEscaping) {
    Sample s;
    s.total_count = 1;
    s.name = "a\"b\\c\n\x01";
    s.ratio = 0.1f;
    s.color = Color::Blue;
    s.items.push_back({4, "x"});
    EXPECT_EQ(
        ToJson(s),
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

// Every operation's request and response, each as a fixed text with every field set and the
// keys spelled and ordered as the protocol has them: read into the record and written back,
// the text comes out unchanged. A misspelled, missing or misplaced key in a record shows as a
// difference (the reader skips the protocol's key, the writer writes its own).
template <class T>
std::string RoundTrip(std::string_view text) {
    T record;
    std::string error;
    if (!ReadJson(text, record, error)) return "read failed: " + error;
    return ToJson(record);
}

#define PAGING R"("total_count":1,"total_pages":2,"page":3,"page_size":4,)"

struct OperationCase {
    std::string_view operation;
    std::string (*request)(std::string_view);
    const char* requestText;
    std::string (*response)(std::string_view);
    const RecordClass* responseClass;
    const char* responseText;
};

template <class Req, class Resp>
OperationCase Operation(std::string_view name, const char* requestText, const char* responseText) {
    return {name,        &RoundTrip<Req>, requestText, &RoundTrip<Resp>, &RecordClassOf<Resp>(),
            responseText};
}

TEST(JsonRecordTest, EveryOperationsRecordsKeepTheProtocolsKeys) {
    const OperationCase cases[] = {
        Operation<QueryAllUnitProjectInfoRequest, QueryAllUnitProjectInfoResponse>(
            "QueryAllUnitProjectInfo", R"({"page":-1,"organ_node":3})",
            R"({)" PAGING R"("result":[{"unit_project_id":11,"organ":"o","organ_id_union":12,)"
            R"("unit_project_name":"n","unit_project_tag":"t","unit_project_type":2,"unit_project_pile_prefix":"K",)"
            R"("unit_project_pile_start_kilo":"1","unit_project_pile_start_meter":"2","unit_project_pile_end_kilo":"3",)"
            R"("unit_project_pile_end_meter":"4","unit_project_pile_length":"5","unit_project_bed":"6",)"
            R"("unit_project_slice":"7","unit_project_is_bim":1,"unit_project_is_show":true,"unit_project_plan":"8",)"
            R"("unit_project_build":"9"}]})"),
        Operation<TunnelBuildSummaryRequest, TunnelBuildSummaryResponse>(
            "TunnelBuildSummary", R"({"tunnel_unit_id":21})",
            R"({)" PAGING
            R"("result":[{"tunnel_unit_id":22,"pile_start":"K1+0","pile_end":"K2+0","progress":12.5,)"
            R"("extra":[{"dig_method":1,"part_proj":"全断面","part_date":"d1","end_date":"d2","pile_length":"10",)"
            R"("location_start":"K1+100","location_end":"K1+110","length":"10","location_type":3}]}]})"),
        Operation<QueryProjectInfoBridgeProjectRequest, QueryProjectInfoBridgeProjectResponse>(
            "QueryProjectInfoBridgeProject",
            R"({"bridge_project_bridge_unit_id_union":31,"page":-1})",
            R"({)" PAGING
            R"("result":[{"bridge_project_bridge_unit_id_union":31,"bridge_project_id":32,)"
            R"("bridge_project_name":"b","bridge_project_bim_id":"bim","bridge_project_pile_prefix":"K",)"
            R"("bridge_project_pile_start_kilo":"1","bridge_project_pile_start_meter":"2",)"
            R"("bridge_project_pile_end_kilo":"3","bridge_project_pile_end_meter":"4",)"
            R"("bridge_project_pile_length":"5"}]})"),
        Operation<QueryProgressRateSummaryRequest, QueryProgressRateSummaryResponse>(
            "QueryProgressRateSummary",
            R"({"bridge_unit_id":41,"struct_type":1,"is_all_count":2,"bridge_unit_organ_id_union":3})",
            R"({)" PAGING
            R"("result":[{"bridge_unit_id":41,"bridge_project_id":42,"bridge_project_name":"b",)"
            R"("bridge_project_bim_id":"bim","details":[{"bridge_component_type":1,)"
            R"("bridge_component_type_string":"桩基","rate_daily_progress_detail_unit":"根","total_num":40,)"
            R"("rate_month_plan_detail_num":20,"rate_daily_progress_detail_num":13,"not_finished":27,)"
            R"("bridge_component_number_finish":["P1"],"bridge_component_number_total":["P1","P2"],)"
            R"("total_finished_percent":32.5}]}]})"),
        Operation<QueryRoadBaseBuildStatRequest, QueryRoadBaseBuildStatResponse>(
            "QueryRoadBaseBuildStat", R"({"page":7,"organ_id":51})",
            R"({)" PAGING
            R"("result":[{"rate_month_plan_detail_percent":64.25,"details":[{"road_base_part_type":101,)"
            R"("rate_month_plan_detail_num":"1234.9","rate_daily_progress_detail_num":"56.2",)"
            R"("rate_month_plan_detail_percent":12.5,"rate_daily_progress_detail_unit":"m³"}]}]})"),
        Operation<QueryWisdomBeamBeamFieldSummaryRequest, QueryWisdomBeamBeamFieldSummaryResponse>(
            "QueryWisdomBeamBeamFieldSummary", R"({"page":-1,"beam_field_id":61,"organ_id":62})",
            R"({)" PAGING
            R"("result":[{"beam_count":120,"beam_finish_count":30,"beam_not_finish_count":90}]})"),
        Operation<QueryProjectInfoBridgeComponentRateDailyDetailRequest,
                  QueryProjectInfoBridgeComponentRateDailyDetailResponse>(
            "QueryProjectInfoBridgeComponentRateDailyDetail",
            R"({"bridge_component_project_id_union":71,"bridge_component_type":2,"bridge_component_number":"P1",)"
            R"("page":-1})",
            R"({)" PAGING
            R"("result":[{"bridge_component_number":"P1","rate_daily_progress_detail_day":"d",)"
            R"("rate_daily_progress_detail_construction":"c","rate_daily_progress_detail_supervision":"s",)"
            R"("rate_daily_progress_detail_date":"2024-01-02"}]})"),
        Operation<QueryInspectionRectificationUnitRequest,
                  QueryInspectionRectificationUnitResponse>(
            "QueryInspectionRectificationUnit", R"({"project_unit_id":81,"tunnel_id":82})",
            R"({"result":[{"unit_id":83,"orvex_flag":"f","project_unit_type":3,"pile_start":"K1","pile_end":"K2",)"
            R"("safety_inspections":[{"inspection_id":"S1","inspection_pile":"K1+5","inspection_topic":"t",)"
            R"("inspection_date":"d","inspection_type":0}],"quality_inspections":[{"inspection_id":"Q1",)"
            R"("inspection_pile":"K1+6","inspection_topic":"u","inspection_date":"e","inspection_type":1}]}]})"),
        Operation<QueryWisdomBeamFieldPieceStatRequest, QueryWisdomBeamFieldPieceStatResponse>(
            "QueryWisdomBeamFieldPieceStat", R"({"page":-1,"beam_field_id":91})",
            R"({)" PAGING
            R"("result":[{"beam_field_name":"f","beam_field_preset":92,"beam_field_cap":93}]})"),
        Operation<QueryWisdomBeamPieceInfoRequest, QueryWisdomBeamPieceInfoResponse>(
            "QueryWisdomBeamPieceInfo",
            R"({"beam_field_id":101,"wisdom_beam_piece_status_upper":7,"wisdom_beam_piece_status_lower":1,)"
            R"("daily_progress_info_bz_num":"BZ","daily_progress_info_lm_num":"LM","daily_progress_info_cl_num":"CL"})",
            R"({)" PAGING
            R"("result":[{"beam_field_id":101,"beam_field_name":"f","daily_progress_info_name":"n",)"
            R"("daily_progress_info_serial":"s","daily_progress_info_type":"t","wisdom_beam_piece_position":2,)"
            R"("daily_progress_info_length":"30","daily_progress_info_tong":"g","wisdom_beam_piece_status":5,)"
            R"("daily_progress_info_bz_num":"BZ","daily_progress_info_lm_num":"LM","daily_progress_info_cl_num":"CL",)"
            R"("daily_progress_info_bz":"a","daily_progress_info_lm":"b","daily_progress_info_jz":"c",)"
            R"("daily_progress_info_yh":"d","daily_progress_info_zl":"e","daily_progress_info_yf":"f2",)"
            R"("daily_progress_info_cl":"g2"}]})"),
        Operation<QueryProjectInfoProjectBuildRockRequest,
                  QueryProjectInfoProjectBuildRockResponse>(
            "QueryProjectInfoProjectBuildRock", R"({"project_build_id_union":111})",
            R"({)" PAGING
            R"("result":[{"project_build_id_union":111,"project_build_rock_id":112,"rock_pile_start":"K1",)"
            R"("rock_pile_end":"K2","lining_pile_length":"10","rock":"IV"}]})"),
        Operation<QueryGeologyPredictRequest, QueryGeologyPredictResponse>(
            "QueryGeologyPredict", R"({"project_build_id_union":121})",
            R"({)" PAGING
            R"("result":[{"gp_id":122,"project_build_id_union":121,"pre_date":"d","pre_start":"K1",)"
            R"("pre_end":"K2","pre_length":"30","unit_proj_name":"n","unit_proj_pile_start":"K0",)"
            R"("unit_proj_pile_end":"K9","situation_list":[{"geology_predict_id_union":122,"gpsituation_id":123,)"
            R"("situation_start":"K1","situation_end":"K1+10","situation_length":"10","situation_rock_dst":"IV",)"
            R"("situation_rock_src":"III","disasters":"water"}]}]})"),
        Operation<QueryYsyVideoListRequest, QueryYsyVideoListResponse>(
            "QueryYsyVideoList", R"({"page":-1,"organ_node":131})",
            R"({)" PAGING
            R"("result":[{"video_id":132,"camera":"c","video_rtmp":"rtmp","video_rtsp":"rtsp",)"
            R"("video_http":"http","video_ezopen":"ez","camera_pic":"pic","camera_dev_serial":"ser",)"
            R"("camera_channel":"ch","camera_control":1,"organ_id_union":133,"camera_order":2,"camera_status":3,)"
            R"("account_id_union":134,"camera_submit_time":"t","url":"u","organ_id":135,"organ":"o",)"
            R"("organ_pid":136,"organ_type":4,"video_tag_bim":"tag"}]})"),
    };
    RegisterNetRecords();
    ASSERT_EQ(std::size(cases), POST_URL_NAMES.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const OperationCase& c = cases[i];
        SCOPED_TRACE(std::string(c.operation));
        EXPECT_EQ(c.operation, POST_URL_NAMES[i]); // in the order of the operation numbers
        EXPECT_EQ(c.request(c.requestText), c.requestText);
        EXPECT_EQ(c.response(c.responseText), c.responseText);
        // The catalogue finds this very class for the operation's replies.
        EXPECT_EQ(RecordRegistry::Find(std::string(c.operation) + "Response"), c.responseClass);
    }
}

#undef PAGING

TEST(JsonRecordTest, RequestRecordsStartPagesAtMinusOne) {
    EXPECT_EQ(ToJson(QueryAllUnitProjectInfoRequest{}), R"({"page":-1,"organ_node":0})");
    EXPECT_EQ(ToJson(QueryProjectInfoBridgeProjectRequest{}),
              R"({"bridge_project_bridge_unit_id_union":0,"page":-1})");
    EXPECT_EQ(ToJson(QueryProjectInfoProjectBuildRockRequest(102)),
              R"({"project_build_id_union":102})");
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
    Body b =
        RecordClassOf<QueryYsyVideoListResponse>().read(R"({"result":[{"video_id":3}]})", 0, error);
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
        // Brackets that do not match, which the iterator would skip over: a closing bracket
        // as a value, a payload closed by the other kind (a reader walking the payload field by
        // field saw another "ext" than one skipping it whole).
        {R"({"state":0,"other":]})", false, 0, "", ""},
        {R"({"state":0,"ext":{"a":1]})", false, 0, "", ""},
        {R"({"state":0,"ext":[1}})", false, 0, "", ""},
        {R"({"state":0,"ext":{"a":1,"b":],"c":2},"ext":"x"})", false, 0, "", ""},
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

// Once every declared key has come in order, more keys may follow: an unknown one, or one
// given again (its last value counts, as anywhere else in the object). Read in the envelope's
// own pass, the payload's text still runs to its closing brace.
TEST(JsonRecordTest, KeysAfterTheDeclaredOnesAreStillRead) {
    std::string error;
    Inner a;
    ASSERT_TRUE(ReadJson(R"({"id":1,"label":"a","extra":{"x":[1]}})", a, error)) << error;
    EXPECT_EQ(a.id, 1);
    Inner b;
    ASSERT_TRUE(ReadJson(R"({"id":1,"label":"a","id":3})", b, error)) << error;
    EXPECT_EQ(b.id, 3);

    std::string text = R"({"state":0,"ext":{"id":1,"label":"a","more":[2]},"message":"m"})";
    XHttpResponse r;
    Body payload;
    ASSERT_TRUE(r.Read(text, error, RecordClassOf<Inner>(), payload)) << error;
    EXPECT_EQ(r.ext(), R"({"id":1,"label":"a","more":[2]})");
    EXPECT_EQ(r.message, "m");
    ASSERT_TRUE(payload.Share<Inner>());
    EXPECT_EQ(payload.Share<Inner>()->label, "a");

    // An "ext" given twice: the payload and its text are the last one's, read either way.
    for (const char* second : {R"("x")", "null"}) {
        const std::string twice = std::string(R"({"state":0,"ext":{"id":1},"ext":)") + second + "}";
        std::string plain = twice, inPass = twice;
        XHttpResponse p, q;
        ASSERT_TRUE(p.Read(plain, error)) << error;
        ASSERT_TRUE(q.Read(inPass, error, RecordClassOf<Inner>(), payload)) << error;
        EXPECT_EQ(p.ext(), std::string(second) == "null" ? "" : second);
        EXPECT_EQ(q.ext(), p.ext());
        EXPECT_TRUE(payload.IsEmpty()) << second;
    }
}

// Malformed texts the iterator would skip over one way when it skips a payload whole and
// another when it reads the payload field by field: both readings of a reply agree (they fail,
// or give the same envelope).
TEST(XHttpResponseTest, Dbg) {
    for (const char* t :
         {R"({"count":1,"other":"b":[1],"name":"x"})", R"({"count":1,"other":"b":[1]})"}) {
        Sample s;
        std::string e;
        bool ok = ReadJson(t, s, e);
        std::printf("DBG %d [%s] name=%s\n", ok, e.c_str(), s.name.c_str());
    }
}
TEST(XHttpResponseTest, BothReadingsOfAMalformedReplyAgree) {
    const char* cases[] = {
        R"({"state":0,"ext":{"id":1,"x":],"label":"a"},"ext":"y"})",
        R"({"state":0,"ext":{"id":1,"x":"v":[{"a":1}],"label":"a"},"ext":"y"})",
        R"({"state":0,"ext":{"id":1,"x":"v":{"a":1}},"message":"m","ext":{"id":2}})",
        R"({"state":0,"x":"v":{"ext":1},"ext":{"id":3}})",
        R"({"state":0,"ext":{"id":1,"label":"a"]})",
        R"({"state":0,"ext":{"":"",""::},"ext":{"":]}})", // found by the fuzzer
        R"({"state":0,"ext":{"id":1,"x":,"label":"a"},"ext":"y"})",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        std::string plain = c, inPass = c, error;
        XHttpResponse p, q;
        Body payload;
        const bool plainOk = p.Read(plain, error);
        const bool inPassOk = q.Read(inPass, error, RecordClassOf<Inner>(), payload);
        EXPECT_EQ(plainOk, inPassOk);
        if (plainOk && inPassOk) {
            EXPECT_EQ(p.ext(), q.ext());
            EXPECT_EQ(p.message, q.message);
        }
    }
}

TEST(XHttpResponseTest, StateNamesAndWriting) {
    EXPECT_EQ(XHttpResponseStateName(5), "STATE_FORBIDDEN");
    EXPECT_EQ(XHttpResponseStateName(3), "3");
    EXPECT_EQ(XHttpResponse::Write(2, "bad \"x\"", ""),
              R"({"state":2,"message":"bad \"x\"","ext":null})");
    EXPECT_EQ(XHttpResponse::Write(0, "", R"({"a":1})"),
              R"({"state":0,"message":"","ext":{"a":1}})");
}

// Documents over the kept size share the thread's large parser one after another; one read
// while another holds it (a read inside a read would invalidate the outer document) gets a
// parser of its own. The large parser goes once idle for the given time, or at once.
TEST(JsonRecordTest, LargeDocumentsShareOneParserUnlessItIsInUseAndItGoesWhenIdle) {
    constexpr size_t LARGE = json::DocumentParser::KEPT_PARSER_BYTES + 1;
    json::ReleaseIdleParsers(0, 0);
    EXPECT_FALSE(json::HoldsLargeParser());
    simdjson::ondemand::parser* first = nullptr;
    {
        json::DocumentParser outer(LARGE);
        first = &outer.Get();
        json::DocumentParser inner(LARGE);
        EXPECT_NE(&inner.Get(), first) << "a read inside a read needs a parser of its own";
        json::DocumentParser small(16);
        EXPECT_NE(&small.Get(), first);
        json::ReleaseIdleParsers(100, 0);
        EXPECT_TRUE(json::HoldsLargeParser()) << "a parser in use is never freed";
    }
    {
        json::DocumentParser again(LARGE);
        EXPECT_EQ(&again.Get(), first) << "the next large document reuses it";
    }
    // Idle time counts from the first check after the last use.
    json::ReleaseIdleParsers(10.0, 3.0);
    json::ReleaseIdleParsers(12.9, 3.0);
    EXPECT_TRUE(json::HoldsLargeParser());
    json::ReleaseIdleParsers(13.0, 3.0);
    EXPECT_FALSE(json::HoldsLargeParser());

    // A real read through it works before and after it was freed.
    std::string text = R"({"state":0,"message":"ok","ext":null})";
    text.append(LARGE, ' ');
    for (int i = 0; i < 2; ++i) {
        XHttpResponse r;
        std::string error, copy = text;
        EXPECT_TRUE(r.Read(copy, error)) << error;
        json::ReleaseIdleParsers(0, 0);
    }
}

} // namespace
} // namespace orvex
