/*
 * Coroutine tasks run on the main loop through a TaskState shared by the owning Task, the
 * coroutine's promise and the scheduler's queues. A task takes the thread's current scheduler when
 * created, and each suspension queues its state until a frame pass calls Resume. Cancelling only
 * flags the state, so stale queue entries are skipped when reached. A finished task resumes its
 * awaiter directly, without a queue.
 */
#include <engine/core/Log.h>
#include <engine/scene/Task.h>

#include <algorithm>

namespace orvex {

namespace {
thread_local TaskScheduler* t_CurrentScheduler = nullptr;

// The handle is cleared before destroy() because destructors of the coroutine's locals may come
// back to this state and must find no frame to destroy again.
void DestroyFrame(const std::shared_ptr<TaskState>& s) {
    if (s->handle) {
        auto h = s->handle;
        s->handle = nullptr;
        h.destroy();
    }
}
} // namespace

TaskScheduler* TaskScheduler::Current() { return t_CurrentScheduler; }
void TaskScheduler::SetCurrent(TaskScheduler* s) { t_CurrentScheduler = s; }

Task::promise_type::promise_type() { state->scheduler = TaskScheduler::Current(); }

Task Task::promise_type::get_return_object() {
    // Stored before the body starts, since the first step runs eagerly and may already suspend
    // into a queue.
    state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
    return Task(state);
}

void Task::promise_type::unhandled_exception() {
    // Nothing may escape into the frame loop: report and end the task.
    try {
        // Rethrown to recover its type. After logging, the task finishes normally, so an awaiter
        // resumes without seeing the exception.
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Task ended by exception: ") + e.what());
    } catch (...) {
        Log::Error("Task ended by unknown exception");
    }
}

void Task::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    // A local copy keeps the state alive, because the resumed awaiter may drop the Task that owns
    // this frame.
    std::shared_ptr<TaskState> state = h.promise().state;
    state->done = true;
    std::shared_ptr<TaskState> cont = std::move(state->continuation);
    if (cont && !cont->cancelled && !cont->done) TaskScheduler::Resume(cont);
}

Task& Task::operator=(Task&& o) noexcept {
    if (this != &o) {
        Cancel();
        m_State = std::move(o.m_State);
    }
    return *this;
}

void Task::Cancel() {
    if (!m_State) return;
    // Moving the state out empties this Task, so a repeated Cancel does nothing.
    std::shared_ptr<TaskState> s = std::move(m_State);
    s->cancelled = true;
    if (s->running) {
        // The coroutine is on the stack right now; free its frame once it suspends.
        s->orphaned = true;
        return;
    }
    DestroyFrame(s);
}

void TaskScheduler::Resume(const std::shared_ptr<TaskState>& s) {
    if (!s || s->cancelled || s->done || !s->handle || s->running) return;
    // Holds the state through the resume, during which the caller's reference may go away.
    std::shared_ptr<TaskState> keep = s;
    keep->running = true;
    keep->handle.resume();
    keep->running = false;
    if (keep->orphaned) DestroyFrame(keep);
}

TaskScheduler* NextFrame::Sched(const std::shared_ptr<TaskState>& s) {
    if (!s->scheduler) s->scheduler = TaskScheduler::Current();
    static thread_local TaskScheduler orphanScheduler; // tasks made outside any World never resume
    return s->scheduler ? s->scheduler : &orphanScheduler;
}

void TaskScheduler::ResumeFrame(double now) {
    m_Now = now;
    // Next-frame waiters: swap out first so tasks re-suspending wait for the following frame.
    m_Swap.clear();
    m_Swap.swap(m_NextFrame);
    for (auto& s : m_Swap) Resume(s);
    m_Swap.clear();

    if (!m_Timed.empty()) {
        std::vector<Timed> due;
        // Due entries move to the back in scheduling order, not by time. With now = 2.0, an entry
        // at 2.0000000005 counts as due. They leave m_Timed before any resume, since a resumed
        // task may schedule again.
        auto it = std::stable_partition(m_Timed.begin(), m_Timed.end(),
                                        [&](const Timed& t) { return t.time > now + 1e-9; });
        due.assign(std::make_move_iterator(it), std::make_move_iterator(m_Timed.end()));
        m_Timed.erase(it, m_Timed.end());
        for (auto& t : due) Resume(t.state);
    }

    if (!m_Conditions.empty()) {
        std::vector<Condition> pending;
        pending.swap(m_Conditions);
        for (auto& c : pending) {
            // Tested before the predicate, which may refer to things that ended with the task.
            if (c.state->cancelled || c.state->done) continue;
            if (c.pred()) Resume(c.state);
            else m_Conditions.push_back(std::move(c));
        }
    }
}

void TaskScheduler::ResumeEndOfFrame() {
    std::vector<std::shared_ptr<TaskState>> pending;
    pending.swap(m_EndOfFrame);
    for (auto& s : pending) Resume(s);
}

void TaskScheduler::Clear() {
    m_NextFrame.clear();
    m_EndOfFrame.clear();
    m_Timed.clear();
    m_Conditions.clear();
}

// Waiters are queued, not resumed inside this call, so the setter's code never runs nested with
// theirs.
void Signal::Set() {
    m_Set = true;
    std::vector<std::shared_ptr<TaskState>> waiters;
    waiters.swap(m_Waiters);
    for (auto& w : waiters) {
        if (w->cancelled || w->done) continue;
        NextFrame::Sched(w)->ScheduleNextFrame(w);
    }
}

} // namespace orvex
