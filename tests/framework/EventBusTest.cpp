#include <framework/QMsg.h>
#include <framework/QMsgCenter.h>
#include <framework/XFramework.h>
#include <support/TestSupport.h>

#include <string>
#include <vector>

namespace orvex {

namespace {
// A bus participant whose handlers record what they see and can be told to act mid-firing.
class Probe : public QMonoBehaviour {
    ORVEX_COMPONENT_NOCLONE(Probe)
public:
    std::string name;
    std::vector<std::string>* trace = nullptr;
    std::function<void(Probe&, QMsg&)> action;

    void OnEvt(int32_t id, QMsg& msg) {
        trace->push_back(name + ":" + std::to_string(id) + ":" + msg.Body.ToString());
        if (action) action(*this, msg);
    }
    void OnOther(int32_t id, QMsg&) { trace->push_back(name + "-other:" + std::to_string(id)); }
};
} // namespace

class EventBusTest : public test::WorldFixture {
protected:
    Probe* Make(const std::string& name) {
        auto* p = world().CreateNode(name)->AddComponent<Probe>();
        p->name = name;
        p->trace = &trace;
        return p;
    }
    void Send(EventKey id, Body body = {}) { XFramework::Create()->SendEvent(id, std::move(body)); }
    std::vector<std::string> trace;
};

TEST_F(EventBusTest, UnknownEventWarnsButEmptiedListIsSilent) {
    Send(QEventID::SetServerUrl, "x");
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "Send event 2000 failed!"));
    Probe* a = Make("a");
    a->RegisterEvent<&Probe::OnEvt>(QEventID::ChangeFSMState);
    a->UnRegisterEvent<&Probe::OnEvt>(QEventID::ChangeFSMState);
    m_Log.Clear();
    Send(QEventID::ChangeFSMState);
    EXPECT_EQ(m_Log.CountLevel(LogLevel::Warning), 0u);
    EXPECT_TRUE(trace.empty());
}

TEST_F(EventBusTest, HandlersRunInRegistrationOrderAndOnlyOnce) {
    Probe* a = Make("a");
    Probe* b = Make("b");
    b->RegisterEvent<&Probe::OnEvt>(QEventID::SetServerUrl);
    a->RegisterEvent<&Probe::OnEvt>(QEventID::SetServerUrl);
    // The same object and method once more: refused by the object's own map.
    a->RegisterEvent<&Probe::OnEvt>(QEventID::SetServerUrl);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                               "An item with the same key has already been added. Key: 2000"));
    // The same handler straight on the centre: the bus refuses it with a warning.
    EXPECT_FALSE(QMsgCenter::Create()->RegisterEvent(QEventID::SetServerUrl,
                                                     OnEvent::Bind<&Probe::OnEvt>(a)));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "Already Register Same Event:SetServerUrl"));
    Send(QEventID::SetServerUrl, "u");
    EXPECT_EQ(trace, (std::vector<std::string>{"b:2000:u", "a:2000:u"}));
}

TEST_F(EventBusTest, FiringSurvivesHandlersChangingTheList) {
    Probe* a = Make("a");
    Probe* b = Make("b");
    Probe* c = Make("c");
    Probe* late = Make("late");
    // a removes itself, b appends `late`; c still runs, and so does `late` in the same firing.
    a->action = [](Probe& self, QMsg&) {
        self.UnRegisterEvent<&Probe::OnEvt>(QEventID::SetUserData);
    };
    b->action = [late](Probe&, QMsg&) {
        late->RegisterEvent<&Probe::OnEvt>(QEventID::SetUserData);
    };
    for (Probe* p : {a, b, c}) p->RegisterEvent<&Probe::OnEvt>(QEventID::SetUserData);
    Send(QEventID::SetUserData, 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a:4000:1", "b:4000:1", "c:4000:1", "late:4000:1"}));
    trace.clear();
    b->action = nullptr;
    Send(QEventID::SetUserData, 2);
    EXPECT_EQ(trace, (std::vector<std::string>{"b:4000:2", "c:4000:2", "late:4000:2"}));
}

TEST_F(EventBusTest, RemovingTheNextHandlerSkipsIt) {
    Probe* a = Make("a");
    Probe* b = Make("b");
    Probe* c = Make("c");
    a->action = [b](Probe&, QMsg&) { b->UnRegisterEvent<&Probe::OnEvt>(QEventID::SetUserData); };
    for (Probe* p : {a, b, c}) p->RegisterEvent<&Probe::OnEvt>(QEventID::SetUserData);
    Send(QEventID::SetUserData, 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a:4000:1", "c:4000:1"}));
}

TEST_F(EventBusTest, NestedSendsCompleteBeforeTheSenderContinues) {
    Probe* outer = Make("outer");
    Probe* inner = Make("inner");
    outer->action = [this](Probe& self, QMsg&) {
        self.SendEvent(QEventID::ChangeToLastState, "nested");
        trace.push_back("outer continues");
    };
    outer->RegisterEvent<&Probe::OnEvt>(QEventID::ChangeFSMState);
    inner->RegisterEvent<&Probe::OnEvt>(QEventID::ChangeToLastState);
    Send(QEventID::ChangeFSMState, "top");
    EXPECT_EQ(trace,
              (std::vector<std::string>{"outer:2001:top", "inner:2002:nested", "outer continues"}));
}

TEST_F(EventBusTest, MessagesGoBackToThePoolEmpty) {
    Probe* a = Make("a");
    QMsg* kept = nullptr;
    Body keptBody;
    a->action = [&](Probe&, QMsg& msg) {
        kept = &msg;
        keptBody = msg.Body;
    };
    a->RegisterEvent<&Probe::OnEvt>(QEventID::SetServerUrl);
    auto record = std::make_shared<WaitingManagerData>();
    Send(QEventID::SetServerUrl, Body(record));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->Body.IsEmpty());
    EXPECT_FALSE(kept->Processed);
    EXPECT_TRUE(kept->IsRecycled);
    EXPECT_EQ(keptBody.As<WaitingManagerData>(), record.get()); // the body may be kept
    // The stored message is the one the next send reuses.
    QMsg* first = kept;
    Send(QEventID::SetServerUrl, 5);
    EXPECT_EQ(kept, first);
    EXPECT_EQ(trace.back(), "a:2000:5");
}

TEST_F(EventBusTest, DestroyedObjectsLeaveTheBus) {
    Probe* a = Make("a");
    Probe* b = Make("b");
    a->RegisterEvent<&Probe::OnEvt>(QEventID::SetServerUrl);
    b->RegisterEvent<&Probe::OnEvt>(QEventID::SetServerUrl);
    world().Destroy(a->GetNode());
    Send(QEventID::SetServerUrl, "x");
    EXPECT_EQ(trace, std::vector<std::string>{"b:2000:x"});
}

// A handler has one identity however it was registered: the compile-time form
// (RegisterEvent<&M>) and the member-pointer form name the same entry, so either form removes
// it, and the other form cannot register it a second time. A destroyed object then leaves
// nothing behind on the bus.
TEST_F(EventBusTest, BothRegistrationFormsNameTheSameHandler) {
    using Reg = void (*)(Probe&, EventKey);
    const Reg bound = [](Probe& p, EventKey id) { p.RegisterEvent<&Probe::OnEvt>(id); };
    const Reg pointer = [](Probe& p, EventKey id) { p.RegisterEvent(id, &Probe::OnEvt); };
    const Reg unbound = [](Probe& p, EventKey id) { p.UnRegisterEvent<&Probe::OnEvt>(id); };
    const Reg unpointer = [](Probe& p, EventKey id) { p.UnRegisterEvent(id, &Probe::OnEvt); };
    struct Case {
        const char* name;
        Reg add, remove;
    } cases[] = {
        {"bound, removed by pointer", bound, unpointer},
        {"pointer, removed bound", pointer, unbound},
        {"bound, removed bound", bound, unbound},
        {"pointer, removed by pointer", pointer, unpointer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        Probe* a = Make("a");
        c.add(*a, QEventID::SetServerUrl);
        c.remove(*a, QEventID::SetServerUrl);
        EXPECT_EQ(QMsgCenter::Create()->EventSystem().Find(2000)->Count(), 0u);
        Send(QEventID::SetServerUrl, "x");
        EXPECT_TRUE(trace.empty());
        // Registered again and destroyed: the object's own entry takes it off the bus.
        c.add(*a, QEventID::SetServerUrl);
        world().Destroy(a->GetNode());
        StepFrames(1);
        Send(QEventID::SetServerUrl, "y");
        EXPECT_TRUE(trace.empty());
    }
    // Straight on the centre, the other form of a registered handler is the same handler.
    Probe* b = Make("b");
    b->RegisterEvent<&Probe::OnEvt>(QEventID::SetUserData);
    m_Log.Clear();
    EXPECT_FALSE(
        QMsgCenter::Create()->RegisterEvent(QEventID::SetUserData, OnEvent(b, &Probe::OnEvt)));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "Already Register Same Event:SetUserData"));
    Send(QEventID::SetUserData, 1);
    EXPECT_EQ(trace, std::vector<std::string>{"b:4000:1"});
}

TEST_F(EventBusTest, InactiveHandlersAreStillCalled) {
    Probe* a = Make("a");
    a->RegisterEvent<&Probe::OnEvt>(QEventID::SetServerUrl);
    a->Hide();
    EXPECT_FALSE(a->GetNode()->ActiveSelf());
    Send(QEventID::SetServerUrl, "x");
    EXPECT_EQ(trace.size(), 1u);
}

} // namespace orvex
