// The GIS view driven through its events and its panels: the streamed road's groups, the X-ray
// display of the pipelines (also for pieces streamed in later), fence mode and the scene kinds it
// ignores. The road's configuration is already cached in the streaming manager, so it builds at
// once; models are put under the placeholders the way the streaming attaches them.
#include <content/DynamicSceneManager.h>
#include <content/DynamicSceneObject.h>
#include <engine/input/Input.h>
#include <engine/render/RenderComponents.h>
#include <features/gis/GisView.h>
#include <features/gis/UI_GISProgress.h>
#include <features/gis/UI_Location.h>
#include <framework/APICommand.h>
#include <framework/GlobalSetting.h>
#include <framework/QEventID.h>
#include <framework/XFramework.h>
#include <support/BusRecorder.h>
#include <ui/UITestSupport.h>
#include <ui/UI_Loading.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Builds one root group with a placeholder per asset name, in list order, so a test can address a
// piece by its child index. Repeated names are kept: {"P", "P"} gives two separate pieces.
SceneObjectRootData ModelGroup(const char* name, std::vector<const char*> assets) {
    SceneObjectRootData g;
    g.objName = name;
    g.scale = Vec3(1);
    float x = 100;
    for (const char* a : assets) {
        SceneObjectData o;
        o.assetName = a;
        // x grows before it is used, so the first piece sits at 200, the second at 300 and so on;
        // no two pieces of a group share a position.
        o.position = Vec3(x += 100, 0, 0);
        o.scale = Vec3(1);
        g.arraySceneObjectData.push_back(o);
    }
    return g;
}

class GisViewTest : public test::UIFixture {
protected:
    // Sets up everything the view looks up when it opens: panel descriptions, a tagged camera, the
    // cached road and the config. No event is sent here, so each test decides when the view opens.
    GisViewTest() {
        UseSampleTemplate("UI_Loading");
        for (const char* name : {"UI_Location", "UI_Location3D", "UI_Video3D", "UI_GISProgress"})
            m_Loader->AddDescription(name,
                                     test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) + "/gis/" +
                                                        name + "/" + name + ".prefab.json"));
        Node* cameraNode = world().CreateNode("Main Camera");
        cameraNode->SetTag("MainCamera");
        cameraNode->AddComponent<Camera>();

        // modelRoot and the group names form the paths the tests use, such as "Model/GD". GD gets
        // two pieces so that one can be present before a mode switch and the other arrive after
        // it.
        auto road = std::make_shared<SceneConfig>();
        road->modelRoot = "Model";
        road->arraySceneObjectRootData = {ModelGroup("Terrains", {"T"}), ModelGroup("Road", {"R"}),
                                          ModelGroup("GD", {"P", "P"}), ModelGroup("WD", {"F"}),
                                          ModelGroup("JZ", {"B"})};
        m_Streaming = world()
                          .CreateNode(GisView::NODE_DYNAMIC_SCENE_MANAGER)
                          ->AddComponent<DynamicSceneManager>();
        // The key has to match the entry in arraySceneConfig below and the name passed to
        // GetRootObject in Group().
        m_Streaming->CacheSceneConfig("Road", road);

        m_View = XFramework::Create()->CreateView<GisView>();
        m_Config = std::make_shared<GisConfig>();
        m_Config->arraySceneConfig = {"Road"};
        m_Config->EachBlockRange = 2000;
        m_Config->InsideOffset = 1;
        m_Config->projectGroupData = std::make_shared<QueryAllUnitProjectInfoResponse>();

        // Only these three ids are recorded. The camera test depends on that: whatever is left
        // after dropping SendCommand must be a camera event.
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        for (EventKey id :
             {EventKey(QEventID::SendCommand), EventKey(QEventIDCamera::SetCameraConfig),
              EventKey(QEventIDCamera::MoveToLastCameraPosition)})
            m_Recorder->Listen(id);
        // The tap coordinates in the terrain test are screen positions for this size; changing it
        // moves the switch away from them.
        world().SetScreenSize(1920, 1080);
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // Opens the view and has its scene "loaded" as the given kind; panels finish loading.
    void Open(SceneType kind) {
        // The config has to reach the view before the scene result does. UI_Loading is left
        // pending, so tests that need the loading panel finish it themselves. The results of
        // Finish are not checked here; tests look at the panel pointers instead.
        Send(QEventID::OpenGisView, Body(m_Config));
        Send(QEventID::OnChangeSceneSuccees, Body(kind));
        m_Loader->Finish(world(), "UI_Location");
        m_Loader->Finish(world(), "UI_GISProgress");
    }
    // Press and release are stepped in separate frames, so the UI sees the pointer held for a
    // frame before it goes up.
    void Tap(Vec2 p) {
        Input::Of(world()).PointerDown(0, p.x, p.y);
        StepFrames(1);
        Input::Of(world()).PointerUp(0, p.x, p.y);
        StepFrames(1);
    }
    // The host commands sent so far, as "code" or "code#@argument".
    std::vector<std::string> HostCommands() const {
        // Keeps the order of sending. Only an int32 argument is appended, so command 10103 with 1
        // becomes "10103#@1", while a command with no argument, or one of another type, shows its
        // code alone.
        std::vector<std::string> out;
        for (const auto& e : m_Recorder->events) {
            if (e.id != static_cast<int32_t>(QEventID::SendCommand)) continue;
            const auto* c = e.body.As<APICommandData>();
            if (!c) continue;
            std::string text = std::to_string(static_cast<int32_t>(c->command));
            if (const int32_t* v = c->data.AsInt32()) text += "#@" + std::to_string(*v);
            out.push_back(text);
        }
        return out;
    }
    UI_Loading* LoadingPanel() { return UI().GetUI<UI_Loading>(); }
    // Valid only once the road is built: GetRootObject gives null before that, and this
    // dereferences it.
    Node* Group(const char* path) { return m_Streaming->GetRootObject("Road")->FindPath(path); }
    // A model the way the streaming attaches it under a placeholder of a group, with its
    // own material; optionally inactive.
    Material* AttachModel(const char* group, size_t index, bool active = true) {
        // The model becomes the placeholder's last child; PieceMaterial expects it at index 0, so
        // attach one model per placeholder. The returned pointer does not own the material and may
        // dangle once the view puts a copy in its slot.
        Node* placeholder = Group(group)->Child(index);
        Node* model = world().CreateNode("Model", placeholder);
        model->AddComponent<MeshRenderer>()->m_Materials.push_back(std::make_shared<Material>());
        model->SetActive(active);
        return Material0(model);
    }
    static Material* Material0(Node* model) {
        return model->GetComponent<MeshRenderer>()->m_Materials[0].get();
    }
    static Material* PieceMaterial(Node* group, size_t index) {
        return Material0(group->Child(index)->Child(0));
    }

    // Not owned by the fixture. Closing the view destroys the manager along with its node, so
    // don't use this pointer after CloseGisView.
    DynamicSceneManager* m_Streaming = nullptr;
    GisView* m_View = nullptr;
    // Shared with the view through the event body, so a test can change a field and send the same
    // object again.
    std::shared_ptr<GisConfig> m_Config;
    test::EventRecorder* m_Recorder = nullptr;
};

} // namespace

TEST_F(GisViewTest, OtherSceneKindsAreIgnored) {
    Open(SceneType::BIMBridge);
    EXPECT_FALSE(m_View->LocationPanel());
    EXPECT_FALSE(m_View->ProgressPanel());
    EXPECT_FALSE(m_View->RootPipeline());
    // The road is cached and would build at once if asked for, so null here means the view never
    // requested it.
    EXPECT_EQ(m_Streaming->GetRootObject("Road"), nullptr);
}

TEST_F(GisViewTest, XRayRestylesThePipelinesOnlyAndPiecesStreamedInLater) {
    // Before the model exists the switch does nothing, not even remember the mode.
    Send(QEventID::XRayPipeline, Body(int32_t(1)));
    EXPECT_FALSE(m_View->IsXRay());

    Open(SceneType::GIS);
    UI_GISProgress* progress = m_View->ProgressPanel();
    ASSERT_TRUE(progress && m_View->LocationPanel());
    ASSERT_TRUE(m_View->RootPipeline());
    AttachModel("Model/GD", 0, false); // inactive pieces are restyled too
    Material* fence = AttachModel("Model/WD", 0);
    // Copied by value, because the pointer check below would miss a shader changed in place on the
    // same material.
    const std::string fenceShader = fence->shader;

    // Materials are shared by the pieces of one archive, so the view restyles copies: look
    // them up again after each switch.
    progress->Toggle_Tunnel->SetIsOn(true);
    EXPECT_TRUE(m_View->IsXRay());
    EXPECT_EQ(PieceMaterial(Group("Model/GD"), 0)->shader, GisView::SHADER_XRAY);
    EXPECT_EQ(PieceMaterial(Group("Model/WD"), 0), fence);
    EXPECT_EQ(fence->shader, fenceShader);

    // A pipeline piece that arrives later takes the current mode.
    auto* later = Group("Model/GD")->Child(1)->GetComponent<DynamicSceneObject>();
    // The callback has to be set on the placeholder while its model is still absent; without it a
    // late piece would keep its own shader.
    ASSERT_TRUE(later && later->OnLoaded);
    AttachModel("Model/GD", 1);
    // Attaching the node does not notify anyone in this test, so the callback is called by hand
    // with the new model, as the last step of streaming it in.
    later->OnLoaded(Group("Model/GD")->Child(1)->Child(0));
    EXPECT_EQ(PieceMaterial(Group("Model/GD"), 1)->shader, GisView::SHADER_XRAY);

    progress->Toggle_Tunnel->SetIsOn(false);
    EXPECT_EQ(PieceMaterial(Group("Model/GD"), 0)->shader, GisView::SHADER_DIFFUSE);
    EXPECT_EQ(PieceMaterial(Group("Model/GD"), 1)->shader, GisView::SHADER_DIFFUSE);
}

TEST_F(GisViewTest, FenceModeSwapsTheGroupsShowsVideosAndHidesTheXRaySwitch) {
    Open(SceneType::GIS);
    UI_GISProgress* progress = m_View->ProgressPanel();
    UI_Location* location = m_View->LocationPanel();
    ASSERT_TRUE(progress && location);
    // The view starts with fence mode off.
    EXPECT_FALSE(Group("Model/WD")->ActiveSelf());
    EXPECT_TRUE(Group("Model/GD")->ActiveSelf());

    // On comes first because the view starts with the mode off; the second case then proves that
    // each change is undone.
    struct Case {
        bool fence;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fence ? "fence mode on" : "fence mode off");
        progress->Toggle_Fence->SetIsOn(c.fence);
        EXPECT_EQ(m_View->IsShowFence(), c.fence);
        EXPECT_EQ(Group("Model/WD")->ActiveSelf(), c.fence);
        EXPECT_EQ(Group("Model/GD")->ActiveSelf(), !c.fence);
        EXPECT_EQ(Group("Model/Road")->ActiveSelf(), !c.fence);
        // Terrain and the fixed buildings never switch.
        EXPECT_TRUE(Group("Model/Terrains")->ActiveSelf());
        EXPECT_TRUE(Group("Model/JZ")->ActiveSelf());
        EXPECT_EQ(location->IsVideoVisible(), c.fence);
        EXPECT_EQ(progress->Toggle_Tunnel->GetNode()->ActiveSelf(), !c.fence);
    }
}

TEST_F(GisViewTest, TheHostHearsReadyOnlyWhenTheLoadingPanelRunsOut) {
    Open(SceneType::GIS);
    ASSERT_TRUE(m_Loader->Finish(world(), UI_Loading::NAME));
    // Two checkpoints: after 60 frames the panel is still up and the host has heard nothing; after
    // 150 in all it is hidden and "1000" has been sent exactly once.
    StepFrames(60);
    ASSERT_TRUE(LoadingPanel());
    EXPECT_TRUE(LoadingPanel()->GetNode()->ActiveSelf());
    EXPECT_TRUE(HostCommands().empty());
    StepFrames(90);
    EXPECT_FALSE(LoadingPanel()->GetNode()->ActiveSelf());
    EXPECT_EQ(HostCommands(), (std::vector<std::string>{"1000"}));
}

TEST_F(GisViewTest, ClosingWhileLoadingHidesThePanelUntoldAndTearsTheOverviewDown) {
    Open(SceneType::GIS);
    ASSERT_TRUE(m_Loader->Finish(world(), UI_Loading::NAME));
    // Turns fence mode on so that the check after closing has something to see cleared.
    Send(QEventID::ShowFence, Body(int32_t(1)));
    StepFrames(30);
    ASSERT_TRUE(m_View->LocationPanel() && m_View->ProgressPanel());
    // Ref turns false when its node is destroyed, which makes the check after closing possible;
    // the raw m_Streaming pointer could not tell.
    Ref<Node> streamingNode(m_Streaming->GetNode());

    Send(QEventID::CloseGisView);
    EXPECT_FALSE(LoadingPanel()->GetNode()->ActiveSelf());
    // With the 30 frames before closing this makes 210, well past the 150 by which an undisturbed
    // panel has reported, so a ready command that was merely delayed would show up.
    StepFrames(180);
    EXPECT_TRUE(HostCommands().empty()) << ::testing::PrintToString(HostCommands());
    EXPECT_FALSE(LoadingPanel()->GetNode()->ActiveSelf());
    // Both panels closed, the streaming manager and its node gone, fence mode cleared.
    EXPECT_FALSE(UI().GetUI<UI_Location>());
    EXPECT_FALSE(UI().GetUI<UI_GISProgress>());
    EXPECT_FALSE(m_View->LocationPanel() || m_View->ProgressPanel() || m_View->StreamingManager());
    EXPECT_FALSE(streamingNode);
    EXPECT_FALSE(m_View->IsShowFence());
    EXPECT_FALSE(m_View->RootPipeline());

    // A loading panel opened later (by the next view) finishes normally.
    auto next = std::make_shared<UI_LoadingData>();
    int finished = 0;
    next->time = 1;
    // Captures a local by reference, so the panel has to finish within this test. Counting calls
    // also catches a callback that fires twice.
    next->OnFinish = [&] { ++finished; };
    UI().OpenUI(UI_Loading::NAME, Body(next), UILevel::Toast);
    StepFrames(70);
    EXPECT_EQ(finished, 1);
}

TEST_F(GisViewTest, TerrainFollowsItsSwitchAndTheHostsTerrainCommandSetsTheXRaySwitch) {
    Open(SceneType::GIS);
    StepFrames(1);
    Node* terrain = m_View->TerrainObj();
    ASSERT_TRUE(terrain);
    // The switch bar's "隐藏地形" (on hides the terrain).
    constexpr Vec2 TERRAIN_SWITCH{735, 1032};
    Tap(TERRAIN_SWITCH);
    EXPECT_FALSE(terrain->ActiveSelf());
    Tap(TERRAIN_SWITCH);
    EXPECT_TRUE(terrain->ActiveSelf());

    // The host's terrain command (2001) arrives as APIShowTerrain: 0 turns the X-ray switch on.
    struct Case {
        int32_t value;
        bool xray;
    } cases[] = {{0, true}, {1, false}, {0, true}};
    // Starting from off, the values 0, 1, 0 cover switching on, switching off and switching on
    // again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Send(QEventID::APIShowTerrain, Body(c.value));
        EXPECT_EQ(m_View->ProgressPanel()->Toggle_Tunnel->IsOn(), c.xray);
        EXPECT_EQ(m_View->IsXRay(), c.xray);
    }
    // The command moves only the X-ray switch; the terrain node stays as the last tap left it.
    EXPECT_TRUE(terrain->ActiveSelf());
}

TEST_F(GisViewTest, FullScreenFlagReachesTheHostWhenThePanelOpensAndOnEverySwitch) {
    // Set before opening, since the panel takes its initial toggle state from this setting and
    // reports it to the host.
    GlobalSetting::Of(world()).bFullScrene = 1;
    Open(SceneType::GIS);
    // The loading panel is never finished in this test, so "1000" does not appear in the list.
    EXPECT_EQ(HostCommands(), (std::vector<std::string>{"10103#@1"}));
    EXPECT_TRUE(m_View->ProgressPanel()->Toggle_FullScreen->IsOn());
    Send(QEventID::SwitchFullScreen, Body(int32_t(0)));
    EXPECT_EQ(GlobalSetting::Of(world()).bFullScrene, 0);
    EXPECT_EQ(HostCommands(), (std::vector<std::string>{"10103#@1", "10103#@0"}));
}

TEST_F(GisViewTest, CameraFliesBackOnlyWhenReturningToTheOverview) {
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "returning" : "entering");
        // Drops the events of the previous pass, including those from its close, so each pass
        // compares only its own.
        m_Recorder->events.clear();
        m_Config->moveToLastCameraPosition = back;
        Send(QEventID::OpenGisView, Body(m_Config));
        Send(QEventID::OnChangeSceneSuccees, Body(SceneType::GIS));
        std::vector<int32_t> camera;
        for (const auto& e : m_Recorder->events)
            if (e.id != static_cast<int32_t>(QEventID::SendCommand)) camera.push_back(e.id);
        // 6001 is expected on both entries; 6012 follows it only when the config asks to return.
        // The vector comparison checks the order as well.
        const std::vector<int32_t> expected =
            back ? std::vector<int32_t>{6001, 6012} : std::vector<int32_t>{6001};
        EXPECT_EQ(camera, expected);
        // Closes the view before the next pass opens it again, then completes the loads still
        // pending so none carry over into that pass.
        Send(QEventID::CloseGisView);
        m_Loader->FinishAll(world());
    }
}

} // namespace orvex
