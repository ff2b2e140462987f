/*
 * Drives the shared panels and small scene behaviours by hand and checks what they show after each
 * step. Panels come from a test loader: a fixture registers a template, OpenPanel requests it, and
 * FinishAll completes the load at once, so a panel can be used straight after opening. Time moves
 * only when a test calls Step or runs frames, which makes percentages, tweens and fades
 * predictable. The behaviours need no loader; their tests build nodes, add the component and run
 * frames.
 */
#include <ui/UITestSupport.h>

#include <engine/gui/Canvas.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Slider.h>
#include <engine/gui/Tween.h>
#include <engine/input/Input.h>
#include <engine/render/RenderComponents.h>
#include <framework/QMsgCenter.h>
#include <framework/ui/UIMgr.h>
#include <ui/BillBoard.h>
#include <ui/Cursor.h>
#include <ui/DragChange.h>
#include <ui/ScaleAnim.h>
#include <ui/TilingUpdate.h>
#include <ui/UI_Loading.h>
#include <ui/UI_Login.h>
#include <ui/UI_Minimap.h>

namespace orvex::test {
namespace {

class SharedWidgetsTest : public UIFixture {
protected:
    // One frame of dt seconds (binary fractions keep the times exact).
    void Step(double dt) {
        // The clock and the frame get the same dt, so code that reads either one sees the same
        // time pass. The clock goes first so that the frame already runs at the new time.
        m_Clock.Advance(dt);
        world().Frame(dt);
    }
};

// ---- Loading panel ----------------------------------------------------------------------------

class LoadingPanelTest : public SharedWidgetsTest {
protected:
    LoadingPanelTest() { UseSampleTemplate(UI_Loading::NAME); }

    // Opens the panel with counting callbacks and returns it. On a second call the panel already
    // exists, so there is no load to finish and the same object takes the new data.
    UI_Loading* Open(float time) {
        auto data = std::make_shared<UI_LoadingData>();
        data->time = time;
        data->content = "正在加载 : GIS";
        data->OnFinish = [this] { ++m_Finished; };
        // Cancelling hides the panel, and hiding is what leads to OnFinish; a cancel therefore
        // raises both counters.
        data->OnCancel = [this] {
            ++m_Cancelled;
            UIMgr::HidePanel(UI_Loading::NAME);
        };
        // Kept so that a test can see what the panel writes back into the shared data, such as a
        // corrected time.
        m_Data = data;
        UIMgr::OpenPanel(UI_Loading::NAME, Body(data), UILevel::Toast);
        m_Loader->FinishAll(world());
        return UI().GetUI<UI_Loading>();
    }
    std::string Percent(UI_Loading* p) { return p->Text_Infomation->GetText(); }
    bool Visible(UI_Loading* p) { return p->GetNode()->ActiveSelf(); }

    std::shared_ptr<UI_LoadingData> m_Data;
    int m_Finished = 0;
    int m_Cancelled = 0;
};

TEST_F(LoadingPanelTest, BarFillsOverItsTimeThenHidesAndFinishesOnce) {
    UI_Loading* p = Open(2);
    ASSERT_TRUE(p);
    EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), 0u); // every bound child is in the template
    EXPECT_EQ(p->GetNode()->Parent(), UI().LevelNode(UILevel::Toast));
    EXPECT_EQ(p->Text_Content->GetText(), "正在加载 : GIS");
    EXPECT_EQ(Percent(p), "0%");

    // Each step adds 0.5 s of the 2 s total: 0.5 / 2 = 25%, 1 / 2 = 50%, 1.5 / 2 = 75%.
    const std::pair<const char*, float> expected[] = {
        {"25%", 0.25f}, {"50%", 0.5f}, {"75%", 0.75f}};
    for (auto& [text, value] : expected) {
        Step(0.5);
        EXPECT_EQ(Percent(p), text);
        EXPECT_FLOAT_EQ(p->Slider_Prtogress->Value(), value);
        EXPECT_TRUE(Visible(p));
    }
    EXPECT_EQ(m_Finished, 0);
    Step(0.5); // 2 s
    EXPECT_FALSE(Visible(p));
    EXPECT_EQ(m_Finished, 1);
    // A late LoadingFinish and further frames do not finish it again.
    QMsgCenter::Create()->Send(QEventID::LoadingFinish, {}, 0);
    Step(0.5);
    EXPECT_EQ(m_Finished, 1);
    EXPECT_TRUE(UI().IsOpen(UI_Loading::NAME)); // hidden panels stay open
}

TEST_F(LoadingPanelTest, ATimeOfZeroRunsForOneSecond) {
    UI_Loading* p = Open(0);
    // The panel replaces the zero in the caller's own data, which also avoids dividing by it. Half
    // a second then reads 0.5 / 1 = 50%.
    EXPECT_FLOAT_EQ(m_Data->time, 1.0f);
    Step(0.5);
    EXPECT_EQ(Percent(p), "50%");
    Step(0.5);
    EXPECT_FALSE(Visible(p));
    EXPECT_EQ(m_Finished, 1);
}

TEST_F(LoadingPanelTest, LoadingFinishHidesEarlyAndReopeningStartsAgain) {
    UI_Loading* p = Open(2);
    Step(0.5);
    QMsgCenter::Create()->Send(QEventID::LoadingFinish, {}, 0);
    EXPECT_FALSE(Visible(p));
    EXPECT_EQ(m_Finished, 1);

    // The next view opens the same panel: shown again, timer from zero.
    Open(2);
    // The same pointer shows that the panel was hidden and reused, not destroyed and loaded again.
    EXPECT_EQ(UI().GetUI<UI_Loading>(), p);
    EXPECT_TRUE(Visible(p));
    EXPECT_EQ(Percent(p), "0%");
    Step(0.5);
    // 0.5 / 2 = 25%. Had the first run's half second been kept, this would read 50%.
    EXPECT_EQ(Percent(p), "25%");
}

TEST_F(LoadingPanelTest, BackButtonRunsTheCancelActionThenTheFinish) {
    UI_Loading* p = Open(2);
    EXPECT_EQ(p->Button_Back->m_OnClick.ListenerCount(), 1u);
    p->Button_Back->Press();
    EXPECT_EQ(m_Cancelled, 1);
    EXPECT_FALSE(Visible(p));
    EXPECT_EQ(m_Finished, 1);
    // The listener is gone once the panel is hidden. If it stayed and reopening added another, one
    // press would cancel twice.
    EXPECT_EQ(p->Button_Back->m_OnClick.ListenerCount(), 0u);
}

TEST_F(LoadingPanelTest, DataOfAnotherKindIsLoggedAndThePanelNeverAdvances) {
    // A string body still opens the panel, but the data cast gives null, so later frames must run
    // without touching it.
    UIMgr::OpenPanel(UI_Loading::NAME, Body(std::string("GIS")), UILevel::Toast);
    m_Loader->FinishAll(world());
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "UI_LoadingData is null!"));
    UI_Loading* p = UI().GetUI<UI_Loading>();
    ASSERT_TRUE(p);
    // 5 s in all, well past the one second that a time of zero falls back to, so a timer running
    // without data would have finished.
    for (int i = 0; i < 10; ++i) Step(0.5);
    EXPECT_FALSE(p->Data());
    EXPECT_EQ(m_Finished, 0);
}

// ---- Minimap ----------------------------------------------------------------------------------

class MinimapTest : public SharedWidgetsTest {
protected:
    MinimapTest() { UseSampleTemplate(UI_Minimap::NAME); }
    UI_Minimap* Open(Vec2 position) {
        auto data = std::make_shared<UI_MinimapData>();
        data->mapPosition = position;
        UIMgr::OpenPanel(UI_Minimap::NAME, Body(data), UILevel::Common);
        m_Loader->FinishAll(world());
        return UI().GetUI<UI_Minimap>();
    }
};

TEST_F(MinimapTest, PointIsPlacedMapScrolledAndHaloPulsesUntilClosed) {
    UI_Minimap* p = Open({720, 100});
    ASSERT_TRUE(p);
    EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), 0u);
    EXPECT_EQ(p->Image_Point->GetRectTransform()->AnchoredPosition(), Vec2(720, 100));
    EXPECT_FLOAT_EQ(p->Scrollbar_Minimap->Value(), 0.5f); // 720 of a 1440-wide map

    RectTransform* halo = p->Image_PointAnim->GetRectTransform();
    // The template's size, taken before any frame has run; the pulse is measured against it and
    // must return to it.
    const Vec2 start = halo->Size();
    ASSERT_EQ(p->Tweeners().size(), 2u);
    // About one second, which falls inside a pulse: the halo has grown but is still below its full
    // growth, and its alpha has dropped from 0.8.
    for (int i = 0; i < 60; ++i) Step(1.0 / 60);
    EXPECT_GT(halo->Size().x, start.x);
    EXPECT_LT(halo->Size().x, start.x * UI_Minimap::PULSE_GROWTH);
    EXPECT_LT(p->Image_PointAnim->m_Color.a, 0.8f);

    // Opening again restarts the pulse from the template's halo.
    Open({100, 50});
    EXPECT_EQ(halo->Size(), start);
    EXPECT_FLOAT_EQ(p->Image_PointAnim->m_Color.a, 0.8f);
    // Still two: the restart replaced the old tweens. Left running, they would pull at the same
    // size and colour as the new ones.
    EXPECT_EQ(p->Tweeners().size(), 2u);

    // Copied because closing destroys the panel and its list with it; the copied handles can still
    // be asked whether their tweens run.
    std::vector<Tween> running = p->Tweeners();
    UIMgr::ClosePanel(UI_Minimap::NAME);
    for (const Tween& t : running) EXPECT_FALSE(t.IsActive());
}

TEST_F(MinimapTest, DataOfAnotherKindIsReportedAndNothingElseHappens) {
    UIMgr::OpenPanel(UI_Minimap::NAME, {}, UILevel::Common);
    m_Loader->FinishAll(world());
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "UI_MinimapData is null!"));
    EXPECT_TRUE(UI().GetUI<UI_Minimap>()->Tweeners().empty());
}

TEST_F(SharedWidgetsTest, LoginPanelLogsTheIdOfItsData) {
    // A bare node will do, since the panel's log line is all that is checked.
    m_Loader->builders["UI_Login"] = [](World& w) { return w.CreateNode("UI_Login"); };
    UIMgr::OpenPanel(UI_Login::NAME, MakeBody<UI_LoginData>());
    m_Loader->FinishAll(world());
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "1024"));
}

// ---- Drag to edit ---------------------------------------------------------------------------

class DragChangeTest : public SharedWidgetsTest {
protected:
    // Builds the value text as a child before adding DragChange, which is not told about it and
    // has to find it. m_Text points at the latest one made.
    DragChange* Make(const std::string& text, DamageAttributes mode) {
        Node* n = world().CreateNode("DragChange");
        m_Text = world().CreateNode("Value", n)->AddComponent<Text>();
        m_Text->SetText(text);
        auto* d = n->AddComponent<DragChange>();
        d->SetDamageAttributes(mode);
        return d;
    }
    Text* m_Text = nullptr;
    PointerEventData m_Event;
};

// Rot wraps past 360 (359.5 + 1 gives 0.5) and shows zero or less as 360: 0.5 - 0.5 and -30 - 10
// both end there. Sca adds in the same way but stops at 0.015, so 0.01 - 1 gives 0.015. Movement
// is multiplied by sensitivity first: 10 + 1 * 2 = 12.
TEST_F(DragChangeTest, DraggingEditsTheValueByMode) {
    struct Case {
        DamageAttributes mode;
        const char* start;
        float move;
        float sensitivity;
        const char* result;
    } cases[] = {
        {DamageAttributes::Rot, "359.5", 1, 1, "0.5"},
        {DamageAttributes::Rot, "0.5", -0.5f, 1, "360"},
        {DamageAttributes::Rot, "10", 1, 2, "12"},
        {DamageAttributes::Rot, "-30", -10, 1, "360"},
        {DamageAttributes::Sca, "0.01", -1, 1, "0.015"},
        {DamageAttributes::Sca, "1", 0.5f, 2, "2"},
        {DamageAttributes::Forbidden, "5.00", 1, 1, "5.00"},
        {DamageAttributes::Rot, "7.0", 0, 1, "7.0"}, // no movement: the text is not rewritten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        DragChange* d = Make(c.start, c.mode);
        // Both are set to the same value, so one column of the table serves either mode.
        d->sensitivityRot = d->sensitivitySca = c.sensitivity;
        d->OnPointerDown(m_Event);
        // Holds for Forbidden as well: the press starts an edit, and it is the drag that leaves
        // the text alone.
        ASSERT_TRUE(d->IsEditing());
        d->ApplyDrag(c.move);
        EXPECT_EQ(m_Text->GetText(), c.result);
        d->OnPointerUp(m_Event);
        EXPECT_FALSE(d->IsEditing());
    }
}

TEST_F(DragChangeTest, PressHidesAndConfinesTheCursorAndMouseMovementEdits) {
    DragChange* d = Make("90", DamageAttributes::Rot);
    Input& input = Input::Of(world());
    // Sets a starting position and lets a frame take it in, so the next move counts as exactly 50
    // pixels.
    input.PointerMove(100, 100);
    StepFrames(1);
    d->OnPointerDown(m_Event);
    EXPECT_FALSE(Cursor::Visible(world()));
    EXPECT_EQ(Cursor::LockState(world()), CursorLockMode::Confined);
    input.PointerMove(150, 100); // 50 pixels: "Mouse X" reads 5
    StepFrames(1);
    // 90 + 5 = 95, with the component's default sensitivity.
    EXPECT_EQ(m_Text->GetText(), "95");
    d->OnPointerUp(m_Event);
    EXPECT_TRUE(Cursor::Visible(world()));
    EXPECT_EQ(Cursor::LockState(world()), CursorLockMode::None);
    input.PointerMove(300, 100);
    StepFrames(1);
    EXPECT_EQ(m_Text->GetText(), "95");
}

TEST_F(DragChangeTest, TextThatIsNotANumberIsNotEdited) {
    DragChange* d = Make("abc", DamageAttributes::Sca);
    d->OnPointerDown(m_Event);
    EXPECT_FALSE(d->IsEditing());
    // Calling the drag directly must do nothing either. Text read as 0 would turn into "1" here.
    d->ApplyDrag(1);
    EXPECT_EQ(m_Text->GetText(), "abc");
    d->OnPointerUp(m_Event);
    EXPECT_TRUE(Cursor::Visible(world()));
}

// ---- Billboard, pulsing marker, tiling --------------------------------------------------------

class BillBoardTest : public SharedWidgetsTest {
protected:
    BillBoardTest() {
        m_Camera = world().CreateNode("Main Camera");
        // The tag marks this as the main camera. It stays at the origin unless a test moves it.
        m_Camera->SetTag("MainCamera");
        m_Camera->AddComponent<Camera>();
    }
    Node* m_Camera;
};

// Alpha is the squared distance over 10000, capped at 1: 50 away gives 2500 / 10000 = 0.25, as
// does (30, 0, 40); 10 away gives 0.01; 200 away would give 4 and is cut to 1. The marker straight
// above is the hard case for turning, as its direction is parallel to the up axis.
TEST_F(BillBoardTest, FacesAwayFromTheCameraAndFadesWithSquaredDistance) {
    struct Case {
        Vec3 position;
        float alpha;
    } cases[] = {
        {{0, 0, 50}, 0.25f}, {{30, 0, 40}, 0.25f}, {{0, 10, 0}, 0.01f}, {{0, 0, 200}, 1.0f}};
    for (const Case& c : cases) {
        // A new marker for each case, because the camera stands still here and an existing one
        // would not refresh.
        Node* marker = world().CreateNode("Marker");
        marker->GetTransform().SetPosition(c.position);
        auto* group = marker->AddComponent<CanvasGroup>();
        marker->AddComponent<BillBoard>();
        StepFrames(1);
        EXPECT_NEAR(group->Alpha(), c.alpha, 1e-5f);
        // With the camera at the origin, the marker's normalised position is the direction away
        // from it.
        const Vec3 away = glm::normalize(c.position);
        const Vec3 forward = marker->GetTransform().Forward();
        EXPECT_NEAR(glm::dot(forward, away), 1.0f, 1e-4f);
    }
}

TEST_F(BillBoardTest, RefreshesOnOddFramesOnlyWhenTheCameraMoved) {
    Node* marker = world().CreateNode("Marker");
    marker->GetTransform().SetPosition({0, 0, 50});
    auto* group = marker->AddComponent<CanvasGroup>();
    marker->AddComponent<BillBoard>();
    StepFrames(1); // frame 1: start
    // The steps below rely on this parity: frame 2 must be skipped and frame 3 must refresh.
    ASSERT_EQ(world().FrameCount() % 2, 1);
    m_Camera->GetTransform().SetPosition({0, 0, -50});
    StepFrames(1); // even frame: nothing
    EXPECT_NEAR(group->Alpha(), 0.25f, 1e-5f);
    // The camera is now 100 away, so 10000 / 10000 gives full alpha.
    StepFrames(1);
    EXPECT_NEAR(group->Alpha(), 1.0f, 1e-5f);
    // The marker moving alone does not refresh it: only the camera's motion counts.
    marker->GetTransform().SetPosition({0, 0, -45});
    // Two frames include an odd one. The distance is now 5, so a refresh would have dropped alpha
    // to 25 / 10000 = 0.0025.
    StepFrames(2);
    EXPECT_NEAR(group->Alpha(), 1.0f, 1e-5f);
}

TEST_F(SharedWidgetsTest, ScaleAnimGrowsFadesRestsAndStartsAgain) {
    Node* n = world().CreateNode("Marker");
    n->AddComponent<RectTransform>();
    auto* image = n->AddComponent<Image>();
    StepFrames(1);
    n->AddComponent<ScaleAnim>();
    RectTransform* rt = image->GetRectTransform();
    // No frame has run since the component was added, so the size of 20 is set on adding; the
    // range leaves room for a first growth step.
    EXPECT_GE(rt->Size().x, 20.0f);
    EXPECT_LT(rt->Size().x, 20.5f);
    // Growth steps every other frame until 0.6 s of frame time has been counted.
    ASSERT_TRUE(RunUntil([&] { return image->m_Color.a <= 0.0f; }, 120));
    EXPECT_GT(rt->Size().x, 30.0f);
    // Compared exactly: the rest has to bring back 20 itself, not a value near it.
    ASSERT_TRUE(RunUntil([&] { return rt->Size().x == 20.0f; }, 60));
    EXPECT_EQ(rt->Size(), Vec2(20, 20));
    // Disabled: the pulse stops where it is.
    StepFrames(4);
    n->SetActive(false);
    // Read after the node is disabled, so any difference below comes from frames in which it
    // should stand still.
    const Vec2 size = rt->Size();
    StepFrames(10);
    EXPECT_EQ(rt->Size(), size);
}

TEST_F(SharedWidgetsTest, TilingFollowsTheLocalScaleOnItsOwnMaterial) {
    auto shared = std::make_shared<Material>();
    Node* a = world().CreateNode("Road");
    a->AddComponent<MeshRenderer>()->m_Materials = {shared};
    a->AddComponent<TilingUpdate>();
    Node* b = world().CreateNode("Other");
    b->AddComponent<MeshRenderer>()->m_Materials = {shared};
    a->GetTransform().SetLocalScale({2, 1, 5});
    StepFrames(1);
    Material* own = a->GetComponent<MeshRenderer>()->SharedMaterial();
    EXPECT_NE(own, shared.get());
    // The tiling is the local scale's z and x, in that order: (2, 1, 5) gives (5, 2), and y plays
    // no part.
    EXPECT_EQ(own->FindTexture("_MainTex")->scale, Vec2(5, 2));
    // Writing the tiling gave the renderer's own copy a _MainTex entry. The shared material must
    // not gain one, or the other road user would be tiled too.
    EXPECT_EQ(shared->FindTexture("_MainTex"), nullptr);
}

} // namespace
} // namespace orvex::test
