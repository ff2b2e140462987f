#pragma once

#include <engine/core/Body.h>
#include <engine/core/EnumName.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>

#include <functional>
#include <map>
#include <memory>

namespace orvex {

template <class E>
struct XFSMTranslation {
    E fromState;
    E toState;
    std::function<void(const Body&)> OnTranslationCallback;
};

// One state object of a machine: enter, stay and exit actions, and the transitions that leave it.
template <class E>
class XFSMStateBase {
public:
    explicit XFSMStateBase(E state) : m_State(state) {}
    virtual ~XFSMStateBase() = default;

    E State() const { return m_State; }

    virtual void OnEnterState(const Body&) {}
    virtual void OnStayState(const Body&) {}
    virtual void OnExitState(const Body&) {}

    std::map<E, XFSMTranslation<E>> TranslationDict;

private:
    E m_State;
};

// A finite state machine over an enumeration, with an explicit table of allowed transitions.
// It starts in the state numbered 0, which must be registered.
template <class E>
class XFSM {
public:
    using StateChanged = std::function<void(E previous, E next)>;
    static constexpr const char* TARGET_NOT_FOUND =
        "Can not find target state {0} in current state {1} translation!";

    explicit XFSM(StateChanged onStateChanged = {}) : m_OnStateChanged(std::move(onStateChanged)) {}
    virtual ~XFSM() = default;

    void AddState(std::unique_ptr<XFSMStateBase<E>> state) {
        if (!state) return;
        E key = state->State();
        if (mStateDict.count(key)) return;
        mStateDict.emplace(key, std::move(state));
    }

    void AddTransition(E fromState, E toState,
                       std::function<void(const Body&)> onStateChagned = {}) {
        auto from = mStateDict.find(fromState);
        if (from == mStateDict.end() || !mStateDict.count(toState)) return;
        from->second->TranslationDict[toState] = {fromState, toState, std::move(onStateChagned)};
    }

    // Runs exit, transition callback, change callback and enter, in that order; the current
    // state moves only after the enter action, so a change requested from inside an action is
    // judged against the state being left.
    void ChangeState(E state, const Body& param = {}) {
        auto curIt = mStateDict.find(mCurState);
        if (curIt == mStateDict.end()) {
            Log::Error(Format(TARGET_NOT_FOUND, EnumToString(state), EnumToString(mCurState)));
            return;
        }
        XFSMStateBase<E>* cur = curIt->second.get();
        auto t = cur->TranslationDict.find(state);
        if (t == cur->TranslationDict.end()) {
            Log::Error(Format(TARGET_NOT_FOUND, EnumToString(state), EnumToString(mCurState)));
            return;
        }
        // Copy: an action may not change the table, but keep the walk independent of it anyway.
        XFSMTranslation<E> tr = t->second;
        cur->OnExitState(param);
        if (tr.OnTranslationCallback) tr.OnTranslationCallback(param);
        if (m_OnStateChanged) m_OnStateChanged(mCurState, tr.toState);
        mStateDict[tr.toState]->OnEnterState(param);
        mCurState = tr.toState;
        m_LastState = tr.fromState;
    }

    void ChangeToLastState(const Body& param = {}) { ChangeState(m_LastState, param); }

    void Update() {
        auto it = mStateDict.find(mCurState);
        if (it != mStateDict.end()) it->second->OnStayState(Body());
    }

    E CurState() const { return mCurState; }
    E LastState() const { return m_LastState; }
    XFSMStateBase<E>* GetState(E state) const {
        auto it = mStateDict.find(state);
        return it == mStateDict.end() ? nullptr : it->second.get();
    }
    size_t StateCount() const { return mStateDict.size(); }
    size_t TransitionCount() const {
        size_t n = 0;
        for (auto& [k, s] : mStateDict) n += s->TranslationDict.size();
        return n;
    }

protected:
    StateChanged m_OnStateChanged;
    E m_LastState = static_cast<E>(0);
    E mCurState = static_cast<E>(0);
    std::map<E, std::unique_ptr<XFSMStateBase<E>>> mStateDict;
};

} // namespace orvex
