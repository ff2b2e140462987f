/*
 * Pins down how anchors, pivot, size delta and anchored position combine into a world rectangle,
 * and how that result holds when something else changes: the parent's size, the parent itself, a
 * direct transform write, a clone or the canvas scale. The tests place elements under the
 * fixture's screen canvas and compare WorldRect with hand-computed numbers. One case uses a
 * world-space canvas under a scaled node instead, and the last leaves rectangles aside to check
 * relative node paths.
 */
#include <gui/GuiTestSupport.h>

#include <engine/gui/UIRef.h>

namespace orvex::test {
namespace {

class RectTransformTest : public GuiFixture {};

// One row of the placement table: the inputs go through the setters as they stand, and the name
// doubles as node name and failure trace.
struct RectCase {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    UIRect expectedWorld; // in screen pixels, parent is a 200 x 100 box at (100, 50)
};

// The size is the anchor span in the parent plus the size delta, and the pivot point sits at the
// anchor reference plus the anchored position. For the top-right case the corner is (300, 150),
// the pivot lands on (295, 145), and taking off the 20 x 10 size gives (275, 135).
TEST_F(RectTransformTest, AnchorsPivotAndStretchPlaceTheRectangle) {
    const RectCase cases[] = {
        {"centre", Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(20, 10), {190, 95, 20, 10}},
        {"lower-left pivot",
         Vec2(0),
         Vec2(0),
         Vec2(0),
         Vec2(5, 6),
         Vec2(20, 10),
         {105, 56, 20, 10}},
        {"top-right anchor",
         Vec2(1),
         Vec2(1),
         Vec2(1),
         Vec2(-5, -5),
         Vec2(20, 10),
         {275, 135, 20, 10}},
        {"full stretch", Vec2(0), Vec2(1), Vec2(0.5f), Vec2(0), Vec2(0), {100, 50, 200, 100}},
        {"stretch with inset",
         Vec2(0),
         Vec2(1),
         Vec2(0.5f),
         Vec2(0),
         Vec2(-20, -10),
         {110, 55, 180, 90}},
        {"horizontal stretch, top row",
         Vec2(0, 1),
         Vec2(1, 1),
         Vec2(0.5f, 1),
         Vec2(0),
         Vec2(0, 30),
         {100, 120, 200, 30}},
    };
    // The children of this box are siblings that overlap freely, since no layout group is present
    // to move them.
    RectTransform* parent = Box("Parent", nullptr, Vec2(100, 50), Vec2(200, 100));
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = world().CreateNode(c.name, parent->GetNode());
        auto* rt = n->AddComponent<RectTransform>();
        rt->SetAnchors(c.anchorMin, c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchoredPosition);
        const UIRect r = rt->WorldRect();
        EXPECT_NEAR(r.x, c.expectedWorld.x, 1e-3);
        EXPECT_NEAR(r.y, c.expectedWorld.y, 1e-3);
        EXPECT_NEAR(r.width, c.expectedWorld.width, 1e-3);
        EXPECT_NEAR(r.height, c.expectedWorld.height, 1e-3);
    }
}

// Offsets are the distances from the anchor corners to the rectangle's corners, so setting one
// must leave the other corner alone. They are also what stays constant when the parent is resized,
// while the child's size changes.
TEST_F(RectTransformTest, ParentResizeMovesStretchedChildrenAndOffsetsKeepTheOtherCorner) {
    RectTransform* parent = Box("Parent", nullptr, Vec2(0), Vec2(200, 100));
    Node* n = world().CreateNode("Child", parent->GetNode());
    auto* child = n->AddComponent<RectTransform>();
    child->StretchToParent();
    child->SetOffsetMin(Vec2(10, 20));
    child->SetOffsetMax(Vec2(-30, -5));
    // Width 200 - 10 - 30 = 160 and height 100 - 20 - 5 = 75. With the 400 x 300 parent the same
    // offsets give 360 and 275.
    EXPECT_EQ(child->WorldRect(), (UIRect{10, 20, 160, 75}));

    parent->SetSizeDelta(Vec2(400, 300));
    EXPECT_EQ(child->WorldRect(), (UIRect{10, 20, 360, 275}));
    EXPECT_EQ(child->OffsetMin(), Vec2(10, 20));
    EXPECT_EQ(child->OffsetMax(), Vec2(-30, -5));

    // The anchors still span the parent's full height of 300, so a height of 50 has to be reached
    // through a negative size delta. The horizontal axis must not be touched.
    child->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 50);
    EXPECT_FLOAT_EQ(child->Size().y, 50);
    EXPECT_FLOAT_EQ(child->Size().x, 360);
}

// The anchored position has to be derived back from the transform whenever something other than
// its setter moves the element. Otherwise the next layout pass would put the element back at its
// old place.
TEST_F(RectTransformTest, OutsideMovesAndReparentingBecomeTheAnchoredPosition) {
    RectTransform* a = Box("A", nullptr, Vec2(100, 100), Vec2(50, 50));
    RectTransform* b = Box("B", nullptr, Vec2(400, 200), Vec2(50, 50));
    RectTransform* item = Box("Item", a->GetNode(), Vec2(10, 10), Vec2(20, 20));

    // A direct world placement (the way labels follow a projected point).
    item->GetTransform().SetPosition(Vec3(130, 140, 0));
    // Item's anchor and pivot are both at a lower-left corner, so the anchored position is simply
    // the world position minus the parent's corner: (130, 140) - (100, 100).
    EXPECT_EQ(item->AnchoredPosition(), Vec2(30, 40));

    // Keeping the world placement under another parent.
    item->GetNode()->SetParent(b->GetNode(), true);
    EXPECT_EQ(item->WorldRect().Min(), Vec2(130, 140));
    // B's corner is at (400, 200), so staying at (130, 140) needs 130 - 400 = -270 and 140 - 200 =
    // -60.
    EXPECT_EQ(item->AnchoredPosition(), Vec2(-270, -60));

    // Layout recomputation does not undo it.
    m_Canvas->UpdateCanvas();
    EXPECT_EQ(item->WorldRect().Min(), Vec2(130, 140));
}

// In contrast to the reparenting that keeps the world placement, a clone keeps its local layout
// values and so appears at the matching spot in the new parent: 500 + 10 across and 20 up.
TEST_F(RectTransformTest, ClonesKeepTheAnchoredPositionUnderTheirNewParent) {
    RectTransform* a = Box("A", nullptr, Vec2(0), Vec2(100, 100));
    RectTransform* b = Box("B", nullptr, Vec2(500, 0), Vec2(100, 100));
    RectTransform* tmpl = Box("Row", a->GetNode(), Vec2(10, 20), Vec2(30, 30));
    Node* copy = tmpl->GetNode()->CloneTree(b->GetNode());
    auto* rt = RectTransform::Of(copy);
    ASSERT_TRUE(rt);
    rt->Apply();
    EXPECT_EQ(rt->AnchoredPosition(), Vec2(10, 20));
    EXPECT_EQ(rt->WorldRect().Min(), Vec2(510, 20));
}

// The width ratio is 1000 / 500 = 2 and the height ratio 500 / 1000 = 0.5. Blending their
// logarithms, 1 and -1 in base 2, halfway gives 0 and thus a scale of 1, where a plain average
// would give 1.25.
TEST_F(RectTransformTest, ScalerMatchesWidthOrHeightInLogSpace) {
    auto* scaler = m_CanvasNode->AddComponent<CanvasScaler>();
    scaler->m_UiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->SetReferenceResolution(Vec2(500, 1000)); // screen is 1000 x 500
    struct {
        float match, scale;
    } cases[] = {{0, 2.0f}, {1, 0.5f}, {0.5f, 1.0f}};
    for (auto c : cases) {
        scaler->SetMatchWidthOrHeight(c.match);
        // The scale factor is read only after this call, which brings the canvas up to date with
        // the new match value.
        m_Canvas->UpdateCanvas();
        EXPECT_NEAR(m_Canvas->ScaleFactor(), c.scale, 1e-5) << "match " << c.match;
        // The canvas rectangle still covers the screen exactly.
        EXPECT_EQ(RectTransform::Of(m_CanvasNode)->WorldRect(), (UIRect{0, 0, 1000, 500}));
    }
    // A top-right anchored element stays at the screen corner at any scale.
    Node* n = world().CreateNode("Corner", m_CanvasNode);
    // The loop ends with match 0.5, so the scale factor is 1 here and the expected width is 100
    // pixels.
    auto* rt = n->AddComponent<RectTransform>();
    rt->SetAnchors(Vec2(1), Vec2(1));
    rt->SetPivot(Vec2(1));
    rt->SetSizeDelta(Vec2(100, 50));
    const UIRect r = rt->WorldRect();
    EXPECT_NEAR(r.x + r.width, 1000, 1e-3);
    EXPECT_NEAR(r.width, 100 * m_Canvas->ScaleFactor(), 1e-3);
}

// Below a world-space canvas, layout units go through the ordinary transform chain, so the
// marker's scale of 0.01 turns them into world units and its position becomes the origin.
TEST_F(RectTransformTest, WorldSpaceCanvasFollowsItsThreeDParent) {
    Node* marker = world().CreateNode("Marker");
    marker->GetTransform().SetPosition(Vec3(10, 0, 5));
    marker->GetTransform().SetLocalScale(Vec3(0.01f));
    Node* label = world().CreateNode("Label", marker);
    auto* rt = label->AddComponent<RectTransform>();
    auto* c = label->AddComponent<Canvas>();
    c->m_RenderMode = Canvas::RenderMode::WorldSpace;
    rt->SetSizeDelta(Vec2(200, 100));
    Node* title = world().CreateNode("Title", label);
    auto* trt = title->AddComponent<RectTransform>();
    // The anchor is the middle of the label's top edge, 50 units above its centre, and the
    // anchored position adds 10 more.
    trt->SetAnchors(Vec2(0.5f, 1), Vec2(0.5f, 1));
    trt->SetSizeDelta(Vec2(40, 20));
    trt->SetAnchoredPosition(Vec2(0, 10));
    const Vec3 p = title->GetTransform().Position();
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.y, 0.6f, 1e-4); // (50 + 10) px * 0.01
    EXPECT_NEAR(p.z, 5, 1e-4);
}

TEST_F(RectTransformTest, RelativePathsRoundTrip) {
    Node* panel = world().CreateNode("Panel");
    Node* list = world().CreateNode("List", panel);
    Node* row = world().CreateNode("Row", list);
    Node* view = world().CreateNode("Viewport", panel);
    Node* content = world().CreateNode("Content", view);
    // Paths start at the node itself, so the first \"..\" is Row's parent List and the second is
    // Panel, the closest common ancestor. From there the path descends by child names.
    EXPECT_EQ(RelativePath(row, content), "../../Viewport/Content");
    EXPECT_EQ(ResolveRelativePath(row, "../../Viewport/Content"), content);
    EXPECT_EQ(ResolveRelativePath(row, ".."), list);
    // A name that does not match any child of List gives null instead of the last node reached.
    EXPECT_EQ(ResolveRelativePath(row, "../Missing"), nullptr);
}

} // namespace
} // namespace orvex::test
