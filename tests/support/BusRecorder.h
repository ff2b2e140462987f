/*
 * Keeps the events a test listens for, in order of arrival, for checking afterwards: Listen
 * subscribes OnEvent to an ID, and Count and Last search the entries by ID.
 */
#pragma once

#include <framework/QMonoBehaviour.h>
#include <framework/QMsg.h>

#include <string>
#include <vector>

namespace orvex::test {

// Records every event it is registered for: ID, sender's manager ID and the body.
class EventRecorder : public QMonoBehaviour {
    ORVEX_COMPONENT_NOCLONE(EventRecorder)
public:
    struct Entry {
        int32_t id;
        int32_t managerId;
        Body body;
    };
    std::vector<Entry> events;

    void Listen(EventKey id) { RegisterEvent<&EventRecorder::OnEvent>(id); }
    void OnEvent(int32_t id, QMsg& msg) { events.push_back({id, msg.ManagerID, msg.Body}); }
    size_t Count(int32_t id) const {
        size_t n = 0;
        for (auto& e : events) n += e.id == id;
        return n;
    }
    // Null when no entry has this ID. The pointer is into events, so it may dangle once another
    // event is recorded.
    const Entry* Last(int32_t id) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->id == id) return &*it;
        return nullptr;
    }
};

} // namespace orvex::test
