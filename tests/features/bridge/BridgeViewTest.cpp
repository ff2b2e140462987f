// The bridge view driven through its events, the way the manager, the camera controller and the
// streaming reach it: progress colouring of the sample bridge model, picking, check mode,
// inspection marks and closing. The unit's streaming configuration is cached in the streaming
// manager, so it builds at once; bridge models are put under their placeholders the way the
// streaming attaches them, from the sample project's own template.
#include <content/CameraRecords.h>
#include <content/DynamicSceneManager.h>
#include <content/DynamicSceneObject.h>
#include <engine/core/Log.h>
#include <engine/physics/Layers.h>
#include <engine/physics/Physics.h>
#include <engine/render/Outline.h>
#include <engine/render/RenderComponents.h>
#include <features/bridge/BIMBridgeView.h>
#include <features/bridge/BridgePanelRecords.h>
#include <features/bridge/UI_Inspection3D.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/XFramework.h>
#include <support/BusRecorder.h>
#include <ui/UITestSupport.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Key shared by the cached SceneConfig and the config's assetName list. The two must match,
// otherwise the view's opening would not find the unit already cached in the streaming manager.
constexpr const char* UNIT = "Bridge_QLH";
// One name ties four things together: the placeholder's assetName, the loader's builder, the node
// looked up under BridgeRoot and the bim id in the summary response. Changing it in one place
// breaks the match between model and progress data.
constexpr const char* BRIDGE = "QLH_Left";

std::string Asset(const std::string& rel) {
    return test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) + "/bridge/" + rel);
}

// Builds the progress record of one component kind. The finished and total lists are independent,
// so a case can pass repeated numbers, or numbers missing from the total.
QueryProgressRateSummaryData Detail(BridgeUnitType type, std::vector<std::string> finished,
                                    std::vector<std::string> total) {
    QueryProgressRateSummaryData d;
    d.bridge_component_type = static_cast<int32_t>(type);
    d.bridge_component_number_finish = std::move(finished);
    d.bridge_component_number_total = std::move(total);
    return d;
}

// Fixture shared by the tests below. The constructor registers the models, cameras and streaming
// unit and starts the recorder, but opens nothing: a test calls Open() first, then StreamIn() and
// Summary() in whichever order it wants to examine.
class BridgeViewTest : public test::UIFixture {
protected:
    BridgeViewTest() {
        // Check mode puts the cloned beam and its steel on the layer with this name. Binding it to
        // 8 here is what lets the check mode test compare Layer() with 8.
        Layers::SetLayerName(8, BIMBridgeView::CHECK_LAYER_MASK);
        // The bridge is built straight from its builder in StreamIn(), while the steel and the
        // inspection mark are requested by the view and arrive when a test calls Finish or
        // FinishAll on the loader.
        m_Loader->AddDescription(BRIDGE, Asset("models/QLH_Left.prefab.json"));
        m_Loader->AddDescription("YZL_L_1", Asset("models/YZL_L_1.prefab.json"));
        m_Loader->AddDescription(BIMBridgeView::INSPECTION_MARK,
                                 Asset("UI_Inspection3D/UI_Inspection3D.prefab.json"));
        Node* cameraNode = world().CreateNode("Main Camera");
        cameraNode->SetTag("MainCamera");
        cameraNode->AddComponent<Camera>();
        // The check camera is known by its node name and the main camera by its tag, so both nodes
        // have to exist before the view opens.
        world().CreateNode(BIMBridgeView::CHECK_CAMERA_OBJECT_NAME)->AddComponent<Camera>();

        // A unit with two roots: "Bridges" holds the single placeholder that StreamIn() fills, and
        // "Terrains" is present but empty.
        auto unit = std::make_shared<SceneConfig>();
        unit->modelRoot = "Model";
        SceneObjectRootData bridges;
        bridges.objName = "Bridges";
        bridges.scale = Vec3(1);
        SceneObjectData placeholder;
        placeholder.assetName = BRIDGE;
        placeholder.position = Vec3(0, 0, 8);
        placeholder.scale = Vec3(1);
        bridges.arraySceneObjectData = {placeholder};
        SceneObjectRootData terrains;
        terrains.objName = "Terrains";
        terrains.scale = Vec3(1);
        unit->arraySceneObjectRootData = {bridges, terrains};
        // Kept in the fixture because a closing removes the streaming node together with its
        // cache, and Open() has to put the same unit into the new manager.
        m_Unit = unit;

        m_View = XFramework::Create()->CreateView<BIMBridgeView>();
        m_Config = std::make_shared<BIMBridgeConfig>();
        m_Config->assetName = {UNIT};
        m_Config->EachBlockRange = 500;
        m_Config->InsideOffset = 2;
        m_Config->projectData.unit_project_id = 101;
        m_Config->projectData.unit_project_name = "青龙河特大桥";

        // Only the ids listed here are recorded, so Count() and Last() say nothing about others.
        // Listening has to begin before the first Open(), because Tap() and TapNothing() fetch the
        // callbacks that the view sends while opening.
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        for (EventKey id :
             {EventKey(QEventID::SendCommand), EventKey(QEventID::ChangeFSMStateBIMBridge),
              EventKey(QEventID::QueryProjectInfoBridgeComponentRateDailyDetail),
              EventKey(QEventID::HideInfoPanel),
              EventKey(QEventID::RequestBridgeProgressRateSummary),
              EventKey(QEventIDCamera::BindRaycastSucceesAction),
              EventKey(QEventIDCamera::BindRaycastFailedAction),
              EventKey(QEventIDCamera::SetCameraEnabled)})
            m_Recorder->Listen(id);
        world().SetScreenSize(1920, 1080);
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // The streaming node goes with each closing; the next opening finds the unit cached.
    void Open() {
        // An existing manager is left alone, so opening again does not add a second one. The unit
        // is cached before the open event goes out, since the view looks for it while handling the
        // opening.
        if (!world().Find(BIMBridgeView::NODE_DYNAMIC_SCENE_MANAGER))
            world()
                .CreateNode(BIMBridgeView::NODE_DYNAMIC_SCENE_MANAGER)
                ->AddComponent<DynamicSceneManager>()
                ->CacheSceneConfig(UNIT, m_Unit);
        // Opening takes two events: the request with the config, then the notice that the scene
        // has changed. The closing test sends the first without the second to stand for a user who
        // leaves while loading.
        Send(QEventID::OpenBIMBridgeView, Body(m_Config));
        Send(QEventID::OnChangeSceneSuccees, Body(SceneType::BIMBridge));
    }
    // The bridge model streamed in: made from the template under its placeholder.
    Node* StreamIn() {
        // The placeholder hangs under the view's BridgeRoot, so Open() must have run. Each call
        // makes a new instance from the template and leaves an earlier one in place unless the
        // test destroys it.
        Node* placeholder = m_View->BridgeRoot()->FindChild(BRIDGE);
        EXPECT_TRUE(m_Loader->builders.count(BRIDGE));
        Node* model = m_Loader->builders[BRIDGE](world());
        model->SetParent(placeholder, false);
        auto* dso = placeholder->GetComponent<DynamicSceneObject>();
        // The view learns of a model through this callback. The model is parented first, so it
        // already has its place under the bridge when the view starts to colour it or to place
        // marks.
        if (dso->OnLoaded) dso->OnLoaded(model);
        return model;
    }
    void Summary(std::vector<QueryProgressRateSummaryData> details) {
        auto response = std::make_shared<QueryProgressRateSummaryResponse>();
        QueryProgressRateSummaryResult r;
        // This id comes back in the detail request after a pick, which is how the picking test
        // proves that the view remembers the project of the bridge a component belongs to.
        r.bridge_project_id = 5001;
        r.bridge_project_bim_id = BRIDGE;
        r.details = std::move(details);
        response->result = {r};
        Send(QEventID::OnBridgeProgressRateSummaryLoaded, Body(response));
    }
    // Finished: opaque and in the template's colour; unfinished: transparent white.
    static bool Finished(Node* unit) {
        // Shader and alpha decide here, the tint is not compared: an opaque white component also
        // counts as finished. A test that cares about the tint has to compare the colour itself.
        const Material* m = unit->GetComponent<MeshRenderer>()->m_Materials[0].get();
        return m->shader == BIMBridgeView::SHADER_DIFFUSE && m->color.a == 1.0f;
    }
    static bool Unfinished(Node* unit) {
        const Material* m = unit->GetComponent<MeshRenderer>()->m_Materials[0].get();
        return m->shader == BIMBridgeView::SHADER_TRANSPARENT && m->color == Vec4(1, 1, 1, 0.25f);
    }
    // Runs the callback the view bound last, in place of a real ray. After a closing the last
    // binding carries no action, so the assertion would fail. ASSERT leaves this helper only; the
    // calling test goes on.
    void Tap(Node* unit) {
        auto* action =
            m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::BindRaycastSucceesAction))
                ->body.As<RaycastSucceesAction>();
        ASSERT_TRUE(action && action->action);
        RaycastHit hit;
        hit.node = unit;
        hit.collider = unit->GetComponent<MeshCollider>();
        action->action(hit);
    }
    void TapNothing() {
        auto* action =
            m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::BindRaycastFailedAction))
                ->body.As<RaycastFailedAction>();
        ASSERT_TRUE(action && action->action);
        action->action();
    }
    size_t Count(EventKey key) const { return m_Recorder->Count(key.id); }

    // As a member it exists before the constructor body runs, so messages logged while the view is
    // created are captured too.
    CaptureLogSink m_Log;
    std::shared_ptr<SceneConfig> m_Unit;
    // Not owned: the view is created by the framework, and the fixture just keeps the pointer.
    BIMBridgeView* m_View = nullptr;
    std::shared_ptr<BIMBridgeConfig> m_Config;
    test::EventRecorder* m_Recorder = nullptr;
};

} // namespace

TEST_F(BridgeViewTest, ColouringFollowsTheSummaryWhicheverArrivesFirst) {
    Open();
    ASSERT_TRUE(m_View->IsInit());
    ASSERT_TRUE(m_View->BridgeRoot());
    // Opening asks for the summary by itself, and exactly once; the tests answer that request
    // through Summary().
    EXPECT_EQ(Count(QEventID::RequestBridgeProgressRateSummary), 1u);

    // Three of five piles finished; the deck ("QM") waits for the whole bridge.
    Summary({Detail(BridgeUnitType::ZJ, {"ZJ-0-1", "ZJ-0-2", "ZJ-1-1"},
                    {"ZJ-0-1", "ZJ-0-2", "ZJ-1-1", "ZJ-1-2", "ZJ-2-1"})});
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "Bridge model has not been loaded! QLH_Left"));
    // The summary came first and was kept despite the warning: streaming in the model is enough to
    // colour it, with no second response. Kinds the summary does not mention, such as CT and YZL,
    // show as unfinished.
    Node* model = StreamIn();
    for (const char* done : {"ZJ/ZJ-0-1", "ZJ/ZJ-0-2", "ZJ/ZJ-1-1"})
        EXPECT_TRUE(Finished(model->FindPath(done))) << done;
    // Each renderer got its own material: the piles share one in the template.
    for (const char* open : {"ZJ/ZJ-1-2", "ZJ/ZJ-2-1", "CT/CT-1", "QM/QM-1", "YZL_L/1-1"})
        EXPECT_TRUE(Unfinished(model->FindPath(open))) << open;
}

TEST_F(BridgeViewTest, ColouringRules) {
    // One row of the table: what the summary reports, the node paths expected in either style, and
    // the error messages. The errors are compared by number as well as by text, so an extra error
    // fails the case.
    struct Case {
        const char* name;
        std::vector<QueryProgressRateSummaryData> details;
        std::vector<const char*> finished;
        std::vector<const char*> unfinished;
        std::vector<const char*> errors;
    };
    // In the second case TS has 2 of 2 and GL 0 of 0, so the deck turns finished, yet GL-1 itself
    // stays unfinished because no list names it. In the third, 1 of 2 beams is done, which keeps
    // the deck unfinished.
    const std::vector<Case> cases = {
        {"every list empty: trivially complete, but the deck stays unfinished",
         {Detail(BridgeUnitType::ZJ, {}, {}), Detail(BridgeUnitType::QM, {}, {})},
         {},
         {"QM/QM-1", "QM/QM-8", "ZJ/ZJ-0-1"},
         {}},
        {"every kind complete: the deck shows finished",
         {Detail(BridgeUnitType::TS, {"TS-0", "TS-8"}, {"TS-0", "TS-8"}),
          Detail(BridgeUnitType::GL, {}, {})},
         {"QM/QM-1", "QM/QM-8", "TS/TS-0", "TS/TS-8"},
         {"GL/GL-1"},
         {}},
        {"a precast number in two groups marks the first group's beam only",
         {Detail(BridgeUnitType::YZL, {"1-1"}, {"1-1", "1-2"})},
         {"YZL_L/1-1"},
         {"YZL_R/1-1", "YZL_L/1-2", "QM/QM-1"},
         {}},
        {"unknown and repeated numbers are logged, the rest still applies",
         {Detail(BridgeUnitType::DZ, {"DZ-9-9", "DZ-1-1", "DZ-1-1"}, {"DZ-1-1"})},
         {"DZ/DZ-1-1"},
         {"DZ/DZ-1-2"},
         {"Can not find child QLH_Left/DZ/DZ-9-9", "QLH_Left/DZ/DZ-1-1 has been added already!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Node* model = StreamIn();
        // Drops what opening, streaming and earlier cases logged, so the error count below belongs
        // to this summary alone.
        m_Log.Clear();
        Summary(c.details);
        for (const char* p : c.finished) EXPECT_TRUE(Finished(model->FindPath(p))) << p;
        for (const char* p : c.unfinished) EXPECT_TRUE(Unfinished(model->FindPath(p))) << p;
        EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), c.errors.size());
        for (const char* e : c.errors) EXPECT_TRUE(m_Log.Contains(LogLevel::Error, e)) << e;
        // Closing between cases makes the next Open() start with a new streaming node and a new
        // model, so colours from one case cannot leak into the next.
        Send(QEventID::CloseBIMBridgeView);
    }
}

TEST_F(BridgeViewTest, ModelBeforeSummaryWaitsAndAnUnfinishedColourStaysWhite) {
    Open();
    Node* model = StreamIn();
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning,
                               "Bridge progress data has not been loaded yet! QLH_Left"));
    Node* cap = model->FindPath("GL/GL-1");
    // Guards the test itself: if the template's cap were white already, the later check that its
    // colour stays white would prove nothing.
    ASSERT_NE(cap->GetComponent<MeshRenderer>()->m_Materials[0]->color, Vec4(1.0f));
    Summary({Detail(BridgeUnitType::GL, {}, {"GL-1"})});
    EXPECT_TRUE(Unfinished(cap));
    // Finished later: opaque again, but the colour made white stays white.
    Summary({Detail(BridgeUnitType::GL, {"GL-1"}, {"GL-1"})});
    const Material* m = cap->GetComponent<MeshRenderer>()->m_Materials[0].get();
    EXPECT_EQ(m->shader, BIMBridgeView::SHADER_DIFFUSE);
    // Traced through: the template's tint becomes (1, 1, 1, 0.25) at 0 of 1, then (1, 1, 1, 1) at
    // 1 of 1. Only the alpha comes back, since the tint was overwritten.
    EXPECT_EQ(m->color, Vec4(1.0f));
    // A model streamed in again is coloured again, from the summary kept for its bridge.
    Node* again = StreamIn();
    // The two summaries differ on GL-1, first 0 of 1 and then 1 of 1. The new model is expected to
    // look as the first one described it.
    EXPECT_TRUE(Unfinished(again->FindPath("GL/GL-1")));
}

TEST_F(BridgeViewTest, PickingOutlinesAndAsksForTheDetailOnce) {
    Open();
    Node* model = StreamIn();
    // The lists are empty because colours do not matter here; the summary is sent for the project
    // id that the detail request must carry.
    Summary({Detail(BridgeUnitType::ZJ, {}, {})});
    const EventKey query = QEventID::QueryProjectInfoBridgeComponentRateDailyDetail;

    Node* beam = model->FindPath("YZL_R/2-1");
    Tap(beam);
    // Has to stop the test on failure, because the next line dereferences the last recorded
    // request.
    ASSERT_EQ(Count(query), 1u);
    auto* data = m_Recorder->Last(query.id)->body.As<UI_BridgeInfoData>();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->unitTransform.Get(), beam);
    EXPECT_EQ(data->bridge_component_project_id_union, 5001);
    // The kind is read from the parent node's name, and the side does not matter: YZL_R gives YZL.
    // The number is the node's own name.
    EXPECT_EQ(data->bridge_component_type, BridgeUnitType::YZL);
    EXPECT_EQ(data->bridge_component_number, "2-1");
    OutlineMarker* marker = beam->GetComponent<OutlineMarker>();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->m_ColorIndex, 1);

    Tap(beam); // the same component again: nothing
    EXPECT_EQ(Count(query), 1u);

    Node* pier = model->FindPath("DZ/DZ-3-2");
    Tap(pier);
    EXPECT_EQ(Count(query), 2u);
    EXPECT_EQ(m_Recorder->Last(query.id)->body.As<UI_BridgeInfoData>()->bridge_component_type,
              BridgeUnitType::DZ);
    // Removing a marker takes effect when the frame ends, so the old outline is checked after one
    // step.
    StepFrames(1);
    EXPECT_FALSE(beam->GetComponent<OutlineMarker>());
    EXPECT_TRUE(pier->GetComponent<OutlineMarker>());

    TapNothing();
    StepFrames(1);
    EXPECT_FALSE(pier->GetComponent<OutlineMarker>());
    // Exactly one in the whole test: moving from the beam to the pier did not hide the panel, the
    // tap on nothing did.
    EXPECT_EQ(Count(QEventID::HideInfoPanel), 1u);
    EXPECT_FALSE(m_View->LastUnitSelected());

    // A node whose parent is not a kind code: logged, no request.
    Node* point = model->FindPath("PilePoint/P0");
    // Tap() passes the node's MeshCollider in the hit, so the point is given one before it can
    // stand for a picked component.
    point->AddComponent<MeshCollider>();
    Tap(point);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Can not parse unit type! PilePoint"));
    EXPECT_EQ(Count(query), 2u);
}

TEST_F(BridgeViewTest, CheckModeShowsTheBeamAloneWithItsSteel) {
    Open();
    Node* model = StreamIn();
    // The beam is finished on purpose: the clone is shown in the unfinished style, so the two can
    // be told apart if they ever shared a material.
    Summary({Detail(BridgeUnitType::YZL, {"3-2"}, {"3-2"})});
    Camera* checkCamera = m_View->CheckCamera();
    ASSERT_TRUE(checkCamera);
    EXPECT_FALSE(checkCamera->GetNode()->ActiveSelf());

    Node* beam = model->FindPath("YZL_L/3-2");
    auto data = std::make_shared<UI_BridgeInfoData>();
    data->unitTransform = beam;
    data->bridge_component_type = BridgeUnitType::YZL;
    Send(QEventID::EnableCheckMode, Body(data));

    // Check mode takes over from the normal camera control, which is switched off on entering and
    // on again when leaving.
    EXPECT_EQ(
        *m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::SetCameraEnabled))->body.AsBool(),
        false);
    EXPECT_TRUE(checkCamera->GetNode()->ActiveSelf());
    Node* clone = m_View->CloneModel();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->Layer(), 8);
    EXPECT_EQ(clone->GetTransform().Position(), beam->GetTransform().Position());
    EXPECT_TRUE(Unfinished(clone));
    EXPECT_TRUE(Finished(beam)) << "the clone's restyling must not reach the beam";
    EXPECT_EQ(m_Loader->requested.back(), "YZL_L_1");

    // Entering check mode only requests the steel; it appears once the loader finishes, and is
    // then placed where the clone stands.
    ASSERT_TRUE(m_Loader->Finish(world(), "YZL_L_1"));
    Node* steel = m_View->SteelModel();
    ASSERT_TRUE(steel);
    EXPECT_EQ(steel->Layer(), 8);
    EXPECT_EQ(steel->GetTransform().Position(), clone->GetTransform().Position());

    Send(QEventID::DisableCheckMode);
    StepFrames(1);
    EXPECT_EQ(
        *m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::SetCameraEnabled))->body.AsBool(),
        true);
    EXPECT_FALSE(checkCamera->GetNode()->ActiveSelf());
    EXPECT_FALSE(m_View->CloneModel());
    EXPECT_FALSE(m_View->SteelModel());

    // Leaving before the steel arrives cancels its load; a bad record only logs.
    Send(QEventID::EnableCheckMode, Body(data));
    Send(QEventID::DisableCheckMode);
    // Exactly one cancel over both rounds: the first leaving came after the steel had arrived and
    // had no load to cancel.
    EXPECT_EQ(m_Loader->cancelCount, 1);
    Send(QEventID::EnableCheckMode, Body(std::make_shared<UI_BridgeInfoData>()));
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "SetCheckModeEnabled data or unitTransform is null!"));
}

TEST_F(BridgeViewTest, InspectionsGoToThePointTheyFitFirst) {
    Open();
    Node* model = StreamIn();
    Node* points = model->FindChild("PilePoint");
    ASSERT_EQ(points->ChildCount(), 8u); // S = 12+350, E = 12+590: a step of 30 m

    auto inspection = [](const char* id, const char* pile, InspectionType type) {
        Inspection i;
        i.inspection_id = id;
        i.inspection_pile = pile;
        i.inspection_type = type;
        return i;
    };
    // The record covers the edges of the range: a pile before the start, one past the end, one
    // between two points, and two that share a point.
    InspectionData record;
    record.orvex_flag = "QLH_Left/QLH_Left";
    record.project_unit_type = 2;
    record.pile_start = "12+350";
    record.pile_end = "12+590";
    // "third" is marked Quality but sits in the safety list. The mark is expected to be Safety, so
    // the list decides and not the inspection's own field.
    record.safety_inspections = {inspection("before", "12+250", InspectionType::Safety),
                                 inspection("beyond", "12+620", InspectionType::Safety),
                                 inspection("third", "12+400", InspectionType::Quality)};
    record.quality_inspections = {inspection("q1", "12+470", InspectionType::Quality),
                                  inspection("q2", "12+472", InspectionType::Quality)};
    // Same content with another unit type. It must be ignored, otherwise its inspections would be
    // placed on the bridge as well.
    InspectionData tunnel = record;
    tunnel.project_unit_type = 3;
    auto response = std::make_shared<QueryInspectionRectificationUnitResponse>();
    response->result = {record, tunnel};
    Send(QEventID::OnBridgeInspectionLoaded, Body(response));
    m_Loader->FinishAll(world());

    std::vector<UI_Inspection3D*> marks;
    // Marks are roots of the scene and not children of the model, so they are searched for among
    // the roots.
    for (const auto& n : world().Roots())
        if (auto* m = n->GetComponent<UI_Inspection3D>()) marks.push_back(m);
    ASSERT_EQ(marks.size(), 3u);
    struct Expected {
        std::vector<std::string> ids;
        InspectionType type;
        size_t point;
    };
    // Measured from 12+350 in steps of 30 m: 12+400 is 1.67 steps in and goes to index 2; 12+470
    // and 12+472 are 4 and 4.07 steps in and share index 4. 12+250 lies before the start and goes
    // to index 0, while 12+620 lies past the end and gets no mark.
    const std::vector<Expected> expected = {
        {{"before"}, InspectionType::Safety, 0},
        {{"third"}, InspectionType::Safety, 2},
        {{"q1", "q2"}, InspectionType::Quality, 4},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> ids;
        for (const Inspection& x : marks[i]->Inspections()) ids.push_back(x.inspection_id);
        EXPECT_EQ(ids, expected[i].ids);
        EXPECT_EQ(marks[i]->Type(), expected[i].type);
        EXPECT_EQ(marks[i]->GetNode()->GetTransform().Position(),
                  points->Child(expected[i].point)->GetTransform().Position());
    }

    // A body of the wrong type is reported in the log and otherwise dropped.
    Send(QEventID::OnBridgeInspectionLoaded, Body(std::string("not a response")));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "SafetyInspection Data Error. "));
}

// On a busy device the inspection reply can come before its bridge has streamed in: the marks
// appear once the model is there, and a closing forgets what was still waiting.
TEST_F(BridgeViewTest, InspectionsThatArriveBeforeTheirBridgeArePlacedWhenItStreamsIn) {
    Open();
    InspectionData record;
    record.orvex_flag = "QLH_Left/QLH_Left";
    record.project_unit_type = 2;
    record.pile_start = "12+350";
    record.pile_end = "12+590";
    Inspection safety;
    safety.inspection_id = "early";
    safety.inspection_pile = "12+400";
    safety.inspection_type = InspectionType::Safety;
    record.safety_inspections = {safety};
    auto response = std::make_shared<QueryInspectionRectificationUnitResponse>();
    response->result = {record};
    // Searches again on every call, because the set of root nodes changes between the checks.
    auto marks = [&] {
        std::vector<UI_Inspection3D*> out;
        for (const auto& n : world().Roots())
            if (auto* m = n->GetComponent<UI_Inspection3D>()) out.push_back(m);
        return out;
    };

    Send(QEventID::OnBridgeInspectionLoaded, Body(response));
    // Finishing the loads here shows that no mark was placed early: had one been requested, it
    // would turn up in the next check.
    m_Loader->FinishAll(world());
    EXPECT_TRUE(marks().empty());
    Node* model = StreamIn();
    // Streaming in releases the waiting inspection, but its mark is a load of its own and still
    // has to finish.
    m_Loader->FinishAll(world());
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_EQ(marks()[0]->Inspections().front().inspection_id, "early");
    EXPECT_EQ(marks()[0]->GetNode()->GetTransform().Position(),
              model->FindChild("PilePoint")->Child(2)->GetTransform().Position());

    // A later model of the same bridge does not place them twice.
    m_View->GetWorld()->Destroy(model);
    StreamIn();
    m_Loader->FinishAll(world());
    // The waiting record was used up by the first model. The one mark left is the old one, which
    // outlives the destroyed model because it is a root.
    EXPECT_EQ(marks().size(), 1u);
}

TEST_F(BridgeViewTest, ClosingReleasesTheSceneAndLeavingMidLoadNeverReportsReady) {
    Open();
    Node* model = StreamIn();
    // A Ref turns false once its node is destroyed, so it can be tested after the closing, when a
    // plain pointer could not.
    Ref<Node> root(m_View->ModelRoot());
    Tap(model->FindPath("CT/CT-2"));
    Send(QEventID::CloseBIMBridgeView);
    StepFrames(1);
    EXPECT_FALSE(m_View->IsInit());
    EXPECT_FALSE(root) << "the streamed scene goes with the view";
    // Closing sends the bind event again without an action, so the last recorded event is the
    // release and not the binding from the opening.
    auto* unbound =
        m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::BindRaycastSucceesAction));
    EXPECT_FALSE(unbound->body.As<RaycastSucceesAction>()) << "taps no longer reach the view";

    // Entering again and leaving before the scene is up: the loading panel's finish action is
    // dropped, so the host never hears 2000.
    Send(QEventID::OpenBIMBridgeView, Body(m_Config));
    Send(QEventID::CloseBIMBridgeView);
    // Long enough for a loading panel that was still running to finish and fire its action, if the
    // closing had not dropped it.
    StepFrames(200);
    for (const auto& e : m_Recorder->events)
        if (auto* c = e.body.As<APICommandData>())
            EXPECT_NE(c->command, APICommand::InitializeBIMBridge);
    // A scene notice that arrives after the closing must not bring the view up.
    Send(QEventID::OnChangeSceneSuccees, Body(SceneType::BIMBridge));
    EXPECT_FALSE(m_View->IsInit());
}

} // namespace orvex
