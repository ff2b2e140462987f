#pragma once

#include <engine/core/Delegate.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvex {

// A list of listeners a control calls when something happens (a click, a value change).
// Listeners added at run time belong to the object that added them: a copy of the control
// (a cloned template row) starts with no listeners, so wiring one row never wires its
// siblings. Adding or removing listeners while the event fires is safe; a listener added
// during a firing runs from the next firing on.
template <class... A>
class UIEvent {
public:
    using Listener = Delegate<void(A...)>;

    UIEvent() = default;
    UIEvent(const UIEvent&) {}
    UIEvent& operator=(const UIEvent&) { return *this; }

    // Adds a listener; the same member delegate twice is refused (returns false).
    bool AddListener(Listener listener) {
        for (auto& e : m_Listeners)
            if (e.alive && e.fn == listener) return false;
        m_Listeners.push_back({std::move(listener), true});
        return true;
    }
    void RemoveListener(const Listener& listener) {
        for (auto& e : m_Listeners)
            if (e.alive && e.fn == listener) e.alive = false;
        Compact();
    }
    void RemoveAllListeners() {
        for (auto& e : m_Listeners) e.alive = false;
        Compact();
    }
    size_t ListenerCount() const {
        return static_cast<size_t>(std::count_if(m_Listeners.begin(), m_Listeners.end(),
                                                 [](const Entry& e) { return e.alive; }));
    }

    void Invoke(A... args) {
        ++m_Firing;
        const size_t n = m_Listeners.size();
        for (size_t i = 0; i < n && i < m_Listeners.size(); ++i) {
            if (!m_Listeners[i].alive) continue;
            Listener fn = m_Listeners[i].fn; // the entry may move if a listener adds another
            fn(args...);
        }
        --m_Firing;
        Compact();
    }

private:
    struct Entry {
        Listener fn;
        bool alive;
    };
    void Compact() {
        if (m_Firing) return;
        m_Listeners.erase(std::remove_if(m_Listeners.begin(), m_Listeners.end(),
                                         [](const Entry& e) { return !e.alive; }),
                          m_Listeners.end());
    }
    std::vector<Entry> m_Listeners;
    int m_Firing = 0;
};

} // namespace orvex
