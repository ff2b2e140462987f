/*
 * Checks which element receives a pointer event and which events a press, move, release or wheel
 * turn produces. Overlapping images are placed on one or more canvases, pointer states are fed to
 * the event system, and listeners write what they receive to a log shared by the fixture.
 * Comparing the whole log fixes the order of events, while looking at its first or last entry just
 * tells who was hit. Tests that go through several phases clear the log between them.
 */
#include <gui/GuiTestSupport.h>

#include <engine/gui/Selectable.h>

namespace orvex::test {
namespace {

class EventSystemTest : public GuiFixture {
protected:
    // Records which trigger got which event.
    UIEventTrigger* Trigger(Image* img, const std::string& name) {
        auto* t = img->GetNode()->AddComponent<UIEventTrigger>();
        t->m_OnPointerDown.AddListener(
            [this, name](PointerEventData&) { log.push_back(name + " down"); });
        t->m_OnPointerUp.AddListener(
            [this, name](PointerEventData&) { log.push_back(name + " up"); });
        t->m_OnPointerClick.AddListener(
            [this, name](PointerEventData&) { log.push_back(name + " click"); });
        t->m_OnBeginDrag.AddListener(
            [this, name](PointerEventData&) { log.push_back(name + " begin"); });
        // Drag entries also record the horizontal movement since the previous pointer state, cut
        // to a whole number, so the tests can tell which positions it was measured from.
        t->m_OnDrag.AddListener([this, name](PointerEventData& e) {
            log.push_back(name + " drag " + std::to_string(static_cast<int>(e.delta.x)));
        });
        t->m_OnEndDrag.AddListener(
            [this, name](PointerEventData&) { log.push_back(name + " end"); });
        t->m_OnScroll.AddListener(
            [this, name](PointerEventData&) { log.push_back(name + " scroll"); });
        return t;
    }
    std::vector<std::string> log;
};

TEST_F(EventSystemTest, EventsGoToTheTopMostElementAndItsNearestHandler) {
    Image* bg = ImageBox("Bg", nullptr, Vec2(0), Vec2(500, 500));
    Trigger(bg, "bg");
    Image* panel = ImageBox("Panel", nullptr, Vec2(100, 100), Vec2(200, 200));
    Trigger(panel, "panel");
    // A child image without handlers passes events to its parent's trigger.
    ImageBox("Icon", panel->GetNode(), Vec2(10, 10), Vec2(20, 20));
    // A text on top does not take hits.
    Box("Label", panel->GetNode(), Vec2(0), Vec2(200, 200))->GetNode()->AddComponent<Text>();

    // The icon covers 110 to 130 on both axes, so this click hits it; having no handlers, it
    // leaves the events to the panel.
    Click(Vec2(115, 115));
    Click(Vec2(400, 400));
    m_Events->ProcessPointer({Vec2(150, 150), false, false, Vec2(0, 1), 0});
    EXPECT_EQ(log, (std::vector<std::string>{"panel down", "panel up", "panel click", "bg down",
                                             "bg up", "bg click", "panel scroll"}));
    // Without an argument the question refers to the position of the last processed pointer state,
    // so each check follows a ProcessPointer call.
    EXPECT_TRUE(m_Events->IsPointerOverGameObject());
    m_Events->ProcessPointer({Vec2(700, 100), false, false, {}, 0});
    EXPECT_FALSE(m_Events->IsPointerOverGameObject());

    // Releasing elsewhere is no click.
    log.clear();
    m_Events->ProcessPointer({Vec2(150, 150), true, false, {}, 0});
    m_Events->ProcessPointer({Vec2(150, 150), false, false, {}, 0});
    // The release itself carries the move of 300 px, so this one call starts the drag, reports it
    // and ends it. The panel gets these events although the pointer is over the background by now.
    m_Events->ProcessPointer({Vec2(450, 450), false, true, {}, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"panel down", "panel begin", "panel drag 300",
                                             "panel up", "panel end"}));
}

TEST_F(EventSystemTest, DragsStartPastTheThresholdAndKeepTheirTarget) {
    Image* chart = ImageBox("Button_BG", nullptr, Vec2(0), Vec2(500, 500));
    Trigger(chart, "bg");
    m_Events->ProcessPointer({Vec2(100, 100), true, false, {}, 0});
    m_Events->ProcessPointer({Vec2(105, 100), false, false, {}, 0}); // under the threshold
    // The drag begins here, 20 px from the press, but its first delta is 120 - 105 = 15, because
    // it is measured from the previous state.
    m_Events->ProcessPointer({Vec2(120, 100), false, false, {}, 0});
    m_Events->ProcessPointer(
        {Vec2(700, 100), false, false, {}, 0}); // off the element: still dragged
    m_Events->ProcessPointer({Vec2(700, 100), false, true, {}, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"bg down", "bg begin", "bg drag 15", "bg drag 580",
                                             "bg up", "bg end"}));
}

TEST_F(EventSystemTest, SortingOrderCanvasGroupsAndInactiveNodesDecideWhatIsHit) {
    Image* low = ImageBox("Low", nullptr, Vec2(0), Vec2(300, 300));
    Trigger(low, "low");
    // A second screen canvas with a higher order is above, though earlier in the hierarchy.
    Node* popNode = world().CreateNode("PopCanvas");
    // Placed first among its siblings, the canvas would be lowest by hierarchy order, so just its
    // sorting order can lift it above the other one.
    popNode->SetSiblingIndex(0);
    popNode->AddComponent<RectTransform>();
    auto* pop = popNode->AddComponent<Canvas>();
    pop->m_SortingOrder = 5;
    // The canvas is updated by hand because the test steps no frame before it clicks.
    pop->UpdateCanvas();
    Image* top = ImageBox("Top", popNode, Vec2(0), Vec2(100, 100));
    Trigger(top, "top");

    Click(Vec2(50, 50));
    EXPECT_EQ(log.front(), "top down");

    log.clear();
    auto* group = top->GetNode()->AddComponent<CanvasGroup>();
    // A group that does not block lets the click through to the image underneath, on the other
    // canvas.
    group->m_BlocksRaycasts = false;
    Click(Vec2(50, 50));
    EXPECT_EQ(log.front(), "low down");

    log.clear();
    // Blocking is restored first, so that the inactive node alone explains why the lower image is
    // hit.
    group->m_BlocksRaycasts = true;
    top->GetNode()->SetActive(false);
    Click(Vec2(50, 50));
    EXPECT_EQ(log.front(), "low down");

    // An image not marked as a target is transparent to hits.
    low->m_RaycastTarget = false;
    EXPECT_FALSE(m_Events->IsPointerOverGameObject(Vec2(50, 50)));
}

TEST_F(EventSystemTest, ButtonsClickOnlyWhenInteractable) {
    Image* img = ImageBox("Button_Back", nullptr, Vec2(0), Vec2(100, 40));
    auto* button = img->GetNode()->AddComponent<Button>();
    int clicks = 0;
    button->m_OnClick.AddListener([&] { ++clicks; });
    Click(Vec2(10, 10));
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(false);
    Click(Vec2(10, 10));
    EXPECT_EQ(clicks, 1);
    // Being disabled also shows: the button tints its image with its disabled colour.
    EXPECT_EQ(img->m_StateTint, button->m_Colors.disabledColor);
    // The button's own flag is on again, so the next click is stopped by the group alone.
    button->SetInteractable(true);
    auto* group = img->GetNode()->AddComponent<CanvasGroup>();
    group->m_Interactable = false;
    Click(Vec2(10, 10));
    EXPECT_EQ(clicks, 1);
    group->m_Interactable = true;
    // Alpha affects drawing and not input: the button still takes the click at half opacity.
    group->SetAlpha(0.5f);
    Click(Vec2(10, 10));
    EXPECT_EQ(clicks, 2);
    EXPECT_FLOAT_EQ(img->EffectiveColor().a, 0.5f);
    button->m_OnClick.RemoveAllListeners();
    Click(Vec2(10, 10));
    EXPECT_EQ(clicks, 2);
}

TEST_F(EventSystemTest, WorldSpaceLabelsAreHitThroughTheProjection) {
    Node* label = world().CreateNode("UI_Video3D");
    label->GetTransform().SetPosition(Vec3(0, 0, 10));
    label->AddComponent<RectTransform>()->SetSizeDelta(Vec2(2, 1));
    label->AddComponent<Canvas>()->m_RenderMode = Canvas::RenderMode::WorldSpace;
    auto* img = label->AddComponent<Image>();
    Trigger(img, "label");
    // Until a projection function is set, a world-space canvas cannot be hit.
    EXPECT_FALSE(m_Events->IsPointerOverGameObject(Vec2(500, 250))); // no projection yet
    // A toy projection: 100 px per unit around the screen centre.
    m_Events->m_WorldToScreen = [](const Vec3& w, Vec2* s) {
        *s = Vec2(500 + w.x * 100, 250 + w.y * 100);
        return true;
    };
    // The label is 2 x 1 units around the origin in x and y, so it covers x 400 to 600 and y 200
    // to 300 on screen. (590, 290) is just inside and (610, 250) just outside.
    EXPECT_TRUE(m_Events->IsPointerOverGameObject(Vec2(590, 290)));
    EXPECT_FALSE(m_Events->IsPointerOverGameObject(Vec2(610, 250)));
    Click(Vec2(500, 250));
    EXPECT_EQ(log.back(), "label click");
}

} // namespace
} // namespace orvex::test
