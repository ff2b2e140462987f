#pragma once

#include <engine/core/Delegate.h>
#include <framework/QEventID.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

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

    // False only when no handler was ever added. Inline: it is the heart of every send.
    bool Fire(int32_t key, QMsg& msg) {
        if (!m_Created) return false;
        // The count is kept in a register and written back whole (never incremented in memory
        // twice a firing): back-to-back sends then wait on one store, not on a chain of two.
        const int firing = m_Firing;
        m_Firing = firing + 1;
        Node* cur = m_Head;
        while (cur) {
            Node* remembered = cur->next;
            uint32_t version = m_Version;
            if (!cur->removed) cur->fn(key, msg);
            // Nothing added or removed during the call: the successor is as it was.
            cur = version == m_Version ? remembered : NextAfterChange(cur, remembered);
        }
        m_Firing = firing; // firings nest, so the outer one finds its own count again
        if (firing == 0 && !m_Removed.empty()) [[unlikely]]
            FreeRemoved();
        return true;
    }
    // False when the same handler (same target and method) is already in the list.
    bool Add(const OnEvent& listener);
    void Remove(const OnEvent& listener);
    void RemoveAll();

    size_t Count() const { return m_Count; }
    bool HasList() const { return m_Created; }

private:
    // While a firing walks the list, removed nodes are unlinked but not freed: they keep their
    // link to their old successor so a walk standing on one can go on. They are freed when the
    // outermost firing ends. Main thread only.
    struct Node {
        // The fields a firing reads come first, so one cache line serves a step of the walk.
        Node* next = nullptr;
        bool removed = false;
        Node* prev = nullptr;
        OnEvent fn;
    };
    void Discard(Node* n);
    static Node* NextAfterChange(Node* cur, Node* remembered);
    void FreeRemoved();
    Node* m_Head = nullptr;
    Node* m_Tail = nullptr;
    std::vector<Node*> m_Removed;
    int m_Firing = 0;
    uint32_t m_Version = 0; // bumped by every change, so a walk knows when to look again
    size_t m_Count = 0;
    bool m_Created = false;
};

// Event ID -> handlers. A ListenerWrap, once made for an ID, stays for the whole run.
// Event IDs are small non-negative numbers (blocks of 1000 per manager), so the registry is a
// table indexed by ID, grown on demand; other IDs fall back to a hash map.
class QEventSystem {
public:
    static constexpr int32_t kDirectLimit = 1 << 16;
    QEventSystem() { m_Listeners.reserve(50); }

    bool Register(EventKey key, const OnEvent& fun);
    void UnRegister(int32_t key, const OnEvent& fun);
    // True when handlers were ever registered for the key.
    bool Send(int32_t key, QMsg& msg) {
        ListenerWrap* w = Find(key);
        if (!w) return false;
        w->Fire(key, msg);
        return true;
    }

    ListenerWrap* Find(int32_t key) {
        if (key >= 0 && key < static_cast<int32_t>(m_Direct.size()))
            return m_Direct[static_cast<size_t>(key)];
        if (key >= 0 && key < kDirectLimit) return nullptr;
        auto it = m_Listeners.find(key);
        return it == m_Listeners.end() ? nullptr : it->second.get();
    }

private:
    std::unordered_map<int32_t, std::unique_ptr<ListenerWrap>> m_Listeners; // owns every wrap
    std::vector<ListenerWrap*> m_Direct;
};

} // namespace orvex
