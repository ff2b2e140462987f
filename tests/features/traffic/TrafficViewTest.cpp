// The traffic assurance view and its panel driven through their events and the panel's
// controls: the three kinds of line and the block signs drawn from a path's points, the list's
// entries growing and shrinking, the scene drop-down clearing the drawing, the back button, the
// current route's scrolling texture, closing, and the bad-input texts. The scene's streaming
// configurations are cached in the streaming manager, so each scene builds at once; the path
// nodes are put under the configuration's root the way the art lays them out.
#include <content/DynamicSceneManager.h>
#include <engine/gui/Font.h>
#include <engine/render/RenderComponents.h>
#include <features/traffic/TrafficAssuranceView.h>
#include <features/traffic/UI_TrafficAssurance.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/SceneType.h>
#include <framework/XFramework.h>
#include <support/BusRecorder.h>
#include <ui/BillBoard.h>
#include <ui/UITestSupport.h>
#include <ui/UI_Loading.h>

#include <gtest/gtest.h>

#include <cmath>

namespace orvex {
namespace {

using Points = std::vector<Vec3>;

// Builds the smallest scene that can stream: one root at unit scale holding one tile. Each call
// returns a new object, so SceneA and SceneB are cached with separate configurations.
std::shared_ptr<SceneConfig> Terrain() {
    auto config = std::make_shared<SceneConfig>();
    config->modelRoot = "Model";
    SceneObjectRootData ground;
    ground.objName = "Ground";
    ground.scale = Vec3(1);
    SceneObjectData tile;
    tile.assetName = "Tile";
    tile.scale = Vec3(1);
    ground.arraySceneObjectData = {tile};
    config->arraySceneObjectRootData = {ground};
    return config;
}

// Makes one entry of the scene drop-down. Each path becomes a pair of its name and a text derived
// from it, so "Full" gets a non-empty description and its list entry has something to grow by. The
// name must match the node that AddPath creates, or choosing the entry draws nothing.
TrafficAssuranceData Scene(const char* name, const char* config, std::vector<const char*> paths) {
    TrafficAssuranceData d;
    d.name = name;
    d.arraySceneConfig = {config};
    d.EachBlockRange = 1000;
    d.InsideOffset = 1;
    for (const char* p : paths) d.arrayPathData.push_back({p, std::string(p) + " 的说明文字"});
    return d;
}

// Sets up the world the view expects before any event is sent: templates, streaming manager,
// camera and cached scenes. Tests then call Open, add path nodes under the streamed root, and act
// through events or the panel's own controls. Results are read back from the view's lines and
// markers, the recorder and the log.
class TrafficViewTest : public test::UIFixture {
protected:
    TrafficViewTest() {
        // The loading panel comes from the shared sample templates, while the traffic panel below
        // is read from the project's assets, so its node paths and sizes are the real ones.
        UseSampleTemplate("UI_Loading");
        m_Loader->AddDescription(UI_TrafficAssurance::NAME,
                                 test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) +
                                                    "/traffic/UI_TrafficAssurance/"
                                                    "UI_TrafficAssurance.prefab.json"));
        std::string error;
        m_Font = Font::LoadFromFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, &error);
        // The entry heights are checked against PreferredHeight, which has to be above zero, so
        // text needs a usable default font before the panel is built.
        FontLibrary::SetDefault(m_Font);
        world().SetScreenSize(1920, 1080);
        Node* cameraNode = world().CreateNode("Main Camera");
        cameraNode->SetTag("MainCamera");
        cameraNode->AddComponent<Camera>();

        // The plan scene's templates: three lines with their own materials and the sign.
        for (const char* name :
             {TrafficAssuranceView::NODE_LINE_ORIGINAL, TrafficAssuranceView::NODE_LINE_NOW,
              TrafficAssuranceView::NODE_LINE_BLOCK}) {
            // Each template's material carries the template's name. DrawnLines reads that name
            // back to tell which of the three templates a drawn line was made from.
            auto* line = world().CreateNode(name)->AddComponent<LineRenderer>();
            line->m_Material = std::make_shared<Material>();
            line->m_Material->name = name;
        }
        world().CreateNode(TrafficAssuranceView::NODE_PATH_BLOCK);

        m_Streaming = world()
                          .CreateNode(TrafficAssuranceView::NODE_DYNAMIC_SCENE_MANAGER)
                          ->AddComponent<DynamicSceneManager>();
        // Only these two names are cached. A test that wants a scene which cannot be streamed uses
        // a name outside them, such as "Missing".
        m_Streaming->CacheSceneConfig("SceneA", Terrain());
        m_Streaming->CacheSceneConfig("SceneB", Terrain());

        m_View = XFramework::Create()->CreateView<TrafficAssuranceView>();
        m_Config = std::make_shared<TrafficAssuranceConfig>();
        // The first scene has three paths and the second has one, so switching between them shows
        // the list shrinking from 3 entries to 1. These are list entries only; no path node exists
        // until a test calls AddPath.
        m_Config->arrayData = {Scene("主线施工区", "SceneA", {"Full", "NowOnly", "OnePoint"}),
                               Scene("桥梁施工区", "SceneB", {"Detour"})};

        Node* recorder = world().CreateNode("Recorder");
        // The recorder has to outlive scene changes, since the counts cover the whole test.
        world().DontDestroyOnLoad(recorder);
        m_Recorder = recorder->AddComponent<test::EventRecorder>();
        // Count sees only the events listened to here. An event left out of this list counts as 0
        // however often it is sent, so a check on another event needs its id added first.
        for (EventKey id :
             {EventKey(QEventID::SendCommand), EventKey(QEventIDCamera::SetCameraConfig),
              EventKey(QEventID::ChangeSceneToTrafficAssurance),
              EventKey(QEventID::RefreshTrafficAssuranceView),
              EventKey(QEventID::ChangeTrafficAssurancePath),
              EventKey(QEventIDCamera::BindDynamicSceneManager)})
            m_Recorder->Listen(id);
    }
    // The default font is global state, so it is cleared before the fixture's own reference goes
    // and the next test starts without it.
    ~TrafficViewTest() override { FontLibrary::SetDefault(nullptr); }

    // Handlers run inside this call: several tests read the log or the drawing straight afterwards
    // without stepping a frame.
    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // Opens the plan, has its scene "loaded" and the panel finish loading.
    UI_TrafficAssurance* Open() {
        // The order matters. The view first takes the configuration and asks for its scene, the
        // success event then stands in for the finished load and makes the view set itself up, and
        // only after that is there a panel load to finish.
        Send(QEventID::OpenTrafficAssuranceView, Body(m_Config));
        Send(QEventID::OnChangeSceneSuccees, Body(SceneType::TrafficAssurance));
        m_Loader->Finish(world(), UI_TrafficAssurance::NAME);
        FinishLoadingPanels();
        // The panel can be null when set-up stopped early, so callers assert it before use.
        return m_View->Panel();
    }
    void FinishLoadingPanels() {
        // More than one load of the loading panel can be pending, so this repeats until Finish
        // reports that none is left.
        while (m_Loader->Finish(world(), UI_Loading::NAME)) {}
        StepFrames(1);
    }
    size_t Count(EventKey id) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& e : m_Recorder->events) n += e.id == id.id;
        return n;
    }
    // A path node under the scene's root: segments of named lines with their points in order.
    Node* AddPath(const std::string& name,
                  const std::vector<std::vector<std::pair<const char*, Points>>>& segments) {
        // Paths always go under SceneA's root, which exists only while that scene is streamed in.
        // Call this after Open, or after switching back to the first scene.
        Node* path = world().CreateNode(name, m_Streaming->GetRootObject("SceneA"));
        for (size_t s = 0; s < segments.size(); ++s) {
            Node* segment = world().CreateNode("Segment_" + std::to_string(s), path);
            for (const auto& [kind, points] : segments[s]) {
                // The line's node name selects its kind: "Original", "Now" or "Block".
                Node* line = world().CreateNode(kind, segment);
                // Points become child nodes P0, P1 and so on, and their order is the order of the
                // drawn positions. An empty list leaves a line node without children, which is the
                // case of a line with no points.
                for (size_t i = 0; i < points.size(); ++i)
                    world()
                        .CreateNode("P" + std::to_string(i), line)
                        ->GetTransform()
                        .SetPosition(points[i]);
            }
        }
        return path;
    }
    // Pairs the material's name with the positions. The defaulted equality lets a whole drawing be
    // compared at once, including the order of lines and of points.
    struct Drawn {
        std::string material;
        Points points;
        bool operator==(const Drawn&) const = default;
    };
    std::vector<Drawn> DrawnLines() const {
        std::vector<Drawn> out;
        for (const auto& ref : m_View->Lines()) {
            Node* n = ref.Get();
            // The view's list holds references, so nodes that are gone, destroyed or hidden are
            // skipped and only what is visible counts as drawn.
            if (!n || n->IsDestroyed() || !n->ActiveSelf()) continue;
            auto* l = n->GetComponent<LineRenderer>();
            out.push_back({l->m_Material ? l->m_Material->name : "", l->m_Positions});
        }
        return out;
    }
    // Heights follow the order of Rows, so index 0 is the first path of the current scene.
    std::vector<float> Heights(UI_TrafficAssurance* panel) const {
        std::vector<float> out;
        for (Toggle* row : panel->Rows())
            out.push_back(RectTransform::Of(row->GetNode())->Size().y);
        return out;
    }

    std::shared_ptr<Font> m_Font;
    // The raw pointers here are borrowed: the streaming manager and the recorder belong to nodes
    // in the world, the view to the framework.
    DynamicSceneManager* m_Streaming = nullptr;
    TrafficAssuranceView* m_View = nullptr;
    std::shared_ptr<TrafficAssuranceConfig> m_Config;
    test::EventRecorder* m_Recorder = nullptr;
};

// The template names double as the material names set in the fixture, so they can stand as the
// expected material in a Drawn.
constexpr const char* ORIGINAL = TrafficAssuranceView::NODE_LINE_ORIGINAL;
constexpr const char* NOW = TrafficAssuranceView::NODE_LINE_NOW;
constexpr const char* BLOCK = TrafficAssuranceView::NODE_LINE_BLOCK;

} // namespace

TEST_F(TrafficViewTest, OpeningLoadsThePlanSceneThenStreamsTheFirstSceneAndListsItsPaths) {
    UI_TrafficAssurance* panel = Open();
    ASSERT_TRUE(panel);
    // Counted once although the test itself reports the load as done: the request comes from the
    // view.
    EXPECT_EQ(Count(QEventID::ChangeSceneToTrafficAssurance), 1u);
    EXPECT_TRUE(m_View->IsInit());
    ASSERT_TRUE(m_View->ModelRoot());
    EXPECT_EQ(m_View->ModelRoot()->Name(), "SceneA");
    EXPECT_EQ(Count(QEventIDCamera::SetCameraConfig), 1u);
    EXPECT_EQ(Count(QEventIDCamera::BindDynamicSceneManager), 1u);
    // The templates are hidden once found.
    for (const char* name : {ORIGINAL, NOW, BLOCK, TrafficAssuranceView::NODE_PATH_BLOCK})
        EXPECT_FALSE(world().FindAny(name)->ActiveSelf()) << name;
    auto* loading = UI().GetUI<UI_Loading>();
    ASSERT_TRUE(loading && loading->Data());
    EXPECT_EQ(loading->Data()->content, TrafficAssuranceView::LOADING_CONTENT);
    ASSERT_EQ(panel->Rows().size(), 3u);
    EXPECT_EQ(panel->Rows()[0]->GetNode()->FindPath("Text_Name")->GetComponent<Text>()->GetText(),
              "Full");
    EXPECT_EQ(panel->Dropdown_Scene->Value(), 0);
}

TEST_F(TrafficViewTest, APathIsDrawnSegmentBySegmentWithSignsAtBothEndsOfALongerBlock) {
    ASSERT_TRUE(Open());
    // The lines differ in height, 3, 5 and 7, so a line drawn from the wrong point list cannot
    // compare equal by accident.
    const Points a = {Vec3(0, 3, 0), Vec3(100, 3, 0), Vec3(200, 3, 0)};
    const Points b = {Vec3(0, 5, 0), Vec3(100, 5, 50), Vec3(200, 5, 0)};
    const Points c = {Vec3(80, 7, 0), Vec3(120, 7, 0)};
    // Two segments: the first has all three kinds, the second only a current route that reuses the
    // first line's points. The expected result is therefore four lines in this order, with signs
    // at (80, 7, 0) and (120, 7, 0), the ends of the block.
    AddPath("Full", {{{"Original", a}, {"Now", b}, {"Block", c}}, {{"Now", a}}});
    AddPath("NowOnly", {{{"Now", a}}, {{"Now", b}}});
    AddPath("OnePoint", {{{"Original", a}, {"Block", {Vec3(50, 7, 0)}}}, {{"Original", {}}}});

    struct Case {
        const char* path;
        std::vector<Drawn> lines;
        Points markers;
    } cases[] = {
        {"Full", {{ORIGINAL, a}, {NOW, b}, {BLOCK, c}, {NOW, a}}, {c.front(), c.back()}},
        // Only current routes: one line per segment, no signs.
        {"NowOnly", {{NOW, a}, {NOW, b}}, {}},
        // A block of a single point is a line of one point without signs; a line without
        // points is still a line.
        {"OnePoint", {{ORIGINAL, a}, {BLOCK, {Vec3(50, 7, 0)}}, {ORIGINAL, {}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Send(QEventID::ChangeTrafficAssurancePath, Body(std::string(c.path)));
        StepFrames(1);
        EXPECT_EQ(DrawnLines(), c.lines);
        Points markers;
        // Markers are compared in order, the block's first point before its last. Each must also
        // carry a BillBoard.
        for (const auto& m : m_View->Markers()) {
            ASSERT_TRUE(m && m->ActiveSelf());
            EXPECT_TRUE(m->GetComponent<BillBoard>());
            markers.push_back(m->GetTransform().Position());
        }
        EXPECT_EQ(markers, c.markers);
    }
    // One path at a time: the earlier drawings are gone.
    size_t lineNodes = 0;
    // Drawn lines and templates both sit at the top level of the world. The last path, "OnePoint",
    // leaves 3 + 3 = 6 nodes; had the earlier drawings of 4 and 2 lines stayed, the count would be
    // 12.
    for (const auto& root : world().Roots())
        if (!root->IsDestroyed() && root->GetComponent<LineRenderer>()) ++lineNodes;
    EXPECT_EQ(lineNodes, 3u + 3u); // three templates, three lines of the last path

    // A path the scene lacks leaves the drawing in place.
    Send(QEventID::ChangeTrafficAssurancePath, Body(std::string("Nope")));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Path is not found! SceneA/Nope"));
    EXPECT_EQ(DrawnLines().size(), 3u);
}

TEST_F(TrafficViewTest, AnEntryGrowsByItsTextWhileOnAndTheNextOneShrinksItBack) {
    UI_TrafficAssurance* panel = Open();
    ASSERT_TRUE(panel);
    // Only "Full" gets a node, so the second entry below can be chosen without anything to draw.
    AddPath("Full", {{{"Now", {Vec3(0), Vec3(1)}}}});
    std::vector<Toggle*> rows = panel->Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Heights(panel), (std::vector<float>{80, 80, 80}));
    auto content = [&](size_t i) {
        return rows[i]->GetNode()->FindPath(UI_TrafficAssurance::PATH_SELECTED_CONTENT);
    };
    EXPECT_FALSE(content(0)->ActiveSelf());

    rows[0]->SetIsOn(true);
    // The text's height is read while its entry is on and then added to the base of 80. A text 40
    // high, for example, would make the entry 120 high while the others stay at 80.
    const float text0 = content(0)->GetComponent<Text>()->PreferredHeight();
    EXPECT_GT(text0, 0);
    EXPECT_EQ(Heights(panel), (std::vector<float>{80 + text0, 80, 80}));
    EXPECT_TRUE(content(0)->ActiveSelf());
    EXPECT_EQ(DrawnLines().size(), 1u);

    rows[1]->SetIsOn(true);
    const float text1 = content(1)->GetComponent<Text>()->PreferredHeight();
    EXPECT_EQ(Heights(panel), (std::vector<float>{80, 80 + text1, 80}));
    // Switching the second entry on switches the first one off, which is also what shrinks it back
    // to 80 and hides its text.
    EXPECT_FALSE(rows[0]->IsOn());
    EXPECT_FALSE(content(0)->ActiveSelf());
    // The second path is not in the scene: the first one's drawing stays.
    EXPECT_EQ(DrawnLines().size(), 1u);

    // From the first selection on, one entry stays on.
    rows[1]->SetIsOn(false);
    EXPECT_TRUE(rows[1]->IsOn());
}

TEST_F(TrafficViewTest, ChoosingAnotherSceneClearsThePathAndListsThatScenesPathsNoneOn) {
    UI_TrafficAssurance* panel = Open();
    ASSERT_TRUE(panel);
    // A block of two points gives one line and two signs, so both kinds of drawing are there to be
    // cleared.
    AddPath("Full", {{{"Block", {Vec3(0), Vec3(10)}}}});
    panel->Rows()[0]->SetIsOn(true);
    ASSERT_EQ(DrawnLines().size(), 1u);
    ASSERT_EQ(m_View->Markers().size(), 2u);

    panel->Dropdown_Scene->SetValue(1);
    FinishLoadingPanels();
    // The count covers the whole test, so this also shows that opening the plan sends no refresh;
    // only the drop-down does.
    EXPECT_EQ(Count(QEventID::RefreshTrafficAssuranceView), 1u);
    EXPECT_TRUE(DrawnLines().empty());
    EXPECT_TRUE(m_View->Markers().empty());
    ASSERT_TRUE(m_View->ModelRoot());
    EXPECT_EQ(m_View->ModelRoot()->Name(), "SceneB");
    // The list is rebuilt for the new scene, so the entries are fetched again instead of keeping
    // the earlier pointers.
    std::vector<Toggle*> rows = panel->Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0]->IsOn());
    EXPECT_EQ(Heights(panel), (std::vector<float>{80}));
    auto* loading = UI().GetUI<UI_Loading>();
    ASSERT_TRUE(loading && loading->Data());
    EXPECT_EQ(loading->Data()->content, "正在加载 : 桥梁施工区");
    // The new scene's list starts over: no entry has to stay on.
    rows[0]->SetIsOn(true);
    rows[0]->SetIsOn(false);
    EXPECT_TRUE(rows[0]->IsOn());
}

TEST_F(TrafficViewTest, BackOnlyAsksTheHostAndTheSlideSwapsTheButtons) {
    UI_TrafficAssurance* panel = Open();
    ASSERT_TRUE(panel);
    // Opening may already have sent commands, so the check is on the increase and not on a fixed
    // total.
    const size_t before = Count(QEventID::SendCommand);
    panel->Button_Back->m_OnClick.Invoke();
    ASSERT_EQ(Count(QEventID::SendCommand), before + 1);
    // This relies on the command being the last event recorded. If the button sent another
    // listened event after it, As would look at the wrong body.
    const auto* command = m_Recorder->events.back().body.As<APICommandData>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->command, APICommand::ResetTrafficAssurance);
    // The button does not close anything by itself; the view stays open until a close event
    // arrives.
    EXPECT_TRUE(m_View->IsInit());

    EXPECT_FALSE(panel->Button_Show->GetNode()->ActiveSelf());
    panel->Button_Hide->m_OnClick.Invoke();
    // Forty frames are about 0.67 seconds at the 60 frames per second the scrolling test counts
    // with, enough for the slide to reach its end position.
    StepFrames(40);
    EXPECT_FLOAT_EQ(panel->TrafficAssurance->AnchoredPosition().x,
                    UI_TrafficAssurance::POSITION_HIDE);
    EXPECT_TRUE(panel->Button_Show->GetNode()->ActiveSelf());
    EXPECT_FALSE(panel->Button_Hide->GetNode()->ActiveSelf());
    panel->Button_Show->m_OnClick.Invoke();
    StepFrames(40);
    EXPECT_FLOAT_EQ(panel->TrafficAssurance->AnchoredPosition().x,
                    UI_TrafficAssurance::POSITION_SHOW);
}

TEST_F(TrafficViewTest, TheCurrentRouteScrollsOnlyWhileAPathIsDrawnAndClosingClearsAll) {
    UI_TrafficAssurance* panel = Open();
    ASSERT_TRUE(panel);
    // This is the material the view scrolls, so the offset is read from it directly and not from a
    // drawn line.
    std::shared_ptr<Material> now = m_View->MaterialNow();
    ASSERT_TRUE(now);
    // Ten frames with the panel open but no path chosen: the offset must not move yet.
    StepFrames(10);
    EXPECT_FLOAT_EQ(now->textures[TrafficAssuranceView::MAIN_TEX].offset.x, 0);

    AddPath("Full", {{{"Now", {Vec3(0), Vec3(10)}}}});
    panel->Rows()[0]->SetIsOn(true);
    StepFrames(90);
    const Vec2 offset = now->textures[TrafficAssuranceView::MAIN_TEX].offset;
    // The offset falls by 1 each second and wraps. After 90 frames it would be -1.5, and fmod
    // keeps the sign, leaving -0.5. It thus stays above -1, which the next check confirms.
    EXPECT_NEAR(offset.x, std::fmod(-90.0 / 60.0, 1.0), 1e-3);
    EXPECT_GT(offset.x, -1.0f);
    EXPECT_FLOAT_EQ(offset.y, 0);

    Send(QEventID::CloseTrafficAssuranceView);
    StepFrames(1);
    EXPECT_FALSE(m_View->IsInit());
    EXPECT_TRUE(m_View->Lines().empty());
    EXPECT_FALSE(UI().GetUI<UI_TrafficAssurance>());
    // Closing also drops the streamed scene, and with it the path nodes added under its root.
    EXPECT_EQ(m_Streaming->GetRootObject("SceneA"), nullptr);
    // Nothing is drawn after closing.
    Send(QEventID::ChangeTrafficAssurancePath, Body(std::string("Full")));
    EXPECT_TRUE(m_View->Lines().empty());
}

TEST_F(TrafficViewTest, BadInputIsLoggedWithItsTextAndWhatCanBeShownIsShown) {
    // A plan scene without the current-route template stops before the panel opens.
    world().Destroy(world().FindAny(NOW));
    StepFrames(1);
    Send(QEventID::OpenTrafficAssuranceView, Body(m_Config));
    Send(QEventID::OnChangeSceneSuccees, Body(SceneType::TrafficAssurance));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "LineRenderer_Now is not found!"));
    // The loading panel may still be pending, so the check is only that the latest request is not
    // for the traffic panel.
    EXPECT_TRUE(m_Loader->pending.empty() ||
                m_Loader->pending.back()->name != UI_TrafficAssurance::NAME);
    EXPECT_FALSE(m_View->IsInit());

    // Opening without a configuration, and the panel opened with something else.
    Send(QEventID::OpenTrafficAssuranceView, Body());
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "TrafficAssuranceConfig is null!"));
    UI().OpenUI<UI_TrafficAssurance>(Body(std::string("x")));
    m_Loader->Finish(world(), UI_TrafficAssurance::NAME);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "TrafficAssuranceConfig data is null!"));
    auto* panel = UI().GetUI<UI_TrafficAssurance>();
    // Wrong data does not keep the panel from opening; it is logged and the panel comes up without
    // a path list.
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->Rows().size() <= 1u); // the template is left where it was
}

TEST_F(TrafficViewTest, AnUnknownSceneStreamsNothingAndSelectsNothingButTheListStillWorks) {
    // The view receives this same configuration object, so the change has to be made before Open.
    m_Config->arrayData[1].arraySceneConfig = {"Missing"};
    UI_TrafficAssurance* panel = Open();
    ASSERT_TRUE(panel);
    panel->Dropdown_Scene->SetValue(1);
    StepFrames(2);
    EXPECT_EQ(m_View->ModelRoot(), nullptr);
    ASSERT_EQ(panel->Rows().size(), 1u);
    // With no model root there is nowhere to look for the path, so the choice is ignored without
    // an error. That differs from a streamed scene that lacks the path, which logs "Path is not
    // found!".
    panel->Rows()[0]->SetIsOn(true);
    EXPECT_TRUE(DrawnLines().empty());
    EXPECT_FALSE(m_Log.Contains("Path is not found!"));
    // Back to the known scene: it streams again from the cache and its paths draw.
    panel->Dropdown_Scene->SetValue(0);
    StepFrames(1);
    ASSERT_TRUE(m_View->ModelRoot());
    // The path is added only now, because it needs the root that streaming the first scene again
    // has produced.
    AddPath("Full", {{{"Original", {Vec3(0), Vec3(5)}}}});
    panel->Rows()[0]->SetIsOn(true);
    EXPECT_EQ(DrawnLines().size(), 1u);
}

} // namespace orvex
