// The beam yard view driven through its events, the way the manager, the camera controller and
// the state machine reach it: placing the beams of a piece response on the sample yard model
// (production beds, storage rows and layers), the curing sprays, the storage area, picking,
// check mode and closing. Templates come from the sample project's own sources.
#include <content/CameraRecords.h>
#include <engine/core/Log.h>
#include <engine/physics/Layers.h>
#include <engine/physics/Physics.h>
#include <engine/render/Outline.h>
#include <engine/render/RenderComponents.h>
#include <features/beamyard/BIMBeamView.h>
#include <framework/QEventID.h>
#include <framework/XFramework.h>
#include <support/BusRecorder.h>
#include <ui/UITestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace orvex {
namespace {

// Drives one view object through bus events and checks the scene nodes, the log and the events
// sent in reply. Model loads wait in the loader's pending list until a helper finishes them, so
// each test decides what has arrived at a given moment. Open has to come before any bed lookup,
// because beds are found by path below the yard node that it loads. Pieces then delivers a beam
// response and by default finishes the beam loads it caused. Tests step a frame before checking
// that replaced nodes, clones or outline markers are gone.
constexpr const char* YARD = "BeamYard_01";
constexpr float EPS = 1e-4f;

std::string Asset(const std::string& rel) {
    return test::ReadTextFile(std::string(ORVEX_ASSETS_DIR) + "/beamyard/" + rel);
}

// The status picks the field that receives the bed: 1 fills the bz number, 7 the cl number, and
// any other value the lm number, including values out of range such as 0 or 9.
QueryWisdomBeamPieceInfoResult Beam(std::string serial, int32_t status, std::string length,
                                    std::string bed, int32_t position = 1,
                                    std::string kind = "预制梁") {
    QueryWisdomBeamPieceInfoResult r;
    r.daily_progress_info_serial = std::move(serial);
    r.daily_progress_info_type = std::move(kind);
    r.wisdom_beam_piece_position = position;
    r.daily_progress_info_length = std::move(length);
    r.wisdom_beam_piece_status = status;
    if (status == 1) r.daily_progress_info_bz_num = bed;
    else if (status == 7) r.daily_progress_info_cl_num = bed;
    else r.daily_progress_info_lm_num = bed;
    // Records past status 1 also carry a bz number, so Beam("B", 7, "30", "CL-03") holds both
    // CL-03 and BZ-01. The case with status 9 relies on this: the bed its error names is this
    // BZ-01, not the LM-01 passed in.
    if (status != 1 && r.daily_progress_info_bz_num.empty()) r.daily_progress_info_bz_num = "BZ-01";
    return r;
}

class BeamViewTest : public test::UIFixture {
protected:
    BeamViewTest() {
        // Layer 8 is named with the view's own constant before the view is created. The check mode
        // test compares layers by name, so it depends on this registration.
        Layers::SetLayerName(8, BIMBeamView::CHECK_LAYER_MASK);
        m_Loader->AddDescription(YARD, Asset(std::string("models/") + YARD + ".prefab.json"));
        for (const auto& entry : std::filesystem::directory_iterator(std::string(ORVEX_ASSETS_DIR) +
                                                                     "/beamyard/models")) {
            const std::string file = entry.path().filename().string();
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test. The name is then cut at the first dot: YZL_N_30_7.prefab.json
            // would be registered as YZL_N_30_7, the form in which the tests finish loads.
            if (file.rfind("YZL_", 0) == 0)
                m_Loader->AddDescription(file.substr(0, file.find('.')),
                                         test::ReadTextFile(entry.path().string()));
        }
        Node* cameraNode = world().CreateNode("Main Camera");
        cameraNode->SetTag("MainCamera");
        cameraNode->AddComponent<Camera>();
        world().CreateNode(BIMBeamView::CHECK_CAMERA_OBJECT_NAME)->AddComponent<Camera>();

        m_View = XFramework::Create()->CreateView<BIMBeamView>();
        m_Config = std::make_shared<BIMBeamConfig>();
        // This must be the name registered with the loader above, since Open finishes the yard
        // load under the same name.
        m_Config->assetName = {YARD};
        m_Config->projectData.unit_project_id = 103;
        m_Config->projectData.unit_project_name = "一号预制梁场";

        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        // Count and Last query this recorder, so a test that checks another event has to add its
        // id here. Listening starts before any test sends an event, which lets Tap find an action
        // that was bound earlier.
        for (EventKey id : {EventKey(QEventID::ShowInfoPanel), EventKey(QEventID::HideInfoPanel),
                            EventKey(QEventID::RequestQueryWisdomBedPieceInfo),
                            EventKey(QEventID::RequestQueryWisdomBeamPieceInfo),
                            EventKey(QEventID::ChangeFSMStateBIMBeam),
                            EventKey(QEventIDCamera::BindRaycastSucceesAction),
                            EventKey(QEventIDCamera::BindRaycastFailedAction),
                            EventKey(QEventIDCamera::SetCameraEnabled)})
            m_Recorder->Listen(id);
    }

    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    // Opens the yard and lets its model load.
    void Open() {
        // The open event hands over the configuration and the scene change follows it; after both,
        // the yard model is waiting in the loader. A failed assertion here leaves this helper but
        // not the calling test.
        Send(QEventID::OpenBIMBeamView, Body(m_Config));
        Send(QEventID::OnChangeSceneSuccees, Body(SceneType::BIMBeam));
        ASSERT_TRUE(m_Loader->Finish(world(), YARD));
        ASSERT_TRUE(m_View->BeamObj());
    }
    // With load set to false the beam requests stay pending, which is how the closing test gets
    // loads in flight.
    void Pieces(std::vector<QueryWisdomBeamPieceInfoResult> records, bool load = true) {
        auto response = std::make_shared<QueryWisdomBeamPieceInfoResponse>();
        response->result = std::move(records);
        Send(QEventID::OnQueryWisdomBeamPieceInfoLoaded, Body(response));
        if (load) FinishBeams();
    }
    void FinishBeams() {
        // The names are collected first, so nothing that Finish does to the pending list can
        // disturb the loop over it. A name is listed once per request: nine beams that share
        // YZL_N_30_7 give nine calls to Finish.
        std::vector<std::string> names;
        for (const auto& p : m_Loader->pending)
            if (p->name.rfind("YZL_", 0) == 0) names.push_back(p->name);
        for (const std::string& n : names) m_Loader->Finish(world(), n);
    }
    // The placed model of a serial number.
    Node* Model(const std::string& serial) const {
        // Returns null when no placed beam has the serial, which the tests use to show that a
        // record was skipped.
        for (const auto& [node, record] : m_View->BeamModels())
            if (record->daily_progress_info_serial == serial) return node;
        return nullptr;
    }
    Node* Bed(const std::string& path) const { return m_View->BeamObj()->FindPath(path); }
    void Tap(Node* unit) {
        // Runs the success action bound last with a hand-made hit, so no real ray is cast and the
        // position of the unit does not matter. The view must have sent its binding event before
        // this is called.
        auto* action =
            m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::BindRaycastSucceesAction))
                ->body.As<RaycastSucceesAction>();
        ASSERT_TRUE(action && action->action);
        RaycastHit hit;
        hit.node = unit;
        hit.collider = unit->GetComponent<MeshCollider>();
        action->action(hit);
    }
    size_t Count(EventKey key) const { return m_Recorder->Count(key.id); }
    static bool Playing(const std::vector<ParticleEmitter*>& emitters) {
        // No emitters counts as not playing; otherwise the loop would pass an empty list as
        // playing. One idle emitter is enough for false.
        if (emitters.empty()) return false;
        for (ParticleEmitter* e : emitters)
            if (!e->m_IsPlaying) return false;
        return true;
    }

    CaptureLogSink m_Log;
    BIMBeamView* m_View = nullptr;
    std::shared_ptr<BIMBeamConfig> m_Config;
    test::EventRecorder* m_Recorder = nullptr;
};

} // namespace

TEST_F(BeamViewTest, StorageRowsOfFourCentredOnTheBedAndLayeredByBeamHeight) {
    Open();
    // Opening the yard asks for the beam records by itself, exactly once, after the yard model has
    // arrived.
    EXPECT_EQ(Count(QEventID::RequestQueryWisdomBeamPieceInfo), 1u);
    // Ten storage records on one bed, the second of the wrong length: nine beams placed.
    std::vector<QueryWisdomBeamPieceInfoResult> records = {Beam("S0", 7, "30", "CL-01"),
                                                           Beam("S1", 7, "25", "CL-01")};
    // S1 stands second on purpose: if a rejected record used up a place, every beam after it would
    // shift by one column.
    for (int i = 2; i < 10; ++i) records.push_back(Beam("S" + std::to_string(i), 7, "30", "CL-01"));
    Pieces(records);

    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Store beam S1 length 25 is not same with current "
                                                "beam field store length 30!"));
    EXPECT_EQ(m_View->BeamModels().size(), 9u);
    EXPECT_FALSE(Model("S1"));
    Node* bed = Bed("StoreRoot_30/CL-01");
    const Vec3 centre = bed->GetTransform().Position();
    // serial, column, layer: the skipped record does not take a place.
    const std::vector<std::tuple<const char*, int, int>> places = {
        {"S0", 0, 0}, {"S2", 1, 0}, {"S3", 2, 0}, {"S4", 3, 0}, {"S5", 0, 1},
        {"S6", 1, 1}, {"S7", 2, 1}, {"S8", 3, 1}, {"S9", 0, 2}};
    for (const auto& [serial, column, layer] : places) {
        SCOPED_TRACE(serial);
        Node* model = Model(serial);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->Parent(), bed);
        EXPECT_EQ(model->Name(), "YZL_N_30_7");
        const Vec3 p = model->GetTransform().Position();
        // Four columns 3.4 apart span 10.2, so starting at -5.1 centres the row: offsets -5.1,
        // -1.7, 1.7 and 5.1. S5 is the fifth beam placed, index 4, and so goes back to column 0
        // one layer up.
        EXPECT_NEAR(p.x, centre.x - 5.1f + 3.4f * static_cast<float>(column), EPS);
        // S9 is the ninth beam placed, index 8, which gives layer 2 and a height of 3.246836 above
        // the bed.
        EXPECT_NEAR(p.y, centre.y + 1.623418f * static_cast<float>(layer), EPS);
        EXPECT_NEAR(p.z, centre.z, EPS);
    }
    // The first record's length, 30, decides which storage area is active; the other one is
    // hidden.
    EXPECT_TRUE(m_View->StoreRoot("30")->ActiveSelf());
    EXPECT_FALSE(m_View->StoreRoot("25")->ActiveSelf());
}

TEST_F(BeamViewTest, ProductionBeamsTakeTheirBedsFrame) {
    Open();
    // The first record sets the storage length to 30, yet P2 with 25 is still placed, because the
    // length check concerns storage beams. P0 has status 0 and gets no model.
    Pieces({Beam("P1", 1, "30", "BZ-02", 2), Beam("P2", 3, "25", "LM-05", 3),
            Beam("P0", 0, "30", "BZ-01")});
    ASSERT_EQ(m_View->BeamModels().size(), 2u);
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"P1", "ManufactureRoot_SteelBinding/BZ-02", "YZL_Z_30_1"},
        {"P2", "ManufactureRoot_Normal/LM-05", "YZL_W_25_3"}};
    // The expected names follow from the records: position 2, length 30 and status 1 give
    // YZL_Z_30_1, while position 3, length 25 and status 3 give YZL_W_25_3. Status 1 looks below
    // the steel binding root and status 3 below the normal one.
    for (const auto& [serial, bed, name] : cases) {
        SCOPED_TRACE(serial);
        Node* model = Model(serial);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->Parent(), Bed(bed));
        EXPECT_EQ(model->Name(), name);
        EXPECT_NEAR(
            glm::length(model->GetTransform().Position() - Bed(bed)->GetTransform().Position()),
            0.0f, EPS);
    }
}

TEST_F(BeamViewTest, BadRecordsShowWhatCanBeShown) {
    struct Case {
        const char* name;
        std::vector<QueryWisdomBeamPieceInfoResult> records;
        std::vector<const char*> shown;
        std::vector<const char*> errors;
        // Length of the storage area that must be active after the case; the area of the other
        // length must then be inactive.
        const char* storeShown;
    };
    // In the first case record A logs two errors, one for its status and one for the bed lookup
    // that still follows. In the second, C and D would fit their beds but come after the unknown
    // kind, so they are not placed. In the third, B is skipped and C still gets the same bed. In
    // the last, the unmatched length of the first record stops the placement before even that
    // record is shown.
    const std::vector<Case> cases = {
        {"status out of range, bed missing",
         {Beam("A", 9, "30", "LM-01"), Beam("B", 2, "30", "LM-99"), Beam("C", 7, "30", "CL-77"),
          Beam("D", 5, "30", "LM-02")},
         {"D"},
         {"Beam status error! A", "Can not find bed number : BZ-01",
          "Can not find bed number : LM-99", "Can not find store bed number : CL-77"},
         "30"},
        {"an unknown kind ends the response",
         {Beam("A", 2, "30", "LM-01"), Beam("B", 2, "30", "LM-02", 1, "T梁"),
          Beam("C", 2, "30", "LM-03"), Beam("D", 7, "30", "CL-01")},
         {"A"},
         {"Can not parse BridgeUnitType_CN T梁"},
         "30"},
        {"a first record of 25 m shows the 25 m area and rejects 30 m storage",
         {Beam("A", 4, "25", "LM-01"), Beam("B", 7, "30", "CL-05"), Beam("C", 7, "25", "CL-05")},
         {"A", "C"},
         {"Store beam B length 30 is not same with current beam field store length 25!"},
         "25"},
        {"a first record of another length shows no storage",
         {Beam("A", 2, "40", "LM-01"), Beam("B", 7, "30", "CL-01")},
         {},
         {"No store root found with target length! 40"},
         // the area shown stays as it was
         "25"},
    };
    // The yard is opened once for all cases, so their order matters: the last case expects the 25
    // m area because the case before it left that one active.
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of errors is compared exactly below, so messages from the previous case must
        // not remain.
        m_Log.Clear();
        Pieces(c.records);
        std::vector<std::string> shown;
        // The models belong to the latest response alone; a beam left over from an earlier case
        // would show up here as an extra serial.
        for (const auto& [node, record] : m_View->BeamModels())
            shown.push_back(record->daily_progress_info_serial);
        // Sorting keeps the comparison independent of the order in which the models are stored.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, std::vector<std::string>(c.shown.begin(), c.shown.end()));
        // The exact count together with the text checks below also catches an error that no case
        // expects.
        EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), c.errors.size());
        for (const char* e : c.errors) EXPECT_TRUE(m_Log.Contains(LogLevel::Error, e)) << e;
        EXPECT_TRUE(m_View->StoreRoot(c.storeShown)->ActiveSelf());
        EXPECT_FALSE(
            m_View->StoreRoot(c.storeShown == std::string("25") ? "30" : "25")->ActiveSelf());
    }
}

TEST_F(BeamViewTest, CuringStartsTheBedsSprayAndTheNextResponseStopsIt) {
    Open();
    EXPECT_FALSE(Playing(m_View->Spray("LM-03")));
    // Status 4 turns the spray on and status 3 does not, so a single response checks both beds.
    Pieces({Beam("A", 4, "30", "LM-03"), Beam("B", 3, "30", "LM-04")});
    EXPECT_TRUE(Playing(m_View->Spray("LM-03")));
    EXPECT_EQ(m_View->Spray("LM-03").size(), 8u);
    EXPECT_FALSE(Playing(m_View->Spray("LM-04")));
    // The beam moved on to tensioning: the spray stops, and the old models go.
    Node* old = Model("A");
    Pieces({Beam("A", 5, "30", "LM-03")});
    EXPECT_FALSE(Playing(m_View->Spray("LM-03")));
    StepFrames(1);
    EXPECT_EQ(m_View->BeamModels().size(), 1u);
    // The old pointer is compared by address and not followed, since its node may already be
    // destroyed.
    EXPECT_NE(Model("A"), old);
    // A casting bed without a spray of its own.
    m_View->SetSprayEnabled("LM-42", true);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Can not find spray! LM-42"));
}

TEST_F(BeamViewTest, PickingABeamShowsItsRecordAndABedAsksForItsBeams) {
    Open();
    Pieces({Beam("A", 6, "30", "LM-02"), Beam("B", 7, "30", "CL-03")});
    // Stored as an EventKey because its id is needed below to fetch the last request.
    const EventKey bedRequest = QEventID::RequestQueryWisdomBedPieceInfo;

    Node* beam = Model("A");
    Tap(beam);
    ASSERT_EQ(Count(QEventID::ShowInfoPanel), 1u);
    auto* info =
        m_Recorder->Last(static_cast<int32_t>(QEventID::ShowInfoPanel))->body.As<UI_BeamInfoData>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->unitTransform.Get(), beam);
    EXPECT_EQ(info->beam_component_number, "YZL_N_30_6");
    EXPECT_EQ(info->bridge_component_type, BridgeUnitType::YZL);
    EXPECT_EQ(info->result.daily_progress_info_serial, "A");
    // Picking a beam shows the record the view already holds, so no query goes out.
    EXPECT_EQ(Count(bedRequest), 0u);
    ASSERT_TRUE(beam->GetComponent<OutlineMarker>());
    EXPECT_EQ(beam->GetComponent<OutlineMarker>()->m_ColorIndex, 1);

    // Beds of each kind; a second tap on the picked one does nothing.
    const std::vector<std::tuple<const char*, BedType, const char*, const char*, const char*>>
        beds = {{"ManufactureRoot_SteelBinding/BZ-03", BedType::SteelBinding, "BZ-03", "", ""},
                {"ManufactureRoot_Normal/LM-02", BedType::Normal, "", "LM-02", ""},
                {"StoreRoot_30/CL-03", BedType::Store, "", "", "CL-03"}};
    // Counts the requests expected so far. It grows by one per bed although each bed is tapped
    // twice, so a request from the second tap would make the comparison fail.
    size_t sent = 0;
    for (const auto& [path, type, bz, lm, cl] : beds) {
        SCOPED_TRACE(path);
        Node* bed = Bed(path);
        Tap(bed);
        Tap(bed);
        ASSERT_EQ(Count(bedRequest), ++sent);
        auto* data = m_Recorder->Last(bedRequest.id)->body.As<UI_BedInfoData>();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->unitTransform.Get(), bed);
        EXPECT_EQ(data->bedType, type);
        // One of the three numbers is filled, the one that matches the bed's type; the others must
        // stay empty.
        EXPECT_EQ(data->daily_progress_info_bz_num, bz);
        EXPECT_EQ(data->daily_progress_info_lm_num, lm);
        EXPECT_EQ(data->daily_progress_info_cl_num, cl);
    }
    StepFrames(1);
    // The outline moved on with the later picks, so the beam tapped first must have lost its
    // marker.
    EXPECT_FALSE(beam->GetComponent<OutlineMarker>());
    // The fetched bed comes back as the record the info panel shows.
    auto fetched = std::make_shared<UI_BedInfoData>();
    // The pointer comparison below shows that the very same object is passed on to the panel, not
    // a copy.
    Send(QEventID::OnRequestQueryWisdomBedPieceInfoLoaded, Body(fetched));
    EXPECT_EQ(
        m_Recorder->Last(static_cast<int32_t>(QEventID::ShowInfoPanel))->body.As<UI_BedInfoData>(),
        fetched.get());

    auto* miss = m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::BindRaycastFailedAction))
                     ->body.As<RaycastFailedAction>();
    miss->action();
    StepFrames(1);
    // Exactly one in the whole test, so the earlier changes from one pick to the next did not hide
    // the panel.
    EXPECT_EQ(Count(QEventID::HideInfoPanel), 1u);
    EXPECT_FALSE(Bed("StoreRoot_30/CL-03")->GetComponent<OutlineMarker>());
    EXPECT_FALSE(m_View->LastUnitSelected());

    // A beam model the yard holds no record for.
    Node* stray = m_Loader->builders["YZL_Z_25_2"](world());
    // Built straight from the template and never placed by a response, this node has a valid beam
    // name but no entry among the beam models.
    Tap(stray);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Can not find beam data : YZL_Z_25_2"));
    // The two are the tapped beam and the fetched bed; the stray model adds none.
    EXPECT_EQ(Count(QEventID::ShowInfoPanel), 2u);
}

TEST_F(BeamViewTest, CheckModeShowsThePickedBeamSeeThroughWithItsCage) {
    Open();
    Pieces({Beam("A", 5, "25", "LM-01", 3)});
    auto data = std::make_shared<UI_BeamInfoData>();
    // Carries the same values as the placed beam, so the missing pick is the one reason why the
    // first request has no effect.
    data->result = Beam("A", 5, "25", "LM-01", 3);
    // Nothing picked: nothing happens.
    Send(QEventID::EnableCheckMode, Body(data));
    EXPECT_EQ(Count(QEventIDCamera::SetCameraEnabled), 0u);
    EXPECT_FALSE(m_View->CloneModel());

    Node* beam = Model("A");
    Tap(beam);
    Send(QEventID::EnableCheckMode, Body(data));
    ASSERT_EQ(Count(QEventIDCamera::SetCameraEnabled), 1u);
    EXPECT_FALSE(
        *m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::SetCameraEnabled))->body.AsBool());
    EXPECT_TRUE(m_View->CheckCamera()->GetNode()->ActiveSelf());
    Node* clone = m_View->CloneModel();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->Parent(), beam);
    EXPECT_EQ(clone->Layer(), Layers::NameToLayer("Check"));
    const Material* m = clone->GetComponent<MeshRenderer>()->m_Materials[0].get();
    EXPECT_EQ(m->shader, BIMBeamView::SHADER_TRANSPARENT);
    EXPECT_EQ(m->color, Vec4(1, 1, 1, 0.25f));
    // The original must keep its colour. If the clone shared its material, making the clone
    // see-through would change the beam as well.
    EXPECT_NE(beam->GetComponent<MeshRenderer>()->m_Materials[0]->color, Vec4(1, 1, 1, 0.25f));
    // The pick is cleared; the cage of the same kind, position and length loads in its place.
    EXPECT_FALSE(m_View->LastUnitSelected());
    // Position 3 and length 25 come from the picked record, but the name ends in status 1 instead
    // of the beam's own 5.
    ASSERT_TRUE(m_Loader->Finish(world(), "YZL_W_25_1"));
    Node* steel = m_View->SteelModel();
    ASSERT_TRUE(steel);
    EXPECT_NEAR(glm::length(steel->GetTransform().Position() - beam->GetTransform().Position()),
                0.0f, EPS);
    EXPECT_EQ(steel->Layer(), Layers::NameToLayer("Check"));

    Send(QEventID::DisableCheckMode);
    StepFrames(1);
    EXPECT_FALSE(m_View->CloneModel());
    EXPECT_FALSE(m_View->SteelModel());
    EXPECT_FALSE(m_View->CheckCamera()->GetNode()->ActiveSelf());
    EXPECT_TRUE(
        *m_Recorder->Last(static_cast<int32_t>(QEventIDCamera::SetCameraEnabled))->body.AsBool());
}

TEST_F(BeamViewTest, ClosingReleasesEveryBeamAndCancelsLoadsInFlight) {
    Open();
    Pieces({Beam("A", 4, "30", "LM-01"), Beam("B", 7, "30", "CL-01")});
    // These handles let the test ask after closing whether a node still exists: Get is expected to
    // return null once it has been destroyed.
    std::vector<Ref<Node>> placed;
    for (const auto& [node, record] : m_View->BeamModels()) placed.emplace_back(node);
    ASSERT_EQ(placed.size(), 2u);
    Ref<Node> yard(m_View->BeamObj());
    // A newer response still loading when the yard closes.
    Pieces({Beam("C", 2, "30", "LM-02"), Beam("D", 7, "30", "CL-02")}, false);
    // Confirms that both loads are really open; without this the cancel checks below would prove
    // nothing.
    ASSERT_EQ(m_View->LoadingCount(), 2u);

    Send(QEventID::CloseBIMBeamView);
    StepFrames(1);
    size_t beamLoads = 0;
    for (const auto& p : m_Loader->pending)
        if (p->name.rfind("YZL_", 0) == 0) {
            ++beamLoads;
            EXPECT_TRUE(p->cancelled) << p->name;
        }
    // Cancelled requests stay in the pending list, so both must be found. The count also keeps the
    // loop from passing because it met no beam load at all.
    EXPECT_EQ(beamLoads, 2u);
    EXPECT_EQ(m_View->LoadingCount(), 0u);
    for (const Ref<Node>& n : placed) EXPECT_FALSE(n.Get());
    EXPECT_FALSE(yard.Get());
    EXPECT_FALSE(m_View->IsInit());
    EXPECT_TRUE(m_View->BeamModels().empty());
    // A load that still answers after the cancel finds nothing to add to.
    FinishBeams();
    EXPECT_TRUE(m_View->BeamModels().empty());
}

TEST_F(BeamViewTest, LeavingWhileTheYardModelLoadsCancelsIt) {
    // The events are sent by hand because Open would finish the yard load, and here it has to be
    // pending when the close arrives.
    Send(QEventID::OpenBIMBeamView, Body(m_Config));
    Send(QEventID::OnChangeSceneSuccees, Body(SceneType::BIMBeam));
    Send(QEventID::CloseBIMBeamView);
    for (const auto& p : m_Loader->pending)
        if (p->name == YARD) EXPECT_TRUE(p->cancelled);
    // The late answer must neither create the yard nor start the query for beam records that
    // normally follows its arrival.
    m_Loader->Finish(world(), YARD);
    EXPECT_FALSE(m_View->BeamObj());
    EXPECT_EQ(Count(QEventID::RequestQueryWisdomBeamPieceInfo), 0u);
}

} // namespace orvex
