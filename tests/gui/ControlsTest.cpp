/*
 * Feeds pointer, text, key and setter calls to toggles, drop-downs, sliders, scrollbars, scroll
 * views and input fields, then checks their values, rectangles and change events. The
 * fixture-based tests build their nodes on the fixture's canvas and wire the references between
 * components by hand before any input is sent. Listeners append to local vectors or counters, so
 * the number and order of events are checked along with the final state. Positions are in pixels
 * with y growing upwards, and the expected rectangles are worked out from the sizes given at the
 * top of a test. The curve test at the end uses a component without a canvas.
 */
#include <gui/GuiTestSupport.h>

#include <engine/gui/Dropdown.h>
#include <engine/gui/InputField.h>
#include <engine/gui/ScrollRect.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/Slider.h>
#include <engine/gui/UIPolyline.h>

namespace orvex::test {
namespace {

class ControlsTest : public GuiFixture {};

// The rows write to one log, as index plus sign, so the order of events across the group is
// checked and not just the final state of each row.
TEST_F(ControlsTest, ToggleGroupKeepsOneOnOnceSwitchingOffIsForbidden) {
    Node* list = world().CreateNode("List", m_CanvasNode);
    auto* group = list->AddComponent<ToggleGroup>();
    group->SetAllowSwitchOff(true);
    std::vector<Toggle*> rows;
    std::vector<std::string> log;
    for (int i = 0; i < 3; ++i) {
        Node* n = world().CreateNode("Row" + std::to_string(i), list);
        auto* t = n->AddComponent<Toggle>();
        t->SetGroup(group);
        // i is captured by value because it changes with each pass and is gone when the listeners
        // run; log is captured by reference so that all rows append to the same vector.
        t->m_OnValueChanged.AddListener(
            [&log, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); });
        rows.push_back(t);
    }
    EXPECT_FALSE(group->AnyTogglesOn()); // allowed to be all off

    rows[0]->SetIsOn(true);
    // Turning row 1 on first turns row 0 off, so "0-" is logged before "1+". A listener that
    // reacts to the new choice has by then seen the old one go.
    rows[1]->SetIsOn(true);
    EXPECT_EQ(log, (std::vector<std::string>{"0+", "0-", "1+"}));
    // While switching off is allowed the last one on can go off.
    rows[1]->SetIsOn(false);
    EXPECT_FALSE(group->AnyTogglesOn());

    // Forbidden: turning the only one off keeps it on (and says so again).
    rows[2]->SetIsOn(true);
    // Row 2 is on before switching off is forbidden, so the group already meets the new rule. The
    // log is cleared after this call and holds just what the next one raises.
    group->SetAllowSwitchOff(false);
    log.clear();
    // The refused change still raises one event, and it carries true. A listener can therefore be
    // told "on" for a toggle that was on before.
    rows[2]->SetIsOn(false);
    EXPECT_TRUE(rows[2]->IsOn());
    EXPECT_EQ(log, (std::vector<std::string>{"2+"}));
    // Setting a toggle that is already on changes nothing.
    log.clear();
    rows[2]->SetIsOn(true);
    EXPECT_TRUE(log.empty());

    // Clearing the selection works even when switching off is forbidden.
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn());
    // Clearing the group does not relax its rule: it is now empty although switching off is still
    // forbidden.
    EXPECT_FALSE(group->AllowSwitchOff());
}

// Fills a list the way panels do: one inactive row serves as the template, and its clones are
// activated and used.
TEST_F(ControlsTest, ClonedRowsJoinTheGroupWithoutTheTemplatesListeners) {
    Node* list = world().CreateNode("List", m_CanvasNode);
    auto* group = list->AddComponent<ToggleGroup>();
    group->SetAllowSwitchOff(true);
    Node* tmplNode = world().CreateNode("Toggle_Row", list);
    auto* tmpl = tmplNode->AddComponent<Toggle>();
    // The path starts at the toggle's own node, so ".." is the list. A clone placed under the same
    // list finds the same group without being handed a pointer.
    tmpl->SetGroupPath("..");
    int templateCalls = 0;
    tmpl->m_OnValueChanged.AddListener([&](bool) { ++templateCalls; });
    // An inactive toggle does not count as a member of the group, which is why the group holds 2
    // toggles below and not 3.
    tmplNode->SetActive(false);

    Node* a = tmplNode->CloneTree(list);
    Node* b = tmplNode->CloneTree(list);
    a->SetActive(true);
    b->SetActive(true);
    a->GetComponent<Toggle>()->SetIsOn(true);
    b->GetComponent<Toggle>()->SetIsOn(true);
    // Row a goes off because b went on, which shows that both clones joined the same group.
    EXPECT_FALSE(a->GetComponent<Toggle>()->IsOn());
    EXPECT_EQ(group->Toggles().size(), 2u);
    // The clones changed state three times (a on, a off, b on), yet the counter is still 0: a
    // listener added in code stays with the template and is not cloned.
    EXPECT_EQ(templateCalls, 0);
}

TEST_F(ControlsTest, DropdownValueCaptionAndChangeEvent) {
    RectTransform* dd = Box("Dropdown_Title", nullptr, Vec2(100, 400), Vec2(200, 40));
    auto* drop = dd->GetNode()->AddComponent<Dropdown>();
    // The image gives the pointer something to hit. The clicks at (150, 420) below fall inside it,
    // as it spans x 100 to 300 and y 400 to 440.
    dd->GetNode()->AddComponent<Image>();
    Node* label = world().CreateNode("Label", dd->GetNode());
    label->AddComponent<RectTransform>();
    auto* caption = label->AddComponent<Text>();
    drop->m_CaptionText.Set(caption);
    // Template: Template/Viewport/Content/Item/Item Label, below the drop-down.
    RectTransform* tmpl = Box("Template", dd->GetNode(), Vec2(0, -150), Vec2(200, 150));
    RectTransform* content =
        Box("Content", Box("Viewport", tmpl->GetNode(), Vec2(0), Vec2(200, 150))->GetNode(),
            Vec2(0), Vec2(200, 150));
    RectTransform* item = Box("Item", content->GetNode(), Vec2(0, 110), Vec2(200, 40));
    item->GetNode()->AddComponent<Image>();
    item->GetNode()->AddComponent<Toggle>();
    Node* itemLabel = world().CreateNode("Item Label", item->GetNode());
    itemLabel->AddComponent<RectTransform>();
    // This text lies inside the template, so every item built from it has a text of its own to
    // show its option; the check on items[2] below relies on that.
    drop->m_ItemText.Set(itemLabel->AddComponent<Text>());
    drop->m_Template.Set(tmpl);
    tmpl->GetNode()->SetActive(false);

    std::vector<int> changes;
    drop->m_OnValueChanged.AddListener([&](int v) { changes.push_back(v); });
    // The value starts at 0, so the caption takes the first option. The listener is already
    // attached, and the later check of changes shows that adding options raises no event.
    drop->AddOptions({"全部", "一分部", "二分部"});
    EXPECT_EQ(caption->GetText(), "全部");
    drop->SetValue(2);
    EXPECT_EQ(caption->GetText(), "二分部");
    drop->SetValue(2);  // same value: no event
    // 99 is first cut to 2, the last index. That is the value already held, so no event follows
    // here either.
    drop->SetValue(99); // clamped to the last option
    // Value and caption move to option 1 but the listener is not called, so changes still holds
    // just the 2 from the first call.
    drop->SetValueWithoutNotify(1);
    EXPECT_EQ(changes, (std::vector<int>{2}));
    EXPECT_EQ(caption->GetText(), "一分部");

    // Opening the list builds one item per option; choosing one sets the value and closes it.
    Click(Vec2(150, 420));
    ASSERT_TRUE(drop->IsExpanded());
    auto items = drop->ListItems();
    ASSERT_EQ(items.size(), 3u);
    // The list opens with the item of the current value switched on, here index 1 from the silent
    // change above.
    EXPECT_TRUE(items[1]->IsOn());
    EXPECT_EQ(items[2]->GetNode()->GetComponentInChildren<Text>()->GetText(), "二分部");
    items[0]->SetIsOn(true);
    EXPECT_FALSE(drop->IsExpanded());
    EXPECT_EQ(drop->Value(), 0);
    EXPECT_EQ(changes, (std::vector<int>{2, 0}));

    // A click beside an open list closes it without a change; disabled, it does not open.
    Click(Vec2(150, 420));
    ASSERT_TRUE(drop->IsExpanded());
    Click(Vec2(900, 50));
    EXPECT_FALSE(drop->IsExpanded());
    drop->SetInteractable(false);
    Click(Vec2(150, 420));
    EXPECT_FALSE(drop->IsExpanded());
    // Removing the options empties the caption without raising an event: the count stays at the
    // two changes made earlier.
    drop->ClearOptions();
    EXPECT_EQ(caption->GetText(), "");
    EXPECT_EQ(changes.size(), 2u);
}

// A drop-down whose list template stretches across the drop-down's width and hangs below it,
// its item stretched across the content: the layout panel templates use.
TEST_F(ControlsTest, DropdownListHangsUnderItWithItemsStackedAndTakesTaps) {
    RectTransform* dd = Box("Dropdown", nullptr, Vec2(100, 400), Vec2(200, 40));
    dd->GetNode()->AddComponent<Image>();
    auto* drop = dd->GetNode()->AddComponent<Dropdown>();
    Node* tmplNode = world().CreateNode("Template", dd->GetNode());
    auto* tmpl = tmplNode->AddComponent<RectTransform>();
    // Anchored to the drop-down's lower edge with the pivot at its own top, the template starts at
    // y 400 and spans the full width. Its height of 200 is the designed one; the opened list may
    // be shorter.
    tmpl->SetAnchors({0, 0}, {1, 0});
    tmpl->SetPivot({0.5f, 1});
    tmpl->SetSizeDelta({0, 200});
    tmplNode->AddComponent<Image>();
    Node* viewport = world().CreateNode("Viewport", tmplNode);
    viewport->AddComponent<RectTransform>()->StretchToParent();
    viewport->AddComponent<RectMask2D>();
    Node* contentNode = world().CreateNode("Content", viewport);
    auto* content = contentNode->AddComponent<RectTransform>();
    // The content hangs from the top of the viewport, so it grows downwards as items are added.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 40});
    Node* itemNode = world().CreateNode("Item", contentNode);
    auto* item = itemNode->AddComponent<RectTransform>();
    // The template item sits at the middle of the content. Built items must be moved from there to
    // rows of their own, which the rectangles below check.
    item->SetAnchors({0, 0.5f}, {1, 0.5f});
    item->SetSizeDelta({0, 40});
    itemNode->AddComponent<Toggle>();
    Node* bg = world().CreateNode("Item Background", itemNode);
    bg->AddComponent<RectTransform>()->StretchToParent();
    bg->AddComponent<Image>();
    Node* label = world().CreateNode("Item Label", itemNode);
    label->AddComponent<RectTransform>()->StretchToParent();
    drop->m_ItemText.Set(label->AddComponent<Text>());
    drop->m_Template.Set(tmpl);
    tmplNode->SetActive(false);
    std::vector<int> changes;
    drop->m_OnValueChanged.AddListener([&](int v) { changes.push_back(v); });
    drop->AddOptions({"全部", "一分部", "二分部"});

    Click(Vec2(200, 420));
    ASSERT_TRUE(drop->IsExpanded());
    auto items = drop->ListItems();
    ASSERT_EQ(items.size(), 3u);
    // The list keeps the drop-down's width, hangs from its lower edge and fits its items.
    Node* list = items[0]->GetNode()->Parent()->Parent()->Parent();
    // Three steps up from an item (content, viewport, list) lead to the root of the opened list.
    // It sits directly under the canvas and no longer under the drop-down.
    EXPECT_EQ(list->Parent(), m_CanvasNode);
    // Three items of 40 need 120, less than the designed 200, so the list shrinks. Its top stays
    // at 400 and its lower edge is at 400 - 120 = 280.
    EXPECT_EQ(RectTransform::Of(list)->WorldRect(), (UIRect{100, 280, 200, 120}));
    // The items stack downwards from y 400 without gaps, so their lower edges are at 360, 320 and
    // 280.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RectTransform::Of(items[i]->GetNode())->WorldRect(),
                  (UIRect{100, 360.0f - 40 * i, 200, 40}))
            << "item " << i;

    // Tapping the last item picks it and closes the list.
    Click(Vec2(200, 300));
    // The tap at y 300 fell on item 2, which spans 280 to 320.
    EXPECT_FALSE(drop->IsExpanded());
    EXPECT_EQ(drop->Value(), 2);
    EXPECT_EQ(changes, (std::vector<int>{2}));
    // Tapping the chosen item again closes without a change; a tap beside the list closes it too.
    Click(Vec2(200, 420));
    ASSERT_TRUE(drop->IsExpanded());
    // The chosen item is already on when the list reopens, so tapping it changes no value. The
    // list must close all the same, or the user would be stuck with it open.
    EXPECT_TRUE(drop->ListItems()[2]->IsOn());
    Click(Vec2(200, 300));
    EXPECT_FALSE(drop->IsExpanded());
    Click(Vec2(200, 420));
    Click(Vec2(800, 100));
    EXPECT_FALSE(drop->IsExpanded());
    EXPECT_EQ(changes, (std::vector<int>{2}));
    // No node named Blocker may be left over once the list has closed, whichever way it was
    // closed.
    EXPECT_EQ(world().FindAny("Blocker"), nullptr);
}

TEST_F(ControlsTest, SliderClampsAndPlacesItsFillAndScrollbarPagesAndDrags) {
    RectTransform* sl = Box("Slider", nullptr, Vec2(100, 100), Vec2(200, 20));
    auto* slider = sl->GetNode()->AddComponent<Slider>();
    sl->GetNode()->AddComponent<Image>();
    RectTransform* area = Box("Fill Area", sl->GetNode(), Vec2(0), Vec2(0));
    area->StretchToParent();
    RectTransform* fill = Box("Fill", area->GetNode(), Vec2(0), Vec2(0));
    // With no size of its own, the fill is exactly as wide as the share of the area it is given:
    // 0.25 of 200 is 50.
    fill->SetSizeDelta(Vec2(0));
    slider->m_FillRect.Set(fill);
    std::vector<float> values;
    slider->m_OnValueChanged.AddListener([&](float v) { values.push_back(v); });
    slider->SetValue(0.25f);
    EXPECT_FLOAT_EQ(fill->WorldRect().width, 50);
    // The value is cut to the maximum of 1 before it is reported, so the listener receives 1 and
    // not 3.
    slider->SetValue(3);
    EXPECT_FLOAT_EQ(slider->Value(), 1);
    // A press sets the value from the pointer.
    m_Events->ProcessPointer({Vec2(250, 110), true, false, {}, 0});
    // The two flags after the position mean pressed and released; with both false the pointer just
    // moves. The press at x 250 gives (250 - 100) / 200 = 0.75, and this release at the same spot
    // adds no further event.
    m_Events->ProcessPointer({Vec2(250, 110), false, true, {}, 0});
    EXPECT_FLOAT_EQ(slider->Value(), 0.75f);
    EXPECT_EQ(values, (std::vector<float>{0.25f, 1.0f, 0.75f}));

    RectTransform* sb = Box("Scrollbar", nullptr, Vec2(500, 100), Vec2(20, 200));
    auto* bar = sb->GetNode()->AddComponent<Scrollbar>();
    sb->GetNode()->AddComponent<Image>();
    bar->m_Direction = Scrollbar::Direction::BottomToTop;
    RectTransform* slide = Box("Sliding Area", sb->GetNode(), Vec2(0), Vec2(0));
    slide->StretchToParent();
    RectTransform* handle = Box("Handle", slide->GetNode(), Vec2(0), Vec2(0));
    handle->SetSizeDelta(Vec2(0));
    handle->GetNode()->AddComponent<Image>();
    bar->m_HandleRect.Set(handle);
    // The size is the share of the sliding area covered by the handle: 0.25 of 200 is 50 px, which
    // leaves 150 px of travel. Value 0 puts the handle's lower edge at y 100 and value 1 puts it
    // at 250.
    bar->SetSize(0.25f);
    bar->SetValue(0);
    EXPECT_EQ(handle->WorldRect(), (UIRect{500, 100, 20, 50}));
    bar->SetValue(1);
    EXPECT_EQ(handle->WorldRect(), (UIRect{500, 250, 20, 50}));
    // A press below the handle pages one handle length down.
    Click(Vec2(510, 110));
    // The page step is the size taken off the value: 1 - 0.25 = 0.75. On screen the handle moves
    // 0.25 * 150 = 37.5 px.
    EXPECT_FLOAT_EQ(bar->Value(), 0.75f);
    // Dragging the handle moves it with the pointer.
    const Vec2 grab = handle->WorldRect().Center();
    // At value 0.75 the handle starts at y 212.5, so its centre is at 237.5. A press on the handle
    // itself does not page.
    m_Events->ProcessPointer({grab, true, false, {}, 0});
    m_Events->ProcessPointer({grab - Vec2(0, 75), false, false, {}, 0});
    m_Events->ProcessPointer({grab - Vec2(0, 75), false, true, {}, 0});
    // The pointer moved 75 px of the 150 px of travel, which is 0.5, so the value drops from 0.75
    // to 0.25. Dividing by the whole 200 px area would give a different result.
    EXPECT_NEAR(bar->Value(), 0.25f, 1e-4);
}

// A vertical scroll view of 200 x 100 at (100, 100), with a mask on its viewport and content five
// times as high as the view.
class ScrollViewTest : public GuiFixture {
protected:
    ScrollViewTest() {
        view = Box("ScrollView", nullptr, Vec2(100, 100), Vec2(200, 100));
        view->GetNode()->AddComponent<Image>();
        scroll = view->GetNode()->AddComponent<ScrollRect>();
        viewport = Box("Viewport", view->GetNode(), Vec2(0), Vec2(0));
        viewport->StretchToParent();
        viewport->GetNode()->AddComponent<RectMask2D>();
        content = Box("Content", viewport->GetNode(), Vec2(0), Vec2(0));
        // Anchored and pivoted at the top, the content shows its first rows at offset 0. A growing
        // y moves it up and brings lower rows into view, up to 500 - 100 = 400.
        content->SetAnchors(Vec2(0, 1), Vec2(1, 1));
        content->SetPivot(Vec2(0, 1));
        content->SetSizeDelta(Vec2(0, 500)); // 400 px hidden
        content->SetAnchoredPosition(Vec2(0));
        scroll->m_Content.Set(content);
        scroll->m_Viewport.Set(viewport);
        scroll->m_Horizontal = false;
        // Clamped holds the offset between 0 and 400, which the drag past the end relies on.
        scroll->m_MovementType = ScrollRect::MovementType::Clamped;
    }
    RectTransform *view, *viewport, *content;
    ScrollRect* scroll;
};

TEST_F(ScrollViewTest, NormalisedPositionMapsTopToOneAndBottomToZero) {
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 400);
    // The offset is (1 - 0.25) * 400 = 300, since the normalised position counts from the bottom.
    scroll->SetVerticalNormalizedPosition(0.25f);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 300);
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0.25f);

    // A vertical scrollbar follows and drives the list.
    RectTransform* sb = Box("Scrollbar", view->GetNode(), Vec2(180, 0), Vec2(20, 100));
    auto* bar = sb->GetNode()->AddComponent<Scrollbar>();
    bar->m_Direction = Scrollbar::Direction::BottomToTop;
    scroll->m_VerticalScrollbar.Set(bar);
    // The view is switched off and on so that it is activated with the scrollbar reference already
    // set.
    scroll->GetNode()->SetActive(false);
    scroll->GetNode()->SetActive(true);
    StepFrames(1);
    EXPECT_FLOAT_EQ(bar->Value(), 0.25f);
    // The bar's size is the visible share of the content: 100 / 500 = 0.2.
    EXPECT_FLOAT_EQ(bar->Size(), 0.2f);
    // The other direction needs no frame: setting the bar moves the content at once.
    bar->SetValue(1);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);

    // Content shorter than the view does not scroll.
    content->SetSizeDelta(Vec2(0, 50));
    // Nothing is hidden when 50 px of content sit in a 100 px view, so the range is empty and
    // asking for the bottom leaves the offset at 0.
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);
}

TEST_F(ScrollViewTest, DragsAndWheelMoveTheContentWithinItsBounds) {
    // Local y 450 to 500 is the top of the content, so at offset 0 the row covers y 150 to 200 on
    // screen.
    Image* row = ImageBox("Row", content->GetNode(), Vec2(0, 450), Vec2(200, 50));
    auto* button = row->GetNode()->AddComponent<Button>();
    int clicks = 0;
    button->m_OnClick.AddListener([&] { ++clicks; });

    // Dragging over the row moves the list from where the drag began (past the threshold)
    // and cancels the row's click.
    m_Events->ProcessPointer({Vec2(150, 180), true, false, {}, 0});
    // These 15 px start the drag but do not scroll. The content moves by what follows, 255 - 195 =
    // 60, even though the pointer has left the view, whose upper edge is at y 200.
    m_Events->ProcessPointer({Vec2(150, 195), false, false, {}, 0});
    m_Events->ProcessPointer({Vec2(150, 255), false, false, {}, 0});
    m_Events->ProcessPointer({Vec2(150, 255), false, true, {}, 0});
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 60);
    EXPECT_EQ(clicks, 0);

    // Past the end it stops at the bottom.
    m_Events->ProcessPointer({Vec2(150, 150), true, false, {}, 0});
    m_Events->ProcessPointer({Vec2(150, 165), false, false, {}, 0});
    // From offset 60 this move of 900 - 165 = 735 would lead to 795; it is held at 400.
    m_Events->ProcessPointer({Vec2(150, 900), false, false, {}, 0});
    m_Events->ProcessPointer({Vec2(150, 900), false, true, {}, 0});
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 400);

    // The wheel turned towards the user moves further down the list: here already at the end.
    m_Events->ProcessPointer({Vec2(150, 150), false, false, Vec2(0, -30), 0});
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 400);
    // One wheel unit moves the content by one pixel: 400 - 30 = 370.
    m_Events->ProcessPointer({Vec2(150, 150), false, false, Vec2(0, 30), 0});
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 370);

    // A still tap on a visible row is a click; rows scrolled out of the viewport are not hit.
    scroll->SetVerticalNormalizedPosition(1);
    Click(Vec2(150, 175));
    EXPECT_EQ(clicks, 1);
    scroll->SetVerticalNormalizedPosition(0);
    // At offset 400 the row has moved up to y 550 to 600, so the point lies inside it. The
    // viewport ends at y 200, and its mask keeps the row from being hit.
    EXPECT_FALSE(m_Events->IsPointerOverGameObject(Vec2(150, 575)));
}

TEST_F(ControlsTest, InputFieldEditsWhileSelectedAndReportsTheEndOfTheEdit) {
    RectTransform* box = Box("InputField_Username", nullptr, Vec2(0), Vec2(200, 30));
    box->GetNode()->AddComponent<Image>();
    auto* field = box->GetNode()->AddComponent<InputField>();
    Node* textNode = world().CreateNode("Text", box->GetNode());
    textNode->AddComponent<RectTransform>();
    auto* label = textNode->AddComponent<Text>();
    Node* phNode = world().CreateNode("Placeholder", box->GetNode());
    phNode->AddComponent<RectTransform>();
    auto* placeholder = phNode->AddComponent<Text>();
    field->m_TextComponent.Set(label);
    field->m_Placeholder.Set(placeholder);
    field->m_ContentType = InputField::ContentType::Password;
    field->m_CharacterLimit = 4;
    std::vector<std::string> ended;
    field->m_OnEndEdit.AddListener([&](const std::string& s) { ended.push_back(s); });

    // Text that arrives while the field is not selected is dropped and not kept for later.
    m_Events->ProcessText("ignored before focus");
    EXPECT_EQ(field->GetText(), "");
    Click(Vec2(10, 10));
    EXPECT_TRUE(field->IsFocused());
    m_Events->ProcessText("密码");
    m_Events->ProcessText("abc"); // limit of 4 codepoints
    EXPECT_EQ(field->GetText(), "密码ab");
    // The label shows one star per character while GetText returns the real text.
    EXPECT_EQ(label->GetText(), "****");
    EXPECT_FALSE(placeholder->IsEnabled());
    m_Events->ProcessKey(UIKey::Backspace);
    EXPECT_EQ(field->GetText(), "密码a");
    Click(Vec2(900, 400)); // elsewhere: deselects
    EXPECT_FALSE(field->IsFocused());
    // The listener is called once, when the edit ends, and not for each key. It receives the real
    // text and not the stars.
    EXPECT_EQ(ended, (std::vector<std::string>{"密码a"}));

    field->m_ContentType = InputField::ContentType::DecimalNumber;
    // A limit of 0 means no limit: the result below has five characters, more than the 4 allowed
    // before.
    field->m_CharacterLimit = 0;
    // The decimal filter keeps the leading minus, the digits and the first point; the second point
    // and the "x" are dropped.
    field->SetText("-1.5.2x");
    EXPECT_EQ(field->GetText(), "-1.52");
}

TEST(UIPolylineTest, BasicBezierFlattensCubicSegmentsThroughTheEndPoints) {
    UIPolyline line;
    line.m_BezierMode = UIPolyline::BezierMode::Basic;
    // Four segments give five points, at t = 0, 0.25, 0.5, 0.75 and 1, so pts[2] is the midpoint:
    // x = (0 + 3 * 25 + 3 * 75 + 100) / 8 = 50.
    line.m_BezierSegmentsPerCurve = 4;
    // The organisation chart's curve: (0,0), (f/4, g/2), (3f/4, g/2), (f, g).
    line.SetPoints({{0, 0}, {25, -50}, {75, -50}, {100, -100}});
    const auto pts = line.DrawnPoints();
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts.front(), Vec2(0, 0));
    EXPECT_EQ(pts.back(), Vec2(100, -100));
    EXPECT_NEAR(pts[2].x, 50, 1e-4); // symmetric curve: midpoint at the centre
    EXPECT_NEAR(pts[2].y, -50, 1e-4);
    EXPECT_NEAR(pts[1].x,
                UIPolyline::CubicBezier({0, 0}, {25, -50}, {75, -50}, {100, -100}, 0.25f).x, 1e-5);

    // Two curves share their joint; a leftover point is joined straight.
    line.SetPoints({{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, -1}, {6, 0}, {7, 0}});
    const auto two = line.DrawnPoints();
    // Points 0 to 3 form the first curve and 3 to 6 the second; point 7 is left over. The start
    // counts once, each curve adds 4 and the leftover adds 1, ten in all.
    ASSERT_EQ(two.size(), 1u + 4 + 4 + 1);
    EXPECT_EQ(two[4], Vec2(3, 0));
    EXPECT_EQ(two[8], Vec2(6, 0));
    EXPECT_EQ(two[9], Vec2(7, 0));

    line.m_BezierMode = UIPolyline::BezierMode::None;
    EXPECT_EQ(line.DrawnPoints().size(), 8u);
    line.m_BezierMode = UIPolyline::BezierMode::Smooth;
    const auto smooth = line.DrawnPoints();
    // Smooth mode splits each of the 7 spans between the 8 points into 4, so input point k is
    // found at index 4 * k.
    EXPECT_EQ(smooth.size(), 1u + 7 * 4);
    EXPECT_EQ(smooth[4], Vec2(1, 1)); // passes through every point
}

} // namespace
} // namespace orvex::test
