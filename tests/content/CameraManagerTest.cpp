/*
 * Sends camera events through the framework to the camera manager, then checks the rig, the camera
 * component and the log. A configuration event has to come first: it selects the camera and sets
 * up the TBGisRoaming rig on which the later events act. World time moves only by stepped frames,
 * 60 to a second, so frame counts in the tests stand for durations. The last two tests leave the
 * camera manager out and drive LODManager, which gives each distance level its own
 * DynamicSceneManager. The two refresh streaming on opposite frames, the camera manager on odd
 * ones and LODManager on even ones.
 */
#include <content/StreamingTestSupport.h>
#include <physics/PhysicsFixtures.h>

#include <app/APIManager.h>
#include <content/CameraManager.h>
#include <content/LODManager.h>
#include <content/StreamedScene.h>
#include <content/TBGisRoaming.h>
#include <engine/gui/EventSystem.h>
#include <engine/input/Input.h>
#include <engine/physics/Layers.h>
#include <engine/render/RenderComponents.h>
#include <framework/QEventID.h>

#include <cmath>

namespace orvex::test {
namespace {

// Tolerance for positions and distances that were reached by adding up frame steps; values that
// are assigned directly are compared more strictly.
constexpr float EPS = 1e-3f;
using E = QEventIDCamera;

// The camera node carries the MainCamera tag so that it can serve as the main camera when a
// configuration names no node with a camera.
class CameraManagerTest : public StreamingFixture {
protected:
    // No configuration is sent here, so each test decides when the manager gets its camera and can
    // also examine the state before that.
    CameraManagerTest() {
        m_Mgr = XFramework::Create()->CreateManager<CameraManager>();
        m_CameraNode = world().CreateNode("Main Camera");
        m_CameraNode->SetTag("MainCamera");
        m_Camera = m_CameraNode->AddComponent<Camera>();
    }
    // Layer names are static state that outlives the world. Without the reset, the names one test
    // gives layers 8 and 9 would still be there for the next.
    ~CameraManagerTest() override { Layers::ResetToDefaults(); }

    // Handlers run before SendEvent returns: tests check their effects on the next line without
    // stepping a frame.
    void Send(E id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // Sends the configuration as a shared pointer and hands the same object back, since the
    // manager goes on using it: ResetCamera writes the yaw into it, and tests read that or change
    // a flag and apply it again. Null stands for a default configuration.
    std::shared_ptr<CameraConfig> Apply(std::shared_ptr<CameraConfig> c = nullptr) {
        if (!c) c = std::make_shared<CameraConfig>();
        Send(E::SetCameraConfig, Body(c));
        return c;
    }
    TBGisRoaming* Rig() { return m_Mgr->Rig(); }
    // Added to failed assertions, so that whatever the manager logged appears next to the
    // mismatch.
    std::string Dump() const {
        std::string out;
        for (auto& l : m_Log.Lines()) out += l.text + "\n";
        return out;
    }

    CameraManager* m_Mgr;
    Node* m_CameraNode;
    Camera* m_Camera;
};

// Two kinds of handler are told apart while there is no camera: those that log an error line and
// those that return silently. A body of the wrong type counts as a missing one and must not crash.
TEST_F(CameraManagerTest, HandlersBeforeAnyConfigurationLogAndDoNothing) {
    const std::string need = "Camera is null! Need set camera config first.";
    Send(E::ChangeScreenResolution, Body(Vec2(100, 100)));
    Send(E::MoveCameraToPositionZoom, MakeBody<CameraAnimationData>());
    Send(E::ResetCamera);
    EXPECT_EQ(m_Log.Count(need), 3u);
    Send(E::AddComponentToCamera, MakeBody<AddComponentData>());
    EXPECT_TRUE(m_Log.Contains(
        "Camera is null! Add component to camera failed! Need set camera config first."));
    // The next four events must add no line at all, so the total is compared rather than searching
    // for a text.
    size_t lines = m_Log.Lines().size();
    Send(E::SetCameraEnabled, Body(false));
    Send(E::SetCameraControlEnabled, Body(false));
    Send(E::MoveToLastCameraPosition);
    Send(E::InitCamera);
    EXPECT_EQ(m_Log.Lines().size(), lines);
    // An int in place of a configuration gives the same error as a null one.
    Send(E::SetCameraConfig, Body(7));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Camera config is null!"));
    Send(E::BindDynamicSceneManager, Body("no"));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Bind DynamicSceneManager is null"));
    // Without a rig the focus falls back to the origin.
    EXPECT_EQ(m_Mgr->GetFocusPosition(), Vec3(0.0f));
}

TEST_F(CameraManagerTest, ConfigurationSetsUpTheRigOnTheSceneCamera) {
    Layers::SetLayerName(8, "Terrain");
    Layers::SetLayerName(9, "Bridge");
    world().CreateNode("NoCamera");
    // Twice the design height of 1080, so sensitivities are scaled by 1080 / 2160 = 0.5: 0.2
    // becomes 0.1, 4 becomes 2 and 1 becomes 0.5. A drag over the same share of the screen then
    // has the same effect on either display.
    world().SetScreenSize(3840, 2160);
    auto c = std::make_shared<CameraConfig>();
    c->cameraObjName = "NoCamera"; // no camera there: the main camera
    c->designHeight = 1080;
    c->yawSensitivity = c->pitchSensitivity = 0.2f;
    c->pinchZoomSensitivity = 4;
    c->panningSensitivity = 1;
    // Zero would stop movement altogether at the lowest height; the rig raises it to 0.01.
    c->minSensitivityRatio = 0;
    c->nearClipPlane = 2;
    c->farClipPlane = 9000;
    c->collisionLayerMask = {"Terrain", "Bridge"};
    c->originalPosition = Vec3(10, 20, 30);
    c->originalPitch = 40;
    c->originalYaw = 50;
    Apply(c);
    ASSERT_EQ(m_Mgr->CurrentCamera(), m_Camera);
    TBGisRoaming* rig = Rig();
    ASSERT_NE(rig, nullptr);
    EXPECT_FLOAT_EQ(rig->yawSensitivity, 0.1f);
    EXPECT_FLOAT_EQ(rig->pitchSensitivity, 0.1f);
    EXPECT_FLOAT_EQ(rig->pinchZoomSensitivity, 2.0f);
    EXPECT_FLOAT_EQ(rig->panningSensitivity, 0.5f);
    EXPECT_FLOAT_EQ(rig->MinSensitivityRatio(), 0.01f);
    // Layers 8 and 9 give 0x100 | 0x200 = 0x300.
    EXPECT_EQ(rig->collisionLayerMask, 0x300u);
    EXPECT_EQ(m_Camera->m_NearClipPlane, 2.0f);
    EXPECT_EQ(m_Camera->m_FarClipPlane, 9000.0f);
    EXPECT_EQ(m_CameraNode->GetTransform().Position(), Vec3(10, 20, 30));
    EXPECT_EQ(rig->IdealPosition(), Vec3(10, 20, 30));
    EXPECT_FLOAT_EQ(rig->IdealPitch(), 40.0f);
    EXPECT_FLOAT_EQ(rig->IdealYaw(), 50.0f);

    // The same camera again, a display of the design height, another layer: the mask grows.
    world().SetScreenSize(1920, 1080);
    c = std::make_shared<CameraConfig>();
    c->cameraObjName = "Main Camera";
    c->yawSensitivity = 0.2f;
    c->collisionLayerMask = {"Water", "NoSuchLayer"};
    Apply(c);
    // Applying a configuration to the same camera keeps the rig component, so pointers to it stay
    // valid.
    EXPECT_EQ(Rig(), rig);
    EXPECT_FLOAT_EQ(rig->yawSensitivity, 0.2f);
    // Water is layer 4. The unknown name sets bit 31, the bit a shift by -1 selects when the count
    // is taken modulo 32. Bits 8 and 9 remain from the first configuration, because masks are
    // combined and not replaced.
    EXPECT_EQ(rig->collisionLayerMask, 0x300u | (1u << 4) | (1u << 31));
}

// The field of view is 60 * (height / width) / 0.5625, where 0.5625 is 1080 / 1920. For 1080 x
// 1920 that is 60 * 1.7778 / 0.5625 = 189.63; the result is not limited to a usable angle.
TEST_F(CameraManagerTest, ResolutionSetsTheFieldOfViewOfTheCameraAndItsChildren) {
    Apply();
    Node* child = world().CreateNode("Overlay", m_CameraNode);
    Camera* overlay = child->AddComponent<Camera>();
    // Inactive children must be updated too, or an overlay switched on later would show the old
    // field of view.
    child->SetActive(false);
    struct Case {
        Vec2 size;
        float fov;
    } cases[] = {{{1920, 1080}, 60.0f},
                 {{1080, 1920}, 189.6296f},
                 {{1280.7f, 720.2f}, 60.0f * (720.0f / 1280.0f) / 0.5625f}};
    // The third size is cut to whole pixels before the ratio is taken: 1280.7 x 720.2 counts as
    // 1280 x 720 and gives 60 again.
    for (const Case& c : cases) {
        Send(E::ChangeScreenResolution, Body(c.size));
        EXPECT_NEAR(m_Camera->m_FieldOfView, c.fov, 0.01f) << Dump();
        EXPECT_NEAR(overlay->m_FieldOfView, c.fov, 0.01f);
        EXPECT_EQ(world().ScreenWidth(), static_cast<int>(c.size.x));
    }
    // The check comes after the cut to whole pixels: 0.9 is positive but becomes 0, so the size is
    // refused and the width stays at the 1280 of the last case.
    Send(E::ChangeScreenResolution, Body(Vec2(0.9f, 1080)));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                               "ChangeScreenResolution : Width or Height must be greater than 0!"));
    EXPECT_EQ(world().ScreenWidth(), 1280);
}

// The host's resolution command: a size that is not positive in both directions is refused
// with one error line, and neither the screen nor any field of view changes.
TEST_F(CameraManagerTest, HostResolutionCommandRefusesSizesThatAreNotPositive) {
    APIManager* api = XFramework::Create()->CreateManager<APIManager>();
    ASSERT_TRUE(api);
    Apply();
    api->ExecuteCommand("10100#@1280#@720");
    ASSERT_EQ(world().ScreenWidth(), 1280);
    const float fov = m_Camera->m_FieldOfView;
    EXPECT_NEAR(fov, 60.0f, 0.01f);
    // Both sides negative is a case of its own: -1 / -1 is a positive ratio, so a check on the
    // ratio or the area alone would let it through.
    for (const char* command : {"10100#@0#@720", "10100#@1280#@0", "10100#@-1280#@720",
                                "10100#@1280#@-720", "10100#@-1#@-1"}) {
        SCOPED_TRACE(command);
        // Clearing per command makes the comparison below exact: one error line from this command,
        // neither none nor two.
        m_Log.Clear();
        api->ExecuteCommand(command);
        std::vector<std::string> errors;
        for (const auto& line : m_Log.Lines())
            if (line.level == LogLevel::Error) errors.push_back(line.text);
        EXPECT_EQ(errors, std::vector<std::string>{
                              "ChangeScreenResolution : Width or Height must be greater than 0!"});
        EXPECT_EQ(world().ScreenWidth(), 1280);
        EXPECT_EQ(world().ScreenHeight(), 720);
        // Compared without tolerance, because a refused size must leave the value unwritten, not
        // compute it again.
        EXPECT_EQ(m_Camera->m_FieldOfView, fov);
    }
}

// A tap is picked when the pointer is released no more than 8 pixels from where it went down.
// Picking also depends on a success callback being bound; the failure callback alone does not
// start it.
TEST_F(CameraManagerTest, TapsWithinEightPixelsPickTheObjectUnderThePointer) {
    // Without an event system the pointer counts as being over the UI, and no tap would reach the
    // scene.
    world().CreateNode("EventSystem")->AddComponent<UIEventSystem>();
    Node* ground = world().CreateNode("Ground");
    ground->AddComponent<MeshCollider>()->m_Mesh = MakeGround(1000);
    auto c = std::make_shared<CameraConfig>();
    c->originalPosition = Vec3(0, 100, 0);
    c->originalPitch = 90;
    // Raised together with the pitch, so that the limit cannot tilt the view away from straight
    // down.
    c->maxPitch = 90;
    Apply(c);
    StepFrames();
    int hits = 0, misses = 0;
    Node* hitNode = nullptr;
    Send(E::BindRaycastFailedAction,
         MakeBody<RaycastFailedAction>(RaycastFailedAction{[&] { ++misses; }}));
    Input& in = Input::Of(world());
    // Press and release fall in different frames, as the press has to be seen before it can end.
    // The two frames after the release give the pick time to run.
    auto tap = [&](Vec2 down, Vec2 up) {
        in.PointerDown(0, down.x, down.y);
        StepFrames();
        in.PointerMove(up.x, up.y);
        in.PointerUp(0, up.x, up.y);
        StepFrames(2);
    };
    tap(Vec2(960, 540), Vec2(960, 540));
    EXPECT_EQ(misses, 0); // no hit callback: nothing is picked
    Send(E::BindRaycastSucceesAction,
         MakeBody<RaycastSucceesAction>(RaycastSucceesAction{[&](const RaycastHit& h) {
             ++hits;
             hitNode = h.node.Get();
         }}));
    // 8 pixels still count as a tap; the 9 pixels of the next one do not and change neither
    // counter.
    tap(Vec2(960, 540), Vec2(968, 540));
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(hitNode, ground);
    tap(Vec2(960, 540), Vec2(969, 540));
    EXPECT_EQ(hits, 1);
    tap(Vec2(100, 100), Vec2(100, 100)); // off the ground? still inside it: a hit
    EXPECT_EQ(hits, 2);
    // The inactive collider no longer takes the ray, so the same tap now reports a miss.
    ground->SetActive(false);
    tap(Vec2(960, 540), Vec2(960, 540));
    EXPECT_EQ(misses, 1);
    Send(E::BindRaycastSucceesAction, Body(3)); // anything else clears it
    // The ground is still inactive, so a pick would raise misses to 2. It stays at 1 because
    // clearing the success callback stops picking altogether.
    tap(Vec2(960, 540), Vec2(960, 540));
    EXPECT_EQ(misses, 1);
}

// A zoom fly first backs off, then crosses, then closes in, taking 30, 18 and 30 frames. The
// back-off is the smaller of the distance to the target and maxZoomDistance: with the target 30
// units ahead, 64 becomes 30 and 20 stays 20.
TEST_F(CameraManagerTest, FliesSaveTheirRequestAndZoomBacksOffAtMostTheDistance) {
    Apply(); // camera at the origin looking along +Z
    StepFrames();
    struct Case {
        float maxZoom, expected;
    } cases[] = {{64, 30}, {20, 20}};
    for (const Case& c : cases) {
        auto fly = std::make_shared<CameraAnimationData>();
        fly->position = Rig()->IdealPosition() + Vec3(0, 0, 30) -
                        m_CameraNode->GetTransform().Position() +
                        m_CameraNode->GetTransform().Position();
        fly->position = m_CameraNode->GetTransform().Position() + Vec3(0, 0, 30);
        fly->distance = 10;
        fly->maxZoomDistance = c.maxZoom;
        Send(E::MoveCameraToPositionZoom, Body(fly));
        // The limited value is written back into the request itself, so a request object used
        // again carries the smaller number.
        EXPECT_NEAR(fly->maxZoomDistance, c.expected, EPS);
        Vec3 start = Rig()->IdealPosition();
        StepFrames(30);
        EXPECT_NEAR(start.z - Rig()->IdealPosition().z, c.expected, 0.01f);
        // The 18 frames across and the 30 closing in, which end this fly before the next case
        // starts from where it stopped.
        StepFrames(48);
        EXPECT_EQ(m_Mgr->LastCameraPositionData(), fly);
    }
    auto direct = std::make_shared<CameraAnimationData>();
    direct->position = Vec3(500, 0, 0);
    direct->time = 0.2f;
    // Keeps this fly out of the saved position, so the return below still goes to the last zoom
    // request.
    direct->bSaveData = false;
    Send(E::MoveCameraToPositionDirectly, Body(direct));
    StepFrames(12);
    EXPECT_NEAR(Rig()->IdealPosition().x, 500.0f, EPS);
    EXPECT_NE(m_Mgr->LastCameraPositionData(), direct);

    // Back to the last saved request, over one second whatever its time said.
    int finished = 0;
    // The manager holds the request that was sent and not a copy, so an action set now is the one
    // that runs.
    m_Mgr->LastCameraPositionData()->onFinished = [&] { ++finished; };
    Send(E::MoveToLastCameraPosition);
    StepFrames(59);
    EXPECT_EQ(finished, 0);
    StepFrames(1);
    EXPECT_EQ(finished, 1);
}

// Reset turns the configured yaw into the range around zero, 270 becoming -90, and stores it in
// the shared configuration as well as in the rig.
TEST_F(CameraManagerTest, ResetWritesSignedAnglesBackAndGlidesHome) {
    auto c = std::make_shared<CameraConfig>();
    c->originalPosition = Vec3(1, 2, 3);
    c->originalYaw = 270;
    c->originalPitch = 30;
    Apply(c);
    StepFrames();
    Rig()->SetIdealPosition(Vec3(100, 0, 0));
    Send(E::ResetCamera);
    EXPECT_FLOAT_EQ(c->originalYaw, -90.0f);
    EXPECT_FLOAT_EQ(Rig()->IdealYaw(), -90.0f);
    EXPECT_EQ(Rig()->IdealPosition(), Vec3(1, 2, 3));
    c->clampYawAngle = true;
    Apply(c);
    Send(E::ResetCamera);
    // With the yaw clamp on, -90 lies below the configuration's default lower limit and ends at
    // -75.
    EXPECT_FLOAT_EQ(Rig()->IdealYaw(), -75.0f);

    Send(E::SetCameraControlEnabled, Body(false));
    EXPECT_FALSE(Rig()->IsEnabled());
    Send(E::SetCameraEnabled, Body(false));
    EXPECT_FALSE(m_CameraNode->ActiveSelf());
    // The node is inactive at this point; the manager still reaches it and can switch it back on.
    Send(E::SetCameraEnabled, Body(true));
    auto add = std::make_shared<AddComponentData>();
    Send(E::AddComponentToCamera, Body(add));
    EXPECT_TRUE(m_Log.Contains("Type asigned is null"));
    add->type = ComponentType::Of<LineRenderer>();
    Component* got = nullptr;
    add->OnAdded = [&](Component* comp) { got = comp; };
    Send(E::AddComponentToCamera, Body(add));
    // The second request finds the component already there: the node keeps one LineRenderer, and
    // OnAdded reports that one.
    Send(E::AddComponentToCamera, Body(add));
    EXPECT_EQ(got, m_CameraNode->GetComponent<LineRenderer>());
    EXPECT_EQ(m_CameraNode->GetComponents<LineRenderer>().size(), 1u);
}

// The height within the range gives a ratio r from 0 at the bottom to 1 at the top. It raises the
// lowest pitch from minPitch to maxPitch and shrinks the sideways widening of the range to
// nothing. The box here is centre and half size, so y runs from 0 to 200.
TEST_F(CameraManagerTest, PitchFloorAndRangeFollowTheHeight) {
    auto c = std::make_shared<CameraConfig>();
    c->updatePitchByPosY = true;
    c->clampPitchAngle = true;
    c->clampRange = true;
    c->range = BoundsData(Vec3(0, 100, 0), Vec3(500, 100, 500));
    c->minPitch = 10;
    c->maxPitch = 80;
    c->originalPitch = 45;
    c->originalPosition = Vec3(0, 0, 0); // the bottom: r = 0
    Apply(c);
    StepFrames(2);
    // The widening at the bottom: the full height of 200 times tan 30 degrees, about 115.5, so x
    // and z reach 615.5 while y keeps its 100.
    float w = 200.0f * std::tan(glm::radians(30.0f));
    EXPECT_FLOAT_EQ(Rig()->minPitch, 10.0f);
    EXPECT_NEAR(Rig()->range.Extents().x, 500.0f + w, 0.01f);
    EXPECT_NEAR(Rig()->range.Extents().z, 500.0f + w, 0.01f);
    EXPECT_FLOAT_EQ(Rig()->range.Extents().y, 100.0f);

    Rig()->SetIdealPosition(Vec3(0, 200, 0)); // the top: r = 1
    StepFrames();
    EXPECT_FLOAT_EQ(Rig()->minPitch, 80.0f);
    // The floor lifts the current pitch as well: 45 is below the new minimum of 80.
    EXPECT_FLOAT_EQ(Rig()->IdealPitch(), 80.0f);
    EXPECT_NEAR(Rig()->range.Extents().x, 500.0f, 0.01f);
}

// Blocks are 2000 units wide and counted from 1, so x = 1000 is in block 1 and x = 3000 in block
// 2. Each step moves exactly one block on.
TEST_F(CameraManagerTest, StreamingRefreshRunsOnOddFramesWithTheFocus) {
    InitCached({MakeBlockField(4)});
    auto c = std::make_shared<CameraConfig>();
    c->originalPosition = Vec3(1000, 500, 1000);
    Apply(c);
    Send(E::BindDynamicSceneManager, DynamicSceneManager::AsBody(m_Manager));
    EXPECT_EQ(m_Mgr->BoundDynamicSceneManager(), m_Manager);
    StepFrames();
    int64_t lastFrame = world().FrameCount();
    for (int i = 0; i < 4; ++i) {
        Rig()->SetIdealPosition(Vec3(1000 + 2000.0f * (i + 1), 500, 1000));
        StepFrames();
        // An odd frame sees the new position, block i + 2. An even frame skips the refresh and
        // keeps the previous step's block, i + 1.
        int expectedX = world().FrameCount() % 2 ? i + 2 : i + 1;
        EXPECT_EQ(m_Manager->LastX(), expectedX) << "frame " << world().FrameCount();
    }
    (void)lastFrame;
}

// The sample scene streams itself: camera config applied, blocks in reach loaded, and a pan
// across a block boundary loads the blocks ahead and unloads those behind, in the log.
TEST_F(CameraManagerTest, AStreamedSceneLoadsAndFollowsThePan) {
    // Takes the fixture's camera out of the lookup by tag, so that the scene has to provide the
    // main camera.
    m_CameraNode->SetTag("Untagged");
    bool loaded = false;
    XResourceManager::Instance()->LoadSceneAsync("Empty", [&] { loaded = true; });
    ASSERT_TRUE(RunUntil([&] { return loaded; }, 60));
    Node* streaming = world().Find("Streaming");
    ASSERT_NE(streaming, nullptr);
    ASSERT_NE(streaming->GetComponent<StreamedScene>(), nullptr) << Dump();
    ASSERT_TRUE(RunUntil([&] { return m_Mgr->BoundDynamicSceneManager() != nullptr; }, 60))
        << Dump();
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Info, "Streamed scene loaded: 36 objects in 7 x 7 blocks"));
    ASSERT_NE(m_Mgr->CurrentCamera(), nullptr);
    EXPECT_EQ(m_Mgr->CurrentCamera()->GetNode()->Name(), "Main Camera");
    StepFrames(2);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info,
                               "Streaming block (1, 1): 9 blocks in reach, 9 entered (4 "
                               "objects load), 0 left (0 objects unload)"));
    Input& in = Input::Of(world());
    in.PointerDown(0, 1500, 540);
    StepFrames();
    // Ten moves of 120 pixels to the left, one a frame, push the camera towards +X and out of its
    // first block.
    for (int i = 1; i <= 10; ++i) {
        in.PointerMove(1500 - 120.0f * i, 540);
        StepFrames();
    }
    in.PointerUp(0, 300, 540);
    // One more second, in which the remaining motion and the streaming it causes can take place.
    StepFrames(60);
    EXPECT_GE(m_Log.Count("Streaming block ("), 2u);
    EXPECT_GE(m_Log.Count("objects unload)"), 1u);
    EXPECT_GT(m_Mgr->GetFocusPosition().x, 3000.0f);
}

// Changing level is tried once per interval, and what counts is the distance at that moment.
// Crossing a limit and coming back between two attempts therefore leaves the level and its
// callbacks alone.
TEST_F(StreamingFixture, LevelsSwitchByDistanceAtMostOncePerInterval) {
    Node* node = world().CreateNode("LOD");
    auto* lod = node->AddComponent<LODManager>();
    float distance = 50;
    Vec3 focus(1000, 0, 1000);
    std::vector<LODData> levels(3);
    // Out of order on purpose: the level with range 100 is levels[1] here but index 0 once sorted,
    // and its OnExit has to move with it.
    const float ranges[] = {500, 100, 2000};
    for (int i = 0; i < 3; ++i) {
        levels[i].maxRange = ranges[i];
        levels[i].arrayConfig = {"level_" + std::to_string(static_cast<int>(ranges[i]))};
    }
    int exits = 0;
    levels[1].OnExit = [&] { ++exits; };
    lod->Initialize(nullptr, nullptr, nullptr);
    EXPECT_TRUE(m_Log.Contains("arrayLODData is null"));
    lod->Initialize(
        &levels, [&] { return distance; }, [&] { return focus; });
    ASSERT_EQ(lod->Levels().size(), 3u);
    EXPECT_EQ(lod->Levels()[0].maxRange, 100.0f); // sorted before the managers are made
    EXPECT_EQ(node->GetComponents<DynamicSceneManager>().size(), 3u);
    struct Case {
        float distance;
        // A range excludes its own limit, so 100 already belongs to level 1. Beyond the last range
        // the last level stays in use.
        int level;
    } cases[] = {{50, 0}, {100, 1}, {499, 1}, {5000, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(lod->GetLODIndexByDistance(c.distance), c.level) << c.distance;
    EXPECT_EQ(lod->CurrentIndex(), 0);

    lod->SetSwitchInterValTime(2);
    StepFrames(121); // the first attempt, at 2 s, keeps level 0
    distance = 1000;
    StepFrames(60);
    distance = 50;
    // 60 + 59 = 119 frames since the last attempt, one short of the 120 that make up 2 s.
    StepFrames(59);
    EXPECT_EQ(lod->CurrentIndex(), 0); // crossed and came back within 2 s: no switch
    distance = 1000;
    StepFrames(121);
    EXPECT_EQ(lod->CurrentIndex(), 2);
    EXPECT_EQ(exits, 1); // level 0 left once
    lod->ChangeState(5);
    EXPECT_TRUE(m_Log.Contains("Index out of range. Length of LODData is 3"));

    // Levels whose ranges share an integer part never switch to each other.
    std::vector<LODData> close(2);
    close[0].maxRange = 100.2f;
    close[1].maxRange = 100.7f;
    lod->Initialize(
        &close, [&] { return 100.5f; }, [&] { return focus; });
    // 100.5 lies between 100.2 and 100.7, which selects index 1. The request for index 0 is then
    // ignored, as both ranges are 100 when cut to integers.
    EXPECT_EQ(lod->CurrentIndex(), 1);
    lod->ChangeState(0);
    EXPECT_EQ(lod->CurrentIndex(), 1);
    // Initializing again replaces the three managers of the first setup with two.
    EXPECT_EQ(node->GetComponents<DynamicSceneManager>().size(), 2u);
}

TEST_F(StreamingFixture, TheActiveLevelRefreshesOnEvenFrames) {
    Node* node = world().CreateNode("LOD");
    auto* lod = node->AddComponent<LODManager>();
    std::vector<LODData> levels(1);
    levels[0].maxRange = 1000;
    levels[0].arrayConfig = {"config_field"};
    levels[0].insideOffset = 1;
    Vec3 focus(1000, 0, 1000);
    lod->Initialize(
        &levels, [] { return 0.0f; }, [&] { return focus; });
    DynamicSceneManager* m = lod->LevelManager(0);
    ASSERT_NE(m, nullptr);
    // Starts the level's manager over with a block field from the cache, so that no load has to
    // finish before it can refresh.
    m->Reset(false);
    m->CacheSceneConfig("config_field", MakeBlockField(4));
    m->Initialize(std::vector<std::string>{"config_field"}, nullptr, nullptr);
    // At 60 frames a second five frames are 0.083 s and six are 0.1 s, so the delay ends with the
    // sixth.
    lod->SetUpdateDelayTime(0.09f); // six frames
    for (int i = 0; i < 8; ++i) {
        focus.x = 1000 + 2000.0f * (i + 1);
        StepFrames();
        if (i < 6) {
            // INT_MIN is the value from before the first refresh, which shows that none ran during
            // the delay.
            EXPECT_EQ(m->LastX(), INT_MIN) << "delayed " << i;
            continue;
        }
        // Two steps are left after the delay, one even and one odd, so both branches are checked
        // once.
        int64_t frame = world().FrameCount();
        if (frame % 2 == 0) EXPECT_EQ(m->LastX(), i + 2) << "frame " << frame;
        else EXPECT_NE(m->LastX(), i + 2) << "frame " << frame;
    }
}

} // namespace
} // namespace orvex::test
