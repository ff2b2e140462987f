// The prediction view and its panels driven through their events, the way the manager, the
// host bridge and the camera controller reach them, with the sample project's model template
// and panels: sleeves, highlighting, switching, the 3D display, bad records and closing.
#include <content/CameraRecords.h>
#include <engine/core/Log.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/Selectable.h>
#include <engine/physics/Physics.h>
#include <engine/render/Outline.h>
#include <engine/render/RenderComponents.h>
#include <features/prediction/TunnelPredictionView.h>
#include <features/prediction/UI_TunnelPredict3DUI.h>
#include <features/prediction/UI_TunnelPrediction.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/XFramework.h>
#include <framework/ui/UIMgr.h>
#include <support/BusRecorder.h>
#include <ui/UITestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace orvex {
namespace {

// Opens the prediction view through its events, feeds it records as JSON and checks the sleeves,
// labels, highlights and commands that come of them. The text helpers nest: situations go into a
// prediction, and predictions into the records that Give sends. Loads finish only when the fixture
// says so, which lets a test close the view while one is still pending. Picks call the handler the
// view has bound for raycasts, with a hit made by hand, so no ray or camera position is involved.
// Node pointers are fetched again after new records or a switch, because both rebuild the model.
constexpr const char* MODEL = "Tunnel_Predict";

std::string Asset(const std::string& rel) {
    return test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) + "/prediction/" + rel);
}

// The extra text goes in before the closing brace and must bring its own leading comma. The length
// always reads "50", whatever the two chainages say.
std::string Situation(int id, const char* start, const char* end, const char* extra = "") {
    return std::string(R"({"gpsituation_id":)") + std::to_string(id) + R"(,"situation_start":")" +
           start + R"(","situation_end":")" + end +
           R"(","situation_length":"50","situation_rock_dst":"IV","situation_rock_src":"III")" +
           extra + "}";
}

// A prediction record; without range texts the display falls back to 103335.46.
std::string Prediction(int gp, const std::string& situations, const char* range = "") {
    // The range text also needs a leading comma. The predicted stretch is the same for each
    // prediction, so a switch should leave its two labels at the same distances.
    return std::string(R"({"gp_id":)") + std::to_string(gp) +
           R"(,"pre_start":"103+380","pre_end":"103+480","pre_date":"2024-03-18")" + range +
           R"(,"situation_list":[)" + situations + "]}";
}

std::string Records(const std::vector<std::string>& predictions) {
    std::string s = R"({"result":[)";
    // The comma goes before each entry but the first, so an empty list gives a valid empty array.
    for (size_t i = 0; i < predictions.size(); ++i) s += (i ? "," : "") + predictions[i];
    return s + "]}";
}

// Four situations of 50 m from 103+400 on; the second names hazards, the third an empty text.
std::string FourSituations() {
    // The IDs run from 11 to 14 without a gap, which lets a test reach them as 11 + i.
    return Situation(11, "103+400", "103+450") + "," +
           Situation(12, "103+450", "103+500", R"(,"disasters":"涌水")") + "," +
           Situation(13, "103+500", "103+550", R"(,"disasters":"")") + "," +
           Situation(14, "103+550", "103+600");
}

class PredictionViewTest : public test::UIFixture {
protected:
    // Descriptions, camera and recorder are in place before a test sends its first event, so a
    // load asked for on opening finds its template.
    PredictionViewTest() {
        UseSampleTemplate("UI_Loading");
        m_Loader->AddDescription(MODEL, Asset("Tunnel_Predict.prefab.json"));
        m_Loader->AddDescription(UI_TunnelPrediction::NAME,
                                 Asset("UI_TunnelPrediction/UI_TunnelPrediction.prefab.json"));
        m_Loader->AddDescription(UI_TunnelPredict3DUI::NAME,
                                 Asset("UI_TunnelPredict3DUI/UI_TunnelPredict3DUI.prefab.json"));
        Node* cameraNode = world().CreateNode("Main Camera");
        cameraNode->SetTag("MainCamera");
        cameraNode->AddComponent<Camera>();
        m_View = XFramework::Create()->CreateView<TunnelPredictionView>();
        m_Config = std::make_shared<TunnelPredictionConfig>();
        m_Config->assetName = {MODEL};
        // This number comes back as the argument of the request for records, "8001#@109".
        m_Config->projectData.unit_project_id = 109;
        m_Config->projectData.unit_project_name = "白云山隧道";
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        // The list mixes two event enums; wrapping each in EventKey gives them one type.
        for (EventKey id :
             {EventKey(QEventID::SendCommand), EventKey(QEventID::RequestTunnelPredictProgress),
              EventKey(QEventIDCamera::BindRaycastSucceesAction),
              EventKey(QEventIDCamera::AddComponentToCamera),
              EventKey(QEventIDCamera::MoveCameraToPositionZoom)})
            m_Recorder->Listen(id);
        world().SetScreenSize(1920, 1080);
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // The scene has arrived and the main panel and the model template have loaded.
    void Open() {
        Send(QEventID::OpenTunnelPredictionView, Body(m_Config));
        Send(QEventID::OnChangeSceneSuccees, Body(SceneType::TunnelPrediction));
        m_Loader->FinishAll(world());
        // The second pass covers loads that are asked for only while the first one completes.
        m_Loader->FinishAll(world());
    }
    void Give(const std::string& json) {
        Send(QEventID::GetGeoglyPredictData, Body(json));
        // Records can ask for the 3D panel, so its load is finished here before the caller looks
        // for it.
        m_Loader->FinishAll(world());
    }
    // The commands sent to the host, as "code#@data".
    std::vector<std::string> Commands() const {
        // Unlike a plain number, a whole JSON record can be the argument here: the data is turned
        // into text whatever its type.
        std::vector<std::string> out;
        for (const auto& e : m_Recorder->events) {
            if (e.id != static_cast<int32_t>(QEventID::SendCommand)) continue;
            auto* c = e.body.As<APICommandData>();
            out.push_back(ToText(static_cast<int32_t>(c->command)) + "#@" + c->data.ToString());
        }
        return out;
    }
    // Gives the sleeve over the CZS heading first and the CZX one second, or an empty list for an
    // unknown ID. The pointers hold only until the model is rebuilt.
    std::vector<Node*> Sleeves(int32_t id) const {
        std::vector<Node*> out;
        if (const PredictOutLineData* s = m_View->Situations().Find(id))
            for (const Ref<Node>& n : s->OutLineList) out.push_back(n.Get());
        return out;
    }
    // A marker that is present but disabled counts as not outlined, so a highlight may be switched
    // off without removing its component.
    static bool Outlined(Node* n) {
        auto* m = n->GetComponent<OutlineMarker>();
        return m && m->IsEnabled() && m->m_ColorIndex == 1;
    }
    // Uses the latest bound handler, so the view must have been opened before.
    void Tap(Node* node) {
        auto* action =
            m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::BindRaycastSucceesAction))
                ->body.As<RaycastSucceesAction>();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(action && action->action);
        RaycastHit hit;
        hit.node = node;
        hit.collider = node->GetComponent<MeshCollider>();
        action->action(hit);
    }
    Node* Pivot(const char* path) const { return m_View->ModelRoot()->FindPath(path); }
    // Local forward distances of the copies under a display node, in child order.
    std::vector<float> Distances(const char* path) const {
        // An unknown path gives an empty list, so a missing display node shows up as a wrong count
        // and not as a crash.
        std::vector<float> out;
        Node* p = Pivot(path);
        for (size_t i = 0; p && i < p->ChildCount(); ++i)
            out.push_back(p->Child(i)->GetTransform().LocalPosition().z);
        return out;
    }
    static std::string FirstText(Node* n) { return n->Child(0)->GetComponent<Text>()->GetText(); }

    CaptureLogSink m_Log;
    TunnelPredictionView* m_View = nullptr;
    // Kept by the fixture, so a second visit in the same test opens with the same project and
    // model.
    std::shared_ptr<TunnelPredictionConfig> m_Config;
    test::EventRecorder* m_Recorder = nullptr;
};

// These paths start at the view's model root. The lines and the rock level labels have separate
// parents, each with one branch per heading.
constexpr const char* LINE_UP = "GeoglyPredict/GeoglyPredictRockLevelLine/PredictRockUp";
constexpr const char* LINE_DOWN = "GeoglyPredict/GeoglyPredictRockLevelLine/PredictRockDown";
constexpr const char* LEVEL_UP = "GeoglyPredict/GeoglyPredictRockLevel/PredictRockUp";
constexpr const char* LEVEL_DOWN = "GeoglyPredict/GeoglyPredictRockLevel/PredictRockDown";
constexpr const char* HAZARDS = "GeoglyPredict/GeoglyPredictDisaster";

} // namespace

TEST_F(PredictionViewTest, SleevesStandOverBothHeadingsInTurnColoured) {
    Open();
    // Opening alone already asks the host for the records, before any have been given.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"8001#@109"}));
    Give(Records({Prediction(9001, FourSituations())}));
    EXPECT_EQ(m_View->CurrentPredictionId(), 9001);
    EXPECT_FLOAT_EQ(m_View->DisplayStartPile(), 103335.46f);
    ASSERT_TRUE(m_View->PredictionModel());
    EXPECT_EQ(m_View->PredictionModel()->Name(), "PredicatTunnel");

    const std::vector<Node*> first = Sleeves(11);
    ASSERT_EQ(first.size(), 2u);
    // 103+400 to 103+450 from 103335.46: centred 64.54 + 25 along the anchor, 50 long.
    EXPECT_EQ(first[0]->Name(), "11");
    EXPECT_TRUE(StartsWith(first[0]->Parent()->Name(), "CZS"));
    EXPECT_TRUE(StartsWith(first[1]->Parent()->Name(), "CZX"));
    for (Node* s : first) {
        const Vec3 p = s->GetTransform().LocalPosition();
        EXPECT_FLOAT_EQ(p.x, 0.0f);
        EXPECT_NEAR(p.z, 89.54f, 0.01f);
        // The z scale is the stretch's length, 103450 - 103400 = 50; the 1.05 across makes the
        // sleeve slightly larger than the template's own size.
        EXPECT_EQ(s->GetTransform().LocalScale(), Vec3(1.05f, 1.05f, 50.0f));
        EXPECT_TRUE(s->GetComponent<MeshCollider>());
        EXPECT_FALSE(s->Parent()->GetComponent<MeshRenderer>()); // anchors draw nothing
    }
    // The two sleeves are shifted by the same amount in opposite directions, up for the first
    // heading and down for the second.
    EXPECT_FLOAT_EQ(first[0]->GetTransform().LocalPosition().y, 0.05f);
    EXPECT_FLOAT_EQ(first[1]->GetTransform().LocalPosition().y, -0.05f);

    // Colour entries 0, 1, 2, 0; both sleeves share one new material raised once per sleeve.
    const std::array<int, 4> entry = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        const std::vector<Node*> s = Sleeves(11 + i);
        ASSERT_EQ(s.size(), 2u);
        const auto& upper = s[0]->GetComponent<MeshRenderer>()->m_Materials[0];
        // Compares the pointers, not the contents: a change to this material affects both sleeves.
        EXPECT_EQ(upper, s[1]->GetComponent<MeshRenderer>()->m_Materials[0]);
        EXPECT_EQ(upper->color, TunnelPredictionView::ColorTable()[entry[i]]) << i;
        EXPECT_EQ(upper->shader, "Legacy Shaders/Diffuse");
        // Two sleeves share the material and each adds 1000; with one raise per material the sum
        // would be 1000.
        EXPECT_EQ(upper->renderQueue, Material::DEFAULT_RENDER_QUEUE + 2000);
    }
}

TEST_F(PredictionViewTest, DisplayRangeFollowsTheRecordWhenBothEndsRead) {
    struct Case {
        const char* range;
        float start;
    } cases[] = {
        {R"(,"unit_proj_pile_start":"103+300","unit_proj_pile_end":"106+000")", 103300.0f},
        {R"(,"unit_proj_pile_start":"K103+300","unit_proj_pile_end":"106+000")", 103335.46f},
        {R"(,"unit_proj_pile_start":"103+300")", 103335.46f},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // The same prediction ID is sent three times, so new records must rebuild the display even
        // when the ID has not changed.
        Give(Records({Prediction(9001, Situation(11, "103+400", "103+450"), c.range)}));
        EXPECT_FLOAT_EQ(m_View->DisplayStartPile(), c.start);
        // From 103300 the centre lies at 100 + 25 = 125; from the fallback start it is 64.54 + 25
        // = 89.54.
        EXPECT_NEAR(Sleeves(11)[0]->GetTransform().LocalPosition().z,
                    std::fabs(103400.0f - c.start) + 25.0f, 0.01f);
    }
    // Each new set of records replaced the earlier display: one model, one set of lines.
    size_t models = 0;
    for (size_t i = 0; i < m_View->ModelRoot()->ChildCount(); ++i)
        models += m_View->ModelRoot()->Child(i)->Name() == "PredicatTunnel";
    EXPECT_EQ(models, 1u);
    // One situation gives two lines, at its start and at its end; more would mean that earlier
    // records were left over.
    EXPECT_EQ(Distances(LINE_UP).size(), 2u);
}

TEST_F(PredictionViewTest, DisplayPlacesLinesLabelsTipsAndChainages) {
    Open();
    // A situation starting before the display start gets a negative label distance.
    Give(Records({Prediction(9001, FourSituations() + "," + Situation(15, "103+300", "103+320"))}));
    auto* panel = dynamic_cast<UI_TunnelPredict3DUI*>(UIMgr::GetPanel(UI_TunnelPredict3DUI::NAME));
    ASSERT_TRUE(panel);
    for (const char* path : {LINE_UP, LINE_DOWN}) {
        const std::vector<float> d = Distances(path);
        // Five situations with a start and an end line each.
        ASSERT_EQ(d.size(), 10u) << path;
        EXPECT_NEAR(d[0], 64.54f, 0.01f);
        EXPECT_NEAR(d[1], 114.54f, 0.01f);
        // 103300 lies 35.46 before the display start and 103320 lies 15.46 before it; the sign is
        // lost, so both lines stand ahead of the origin.
        EXPECT_NEAR(d[8], 35.46f, 0.01f); // absolute distances for the lines
        EXPECT_NEAR(d[9], 15.46f, 0.01f);
    }
    Node* up = Pivot(LEVEL_UP);
    ASSERT_EQ(up->ChildCount(), 5u);
    EXPECT_NEAR(up->Child(0)->GetTransform().LocalPosition().z, 89.54f, 0.01f);
    // The label keeps its sign: -35.46 plus half of the 20 m stretch is -25.46.
    EXPECT_NEAR(up->Child(4)->GetTransform().LocalPosition().z, -25.46f, 0.01f);
    // The upper label takes the "dst" rock level and the lower one the "src" level; the length is
    // the record's own text.
    EXPECT_EQ(FirstText(up->Child(0)), "围岩等级：IV级\n长度：50米");
    EXPECT_EQ(FirstText(Pivot(LEVEL_DOWN)->Child(0)), "围岩等级：III级\n长度：50米");
    // Tips for the named hazards and for the empty text, none where the key is missing.
    Node* hazards = Pivot(HAZARDS);
    // Situations 12 and 13 carry the key, the other three do not.
    ASSERT_EQ(hazards->ChildCount(), 2u);
    // Situation 12 starts 114.54 from the origin and is 50 long, so its middle is at 139.54.
    EXPECT_NEAR(hazards->Child(0)->GetTransform().LocalPosition().z, 139.54f, 0.01f);
    Node* words = hazards->Child(0)->FindPath("Panel/Icorn/TipWords/Text");
    EXPECT_EQ(words->GetComponent<Text>()->GetText(), "涌水");
    EXPECT_EQ(
        hazards->Child(1)->FindPath("Panel/Icorn/TipWords/Text")->GetComponent<Text>()->GetText(),
        "");
    // Tapping the icon twice hides and shows the words again.
    auto* icon = hazards->Child(0)->FindPath("Panel/Icorn")->GetComponent<Button>();
    icon->m_OnClick.Invoke();
    EXPECT_FALSE(words->Parent()->ActiveSelf());
    icon->m_OnClick.Invoke();
    EXPECT_TRUE(words->Parent()->ActiveSelf());
    // The predicted stretch 103+380 to 103+480: labels 20 m before and after it.
    Node* start = m_View->ModelRoot()->FindPath("GeoglyPredict/Info/StartPile/StartPileText");
    Node* end = m_View->ModelRoot()->FindPath("GeoglyPredict/Info/EndPile/EndPileText");
    // 103380 is 44.54 from the display start, less 20 gives 24.54; the end is 144.54 plus 20.
    EXPECT_NEAR(start->GetTransform().LocalPosition().z, 24.54f, 0.01f);
    EXPECT_NEAR(end->GetTransform().LocalPosition().z, 164.54f, 0.01f);
    EXPECT_EQ(FirstText(start), "103+380");
    EXPECT_EQ(FirstText(end), "103+480");
}

TEST_F(PredictionViewTest, PickAndHostRequestHighlightBothSleeves) {
    Open();
    Give(Records({Prediction(9001, FourSituations())}));
    // The second heading's sleeve is picked, yet both light up: a pick selects the situation, not
    // the single node.
    Tap(Sleeves(12)[1]);
    for (Node* s : Sleeves(12)) EXPECT_TRUE(Outlined(s));
    const std::vector<std::string> sent = Commands();
    // The first command is the request sent on opening, the second the picked record.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].rfind("8003#@{", 0), 0u) << sent[1];
    EXPECT_NE(sent[1].find(R"("gpsituation_id":12,)"), std::string::npos) << sent[1];
    EXPECT_NE(sent[1].find(R"("disasters":"涌水")"), std::string::npos) << sent[1];
    // A pick on anything that is not a situation does nothing.
    Tap(Sleeves(12)[0]->Parent());
    EXPECT_TRUE(Outlined(Sleeves(12)[0]));
    EXPECT_EQ(Commands().size(), 2u);

    // The host asks for situation 14: the highlight moves and the camera flies to it.
    Send(QEventID::OutLinePredict, Body(std::string("14")));
    for (Node* s : Sleeves(12)) EXPECT_FALSE(Outlined(s));
    for (Node* s : Sleeves(14)) EXPECT_TRUE(Outlined(s));
    EXPECT_EQ(m_View->ShownOutlines().size(), 2u);
    auto* fly = m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::MoveCameraToPositionZoom))
                    ->body.As<CameraAnimationData>();
    ASSERT_TRUE(fly);
    // The camera goes to the first of the two sleeves.
    EXPECT_EQ(fly->position, Sleeves(14)[0]->GetTransform().Position());
    EXPECT_FLOAT_EQ(fly->distance, 100.0f);
    EXPECT_TRUE(fly->bSaveData);
    // Text that is not a number is ignored; an empty text hides the highlight.
    Send(QEventID::OutLinePredict, Body(std::string("14a")));
    EXPECT_EQ(m_View->ShownOutlines().size(), 2u);
    Send(QEventID::OutLinePredict, Body(std::string()));
    EXPECT_TRUE(m_View->ShownOutlines().empty());
    for (Node* s : Sleeves(14)) EXPECT_FALSE(Outlined(s));
    // Only the request for 14 moved the camera: neither the pick, the unreadable text nor the
    // empty one did.
    EXPECT_EQ(m_Recorder->Count(static_cast<int32_t>(QEventIDCamera::MoveCameraToPositionZoom)),
              1u);
}

TEST_F(PredictionViewTest, HighlightOfAnUnknownSituationOrPredictionOnlyLogs) {
    Open();
    Give(Records({Prediction(9001, FourSituations()),
                  Prediction(9002, Situation(21, "103+600", "103+650"))}));
    // Situation 21 exists, but in the second prediction. The search covers only the current one,
    // which after new records is the first in the list.
    Send(QEventID::OutLinePredict, Body(std::string("21")));
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error,
        "OutLinePredict Current GeologyPredictData do not contains this gpsituation_id :21"));
    EXPECT_TRUE(m_View->ShownOutlines().empty());

    // Switching to a prediction that was never sent keeps that ID: later requests name it.
    Send(QEventID::ChangePredcitonPile, Body(int32_t(7)));
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error, "ChangePredictionPile Current PredictData do not contains this gp_id :7"));
    EXPECT_EQ(m_View->CurrentPredictionId(), 7);
    EXPECT_TRUE(m_View->PredictionModel()); // the shown model stays
    // The sleeves of 11 are still on show, but the request fails earlier, because the current
    // prediction ID 7 has no record.
    Send(QEventID::OutLinePredict, Body(std::string("11")));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                               "OutLinePredict Current PredictData do not contains this gp_id :7"));
    EXPECT_EQ(m_Recorder->Count(static_cast<int32_t>(QEventIDCamera::MoveCameraToPositionZoom)),
              0u);
}

TEST_F(PredictionViewTest, SwitchingRebuildsTheModelAndTheDisplay) {
    Open();
    Give(Records(
        {Prediction(9001, FourSituations()),
         Prediction(9002, Situation(21, "103+600", "103+650") + "," +
                              Situation(22, "103+650", "103+700", R"(,"disasters":"岩爆")"))}));
    // Sets a highlight first, so that the switch has one to clear.
    Tap(Sleeves(11)[0]);
    Node* before = m_View->PredictionModel();
    Send(QEventID::ChangePredcitonPile, Body(int32_t(9002)));
    m_Loader->FinishAll(world());
    EXPECT_EQ(m_View->CurrentPredictionId(), 9002);
    EXPECT_NE(m_View->PredictionModel(), before);
    EXPECT_FALSE(m_View->Situations().Contains(11));
    EXPECT_TRUE(m_View->ShownOutlines().empty());
    ASSERT_EQ(Sleeves(21).size(), 2u);
    // Colouring starts again at the first entry instead of going on from the four situations
    // before.
    EXPECT_EQ(Sleeves(21)[0]->GetComponent<MeshRenderer>()->m_Materials[0]->color,
              TunnelPredictionView::ColorTable()[0]);
    // Only the new prediction's elements remain; the chainage labels start again from 0.
    EXPECT_EQ(Distances(LINE_UP).size(), 4u);
    EXPECT_EQ(Pivot(HAZARDS)->ChildCount(), 1u);
    Node* start = m_View->ModelRoot()->FindPath("GeoglyPredict/Info/StartPile/StartPileText");
    // Both predictions have the same start, so the distance must match that of a first display.
    // Moving the label on from its old place would give 49.08.
    EXPECT_NEAR(start->GetTransform().LocalPosition().z, 24.54f, 0.01f);

    // The same ID again changes nothing; a missing body only logs.
    Node* now = m_View->PredictionModel();
    Send(QEventID::ChangePredcitonPile, Body(int32_t(9002)));
    Send(QEventID::ChangePredcitonPile);
    EXPECT_EQ(m_View->PredictionModel(), now);
    // The repeated ID passes silently; the single message comes from the event without a body.
    EXPECT_EQ(m_Log.Count(" is null!"), 1u);
}

TEST_F(PredictionViewTest, BadRecordsLogAndLeaveTheSceneUsable) {
    Open();
    Give("not json");
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "QueryGeologyPredictResponse is null!"));
    EXPECT_FALSE(m_View->PredictionModel());
    // Records without predictions: nothing to draw, the 3D panel still opens with no data.
    Give(R"({"total_count":0})");
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "QueryGeologyPredictResponse data is null"));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "围岩等级数据为空"));
    EXPECT_TRUE(UIMgr::GetPanel(UI_TunnelPredict3DUI::NAME));
    EXPECT_EQ(m_View->CurrentPredictionId(), 0);
    // A situation list lacking its chainages still gets indexed; the good records then build.
    Give(Records({Prediction(9001, R"({"gpsituation_id":31})")}));
    EXPECT_TRUE(m_View->Situations().Contains(31));
    Give(Records({Prediction(9001, FourSituations())}));
    EXPECT_EQ(Sleeves(11).size(), 2u);
}

TEST_F(PredictionViewTest, LeavingMidLoadDropsTheModelAndLaterRecords) {
    Send(QEventID::OpenTunnelPredictionView, Body(m_Config));
    Send(QEventID::OnChangeSceneSuccees, Body(SceneType::TunnelPrediction));
    // The panels arrive; the model template is still loading.
    m_Loader->Finish(world(), "UI_Loading");
    m_Loader->Finish(world(), UI_TunnelPrediction::NAME);
    // Makes sure that the model really has been asked for before the view is closed, or the late
    // arrival would not be tested.
    ASSERT_EQ(m_Loader->requested.back(), MODEL);
    Send(QEventID::CloseTunnelPredictionView);
    // The model arrives after closing and has to be dropped, as do the records given next.
    m_Loader->FinishAll(world());
    Give(Records({Prediction(9001, FourSituations())}));
    EXPECT_FALSE(m_View->ModelRoot());
    EXPECT_TRUE(m_View->Situations().empty());
    EXPECT_FALSE(UIMgr::GetPanel(UI_TunnelPrediction::NAME));
    // Only the loading panel's finish could have told the host; it never ran.
    EXPECT_TRUE(Commands().empty());

    // The next visit builds as usual.
    Open();
    Give(Records({Prediction(9001, FourSituations())}));
    EXPECT_EQ(Sleeves(11).size(), 2u);
}

} // namespace orvex
