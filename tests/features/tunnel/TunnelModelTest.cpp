// The tunnel model built from progress records: the stretch lists of one part (touching,
// inner gaps, out of order, decreasing, none finished), the shaping of a copy along its
// anchor, the anchors found by name prefix, the window rows and groups, the rock-grade z.
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/common/TunnelModel.h>
#include <features/tunnel/UI_BIMTunnel3D.h>
#include <support/TestSupport.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// The chainages are texts of kilometres and metres, so "1+300" stands for 1300. The pile_length is
// "100.0" whatever they say, and the list test expects lengths worked out from the two ends
// instead.
TunnelProgressData Stretch(int type, const char* from, const char* to, const char* part = "") {
    TunnelProgressData d;
    d.location_type = type;
    d.location_start = from;
    d.location_end = to;
    d.part_proj = part;
    d.pile_length = "100.0";
    return d;
}

class TunnelModelTest : public test::WorldFixture {};

TEST_F(TunnelModelTest, StretchListsKeepTheOrderReceivedAndFillEveryGap) {
    struct Case {
        const char* name;
        float S, E;
        std::vector<TunnelProgressData> extra;
        // Finished stretches come first as received, then the gaps between neighbours, then the
        // gap at the tunnel's start and the one at its end. For 1100-1200 and 1500-1600 in a
        // tunnel from 1000 to 2000 the gaps are 1200-1500, 1000-1100 and 1600-2000. Stretches that
        // touch give no gap between them. Out of order, the gap simply joins the neighbours in the
        // list, here 1600 to 1100.
        std::vector<std::pair<float, float>> expected; // CZS list: (start, end)
    } cases[] = {
        {"touching",
         1000,
         2000,
         {Stretch(1, "1+000", "1+300"), Stretch(1, "1+300", "1+450")},
         {{1000, 1300}, {1300, 1450}, {1450, 2000}}},
        {"inner gaps",
         1000,
         2000,
         {Stretch(1, "1+100", "1+200"), Stretch(1, "1+500", "1+600")},
         {{1100, 1200}, {1500, 1600}, {1200, 1500}, {1000, 1100}, {1600, 2000}}},
        {"out of order",
         1000,
         2000,
         {Stretch(1, "1+500", "1+600"), Stretch(1, "1+100", "1+200")},
         {{1500, 1600}, {1100, 1200}, {1600, 1100}, {1000, 1100}, {1600, 2000}}},
        {"decreasing", 2000, 1000, {Stretch(1, "2+000", "1+700")}, {{2000, 1700}, {1700, 1000}}},
        {"none finished", 1000, 2000, {}, {{1000, 2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TunnelUnitLists lists = TunnelModel::BuildUnitLists(c.extra, nullptr, c.S, c.E);
        // There is one list for each of the eleven codes, in a fixed order, whether or not a
        // record names the code.
        ASSERT_EQ(lists.size(), 11u);
        EXPECT_EQ(lists[0].first, "CZS");
        EXPECT_EQ(lists[2].first, "YG");
        const auto& czs = lists[0].second;
        ASSERT_EQ(czs.size(), c.expected.size());
        for (size_t i = 0; i < czs.size(); ++i) {
            EXPECT_FLOAT_EQ(czs[i].startPile, c.expected[i].first) << i;
            EXPECT_FLOAT_EQ(czs[i].endPile, c.expected[i].second) << i;
            // The length carries a sign: in the decreasing tunnel 2000 to 1700 gives -300.
            EXPECT_FLOAT_EQ(czs[i].length, czs[i].endPile - czs[i].startPile);
            // Since the finished stretches stand first, an index below the number of records means
            // finished and the rest are gaps.
            EXPECT_EQ(czs[i].state, i < c.extra.size() ? 1 : 0);
        }
        // Every other code without a finished stretch gets the whole tunnel, unfinished.
        ASSERT_EQ(lists[1].second.size(), 1u);
        EXPECT_FLOAT_EQ(lists[1].second[0].startPile, c.S);
        EXPECT_FLOAT_EQ(lists[1].second[0].endPile, c.E);
    }
}

TEST_F(TunnelModelTest, UnknownCodesAreSkippedWithTheirWarning) {
    // 0 and 12 lie just outside the codes that have a list. Each has its own warning, and neither
    // adds a stretch.
    TunnelUnitLists lists = TunnelModel::BuildUnitLists(
        {Stretch(0, "1+000", "1+100"), Stretch(12, "1+000", "1+100")}, nullptr, 1000, 2000);
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Warning, "Current scene is not contains typeName : Default"));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "typeName is null or empty! 12"));
    // With both records skipped, each list holds just the whole tunnel as one unfinished stretch.
    for (const auto& [code, list] : lists) EXPECT_EQ(list.size(), 1u) << code;
}

TEST_F(TunnelModelTest, AnchorsByPrefixAndShapingAlongTheAnchor) {
    Node* root = world().CreateNode("Tunnel");
    for (const char* name : {"YG_Part", "YGGJ_Part", "EC", "ECGJ_x"})
        world().CreateNode(name, root);
    // "YG" also begins YGGJ_Part, and "EC" also begins ECGJ_x, so these lookups show which child
    // is taken when two share a prefix.
    EXPECT_EQ(TunnelModel::FindByPrefix(root, "YG")->Name(), "YG_Part");
    EXPECT_EQ(TunnelModel::FindByPrefix(root, "YGGJ")->Name(), "YGGJ_Part");
    EXPECT_EQ(TunnelModel::FindByPrefix(root, "EC")->Name(), "EC");
    EXPECT_EQ(TunnelModel::FindByPrefix(root, "ZPC"), nullptr);

    Node* anchor = world().CreateNode("anchor");
    anchor->GetTransform().SetPosition(Vec3(5, 0, 0));
    Node* copy = world().CreateNode("copy", anchor);
    copy->GetTransform().SetLocalScale(Vec3(8, 3, 1));
    auto material = std::make_shared<Material>();
    material->SetTextureScale(TunnelModel::TEX_AFTER, Vec2(1));
    auto* renderer = copy->AddComponent<MeshRenderer>();
    renderer->m_Materials.push_back(material);

    UnitData unit;
    unit.typeName = "CZX";
    unit.startPile = 1450;
    unit.endPile = 2000;
    unit.length = 550;
    TunnelModel::ShapeAlong(copy, anchor, unit, 1000);
    // The copy is placed at the middle of its stretch, measured from the tunnel's start: (1450 +
    // 2000) / 2 - 1000 = 725.
    EXPECT_NEAR(copy->GetTransform().Position().z, 725.0f, 1e-3);
    // The anchor's own offset across the tunnel is kept; only the place along z comes from the
    // stretch.
    EXPECT_NEAR(copy->GetTransform().Position().x, 5.0f, 1e-3);
    // The length becomes the z scale, while the width and height of the template stay.
    EXPECT_EQ(copy->GetTransform().LocalScale(), Vec3(8, 3, 550));
    Material* own = renderer->m_Materials[0].get();
    EXPECT_NE(own, material.get()); // the shared material stays as it was
    // The texture is repeated once per metre along the stretch, so that it is not drawn out by the
    // z scale of 550. The same holds for TEX_AFTER below.
    EXPECT_EQ(own->FindTexture(TunnelModel::TEX_MAIN)->scale, Vec2(1, 550));
    EXPECT_EQ(own->FindTexture(TunnelModel::TEX_AFTER)->scale, Vec2(1, 550));
    EXPECT_EQ(own->renderQueue, Material::DEFAULT_RENDER_QUEUE + 2);

    unit.length = 0;
    TunnelModel::ShapeAlong(copy, anchor, unit, 1000);
    // A stretch without length has nothing to show, so its copy is switched off.
    EXPECT_FALSE(copy->ActiveSelf());
}

TEST_F(TunnelModelTest, WindowsGroupByWidthAndListTheStretchesContainingThem) {
    TunnelBuildSummaryResult r;
    r.pile_start = "1+000";
    r.pile_end = "2+000";
    r.extra = {Stretch(1, "1+000", "1+100", "全断面"), Stretch(1, "1+010", "1+200", "上台阶"),
               Stretch(1, "1+500", "1+600", "上台阶"), Stretch(4, "1+000", "1+700", "二衬")};
    auto windows = UI_BIMTunnel3D::BuildWindows(r, 20);
    // Four records give three windows: the lining, of type 4, gets none of its own and appears
    // only as a row in the others.
    ASSERT_EQ(windows.size(), 3u);
    // A window stands half a width past the start of its stretch, counted from the tunnel's start.
    // With a width of 20 the starts 1+000, 1+010 and 1+500 give 0 + 10, 10 + 10 and 500 + 10.
    EXPECT_FLOAT_EQ(windows[0]->Postion, 10);
    EXPECT_FLOAT_EQ(windows[1]->Postion, 20);
    EXPECT_FLOAT_EQ(windows[2]->Postion, 510);
    // The second window is 10 from the first, less than the width of 20, so the first takes it in
    // and lists it among its sub-windows. The third is 490 further on and stands alone.
    EXPECT_TRUE(windows[1]->collected);
    ASSERT_EQ(windows[0]->SubWindowsList.size(), 1u);
    EXPECT_EQ(windows[0]->SubWindowsList[0], windows[1]);
    // Rows: its own record and the lining that contains it; not the second bench stretch.
    ASSERT_EQ(windows[0]->ItemDataList.size(), 2u);
    EXPECT_EQ(windows[0]->ItemDataList[0].moduleType, "全断面");
    EXPECT_EQ(windows[0]->ItemDataList[0].modulePlie, "1+000--1+100 100米");
    EXPECT_EQ(windows[0]->ItemDataList[1].moduleType, "二衬");

    // A decreasing tunnel mirrors the containment test; distances stay positive.
    r.pile_start = "2+000";
    r.pile_end = "1+000";
    r.extra = {Stretch(1, "1+900", "1+800", "上台阶"), Stretch(4, "2+000", "1+700", "二衬")};
    windows = UI_BIMTunnel3D::BuildWindows(r, 20);
    ASSERT_EQ(windows.size(), 1u);
    // The stretch starts 2000 - 1900 = 100 from the tunnel's start, and half the width brings it
    // to 110. That is chainage 1890, which lies between 2000 and 1700, so the lining is listed as
    // a row too.
    EXPECT_FLOAT_EQ(windows[0]->Postion, 110);
    EXPECT_EQ(windows[0]->ItemDataList.size(), 2u);
}

} // namespace
} // namespace orvex
