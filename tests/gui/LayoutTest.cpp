/*
 * Checks that layout groups turn child preferences, padding, spacing and alignment into exact
 * rectangles. Each test builds a small tree on the 1000 x 500 fixture canvas, sets the group's
 * fields, then calls ForceRebuildLayoutImmediate before reading sizes, because the assertions need
 * the result at once and no frame is stepped. Expected numbers are worked out from the inputs, in
 * a space where y grows upwards, so top-aligned content is measured down from the parent's
 * Max().y.
 */
#include <gui/GuiTestSupport.h>

#include <engine/gui/Layout.h>

namespace orvex::test {
namespace {

class LayoutTest : public GuiFixture {
protected:
    // Sets the font and size before the text, at the same size 20 that the test uses for its glyph
    // advance and line height. With another size here, the expected wrapping and row heights would
    // no longer match.
    Text* AddText(Node* parent, const std::string& name, const std::string& text) {
        Node* n = world().CreateNode(name, parent);
        n->AddComponent<RectTransform>();
        auto* t = n->AddComponent<Text>();
        t->m_Font = TestFont();
        t->m_FontSize = 20;
        t->SetText(text);
        return t;
    }
};

// The width is fixed and the height is left to the fitter: the group gives each row its wrapped
// text height, and the fitter then makes the list as tall as the rows, padding and spacing
// together.
TEST_F(LayoutTest, VerticalListSizesRowsByWrappedTextHeightAndFitsItsContent) {
    RectTransform* list = Box("List", nullptr, Vec2(0, 0), Vec2(0, 0));
    // Anchoring and pivoting at the top-left keeps the list's top edge in place while its height
    // changes, so it grows downwards.
    list->SetAnchors(Vec2(0, 1), Vec2(0, 1));
    list->SetPivot(Vec2(0, 1));
    list->SetSizeDelta(Vec2(0, 0));
    auto* group = list->GetNode()->AddComponent<VerticalLayoutGroup>();
    group->m_Spacing = 10;
    group->m_Padding = {5, 5, 4, 6};
    group->m_ChildForceExpandHeight = false;
    auto* fitter = list->GetNode()->AddComponent<ContentSizeFitter>();
    fitter->m_VerticalFit = ContentSizeFitter::FitMode::PreferredSize;
    // The 10 extra pixels are the left and right padding, leaving 3.5 glyph advances for text.
    // Seven characters therefore wrap as 3 + 3 + 1, while the two-character row stays on one line.
    list->SetSizeDelta(Vec2(TestFont()->Glyph(U'桥', 20).advance * 3.5f + 10, 0));

    const float lh = TextLayout::LineHeight(*TestFont(), 20, 1);
    Text* one = AddText(list->GetNode(), "One", "桥梁");
    Text* three = AddText(list->GetNode(), "Three", "桥梁总进度完成"); // wraps to 3 lines
    Text* hidden = AddText(list->GetNode(), "Hidden", "不显示");
    // An inactive row must add neither its height nor a spacing gap. If it counted, the list would
    // be at least 10 taller than the sum checked below.
    hidden->GetNode()->SetActive(false);

    LayoutRebuilder::ForceRebuildLayoutImmediate(list);
    EXPECT_FLOAT_EQ(one->GetRectTransform()->Size().y, lh);
    EXPECT_FLOAT_EQ(three->GetRectTransform()->Size().y, 3 * lh);
    EXPECT_FLOAT_EQ(three->GetRectTransform()->Size().x, list->Size().x - 10);
    // Rows from the top, after the padding, with the spacing between them; inactive rows skipped.
    const UIRect listRect = list->WorldRect();
    EXPECT_FLOAT_EQ(one->GetRectTransform()->WorldRect().Max().y, listRect.Max().y - 4);
    EXPECT_FLOAT_EQ(three->GetRectTransform()->WorldRect().Max().y, listRect.Max().y - 4 - lh - 10);
    // Top padding 4, one line, gap 10, three lines, bottom padding 6: 4 * lh + 20 in total.
    EXPECT_FLOAT_EQ(list->Size().y, 4 + lh + 10 + 3 * lh + 6);

    // Changing a text and rebuilding at once gives the new height immediately.
    three->SetText("桥");
    LayoutRebuilder::ForceRebuildLayoutImmediate(list);
    EXPECT_FLOAT_EQ(three->GetRectTransform()->Size().y, lh);
    EXPECT_FLOAT_EQ(list->Size().y, 4 + lh + 10 + lh + 6);
}

TEST_F(LayoutTest, HorizontalGroupSharesSurplusByFlexibleWidthAndAlignsFixedChildren) {
    RectTransform* row = Box("Row", nullptr, Vec2(0), Vec2(300, 50));
    auto* g = row->GetNode()->AddComponent<HorizontalLayoutGroup>();
    g->m_Spacing = 10;
    // With forced expansion off, only the flexible widths decide who gets the surplus, which is
    // what makes the 1 : 3 split visible.
    g->m_ChildForceExpandWidth = false;
    g->m_ChildForceExpandHeight = false;
    RectTransform* a = Box("A", row->GetNode(), Vec2(0), Vec2(0));
    auto* ea = a->GetNode()->AddComponent<LayoutElement>();
    ea->m_PreferredWidth = 50;
    ea->m_FlexibleWidth = 1;
    RectTransform* b = Box("B", row->GetNode(), Vec2(0), Vec2(0));
    auto* eb = b->GetNode()->AddComponent<LayoutElement>();
    eb->m_PreferredWidth = 50;
    eb->m_FlexibleWidth = 3;
    eb->m_PreferredHeight = 20;
    LayoutRebuilder::ForceRebuildLayoutImmediate(row);
    // 300 - 10 spacing - 100 preferred = 190 surplus, shared 1 : 3.
    EXPECT_FLOAT_EQ(a->Size().x, 50 + 47.5f);
    // The widths are 97.5 and 192.5, and with the gap of 10 they fill the row's 300 exactly.
    EXPECT_FLOAT_EQ(b->Size().x, 50 + 142.5f);
    EXPECT_FLOAT_EQ(b->WorldRect().x, a->Size().x + 10);
    EXPECT_FLOAT_EQ(b->Size().y, 20);

    // Children the group does not size keep their size and follow the alignment.
    g->m_ChildControlWidth = false;
    g->m_ChildControlHeight = false;
    g->m_ChildAlignment = TextAnchor::MiddleRight;
    a->SetSizeDelta(Vec2(40, 10));
    b->SetSizeDelta(Vec2(60, 30));
    LayoutRebuilder::ForceRebuildLayoutImmediate(row);
    // The content is 40 + 10 + 60 = 110 wide, so right alignment starts it at 190: A covers 190 to
    // 230 and B covers 240 to 300. Vertically each child is centred on its own, at half of the
    // row's 50.
    EXPECT_FLOAT_EQ(b->WorldRect().Max().x, 300);
    EXPECT_FLOAT_EQ(a->WorldRect().x, 300 - 60 - 10 - 40);
    EXPECT_FLOAT_EQ(a->WorldRect().Center().y, 25);
}

TEST_F(LayoutTest, GridFillsRowsFromTheUpperLeftWithFixedColumns) {
    RectTransform* grid = Box("Grid", nullptr, Vec2(0), Vec2(400, 400));
    auto* g = grid->GetNode()->AddComponent<GridLayoutGroup>();
    g->m_CellSize = Vec2(100, 50);
    g->m_Spacing = Vec2(10, 5);
    // The 400 width has room for three cells of 100 with gaps of 10, so the wrap after two cells
    // comes from the constraint and not from the available space.
    g->m_Constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g->m_ConstraintCount = 2;
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back(Box("C" + std::to_string(i), grid->GetNode(), Vec2(0), Vec2(1)));
    LayoutRebuilder::ForceRebuildLayoutImmediate(grid);
    // The first row hangs from the top edge, 400 - 50 = 350, and each further row lies 50 + 5
    // lower, at 295 and 240. Five cells in two columns need three rows, the last holding only cell
    // 4.
    EXPECT_EQ(cells[0]->WorldRect(), (UIRect{0, 350, 100, 50}));
    EXPECT_EQ(cells[1]->WorldRect(), (UIRect{110, 350, 100, 50}));
    EXPECT_EQ(cells[2]->WorldRect(), (UIRect{0, 295, 100, 50}));
    EXPECT_EQ(cells[4]->WorldRect(), (UIRect{0, 240, 100, 50}));
    EXPECT_FLOAT_EQ(g->PreferredHeight(), 3 * 50 + 2 * 5);
    EXPECT_FLOAT_EQ(g->PreferredWidth(), 2 * 100 + 10);
}

} // namespace
} // namespace orvex::test
