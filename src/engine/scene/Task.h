#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace orvex {

class TaskScheduler;

// Shared bookkeeping of one coroutine: the scheduler's queues hold it, so a cancelled task is
// recognised (and skipped) wherever it still waits.
struct TaskState {
    std::coroutine_handle<> handle;
    std::shared_ptr<TaskState> continuation; // the task awaiting this one
    TaskScheduler* scheduler = nullptr;
    bool done = false;
    bool cancelled = false;
    bool running = false;
    bool orphaned = false; // owner let go while the frame was running: destroy after it yields
};

// A main-loop coroutine. Started eagerly: the first step runs inside the call that creates it,
// up to its first co_await. Awaitables: NextFrame, EndOfFrame, WaitSeconds, WaitUntil, Signal
// and another Task. Resumed by the World at fixed points of the frame. Destroying the Task
// object cancels the coroutine (its locals are destroyed, it never resumes); components own
// their tasks, so a task never outlives the component that started it.
class [[nodiscard]] Task {
public:
    struct promise_type {
        std::shared_ptr<TaskState> state = std::make_shared<TaskState>();

        promise_type();
        Task get_return_object();
        std::suspend_never initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Task() = default;
    explicit Task(std::shared_ptr<TaskState> state) : m_State(std::move(state)) {}
    Task(Task&& o) noexcept : m_State(std::move(o.m_State)) {}
    Task& operator=(Task&& o) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Cancel(); }

    bool IsDone() const { return !m_State || m_State->done; }
    bool IsValid() const { return m_State != nullptr; }
    // Stops the coroutine for good; safe from inside the coroutine itself.
    void Cancel();

    // Awaiting a task resumes the awaiter right after the task finishes.
    bool await_ready() const noexcept { return IsDone(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        m_State->continuation = h.promise().state;
    }
    void await_resume() const noexcept {}

    const std::shared_ptr<TaskState>& State() const { return m_State; }

private:
    std::shared_ptr<TaskState> m_State;
};

// The queues that resume suspended tasks. One per World; the World drains them at fixed points
// of its frame: ResumeFrame after the per-frame steps, ResumeEndOfFrame last.
class TaskScheduler {
public:
    void ScheduleNextFrame(std::shared_ptr<TaskState> s) { m_NextFrame.push_back(std::move(s)); }
    void ScheduleEndOfFrame(std::shared_ptr<TaskState> s) { m_EndOfFrame.push_back(std::move(s)); }
    void ScheduleAt(double time, std::shared_ptr<TaskState> s) {
        m_Timed.push_back({time, std::move(s)});
    }
    void ScheduleWhen(std::function<bool()> pred, std::shared_ptr<TaskState> s) {
        m_Conditions.push_back({std::move(pred), std::move(s)});
    }

    // Resumes every task waiting for the next frame, for a time now reached, or for a
    // condition now true. Tasks suspended during this pass wait for the next one.
    void ResumeFrame(double now);
    void ResumeEndOfFrame();
    // Drops every waiting entry (the World is going away).
    void Clear();

    size_t PendingCount() const {
        return m_NextFrame.size() + m_EndOfFrame.size() + m_Timed.size() + m_Conditions.size();
    }

    static void Resume(const std::shared_ptr<TaskState>& s);

    // The scheduler of the World running on this thread; tasks started outside a World have none.
    static TaskScheduler* Current();
    static void SetCurrent(TaskScheduler* s);

    double Now() const { return m_Now; }
    void SetNow(double now) { m_Now = now; }

private:
    struct Timed {
        double time;
        std::shared_ptr<TaskState> state;
    };
    struct Condition {
        std::function<bool()> pred;
        std::shared_ptr<TaskState> state;
    };
    std::vector<std::shared_ptr<TaskState>> m_NextFrame, m_EndOfFrame, m_Swap;
    std::vector<Timed> m_Timed;
    std::vector<Condition> m_Conditions;
    double m_Now = 0.0;
};

// co_await NextFrame{}: resume at the next frame's task point.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        Sched(h.promise().state)->ScheduleNextFrame(h.promise().state);
    }
    void await_resume() const noexcept {}
    static TaskScheduler* Sched(const std::shared_ptr<TaskState>& s);
};

// co_await EndOfFrame{}: resume after this frame's after-frame steps and rendering.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        NextFrame::Sched(h.promise().state)->ScheduleEndOfFrame(h.promise().state);
    }
    void await_resume() const noexcept {}
};

// co_await WaitSeconds{s}: resume at the first frame whose time has reached now + s.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        TaskScheduler* s = NextFrame::Sched(h.promise().state);
        s->ScheduleAt(s->Now() + seconds, h.promise().state);
    }
    void await_resume() const noexcept {}
};

// co_await WaitUntil{pred}: resume at the first frame task point where pred() is true.
//
// GCC 12 destroys temporaries of a co_await operand twice, so a capturing lambda written inside
// the co_await expression (co_await WaitUntil{[p] {...}}) corrupts what it captured. Name the
// predicate first; the constructor takes only a named callable to make the mistake a compile
// error:
//     auto ready = [p] { return p->IsDone(); };
//     co_await WaitUntil{ready};
// The awaiter itself is trivially destructible (its own double destruction is harmless): the
// copied predicate lives on the heap, owned by the scheduler once the task suspends and freed
// in await_resume otherwise.
struct WaitUntil {
    template <class F>
    explicit WaitUntil(F& f) : pred(new std::function<bool()>(f)) {}

    bool await_ready() const { return (*pred)(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        std::function<bool()>* owned = pred;
        pred = nullptr;
        NextFrame::Sched(h.promise().state)->ScheduleWhen(std::move(*owned), h.promise().state);
        delete owned;
    }
    void await_resume() {
        delete pred;
        pred = nullptr;
    }

    std::function<bool()>* pred;
};

// A one-shot event tasks can await; Set() wakes every waiter at the next task point.
class Signal {
public:
    void Set();
    bool IsSet() const { return m_Set; }
    void Reset() { m_Set = false; }

    bool await_ready() const noexcept { return m_Set; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        m_Waiters.push_back(h.promise().state);
    }
    void await_resume() const noexcept {}

private:
    bool m_Set = false;
    std::vector<std::shared_ptr<TaskState>> m_Waiters;
};

} // namespace orvex
