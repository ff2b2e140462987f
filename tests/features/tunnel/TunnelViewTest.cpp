// The tunnel view and its panels, made from the sample project's templates and driven the way
// the manager, the host and the user reach them: events in, taps at screen coordinates through
// the input layer, the events and host commands that come out.
#include <engine/core/Log.h>
#include <engine/input/Input.h>
#include <engine/physics/CameraMath.h>
#include <engine/render/RenderComponents.h>
#include <features/bridge/UI_Inspection3D.h>
#include <features/bridge/UI_InspectionList.h>
#include <features/tunnel/BIMTunnelView.h>
#include <features/tunnel/UI_BIMTunnel.h>
#include <features/tunnel/UI_BIMTunnel3D.h>
#include <features/tunnel/UI_RockLevel3D.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/XFSMStateData.h>
#include <framework/XFramework.h>
#include <framework/ui/UIMgr.h>
#include <support/BusRecorder.h>
#include <ui/UITestSupport.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// The view asks the loader for the name given in the configuration's assetName, so the template
// has to be registered under the same one.
constexpr const char* MODEL = "Tunnel_BYS";

std::string Sample(const std::string& rel) {
    return test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) + "/" + rel);
}

// As in the model's test, pile_length is a fixed text that does not follow from the two chainages.
TunnelProgressData Record(int32_t type, std::string start, std::string end,
                          std::string part = "二衬") {
    TunnelProgressData d;
    d.location_type = type;
    d.location_start = std::move(start);
    d.location_end = std::move(end);
    d.part_proj = std::move(part);
    d.pile_length = "10.0";
    return d;
}

class TunnelViewTest : public test::UIFixture {
protected:
    TunnelViewTest() {
        // The loader only keeps the descriptions here. A load is completed when a test calls
        // Finish with the name, which lets a test decide what happens while one is still under
        // way.
        m_Loader->AddDescription(MODEL, Sample("tunnel/models/Tunnel_BYS.prefab.json"));
        for (const char* name : {"UI_BIMTunnel", "UI_BIMTunnel3D", "UI_RockLevel3D"})
            m_Loader->AddDescription(
                name, Sample(std::string("tunnel/") + name + "/" + name + ".prefab.json"));
        for (const char* name : {"UI_Inspection3D", "UI_InspectionList"})
            m_Loader->AddDescription(
                name, Sample(std::string("bridge/") + name + "/" + name + ".prefab.json"));
        // Taps are given in pixels of this screen, and the points that OnScreen projects refer to
        // it as well.
        world().SetScreenSize(1920, 1080);
        // The sample scene's camera.
        Node* cameraNode = world().CreateNode("Main Camera");
        // The camera has to stand where the model can be seen, since the tabs of the windows are
        // tapped at the place where this camera projects them.
        cameraNode->SetTag("MainCamera");
        m_Camera = cameraNode->AddComponent<Camera>();
        m_Camera->m_FieldOfView = 60;
        m_Camera->m_FarClipPlane = 5000;
        cameraNode->GetTransform().SetPosition(Vec3(360, 60, 300));
        cameraNode->GetTransform().SetEulerAngles(Vec3(4, -90, 0));

        // The view must exist before OpenBIMTunnelView is sent, because it is the receiver of that
        // event.
        m_View = XFramework::Create()->CreateView<BIMTunnelView>();
        m_Config = std::make_shared<BIMTunnelConfig>();
        m_Config->assetName = {MODEL};
        m_Config->projectData.unit_project_id = 102;
        m_Config->projectData.unit_project_name = "白云山隧道";
        // The two unit projects of the switcher; their names are what the dropdown shows and their
        // keys what it sends.
        for (auto [id, name] : {std::pair{101, "青龙河特大桥"}, std::pair{102, "白云山隧道"}}) {
            auto tag = std::make_shared<TagData>();
            tag->projectName = name;
            m_Config->tagConfigDict.emplace(id, tag);
        }
        Node* recorder = world().CreateNode("Recorder");
        // These are the events the view and its panels send out. The tests judge the view by them,
        // as no manager is created to answer.
        m_Recorder = recorder->AddComponent<test::EventRecorder>();
        for (EventKey id :
             {EventKey(QEventID::SendCommand), EventKey(QEventID::RequestTunnelProgress),
              EventKey(QEventID::RequestRockLevel), EventKey(QEventID::ChangeFSMState),
              EventKey(QEventID::SendInspection), EventKey(QEventIDCamera::ResetCamera),
              EventKey(QEventIDCamera::SetCameraConfig)})
            m_Recorder->Listen(id);
        UI();
        StepFrames(1);
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // The scene has arrived, the main panel and the model template have loaded.
    void Open() {
        Send(QEventID::OpenBIMTunnelView, Body(m_Config));
        Send(QEventID::OnChangeSceneSuccees, Body(SceneType::BIMTunnel));
        // The loads are finished in the order in which the view needs them: first the main panel,
        // then the model. ModelRoot is set once the model is there.
        ASSERT_TRUE(m_Loader->Finish(world(), "UI_BIMTunnel"));
        ASSERT_TRUE(m_Loader->Finish(world(), MODEL));
        ASSERT_TRUE(m_View->ModelRoot());
    }
    // Parses the file anew on each call, so a test may change the records of its response without
    // touching another's.
    static std::shared_ptr<TunnelBuildSummaryResponse> SampleProgress() {
        return ReadJsonBody<TunnelBuildSummaryResponse>(
            Body(Sample("server/Config/QueryProgressTunnelSummaryResponse.json")));
    }
    // The copies of the model are built while the event is handled, but the window panel is a load
    // of its own and must be finished too. The frames after it let the new windows settle before
    // they are read or tapped.
    void Build(std::shared_ptr<TunnelBuildSummaryResponse> response) {
        Send(QEventID::OnTunnelProgressLoad, Body(response));
        m_Loader->Finish(world(), "UI_BIMTunnel3D");
        StepFrames(2);
    }
    // Press and release fall into separate frames, so the input layer sees one after the other as
    // it would from a real finger.
    void Tap(Vec2 p) {
        Input::Of(world()).PointerDown(0, p.x, p.y);
        StepFrames(1);
        Input::Of(world()).PointerUp(0, p.x, p.y);
        StepFrames(1);
    }
    // For the controls of the flat panels, whose world rectangle is already in screen pixels.
    // Windows standing in the scene need OnScreen instead.
    static Vec2 Centre(Component* c) {
        const UIRect r = RectTransform::Of(c->GetNode())->WorldRect();
        return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    }
    Vec2 OnScreen(Node* node) {
        Vec3 corners[4];
        RectTransform::Of(node)->GetWorldCorners(corners);
        // Corners 0 and 2 lie opposite each other, so half their sum is the centre of the
        // rectangle. The camera then turns it into the pixel to tap.
        const Vec3 p = CameraMath::WorldToScreenPoint(*m_Camera, (corners[0] + corners[2]) * 0.5f);
        return {p.x, p.y};
    }
    std::vector<std::pair<APICommand, std::string>> HostCommands() const {
        std::vector<std::pair<APICommand, std::string>> out;
        for (const auto& e : m_Recorder->events)
            if (e.id == static_cast<int32_t>(QEventID::SendCommand))
                if (auto* c = e.body.As<APICommandData>())
                    out.emplace_back(c->command, c->data.ToString());
        return out;
    }
    size_t Count(EventKey id) const { return m_Recorder->Count(id.id); }
    const test::EventRecorder::Entry* Last(EventKey id) const { return m_Recorder->Last(id.id); }
    // Gives an empty text when the root, the named node or its Text component is missing, so
    // comparing with a text that is not empty also proves that the node exists.
    static std::string TextOf(Node* root, const char* name) {
        Node* n = root ? root->FindDescendant(name) : nullptr;
        Text* t = n ? n->GetComponent<Text>() : nullptr;
        return t ? t->GetText() : std::string();
    }

    CaptureLogSink m_Log;
    Camera* m_Camera = nullptr;
    BIMTunnelView* m_View = nullptr;
    std::shared_ptr<BIMTunnelConfig> m_Config;
    test::EventRecorder* m_Recorder = nullptr;
};

} // namespace

TEST_F(TunnelViewTest, BuildsTheServedProgressAndReleasesEverythingOnClose) {
    Open();
    EXPECT_EQ(Count(QEventIDCamera::SetCameraConfig), 1u);
    EXPECT_EQ(Count(QEventID::RequestTunnelProgress), 1u);
    auto progress = SampleProgress();
    ASSERT_TRUE(progress);
    Build(progress);

    // Every finished stretch is a copy; the gaps of the two benches are rock, those of the
    // other parts draw nothing.
    size_t finished = 0, benchGaps = 0;
    for (const auto& [code, list] : m_View->Built().lists)
        for (const UnitData& u : list) {
            // Each comparison counts as 0 or 1. Gaps are counted for CZS and CZX alone, as they
            // are the only ones drawn as rock.
            finished += u.state == 1;
            benchGaps += u.state == 0 && (code == "CZS" || code == "CZX");
        }
    // The sample file holds sixteen records, and each must come through as one finished stretch.
    EXPECT_EQ(finished, 16u);
    EXPECT_GT(benchGaps, 0u);
    // One copy for each finished stretch and each gap of a bench. More would mean that the gaps of
    // other parts were drawn, fewer that a stretch was lost.
    EXPECT_EQ(m_View->Built().pieces.size(), finished + benchGaps);
    for (const auto& line : m_Log.Lines())
        for (const char* text : {"Piles", "typeName", "Parent is null", "Tunnel template"})
            EXPECT_EQ(line.text.find(text), std::string::npos) << line.text;
    UI_BIMTunnel* main = m_View->MainPanel();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->Text_Pile->GetText(), "起止桩号:15+000-15+600");
    EXPECT_EQ(main->Text_Length->GetText(), "总长度:600.000米");
    // Building the progress also makes the view ask for the rock grades, with the open unit
    // project's ID as the body.
    EXPECT_EQ(*Last(QEventID::RequestRockLevel)->body.AsInt32(), 102);
    auto* windows = dynamic_cast<UI_BIMTunnel3D*>(UIMgr::GetPanel(UI_BIMTunnel3D::NAME));
    ASSERT_TRUE(windows);
    EXPECT_FALSE(windows->Windows().empty());

    // A Ref turns false when its node is destroyed, so these two can be asked after the close
    // whether anything was left standing.
    Ref<Node> copy = m_View->Built().pieces.front();
    Ref<Node> window = windows->Windows().front().node;
    // The windows' data too, a window with tabs among them (it lists itself as a tab).
    std::vector<std::weak_ptr<UI_BIMTunnel3D::DigUIStruct>> windowData;
    bool tabbed = false;
    for (const auto& w : windows->Windows()) {
        windowData.push_back(w.window);
        tabbed = tabbed || !w.entries.empty();
    }
    // Makes sure that the sample really contains such a window; without one the check of the data
    // below would prove less.
    EXPECT_TRUE(tabbed);
    Send(QEventID::CloseBIMTunnelView);
    // Nodes are checked after one more frame, which gives their destruction time to take effect.
    StepFrames(1);
    EXPECT_FALSE(copy) << "a stretch copy outlived the scene";
    EXPECT_FALSE(window) << "a window outlived the scene";
    for (const auto& data : windowData)
        EXPECT_TRUE(data.expired()) << "a window's data outlived it";
    EXPECT_FALSE(m_View->ModelRoot());
    for (const char* name : {UI_BIMTunnel::NAME, UI_BIMTunnel3D::NAME})
        EXPECT_FALSE(UIMgr::GetPanel(name)) << name;
}

TEST_F(TunnelViewTest, LeavingWhileTheModelLoadsDropsIt) {
    // The steps of Open are played by hand here, since the close has to come between the main
    // panel and the model.
    Send(QEventID::OpenBIMTunnelView, Body(m_Config));
    Send(QEventID::OnChangeSceneSuccees, Body(SceneType::BIMTunnel));
    ASSERT_TRUE(m_Loader->Finish(world(), "UI_BIMTunnel"));
    Send(QEventID::CloseBIMTunnelView);
    // The result is not checked: whether the load is still waiting or was cancelled, no model may
    // appear.
    m_Loader->Finish(world(), MODEL);
    StepFrames(1);
    EXPECT_FALSE(m_View->ModelRoot());
    EXPECT_FALSE(world().FindAny(MODEL));
    // The progress is asked for once the model stands, so a model that is dropped must not start
    // the request.
    EXPECT_EQ(Count(QEventID::RequestTunnelProgress), 0u);
    // A progress reply that arrives after leaving builds nothing.
    Send(QEventID::OnTunnelProgressLoad, Body(SampleProgress()));
    // The event still reaches the view, but without a model root there is nothing to attach copies
    // to.
    EXPECT_TRUE(m_View->Built().pieces.empty());
    // Nor does the loading panel tell the host about a scene it left.
    EXPECT_TRUE(HostCommands().empty());
}

TEST_F(TunnelViewTest, BadStretchesAreSkippedAndTheRestIsBuilt) {
    Open();
    struct Case {
        const char* name;
        TunnelProgressData record;
        const char* logged;    // the warning or error of the record, null for none
        // A record with a known code counts as finished even when its chainages are odd; just the
        // codes 0 and 12, which belong to no part, give nothing.
        size_t finishedPieces; // finished copies placed for the record
    };
    const Case cases[] = {
        {"no separator", Record(4, "15100", "15+200"), "Piles Error! 15100", 1},
        {"letters", Record(4, "K15+100", "15+200"), nullptr, 1},
        {"length zero", Record(4, "15+100", "15+100"), nullptr, 1},
        {"negative length", Record(4, "15+200", "15+100"), nullptr, 1},
        {"outside the tunnel", Record(4, "16+000", "16+100"), nullptr, 1},
        {"code 0", Record(0, "15+000", "15+100"),
         "Current scene is not contains typeName : Default", 0},
        {"code 12", Record(12, "15+000", "15+100"), "typeName is null or empty! 12", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = SampleProgress();
        // The good record comes first, so its copy is the first of the pieces and can be looked up
        // there in every case.
        response->result[0].extra = {Record(1, "15+000", "15+100", "上台阶"), c.record};
        m_Log.Clear();
        // The view is not closed between the cases. Each response replaces what the last one
        // built, or the count of finished stretches would grow from case to case.
        Send(QEventID::OnTunnelProgressLoad, Body(response));
        if (c.logged) {
            EXPECT_TRUE(m_Log.Contains(c.logged));
        }
        size_t finished = 0;
        Node* zeroCopy = nullptr;
        for (const auto& [code, list] : m_View->Built().lists)
            for (const UnitData& u : list) finished += u.state == 1;
        // The 1 is the upper bench; the rest is what the case expects of its own record.
        EXPECT_EQ(finished, 1 + c.finishedPieces);
        // The upper bench is built whatever the other record says.
        ASSERT_FALSE(m_View->Built().pieces.empty());
        Node* first = m_View->Built().pieces.front().Get();
        EXPECT_TRUE(first->ActiveSelf());
        // The z scale is the length in metres, from 15+000 to 15+100.
        EXPECT_NEAR(first->GetTransform().LocalScale().z, 100.0f, 1e-3f);
        // Finds a copy whose length came out as exactly zero. The other cases may have none, so it
        // is asserted for the "length zero" case alone.
        for (const Ref<Node>& p : m_View->Built().pieces)
            if (p->GetTransform().LocalScale().z == 0.0f) zeroCopy = p.Get();
        if (std::string(c.name) == "length zero") {
            ASSERT_TRUE(zeroCopy);
            // The copy is made and kept among the pieces but switched off, as ShapeAlong does with
            // a stretch of no length.
            EXPECT_FALSE(zeroCopy->ActiveSelf());
        }
    }
}

TEST_F(TunnelViewTest, MissingAnchorOrTemplateLogsAndSkipsThatPart) {
    // A model whose "Tunnel" node has no child for YG, and one for EC that names another code.
    m_Loader->AddDescription("Tunnel_Small", R"({"root": {"name": "Tunnel_Small", "children": [
        {"name": "Tunnel", "children": [
            {"name": "CZS_Part", "mesh": {"shape": "cube", "size": [8, 3, 1]}},
            {"name": "ECX_Part", "mesh": {"shape": "cube", "size": [8, 3, 1]}}]},
        {"name": "Rock", "children": [{"name": "STJ_Rock", "mesh": {"shape": "cube"}}]},
        {"name": "TunnelProgressPivot", "children": [{"name": "RockLevelRoot"},
                                                      {"name": "3DUIPivotPoint"}]}]}})");
    m_Config->assetName = {"Tunnel_Small"};
    Send(QEventID::OpenBIMTunnelView, Body(m_Config));
    Send(QEventID::OnChangeSceneSuccees, Body(SceneType::BIMTunnel));
    ASSERT_TRUE(m_Loader->Finish(world(), "UI_BIMTunnel"));
    ASSERT_TRUE(m_Loader->Finish(world(), "Tunnel_Small"));
    auto response = SampleProgress();
    // One record for a part that can be built, followed by one for each of the two parts that
    // cannot.
    response->result[0].extra = {Record(1, "15+000", "15+100", "上台阶"),
                                 Record(6, "15+000", "15+100"), Record(4, "15+000", "15+100")};
    Send(QEventID::OnTunnelProgressLoad, Body(response));
    // No child begins with YG, while ECX_Part does begin with EC, so the two parts fail at
    // different points and with different messages and levels.
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "Parent is null! YG"));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Tunnel template is not found! EC"));
    // The upper bench and its rock stand; the rock of the lower bench has no anchor.
    ASSERT_EQ(m_View->Built().pieces.size(), 2u);
    // Parts that were skipped do not stop the rest of the build: the rock grades are still asked
    // for.
    EXPECT_EQ(*Last(QEventID::RequestRockLevel)->body.AsInt32(), 102);
}

TEST_F(TunnelViewTest, RockGradeMarkersRunFromTheStartInBothDirections) {
    // The marker panel takes any node as its spawn point, so it can be tried here without opening
    // the tunnel view.
    Node* spawn = world().CreateNode("RockLevelRoot");
    struct Case {
        const char* name;
        float start, end;
        std::vector<std::pair<std::string, float>> stretches; // rock_pile_start, expected z
    };
    const Case cases[] = {
        {"increasing", 15000, 15600, {{"15+000", 0}, {"15+250", 250}}},
        {"decreasing", 2000, 1000, {{"2+000", 0}, {"1+750", 250}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = std::make_shared<UI_RockLevel3DData>();
        data->data = std::make_shared<QueryProjectInfoProjectBuildRockResponse>();
        for (const auto& [pile, z] : c.stretches) {
            TunnelRockLevelResult r;
            r.rock_pile_start = pile;
            r.rock = "IV";
            data->data->result.push_back(r);
        }
        data->startPile = c.start;
        data->endPile = c.end;
        // The markers are placed in this node's local space, which is why the expected z values
        // are compared with the local position.
        data->SpawPoint = spawn;
        // Filled in by the callback once the panel's template has been loaded; until the Finish
        // below it stays null.
        UI_RockLevel3D* panel = nullptr;
        UIMgr::OpenPanel<UI_RockLevel3D>(Body(data), UILevel::Common,
                                         [&](UI_RockLevel3D* p) { panel = p; });
        ASSERT_TRUE(m_Loader->Finish(world(), UI_RockLevel3D::NAME));
        ASSERT_TRUE(panel);
        // One marker for each record, in the order of the response, which lets the loop compare
        // them by index.
        ASSERT_EQ(panel->Markers().size(), c.stretches.size());
        for (size_t i = 0; i < c.stretches.size(); ++i) {
            Node* m = panel->Markers()[i].Get();
            EXPECT_EQ(m->Parent(), spawn);
            EXPECT_NEAR(m->GetTransform().LocalPosition().z, c.stretches[i].second, 1e-3f);
            EXPECT_EQ(TextOf(m, "Mileage"), c.stretches[i].first);
            EXPECT_EQ(TextOf(m, "RockNum"), "IV");
            // The copy keeps the template's turn: it faces the camera like the template does.
            EXPECT_NEAR(
                glm::dot(m->GetTransform().Forward(), panel->GetNode()->GetTransform().Forward()),
                1.0f, 1e-4f);
        }
        // The panel has to go before the next case, so that this one loads its template afresh and
        // starts without the markers of the last.
        UIMgr::ClosePanel(UI_RockLevel3D::NAME);
        StepFrames(1);
    }
}

TEST_F(TunnelViewTest, MainPanelControlsByTap) {
    Open();
    Build(SampleProgress());
    UI_BIMTunnel* main = m_View->MainPanel();
    ASSERT_TRUE(main);

    Tap(Centre(main->Button_Reset.Get()));
    EXPECT_EQ(Count(QEventIDCamera::ResetCamera), 1u);
    Tap(Centre(main->Button_Progress.Get()));
    // The list holds this command alone, so the tap on Button_Reset before it told the host
    // nothing; it stays an event for the camera.
    EXPECT_EQ(HostCommands(), (std::vector<std::pair<APICommand, std::string>>{
                                  {APICommand::ShowTunnelProgressSummary, "102"}}));

    // The switcher lists every unit project and shows the open tunnel; choosing the bridge
    // re-enters the tunnel state with its ID.
    Dropdown* switcher = main->Dropdown_Project.Get();
    EXPECT_EQ(main->SceneList().size(), 2u);
    EXPECT_EQ(switcher->m_CaptionText.Get(switcher->GetNode())->GetText(), "白云山隧道");
    Tap(Centre(switcher));
    // The entries exist while the list is open, so the switcher must be tapped before ListItems
    // can be read.
    ASSERT_TRUE(switcher->IsExpanded());
    ASSERT_EQ(switcher->ListItems().size(), 2u);
    // The first entry is the bridge with key 101. The state asked for is still BIMTunnel, with the
    // chosen ID as its data.
    Tap(Centre(switcher->ListItems()[0]));
    auto* change = Last(QEventID::ChangeFSMState)->body.As<XFSMStateData>();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->state, XFSMState::BIMTunnel);
    EXPECT_EQ(change->data.ToString(), "101");

    Tap(Centre(main->Button_Back.Get()));
    // Fetched again, because Last gives the event that was newest at the time of the call and the
    // Back tap has sent another.
    change = Last(QEventID::ChangeFSMState)->body.As<XFSMStateData>();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->state, XFSMState::GIS);
    StepFrames(1);
    // The test sends no CloseBIMTunnelView; the Back tap and one frame are enough for the main
    // panel to be gone.
    EXPECT_FALSE(UIMgr::GetPanel(UI_BIMTunnel::NAME));
}

TEST_F(TunnelViewTest, WindowTabsByTapShowTheirEntry) {
    Open();
    Build(SampleProgress());
    auto* windows = dynamic_cast<UI_BIMTunnel3D*>(UIMgr::GetPanel(UI_BIMTunnel3D::NAME));
    ASSERT_TRUE(windows);
    // Points into the panel's own list of windows, so it holds as long as no new progress is
    // built.
    const UI_BIMTunnel3D::WindowCopy* grouped = nullptr;
    for (const auto& w : windows->Windows())
        if (w.tabs.size() == 2) grouped = &w;
    ASSERT_TRUE(grouped);
    Node* copy = grouped->node.Get();
    const auto& entries = grouped->entries;
    // Entry 1 is the window itself. Its dates are what the window shows before any tab is touched.
    const std::string own = entries[1]->Start_Date + "至" + entries[1]->End_Date;
    EXPECT_EQ(TextOf(copy, "Text_Time"), own);
    // The second tab is the window itself, the first the window it took in.
    Tap(OnScreen(grouped->tabs[0]->GetNode()));
    EXPECT_TRUE(grouped->tabs[0]->IsOn());
    Tap(OnScreen(grouped->tabs[1]->GetNode()));
    EXPECT_TRUE(grouped->tabs[1]->IsOn());
    EXPECT_EQ(TextOf(copy, "Text_Time"), own);
    // Going back to the first tab shows the other entry's dates, so the text follows the tab each
    // time and not just on the first change.
    Tap(OnScreen(grouped->tabs[0]->GetNode()));
    EXPECT_EQ(TextOf(copy, "Text_Time"), entries[0]->Start_Date + "至" + entries[0]->End_Date);
}

TEST_F(TunnelViewTest, AMarkHoldingSeveralInspectionsOpensTheirList) {
    Open();
    Build(SampleProgress());
    auto response = ReadJsonBody<QueryInspectionRectificationUnitResponse>(
        Body(Sample("server/Records/QueryInspectionRectificationUnitResponse.json")));
    ASSERT_TRUE(response);
    Send(QEventID::OnTunnelInspectionLoad, Body(response));
    // Two safety marks (one inspection, two) and one quality mark.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_Loader->Finish(world(), "UI_Inspection3D"));
    ASSERT_EQ(m_View->InspectionMarks().size(), 3u);
    UI_Inspection3D* several = nullptr;
    for (const Ref<Node>& m : m_View->InspectionMarks())
        if (auto* mark = m->GetComponent<UI_Inspection3D>();
            mark && mark->Inspections().size() == 2)
            several = mark;
    ASSERT_TRUE(several);
    // Invokes the button's click directly, so the test does not depend on where the mark appears
    // on the screen.
    several->InspectionButton()->m_OnClick.Invoke();
    // The click only starts the load of the list panel; UIMgr can give it out after this.
    ASSERT_TRUE(m_Loader->Finish(world(), UI_InspectionList::NAME));
    auto* list = dynamic_cast<UI_InspectionList*>(UIMgr::GetPanel(UI_InspectionList::NAME));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Entries().size(), 2u);
    EXPECT_EQ(list->Label->GetText(), "安全巡检");
    Send(QEventID::CloseBIMTunnelView);
    StepFrames(1);
    // The list was opened from a mark and not by the view's opening, yet leaving the tunnel has to
    // close it as well.
    EXPECT_FALSE(UIMgr::GetPanel(UI_InspectionList::NAME));
}

} // namespace orvex
