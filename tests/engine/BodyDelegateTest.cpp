/*
 * Exercises Body, a holder for one value of varying kind, and Delegate, a comparable callable. The
 * Body tests store scalars, strings, vectors, enums and shared records, then read them back by
 * type, as text, and after copies and moves. The Delegate tests compare and call bindings to
 * methods and lambdas. The small records, enums and call counter they use sit in an unnamed
 * namespace, and the tests share no mutable state.
 */
#include <engine/core/Body.h>
#include <engine/core/Delegate.h>
#include <engine/scene/MathTypes.h>

#include <gtest/gtest.h>

#include <vector>

namespace orvex {

namespace {
struct BaseRecord {
    static constexpr std::string_view kTypeName = "BaseRecord";
    int a = 1;
};
// The base is named twice, to C++ and through the BodyBase alias; a body holding this record is
// expected to answer As<BaseRecord>() as well.
struct DerivedRecord : BaseRecord {
    static constexpr std::string_view kTypeName = "DerivedRecord";
    using BodyBase = BaseRecord;
    int b = 2;
};
struct JsonRecord {
    static constexpr std::string_view kTypeName = "JsonRecord";
    int id = 7;
};
// As a free function beside JsonRecord, it can be found by argument-dependent lookup. The default
// id gives {"id":7}.
std::string ToJsonText(const JsonRecord& r) { return "{\"id\":" + std::to_string(r.id) + "}"; }

enum class Color { Red = 1, Green = 2 };
enum class Other { X = 1 };

// Both methods share one signature but move the counter in opposite directions, so the total shows
// which one ran.
struct Target {
    int calls = 0;
    void Hit(int v) { calls += v; }
    void Other(int v) { calls -= v; }
};
} // namespace

TEST(Body, ValuesAndTextForms) {
    EXPECT_TRUE(Body().IsEmpty());
    EXPECT_EQ(Body(true).ToString(), "True");
    EXPECT_EQ(Body(false).ToString(), "False");
    EXPECT_EQ(Body(42).ToString(), "42");
    EXPECT_EQ(Body(std::string("x#@y")).ToString(), "x#@y");
    EXPECT_EQ(*Body(3).Get<int32_t>(), 3);
    // A mismatched type yields null; the number is not converted to text.
    EXPECT_EQ(Body(3).Get<std::string>(), nullptr);
    EXPECT_EQ(Body("s").Get<int32_t>(), nullptr);
    auto v = Body(glm::vec2(1920, 1080)).AsVec2();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->x, 1920.0f);
}

TEST(Body, EnumsKeepTheirType) {
    Body b(Color::Green);
    EXPECT_EQ(b.AsEnum<Color>(), Color::Green);
    // The stored 2 is not cast to another enum: asking for the wrong type gives an empty optional.
    EXPECT_FALSE(b.AsEnum<Other>().has_value());
    EXPECT_EQ(b.ToString(), "2");
}

TEST(Body, ObjectsKeepIdentityAndAnswerForTheirBase) {
    auto rec = std::make_shared<DerivedRecord>();
    Body body(rec);
    EXPECT_EQ(body.As<DerivedRecord>(), rec.get());
    EXPECT_EQ(body.As<BaseRecord>(), static_cast<BaseRecord*>(rec.get()));
    EXPECT_EQ(body.As<JsonRecord>(), nullptr);
    // Copying a body shares the record instead of cloning it, so both refer to one object.
    Body copy = body;
    EXPECT_TRUE(copy.SameAs(body));
    EXPECT_EQ(copy.Share<DerivedRecord>(), rec);
    EXPECT_EQ(body.ObjectTypeName(), "DerivedRecord");
}

TEST(Body, RecordsWithAJsonFormWriteIt) {
    EXPECT_EQ(Body(std::make_shared<JsonRecord>()).ToString(), "{\"id\":7}");
    EXPECT_EQ(Body(std::make_shared<BaseRecord>()).ToString(), "BaseRecord");
}

TEST(Delegate, EqualByTargetAndMethod) {
    Target t1, t2;
    Delegate<void(int)> a(&t1, &Target::Hit), b(&t1, &Target::Hit), c(&t2, &Target::Hit),
        d(&t1, &Target::Other);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    // Hit adds 5 and Other subtracts 2, leaving 3 in t1.
    a(5);
    d(2);
    EXPECT_EQ(t1.calls, 3);
}

TEST(Delegate, LambdasHaveATokenIdentity) {
    int n = 0;
    auto fn = [&n](int v) { n += v; };
    // Both wrap the same lambda, yet compare unequal; only copying a delegate carries its identity
    // along.
    Delegate<void(int)> a(fn), b(fn);
    Delegate<void(int)> copy = a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, copy);
    copy(4);
    EXPECT_EQ(n, 4);
}

} // namespace orvex

namespace orvex {
// Vectors cross translation units by value: every file must see the same glm configuration.
TEST(Body, VectorsReadBackAcrossFiles) {
    Body b(glm::vec2(1280.0f, 720.0f));
    auto v = b.AsVec2();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, glm::vec2(1280.0f, 720.0f));
    auto v3 = Body(glm::vec3(1, 2, 3)).AsVec3();
    ASSERT_TRUE(v3.has_value());
    EXPECT_EQ(*v3, glm::vec3(1, 2, 3));
    EXPECT_EQ(glm::vec3(), glm::vec3(0.0f)); // vectors start zeroed everywhere
}

// A message's body slot is reused for every kind in turn: each value must come out whole after
// being copied and moved over a body of another kind (a 3-vector's third component included).
TEST(Body, ValuesSurviveCopyAndMoveOverOtherKinds) {
    // The extremes expose narrowing: -(1 << 40) does not fit in 32 bits, and -1e300 is beyond
    // float range.
    const std::vector<Body> values = {
        Body(true),
        Body(int32_t{-7}),
        Body(int64_t{-(int64_t{1} << 40)}),
        Body(2.5f),
        Body(-1e300),
        Body(std::string("text")),
        Body(glm::vec2(1, 2)),
        Body(glm::vec3(3, 4, -5)),
    };
    for (const Body& v : values) {
        for (const Body& previous : values) {
            // The slot must already hold a value, so that the assignment replaces one kind with
            // another.
            Body slot = previous;
            slot = v;
            EXPECT_TRUE(slot.SameAs(v)) << v.ToString() << " over " << previous.ToString();
            Body moved = previous;
            // Moves from a copy, because the values are const and later rounds need them intact.
            Body source = v;
            moved = std::move(source);
            EXPECT_TRUE(moved.SameAs(v)) << v.ToString() << " over " << previous.ToString();
            EXPECT_EQ(moved.ToString(), v.ToString());
        }
    }
    EXPECT_EQ(Body(glm::vec3(3, 4, -5)).ToString(), "(3, 4, -5)");
    EXPECT_EQ(*Body(int32_t{-7}).AsInt32(), -7);
    EXPECT_EQ(*Body(int64_t{-(int64_t{1} << 40)}).AsInt64(), -(int64_t{1} << 40));
}
} // namespace orvex
