/*
 * Tests that a table of fields reads an archive entry into a component as declared. Each test
 * builds a JSON-like object, and the fixture's Read runs TableReader with kProbeFields over it and
 * returns the Probe on the node. The node is created once and kept for the test, so a second Read
 * meets the component that the first one left. Probe starts with distinctive values and counts its
 * setter calls, which makes kept, changed and repeated reads visible.
 */
#include <support/TestSupport.h>

#include <engine/archive/ComponentFields.h>

#include <tiny_gltf.h>

#include <gtest/gtest.h>

namespace orvex::test {
namespace {

enum class Mode { A = 0, B = 1, C = 2 };

struct Colors {
    Vec4 normal{1.0f};
};

// Stands in for a node reference: records the path and whether it was resolved.
struct FakeRef {
    std::string path;
    int resolved = 0;
    void SetPath(std::string p) { path = std::move(p); }
    // Ignores the node and only counts, so a test can tell a resolved reference from one that was
    // merely given a path.
    void Get(Node*) { ++resolved; }
};

class Probe : public Component {
    ORVEX_COMPONENT(Probe)
public:
    // The defaults differ from zero, false and empty, so a reader that reset a missing field would
    // be noticed.
    bool flag = true;
    int count = 7;
    float scale = 2.5f;
    Mode mode = Mode::C;
    Vec2 size{3.0f, 4.0f};
    std::string label = "kept";
    Colors colors;
    FakeRef target;
    float Limit() const { return m_Limit; }
    // Clamped to the scale read before it, so the table's order shows.
    void SetLimit(float v) {
        ++limitCalls;
        // With scale 0.5 and limit 9.0 in the entry this gives 0.5. Were limit read before scale,
        // the old scale would give 2.5.
        m_Limit = std::min(v, scale);
    }
    int limitCalls = 0;

private:
    float m_Limit = 1.0f;
};

using namespace ComponentFields;
// A table can be the first part of another one: kProbeFields starts with these two entries, as a
// base class's fields would.
constexpr auto kBase = FieldTable(Field("flag", &Probe::flag), Field("count", &Probe::count));
// The order matters here: "scale" must stand before "limit", whose setter uses it. "normalColor"
// reaches through two member pointers, to the normal colour inside colors.
constexpr auto kProbeFields = FieldTable(
    kBase, Field("scale", &Probe::scale), Field("mode", &Probe::mode), Field("size", &Probe::size),
    Field("label", &Probe::label), Field("normalColor", &Probe::colors, &Colors::normal),
    Property("limit", &Probe::Limit, &Probe::SetLimit), NodeRef("target", &Probe::target),
    Enabled());

// Vectors and colours are given to the reader as arrays of numbers.
tinygltf::Value Numbers(std::initializer_list<double> values) {
    tinygltf::Value::Array a;
    for (double v : values) a.emplace_back(v);
    return tinygltf::Value(std::move(a));
}

class ComponentFieldsTest : public WorldFixture {
protected:
    Probe* Read(tinygltf::Value::Object entry) {
        // Kept in the fixture because ArchiveFields takes a pointer to the entry.
        m_Entry = tinygltf::Value(std::move(entry));
        Node* node = m_Node ? m_Node : (m_Node = world().CreateNode("probe"));
        ComponentReadContext ctx{*node, m_Resources, nullptr, m_ArchiveName};
        std::string error;
        // The reader has to report success even for mistyped keys; those are no error.
        EXPECT_TRUE(TableReader<Probe>(kProbeFields)(ArchiveFields(&m_Entry), ctx, &error));
        return node->GetComponent<Probe>();
    }
    tinygltf::Value m_Entry;
    Node* m_Node = nullptr;
    ArchiveResources m_Resources;
    std::string m_ArchiveName = "test.prefab";
};

TEST_F(ComponentFieldsTest, MissingAndMistypedKeysKeepCurrentValuesAndSettersStillRun) {
    tinygltf::Value::Object entry;
    entry["flag"] = tinygltf::Value(std::string("yes")); // not a bool: kept
    entry["count"] = tinygltf::Value(std::string("9"));  // not a number: kept
    entry["size"] = Numbers({5});                        // one component: the second is kept
    Probe* p = Read(std::move(entry));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->count, 7);
    EXPECT_FLOAT_EQ(p->scale, 2.5f);
    EXPECT_EQ(p->mode, Mode::C);
    // Only x comes from the entry's single number 5; y keeps its default of 4.
    EXPECT_EQ(p->size, Vec2(5.0f, 4.0f));
    EXPECT_EQ(p->label, "kept");
    EXPECT_EQ(p->colors.normal, Vec4(1.0f));
    EXPECT_EQ(p->limitCalls, 1); // called with its current value
    // The setter ran with min(1.0, 2.5), which leaves the limit at 1.0.
    EXPECT_FLOAT_EQ(p->Limit(), 1.0f);
    // Without a "target" key the reference is not resolved at all.
    EXPECT_EQ(p->target.resolved, 0);
    EXPECT_TRUE(p->IsEnabled());
}

TEST_F(ComponentFieldsTest, PresentKeysAreReadInTableOrderIntoTheSameComponent) {
    tinygltf::Value::Object entry;
    entry["flag"] = tinygltf::Value(false);
    entry["count"] = tinygltf::Value(3);
    entry["scale"] = tinygltf::Value(0.5);
    entry["mode"] = tinygltf::Value(1);
    entry["label"] = tinygltf::Value(std::string("new"));
    entry["normalColor"] = Numbers({0.1, 0.2, 0.3, 0.4});
    entry["limit"] = tinygltf::Value(9.0); // clamped to the scale read before it
    entry["target"] = tinygltf::Value(std::string("Child/Leaf"));
    entry["enabled"] = tinygltf::Value(false);
    Probe* p = Read(entry);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->flag);
    EXPECT_EQ(p->count, 3);
    EXPECT_EQ(p->mode, Mode::B);
    EXPECT_EQ(p->label, "new");
    EXPECT_EQ(p->colors.normal, Vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FLOAT_EQ(p->Limit(), 0.5f);
    EXPECT_EQ(p->target.path, "Child/Leaf");
    EXPECT_EQ(p->target.resolved, 1);
    EXPECT_FALSE(p->IsEnabled());

    // A second entry of the kind reads into the component already there; what it leaves out stays.
    tinygltf::Value::Object second;
    second["count"] = tinygltf::Value(11);
    // The same pointer as before shows that no second Probe replaced the first.
    EXPECT_EQ(Read(std::move(second)), p);
    EXPECT_EQ(m_Node->GetComponents<Probe>().size(), 1u);
    EXPECT_EQ(p->count, 11);
    EXPECT_EQ(p->label, "new");
    // A missing "enabled" key keeps the false from the first entry; it does not switch the
    // component back on.
    EXPECT_FALSE(p->IsEnabled());
}

} // namespace
} // namespace orvex::test
