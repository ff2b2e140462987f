/*
 * Tests the state machine, the user rights and the scene switching in a World built inside the
 * test, without a project server. Requests go in as bus events or direct ChangeState calls.
 * Results are read from three places: feature events in the recorder, texts that reach the host,
 * and log lines. Scene tests add packed archives on a fake transport, and since loading is not
 * finished when the request returns, they run until the scene manager is idle before checking the
 * outcome.
 */
#include <app/APIManager.h>
#include <app/SceneManager.h>
#include <app/SystemManager.h>
#include <app/XFSMSystem.h>
#include <archive/ArchiveTestSupport.h>
#include <content/XResourceManager.h>
#include <engine/platform/HostBridge.h>
#include <framework/XFramework.h>
#include <net/records/UserRecords.h>
#include <support/BusRecorder.h>
#include <support/TestSupport.h>

namespace orvex {

namespace {
// A host that is always found and keeps the texts sent to it in order. The scene tests also push
// their own marker into the same list.
class HostLog : public IHostBridge {
public:
    std::vector<std::string> sent;
    bool LookUpActivity(std::string&) override { return true; }
    void CallActivity(std::string_view, std::string_view m) override { sent.emplace_back(m); }
};

// A World with the framework, the host bridge and a recorder of the feature events.
class AppFixture : public test::WorldFixture {
protected:
    AppFixture() {
        host = std::make_shared<HostLog>();
        world().SetService<IHostBridge>(std::static_pointer_cast<IHostBridge>(host));
        // Commands to the host pass through this manager, so `sent` would stay empty without it.
        // The other managers are left to the tests, which create just those they need.
        XFramework::Create()->CreateManager<APIManager>();
        // Kept across scene loads, like the managers and views it stands beside.
        Node* recorderNode = world().CreateNode("Recorder");
        world().DontDestroyOnLoad(recorderNode);
        recorder = recorderNode->AddComponent<test::EventRecorder>();
        for (QEventID id :
             {QEventID::InitGIS, QEventID::ResetGIS, QEventID::InitBIMBridge,
              QEventID::ResetBIMBridge, QEventID::InitOrganization, QEventID::ResetOrganization,
              QEventID::OnChangeSceneSuccees, QEventID::OnChangeSceneFailed})
            recorder->Listen(id);
    }
    std::shared_ptr<HostLog> host;
    test::EventRecorder* recorder = nullptr;
};
} // namespace

class StatesTest : public AppFixture {};

// The rows check chosen pairs; the two totals catch a state or transition added or removed
// elsewhere, so they must change together with the table. Re-entry is decided per state: Empty,
// GIS and BIMBridge may follow themselves, while Organization, TrafficAssurance and
// TunnelPrediction may not.
TEST_F(StatesTest, TopLevelTransitionTable) {
    XFSMSystem fsm;
    EXPECT_EQ(fsm.StateCount(), 10u);
    EXPECT_EQ(fsm.TransitionCount(), 62u);
    using S = XFSMState;
    // Gives false for an unregistered state as well as for a missing transition; the state total
    // above helps to tell the two apart.
    auto allowed = [&](S from, S to) {
        auto* st = fsm.GetState(from);
        return st && st->TranslationDict.count(to) == 1;
    };
    struct Case {
        S from, to;
        bool ok;
    } cases[] = {
        {S::Start, S::Initialize, true},
        {S::Start, S::Empty, false},
        {S::Initialize, S::Empty, true},
        {S::Initialize, S::GIS, false},
        {S::Empty, S::Empty, true},
        {S::GIS, S::GIS, true},
        {S::BIMBridge, S::BIMBridge, true},
        {S::BIMBeam, S::TunnelPrediction, true},
        {S::GIS, S::Initialize, false},
        {S::GIS, S::Start, false},
        {S::Organization, S::Organization, false},
        {S::Organization, S::TrafficAssurance, true},
        {S::TrafficAssurance, S::TrafficAssurance, false},
        {S::TrafficAssurance, S::Organization, true},
        {S::TunnelPrediction, S::TunnelPrediction, false},
        {S::TunnelPrediction, S::Organization, false},
        {S::TunnelPrediction, S::TrafficAssurance, true},
        {S::TunnelPrediction, S::Empty, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allowed(c.from, c.to), c.ok)
            << EnumToString(c.from) << " -> " << EnumToString(c.to);
}

// Uses a bare state machine, so the events seen come from the states' own enter and leave steps
// and not from SystemManager.
TEST_F(StatesTest, StateActionsSendTheFeatureEvents) {
    XFSMSystem fsm;
    // The detour is needed because the table allows neither Start to Empty nor Initialize to GIS.
    fsm.ChangeState(XFSMState::Initialize);
    fsm.ChangeState(XFSMState::Empty, Body(std::make_shared<BodyAction>()));
    fsm.ChangeState(XFSMState::GIS, Body(false));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "Change FSM state : Empty -> GIS"));
    // Drops what the way to GIS sent, so the next two events belong to one change of state.
    recorder->events.clear();
    fsm.ChangeState(XFSMState::BIMBridge, Body(std::string("12")));
    // Leaving comes before entering: the old feature is reset with an empty body, then the new one
    // is started with the request's data.
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].id, 7001); // ResetGIS first
    EXPECT_TRUE(recorder->events[0].body.IsEmpty());
    EXPECT_EQ(recorder->events[1].id, 8000);
    EXPECT_EQ(recorder->events[1].body.ToString(), "12");
    EXPECT_EQ(recorder->events[1].managerId, 0); // sent through the framework
    recorder->events.clear();
    // Re-entry also leaves and enters, so the bridge is reset and then started again with "13" in
    // place of "12".
    fsm.ChangeState(XFSMState::BIMBridge, Body(std::string("13"))); // re-entered
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].id, 8004);
    EXPECT_EQ(recorder->events[1].body.ToString(), "13");
    fsm.ChangeState(XFSMState::Organization);
    recorder->events.clear();
    fsm.ChangeState(XFSMState::Organization);
    // A refused change must not run the leave step either. ResetOrganization is among the recorded
    // events, so a reset of the state that is still active would show here.
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error,
        "Can not find target state Organization in current state Organization translation!"));
}

TEST_F(StatesTest, SystemManagerStartsInInitializeAndRefusesGoingBack) {
    auto* system = XFramework::Create()->CreateManager<SystemManager>();
    EXPECT_EQ(system->FSM().CurState(), XFSMState::Initialize);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Info, "Change FSM state : Start -> Initialize"));
    // Creating the manager already moved it from Start to Initialize, so its last state is Start,
    // and the table has no way back there.
    XFramework::Create()->SendEvent(QEventID::ChangeToLastState, Body(1));
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error,
                       "Can not find target state Start in current state Initialize translation!"));
    // A refused request still goes back to its pool.
    auto request = XFSMStateData::Allocate(XFSMState::GIS, Body(false));
    // The pointer kept by the test makes the recycled flag readable after the event has been
    // handled. GIS can't be reached from Initialize, so this takes the refusal path.
    XFramework::Create()->SendEvent(QEventID::ChangeFSMState, Body(request));
    EXPECT_TRUE(request->IsRecycled);
    XFramework::Create()->SendEvent(QEventID::ChangeFSMState, Body(3));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "XFSMStateData is null!"));
    // One frame lets the manager's start step run.
    StepFrames(1);
    EXPECT_EQ(host->sent, std::vector<std::string>{"0"}); // its start step asks for the server
    XFramework::Create()->SendEvent(QEventID::InitManagerConfig, Body(std::string()));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "urlConfigPrefix is null or empty"));
}

// The digits count from the right: beam, bridge, tunnel, GIS. "1010" thus grants GIS and bridge,
// and the short "11" grants bridge and beam, not GIS and tunnel. One character other than 0 or 1
// voids the whole text, so "1a11" grants nothing.
TEST_F(StatesTest, UserRightsFromTheAuthorityDigits) {
    auto* users = XFramework::Create()->CreateManager<UserManager>();
    struct Case {
        const char* authority; // null: the key is missing
        bool gis, tunnel, bridge, beam;
    } cases[] = {
        {"1010", true, false, true, false},   {"11", false, false, true, true},
        {"1111", true, true, true, true},     {nullptr, false, false, false, false},
        {"", false, false, false, false},     {"12", false, false, false, false},
        {"1a11", false, false, false, false},
    };
    for (const Case& c : cases) {
        // A null authority leaves the key out of the JSON, which is a different input from an
        // empty string; both must deny all four rights.
        std::string json = c.authority
                               ? std::string(R"({"userid":"u","authority":")") + c.authority + "\"}"
                               : std::string(R"({"userid":"u"})");
        XFramework::Create()->SendEvent(QEventID::SetUserData, Body(json));
        // Cleared after the user data is set, so just the messages caused by the four checks are
        // counted.
        host->sent.clear();
        EXPECT_EQ(users->CheckRight(UserRights::GIS, "no"), c.gis) << json;
        EXPECT_EQ(users->CheckRight(UserRights::Tunnel, "no"), c.tunnel) << json;
        EXPECT_EQ(users->CheckRight(UserRights::Bridge, "no"), c.bridge) << json;
        EXPECT_EQ(users->CheckRight(UserRights::Beam, "no"), c.beam) << json;
        // Each refused check shows its text to the host once. For "1010" tunnel and beam are
        // refused, which makes two messages.
        size_t refusals = !c.gis + !c.tunnel + !c.bridge + !c.beam;
        EXPECT_EQ(host->sent.size(), refusals) << json;
        for (auto& m : host->sent) EXPECT_EQ(m, "10000#@no");
    }
}

// The manager reports itself on the first user data it can read. Unreadable text doesn't use up
// that one report, and later data replaces the user and the authority without reporting again.
TEST_F(StatesTest, UserDataAnnouncesOnceAndBadTextIsRefused) {
    auto* users = XFramework::Create()->CreateManager<UserManager>();
    // This event isn't in the fixture's list, and it must be listened for before the first user
    // data arrives.
    recorder->Listen(QEventID::OnInitAnotherManager);
    XFramework::Create()->SendEvent(QEventID::SetUserData, Body(std::string("not json")));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "UserData is null!"));
    EXPECT_EQ(recorder->Count(2004), 0u);
    XFramework::Create()->SendEvent(QEventID::SetUserData,
                                    Body(std::string(R"({"userid":"a","authority":"1"})")));
    XFramework::Create()->SendEvent(QEventID::SetUserData,
                                    Body(std::string(R"({"userid":"b","authority":"0"})")));
    EXPECT_EQ(recorder->Count(2004), 1u);
    EXPECT_EQ(users->GetUserData()->userid, "b");
    EXPECT_EQ(users->Authority(), "0");
}

// Scene switching through the asset loader on a fake transport serving packed test archives.
class SceneTest : public AppFixture {
protected:
    // The order matters: the archive layer and the served files must be in place before the
    // resource manager initializes, and the scene manager is created after that has been waited
    // for. The folder is served below the same base address that Initialize receives, so the two
    // must change together.
    SceneTest() {
        ArchiveSettings s;
        s.cacheFolder = m_Dir.Path() / "cache";
        s.pollTransport = true;
        ArchiveManager::Install(world(), s, &m_Transport);
        test::ServeFolder(m_Transport, PackedScenes(), "http://assets.test/AssetBundles/Android/");
        bool ready = false;
        XResourceManager::Initialize(
            "http://assets.test", [&] { ready = true; }, nullptr, false);
        RunUntil([&] { return ready; }, 30);
        scenes = XFramework::Create()->CreateManager<SceneManager>();
    }
    // The World goes first: the archive layer holds the transport.
    ~SceneTest() override { m_World.reset(); }
    // The archive fixture plus an empty scene with a node to find, packed once per process.
    static const std::string& PackedScenes() {
        // Static, like the result below, because the packed folder is shared by the scene tests of
        // the process and has to outlast each fixture. Tests must not change its contents.
        static test::TempDir dir;
        static const std::string out = [] {
            const std::filesystem::path src = dir.Path() / "src";
            std::filesystem::copy(test::TestDataDir() + "/archive/src", src,
                                  std::filesystem::copy_options::recursive);
            // Written into the copy, which leaves the checked-in test data untouched. No GIS scene
            // is added, and the failed-load test depends on that.
            test::WriteFile(src / "Empty.scene.json", R"({"nodes": [{"name": "EmptyMarker"}]})");
            const std::string folder = dir / "Android";
            tools::PackResult r = tools::PackFolder(src.string(), folder);
            // EXPECT is used because an ASSERT returns without a value and so can't stand in a
            // lambda that returns a string.
            EXPECT_TRUE(r.ok) << r.error;
            return folder;
        }();
        return out;
    }
    // Members of this class are destroyed before the base fixture's World, which is why the
    // destructor drops the World by hand while the transport still exists.
    test::FakeTransport m_Transport;
    test::TempDir m_Dir;
    SceneManager* scenes = nullptr;
};

// Both requests announce the scene to the host, hence "7#@2" twice, but only the second finishes.
// The cancelled load is logged as an error without sending OnChangeSceneFailed.
TEST_F(SceneTest, ANewRequestCancelsTheSceneStillLoading) {
    // Two requests for scenes that do load: the first is cancelled while it loads.
    XFramework::Create()->SendEvent(QEventID::ChangeSceneToBIMBridge);
    // If the first load were already over, the second request would have nothing to cancel and the
    // test would prove nothing.
    ASSERT_TRUE(scenes->IsLoading());
    XFramework::Create()->SendEvent(QEventID::ChangeSceneToBIMBridge);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Cancel loading scene : BIMBridge"));
    RunUntil([&] { return !scenes->IsLoading(); }, 120);
    EXPECT_EQ(host->sent, (std::vector<std::string>{"7#@2", "7#@2"}));
    ASSERT_EQ(recorder->Count(5001), 1u);
    EXPECT_EQ(recorder->Last(5001)->body.AsEnum<SceneType>(), SceneType::BIMBridge);
    EXPECT_EQ(recorder->Count(5002), 0u);
    EXPECT_NE(world().Find("Terrain"), nullptr);
}

// The host hears of the scene change before the outcome is known, so "7#@1" comes first and the
// failure follows as a message box text, along with one failure event on the bus.
TEST_F(SceneTest, FailedLoadIsShownToTheHost) {
    XFramework::Create()->SendEvent(QEventID::ChangeSceneToGIS); // not in the archives
    RunUntil([&] { return !scenes->IsLoading(); }, 120);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Load scene failed! GIS"));
    EXPECT_EQ(host->sent, (std::vector<std::string>{"7#@1", "10000#@Load scene failed! GIS"}));
    EXPECT_EQ(recorder->Count(5002), 1u);
}

// The empty scene loads either way; only a callable body runs, before the host hears "2".
TEST_F(SceneTest, EmptySceneRunsACallableBodyAndIgnoresAnyOther) {
    struct Case {
        const char* name;
        Body body;
        std::vector<std::string> sent;
    };
    auto action = std::make_shared<BodyAction>();
    // Writing the marker into the host's own list puts the callback and the commands in one
    // sequence, so a single comparison proves that it ran between "7#@0" and "2".
    action->action = [this] { host->sent.push_back("callback"); };
    Case cases[] = {
        {"not a callable", Body(true), {"7#@0", "2"}},
        {"no body", Body(), {"7#@0", "2"}},
        {"a callable", Body(action), {"7#@0", "callback", "2"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->sent.clear();
        recorder->events.clear();
        XFramework::Create()->SendEvent(QEventID::ChangeSceneToEmpty, std::move(c.body));
        RunUntil([&] { return !scenes->IsLoading(); }, 120);
        EXPECT_EQ(host->sent, c.sent);
        ASSERT_EQ(recorder->Count(5001), 1u);
        EXPECT_EQ(recorder->Last(5001)->body.AsEnum<SceneType>(), SceneType::Empty);
        // Looks for the node from the packed scene, since the event and the host texts alone don't
        // show that its contents reached the World.
        EXPECT_NE(world().Find("EmptyMarker"), nullptr);
    }
}

} // namespace orvex
