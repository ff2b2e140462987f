#pragma once

#include <engine/core/Delegate.h>
#include <framework/QEventID.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace orvex {

class QMsg;

// A handler: (event ID, message).
using OnEvent = Delegate<void(int32_t, QMsg&)>;

// The handlers of one event ID in registration order, as a linked list so registering and
// removing never copy it. Firing tolerates changes made by the handlers themselves: a handler
// may remove itself or others, or append new handlers, which then run in the same firing.
class ListenerWrap {
public:
    ListenerWrap() = default;
    ~ListenerWrap();
    ListenerWrap(const ListenerWrap&) = delete;
    ListenerWrap& operator=(const ListenerWrap&) = delete;

    // False only when no handler was ever added.
    bool Fire(int32_t key, QMsg& msg);
    // False when the same handler (same target and method) is already in the list.
    bool Add(const OnEvent& listener);
    void Remove(const OnEvent& listener);
    void RemoveAll();

    size_t Count() const { return m_Count; }
    bool HasList() const { return m_Created; }

private:
    struct Node {
        OnEvent fn;
        std::shared_ptr<Node> next; // strong: a removed node still leads a walk onward
        Node* prev = nullptr;
        bool removed = false;
    };
    std::shared_ptr<Node> m_Head;
    Node* m_Tail = nullptr;
    size_t m_Count = 0;
    bool m_Created = false;
};

// Event ID -> handlers. A ListenerWrap, once made for an ID, stays for the whole run.
class QEventSystem {
public:
    QEventSystem() { m_Listeners.reserve(50); }

    bool Register(EventKey key, const OnEvent& fun);
    void UnRegister(int32_t key, const OnEvent& fun);
    // True when handlers were ever registered for the key.
    bool Send(int32_t key, QMsg& msg);

    ListenerWrap* Find(int32_t key);

private:
    std::unordered_map<int32_t, std::unique_ptr<ListenerWrap>> m_Listeners;
};

} // namespace orvex
