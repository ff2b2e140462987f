/*
 * Exercises manager and view registration, the events sent while managers awaken, the handshake by
 * which managers wait for one another, and the null-check helper. Each TestManager writes what it
 * hears through g_Trace into the fixture's vector, so the tests can compare exact order. When a
 * manager's last pending start-up task finishes, OnFinishAllEventsInside calls Report, which
 * broadcasts a WaitingManagerData record. Managers that wait for the sender then run
 * OnInitAllOtherManagers, counted in allInit.
 */
#include <framework/ClassExtention.h>
#include <framework/QMsg.h>
#include <framework/QMsgCenter.h>
#include <framework/XFramework.h>
#include <support/TestSupport.h>

#include <string>
#include <vector>

namespace orvex {

namespace {
// Points at the running fixture's trace and is null outside ManagerTest, which is why OnHear
// checks it before writing.
std::vector<std::string>* g_Trace = nullptr;

// A manager that waits for others and runs one start-up task of its own.
template <int ID>
class TestManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(TestManager)
public:
    static constexpr int32_t kManagerId = ID;
    int32_t ManagerId() const override { return ID; }
    // A count rather than a flag, so that a repeated run of the hook can be told from a single
    // one.
    int allInit = 0;
    std::vector<int32_t> waitFor;
    bool listen = true;

    // The default receiver of -1 addresses every waiting manager; an ID such as 7000 makes the
    // other listeners ignore the record.
    void Report(bool ok, int32_t receiver = -1) {
        SendEvent(QEventID::OnInitAnotherManager,
                  Body(WaitingManagerData::Allocate(ID, ok, receiver)));
    }
    void OnHear(int32_t, QMsg& msg) {
        if (g_Trace) g_Trace->push_back(std::to_string(ID) + " hears " + msg.Body.ToString());
    }

protected:
    // Registration comes before the send, so a manager also hears its own event, as in "7000 hears
    // from 7000".
    void OnAwake() override {
        if (listen)
            RegisterEvent<&TestManager::OnInitAnotherManagerEvent>(QEventID::OnInitAnotherManager);
        RegisterEvent<&TestManager::OnHear>(QEventID::SetServerUrl);
        // An event sent while awakening reaches only objects created earlier.
        SendEvent(QEventID::SetServerUrl, "from " + std::to_string(ID));
    }
    void OnInitAllOtherManagers() override { ++allInit; }
    // A failed start-up is still reported, with ok set to false, so that managers waiting for this
    // one are not held up.
    void OnFinishAllEventsInside() override { Report(m_bInitEventsInside); }
};
using ManagerA = TestManager<7000>;
using ManagerB = TestManager<8000>;
using ManagerC = TestManager<9000>;

// The two views differ in the manager they name: 7000 matches ManagerA and 8000 matches ManagerB.
// The view test creates only ManagerA, so it covers both a found and an absent manager.
class ViewA : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(ViewA)
public:
    int32_t ManagerId() const override { return 7000; }
};
class ViewB : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(ViewB)
public:
    int32_t ManagerId() const override { return 8000; }
};

// Carries the name that the null-check test expects to find in the log text.
struct UserData {
    static constexpr std::string_view kTypeName = "UserData";
};
} // namespace

class ManagerTest : public test::WorldFixture {
protected:
    ManagerTest() { g_Trace = &trace; }
    ~ManagerTest() override { g_Trace = nullptr; }
    std::vector<std::string> trace;
};

TEST_F(ManagerTest, FrameworkBuildsItsNodesAndRegistry) {
    XFramework* fw = XFramework::Create();
    ASSERT_NE(fw, nullptr);
    EXPECT_EQ(XFramework::Create(), fw);
    EXPECT_EQ(fw->RootManager()->Name(), "RootManager");
    EXPECT_EQ(fw->RootView()->Name(), "RootView");
    EXPECT_EQ(fw->RootManager()->Parent(), fw->GetNode());
    EXPECT_TRUE(world().IsPersistent(fw->GetNode()));
    EXPECT_NE(QMsgCenter::Existing(), nullptr);
    // The framework node is persistent, so unloading the scene must leave the same instance in
    // place.
    world().UnloadScene();
    EXPECT_EQ(XFramework::Existing(), fw);
}

TEST_F(ManagerTest, EventsFromAwakeReachOnlyEarlierObjects) {
    XFramework* fw = XFramework::Create();
    fw->CreateManager<ManagerA>();
    fw->CreateManager<ManagerB>();
    fw->CreateManager<ManagerC>();
    // The three creations are heard by one, two and three managers in turn, giving six lines, and
    // within each creation the earlier manager hears first.
    EXPECT_EQ(trace, (std::vector<std::string>{"7000 hears from 7000", "7000 hears from 8000",
                                               "8000 hears from 8000", "7000 hears from 9000",
                                               "8000 hears from 9000", "9000 hears from 9000"}));
}

TEST_F(ManagerTest, SecondManagerOfAClassIsRefused) {
    XFramework* fw = XFramework::Create();
    ManagerA* first = fw->CreateManager<ManagerA>();
    // Drops the line the first manager wrote while awakening.
    trace.clear();
    EXPECT_EQ(fw->CreateManager<ManagerA>(), nullptr);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Manager 7000 has been registered!"));
    EXPECT_EQ(fw->GetManager(7000), first);
    // The refused component is already gone from the node, so only the first one is counted.
    EXPECT_EQ(fw->RootManager()->GetComponents<ManagerA>().size(), 1u);
    // The refused one's handlers went with it: one handler hears the next event.
    trace.clear();
    fw->SendEvent(QEventID::SetServerUrl, "x");
    EXPECT_EQ(trace, std::vector<std::string>{"7000 hears x"});
    EXPECT_FALSE(fw->DisposeManager(1234));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Manager 1234 has not been registered!"));
    EXPECT_TRUE(fw->DisposeManager(7000));
    EXPECT_EQ(fw->GetManager(7000), nullptr);
}

TEST_F(ManagerTest, ViewsGetIdsInCreationOrderOnce) {
    XFramework* fw = XFramework::Create();
    ManagerA* mgr = fw->CreateManager<ManagerA>();
    ViewA* a = fw->CreateView<ViewA>();
    ViewB* b = fw->CreateView<ViewB>();
    EXPECT_EQ(a->Id(), 0);
    EXPECT_EQ(b->Id(), 1);
    EXPECT_EQ(a->Manager(), mgr);
    // No manager with ID 8000 was created, so the lookup gives null rather than an error.
    EXPECT_EQ(b->Manager(), nullptr);
    EXPECT_EQ(a->SenderManagerId(), 7000);
    // An ID can be set once; the second attempt is logged and the view keeps 0.
    a->SetId(5);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Id has been set!"));
    EXPECT_EQ(a->Id(), 0);
    EXPECT_EQ(fw->GetView(1), b);
    EXPECT_FALSE(fw->DisposeView(9));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "View 9 has not been registered!"));
    // A view whose ID is taken is refused like a manager.
    auto* extra = fw->RootView()->AddComponent<ViewB>();
    // Adding the component directly bypasses CreateView, so no ID has been assigned yet and
    // SetId(1) is accepted. The clash with b shows up only in RegisterView.
    extra->SetId(1);
    EXPECT_FALSE(fw->RegisterView(extra));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "View 1 has been registered!"));
}

TEST_F(ManagerTest, HandshakeReachesEveryListenerOrOnlyTheReceiver) {
    XFramework* fw = XFramework::Create();
    auto* a = fw->CreateManager<ManagerA>();
    auto* b = fw->CreateManager<ManagerB>();
    auto* c = fw->CreateManager<ManagerC>();
    a->AddWaitingManagerID(9000);
    // A duplicate ID is logged at Info level and needs no second report: the single one from C
    // below completes A's wait.
    a->AddWaitingManagerID(9000);
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Info, "AddWaitingAnotherManager managerID 9000 is exist."));
    b->AddWaitingManagerID(9000);

    c->Report(true, 7000); // meant for A only
    EXPECT_EQ(a->allInit, 1);
    EXPECT_EQ(b->allInit, 0);
    // B saw the record addressed to 7000 but must keep 9000 in its list, or it would count C as
    // ready too early.
    EXPECT_EQ(b->m_ListWaitingManagerID, std::vector<int32_t>{9000});

    c->Report(true); // everyone: B is done now, and A (already empty) runs its hook again
    EXPECT_EQ(b->allInit, 1);
    EXPECT_EQ(a->allInit, 2);
}

TEST_F(ManagerTest, FailedStartUpIsReportedButDoesNotBlock) {
    XFramework* fw = XFramework::Create();
    auto* a = fw->CreateManager<ManagerA>();
    auto* c = fw->CreateManager<ManagerC>();
    a->AddWaitingManagerID(9000);
    c->AddWaitingEventsInside("config_c.json");
    // The repeated flag is not stored twice, so one finish call is enough to end the pass.
    c->AddWaitingEventsInside("config_c.json");
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Info, "AddWaitingInitInterval eventFlag config_c.json is exist."));
    c->OnFinishEventsInside("unknown", true); // not pending: ignored
    c->OnFinishEventsInside("config_c.json", false);
    EXPECT_FALSE(c->m_bInitEventsInside);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Init manager config failed! 9000"));
    // C reported false, yet A's wait for 9000 is over and its hook has run.
    EXPECT_EQ(a->allInit, 1);

    // A failed pass leaves the flag down, so a new pass is accepted; the failure is remembered.
    c->AddWaitingEventsInside("again");
    c->OnFinishEventsInside("again", true);
    EXPECT_FALSE(c->m_bInitEventsInside);
    // This flag gathers the results of the tasks: the false from config_c.json is not undone by
    // the later true for "again".
    EXPECT_FALSE(c->m_bInitEventsInsideTemp);
}

TEST_F(ManagerTest, FinishingAfterSuccessIsAnError) {
    auto* c = XFramework::Create()->CreateManager<ManagerC>();
    c->AddWaitingEventsInside("t");
    c->OnFinishEventsInside("t", true);
    EXPECT_TRUE(c->m_bInitEventsInside);
    // The success flag is already up, so this call is an error, unlike the unknown task in the
    // previous test, which arrived while the flag was down.
    c->OnFinishEventsInside("t", true);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "OnFinishEventsInside has been called!"));
}

TEST_F(ManagerTest, WrongHandshakeBodyIsReportedByName) {
    auto* a = XFramework::Create()->CreateManager<ManagerA>();
    a->AddWaitingManagerID(9000);
    // The body holds a string, so reading it as a WaitingManagerData gives null; the handler logs
    // that and does not run the hook.
    XFramework::Create()->SendEvent(QEventID::OnInitAnotherManager, "not a record");
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "WaitingManagerData is null!"));
    EXPECT_EQ(a->allInit, 0);
}

TEST(ClassExtention, NullCheckNamesTheClass) {
    CaptureLogSink log;
    const UserData* missing = nullptr;
    EXPECT_TRUE(ClassExtention::IsNull(missing));
    EXPECT_TRUE(ClassExtention::IsNull(missing, "SetUserData"));
    UserData present;
    EXPECT_FALSE(ClassExtention::IsNull(&present));
    EXPECT_TRUE(ClassExtention::IsNotNull(&present));
    // The body holds an int, so asking it for a std::string counts as null.
    EXPECT_TRUE(ClassExtention::IsNull<std::string>(Body(3)));
    // The three null results and the IsNotNull call log one line each, while IsNull on a present
    // object logs nothing, which makes four.
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0].text, "UserData is null!");
    EXPECT_EQ(log.Lines()[1].text, "UserData is null! SetUserData");
    EXPECT_EQ(log.Lines()[2].text, "UserData is not null!");
    EXPECT_EQ(log.Lines()[3].text, "String is null!");
}

} // namespace orvex
