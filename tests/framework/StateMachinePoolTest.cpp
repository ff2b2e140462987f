/*
 * Checks the transition rules and action order of XFSM, and the reuse rules of SafeObjectPool and
 * the records built on it. Machine wires three TracingState objects together; their enter, stay
 * and exit actions and one transition callback write to g_Trace, while refused changes show up in
 * the captured log. The pool is a shared singleton that outlives a test, so the pool test empties
 * it first and restores its limit at the end.
 */
#include <framework/APICommand.h>
#include <framework/QMsg.h>
#include <framework/SafeObjectPool.h>
#include <framework/XFSM.h>
#include <framework/XFSMStateData.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {

#define TEST_STATES(X) X(Idle, 0) X(Roaming, 1) X(Check, 2)
ORVEX_ENUM(TestState, int32_t, TEST_STATES)

namespace {
std::vector<std::string> g_Trace;

class TracingState : public XFSMStateBase<TestState> {
public:
    explicit TracingState(TestState s) : XFSMStateBase(s) {}
    std::function<void(const Body&)> onEnter;
    // The trace line is written before onEnter runs, so a change started from the hook appears
    // after the entry that caused it.
    void OnEnterState(const Body& p) override {
        g_Trace.push_back("enter " + EnumToString(State()) + " " + p.ToString());
        if (onEnter) onEnter(p);
    }
    void OnStayState(const Body&) override { g_Trace.push_back("stay " + EnumToString(State())); }
    void OnExitState(const Body& p) override {
        g_Trace.push_back("exit " + EnumToString(State()) + " " + p.ToString());
    }
};

struct Machine : XFSM<TestState> {
    TracingState* idle;
    TracingState* roaming;
    TracingState* check;
    std::vector<std::pair<TestState, TestState>> changes;
    // The base is constructed before the changes vector, so this callback must not fire until
    // construction is over. The constructor body only adds states and transitions, which keeps to
    // that.
    Machine() : XFSM([this](TestState a, TestState b) { changes.push_back({a, b}); }) {
        auto add = [this](TestState s) {
            auto st = std::make_unique<TracingState>(s);
            // The raw pointer is taken before ownership moves to the machine, and it is valid only
            // as long as the machine keeps the state.
            TracingState* raw = st.get();
            AddState(std::move(st));
            return raw;
        };
        idle = add(TestState::Idle);
        roaming = add(TestState::Roaming);
        check = add(TestState::Check);
        AddTransition(TestState::Idle, TestState::Roaming,
                      [](const Body& p) { g_Trace.push_back("callback " + p.ToString()); });
        AddTransition(TestState::Roaming, TestState::Idle);
        AddTransition(TestState::Roaming, TestState::Check);
        AddTransition(TestState::Check, TestState::Roaming);
        AddTransition(TestState::Check, TestState::Check);
        // Six transitions are requested but this one is dropped, so TransitionCount gives 5.
        AddTransition(TestState::Idle, static_cast<TestState>(7)); // unknown target: ignored
    }
};

struct PoolRecord : PooledRecord<PoolRecord> {
    int value = 0;
    int resets = 0;
    // Counts resets, which lets the pool test see that a record was reset even when the pool did
    // not keep it.
    void OnRecycled() override { ++resets; }
};
} // namespace

class StateMachineTest : public ::testing::Test {
protected:
    // The trace is global to these tests, so lines from an earlier test would otherwise break the
    // exact comparisons.
    void SetUp() override { g_Trace.clear(); }
    CaptureLogSink log;
};

TEST_F(StateMachineTest, NewMachineAndRefusedChange) {
    Machine m;
    EXPECT_EQ(m.CurState(), TestState::Idle);
    EXPECT_EQ(m.LastState(), TestState::Idle);
    EXPECT_EQ(m.TransitionCount(), 5u);
    // A new machine has Idle as both current and last state, so this asks for Idle to Idle, which
    // was never added.
    m.ChangeToLastState(Body(1));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Can not find target state Idle in current state Idle translation!"));
    m.ChangeState(TestState::Check);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Can not find target state Check in current state Idle translation!"));
    // A refused change is rejected before the exit action, so nothing is traced and the state
    // stays as it was.
    EXPECT_TRUE(g_Trace.empty());
    EXPECT_EQ(m.CurState(), TestState::Idle);
}

TEST_F(StateMachineTest, ActionsRunInOrderWithTheParameter) {
    Machine m;
    m.ChangeState(TestState::Roaming, Body(std::string("p")));
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"exit Idle p", "callback p", "enter Roaming p"}));
    ASSERT_EQ(m.changes.size(), 1u);
    EXPECT_EQ(m.changes[0], std::make_pair(TestState::Idle, TestState::Roaming));
    EXPECT_EQ(m.LastState(), TestState::Idle);
    m.Update();
    EXPECT_EQ(g_Trace.back(), "stay Roaming");

    g_Trace.clear();
    m.ChangeToLastState(Body(9));
    EXPECT_EQ(m.CurState(), TestState::Idle);
    // The transition back to Idle was added without a callback, so only exit and enter appear.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"exit Roaming 9", "enter Idle 9"}));
}

TEST_F(StateMachineTest, SelfTransitionExitsAndEntersTheSameState) {
    Machine m;
    // Idle has no direct transition to Check, so the machine has to pass through Roaming.
    m.ChangeState(TestState::Roaming);
    m.ChangeState(TestState::Check);
    g_Trace.clear();
    m.changes.clear();
    m.ChangeState(TestState::Check, Body(1));
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"exit Check 1", "enter Check 1"}));
    EXPECT_EQ(m.changes[0], std::make_pair(TestState::Check, TestState::Check));
    // A self transition also updates the last state: it was Roaming before and is Check now.
    EXPECT_EQ(m.LastState(), TestState::Check);
}

TEST_F(StateMachineTest, ChangeFromInsideEnterIsJudgedAgainstTheOldState) {
    Machine m;
    // While entering Roaming the machine still stands in Idle: Idle -> Check is refused, and
    // Idle -> Roaming is accepted (and re-enters Roaming) before the outer change finishes.
    bool once = false;
    m.roaming->onEnter = [&](const Body&) {
        // The accepted inner change enters Roaming again and calls this hook a second time;
        // without the guard it would recurse without end.
        if (once) return;
        once = true;
        m.ChangeState(TestState::Check);
        m.ChangeState(TestState::Roaming);
    };
    m.ChangeState(TestState::Roaming);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Can not find target state Check in current state Idle translation!"));
    EXPECT_EQ(m.CurState(), TestState::Roaming);
    // The outer and the inner change each enter Roaming once. The text ends in a space because an
    // empty body prints as nothing.
    EXPECT_EQ(std::count(g_Trace.begin(), g_Trace.end(), "enter Roaming "), 2);
}

TEST(SafeObjectPool, StackReuseRefusalAndCap) {
    auto& pool = SafeObjectPool<PoolRecord>::Instance();
    pool.Clear();
    auto a = pool.Allocate();
    a->value = 5;
    EXPECT_TRUE(pool.Recycle(a));
    EXPECT_FALSE(pool.Recycle(a)); // twice: refused, idle once
    EXPECT_EQ(pool.CurCount(), 1);
    auto again = pool.Allocate();
    EXPECT_EQ(again, a);
    EXPECT_FALSE(again->IsRecycled);
    EXPECT_FALSE(pool.Recycle(nullptr));

    std::vector<std::shared_ptr<PoolRecord>> many;
    // The only idle record was taken out as `again`, so these 13 are all new: 12 to fill the pool
    // and one to overflow it.
    for (int i = 0; i < 13; ++i) many.push_back(pool.Allocate());
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(pool.Recycle(many[static_cast<size_t>(i)]));
    int before = many[12]->resets;
    EXPECT_FALSE(pool.Recycle(many[12])); // full: reset and dropped
    EXPECT_EQ(many[12]->resets, before + 1);
    // Takes all 12 idle records out again, showing that the dropped one is not among them.
    for (int i = 0; i < 12; ++i) EXPECT_NE(pool.Allocate(), many[12]);

    // The 12 records just taken out are still held in `many`, so they can be returned once more to
    // fill the pool.
    for (int i = 0; i < 12; ++i) pool.Recycle(many[static_cast<size_t>(i)]);
    pool.SetMaxCacheCount(4);
    // Lowering the limit trims records that are already idle, from 12 down to 4.
    EXPECT_EQ(pool.CurCount(), 4);
    pool.SetMaxCacheCount(12);
    pool.Clear();
}

TEST(PooledRecords, AllocateOverwritesFieldsOfAReusedRecord) {
    auto first = XFSMStateData::Allocate(XFSMState::GIS, Body(false));
    EXPECT_TRUE(first->Recycle2Cache());
    auto second = XFSMStateData::Allocate(XFSMState::BIMBridge, Body(std::string("12")));
    // The same record comes back from the pool, so both its state and its data must be overwritten
    // or the GIS values would leak through.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->state, XFSMState::BIMBridge);
    EXPECT_EQ(*second->data.AsString(), "12");

    auto cmd = APICommandData::Allocate(APICommand::EditNodeData, Body(42));
    EXPECT_EQ(cmd->command, APICommand::EditNodeData);
    EXPECT_TRUE(cmd->Recycle2Cache());
    // The record is already idle, and a second return would let two callers receive the same
    // object.
    EXPECT_FALSE(cmd->Recycle2Cache());
}

TEST(PooledRecords, MessageResetsOnReturn) {
    auto msg = QMsg::Allocate(QEventID::SetServerUrl, Body(std::string("x")), 3000);
    EXPECT_TRUE(msg->ReuseAble);
    EXPECT_EQ(msg->EventID, 2000);
    EXPECT_EQ(msg->GetMgrID(), 3000);
    // Set by hand so that the check after recycling proves a reset and not just the initial value.
    msg->Processed = true;
    msg->Recycle2Cache();
    EXPECT_TRUE(msg->Body.IsEmpty());
    EXPECT_FALSE(msg->Processed);
}

} // namespace orvex
