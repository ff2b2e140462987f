/*
 * Keeps the handlers of each event ID in a doubly linked list that may change while it is being
 * walked. QEventSystem finds or creates the ListenerWrap for an ID; the wrap unlinks removed nodes
 * at once but, during a firing, parks them in m_Removed until FreeRemoved or the destructor
 * deletes them.
 */
#include <engine/core/Log.h>
#include <framework/QEventSystem.h>
#include <framework/QMsg.h>

namespace orvex {

ListenerWrap::~ListenerWrap() {
    RemoveAll();
    for (Node* n : m_Removed) delete n;
}

// Deleting during a firing would free a node that a walk may still stand on.
void ListenerWrap::Discard(Node* n) {
    if (m_Firing > 0) m_Removed.push_back(n);
    else delete n;
}

bool ListenerWrap::Add(const OnEvent& listener) {
    m_Created = true;
    // A duplicate is refused before anything changes, so count and version stay as they were.
    for (Node* n = m_Head; n; n = n->next)
        if (n->fn == listener) return false;
    Node* node = new Node();
    node->fn = listener;
    node->prev = m_Tail;
    if (m_Tail) m_Tail->next = node;
    else m_Head = node;
    m_Tail = node;
    ++m_Count;
    ++m_Version;
    return true;
}

void ListenerWrap::Remove(const OnEvent& listener) {
    for (Node* n = m_Head; n; n = n->next) {
        if (!(n->fn == listener)) continue;
        n->removed = true;
        if (n->prev) n->prev->next = n->next;
        else m_Head = n->next;
        if (n->next) n->next->prev = n->prev;
        else m_Tail = n->prev;
        n->prev = nullptr; // n->next stays: a walk standing on n continues from there
        --m_Count;
        ++m_Version;
        Discard(n);
        return;
    }
}

void ListenerWrap::RemoveAll() {
    Node* n = m_Head;
    m_Head = nullptr;
    m_Tail = nullptr;
    m_Count = 0;
    ++m_Version;
    // Each node keeps its next pointer, so a walk caught in the middle passes over the removed
    // nodes and ends.
    while (n) {
        Node* next = n->next;
        n->removed = true;
        Discard(n);
        n = next;
    }
}

ListenerWrap::Node* ListenerWrap::NextAfterChange(Node* cur, Node* remembered) {
    // Continue with the current successor when the node is still linked and has one (this
    // picks up handlers appended during the call), else with the remembered successor.
    Node* next = (!cur->removed && cur->next) ? cur->next : remembered;
    while (next && next->removed) next = next->next;
    return next;
}

void ListenerWrap::FreeRemoved() {
    for (Node* n : m_Removed) delete n;
    m_Removed.clear();
}

bool QEventSystem::Register(EventKey key, const OnEvent& fun) {
    auto& slot = m_Listeners[key.id];
    if (!slot) {
        slot = std::make_unique<ListenerWrap>();
        // m_Direct is a lookup by index beside the owning map: ID 1003 grows it to 1004 entries.
        // The raw pointer holds because the wrap lives on the heap and does not move when the map
        // grows.
        if (key.id >= 0 && key.id < kDirectLimit) {
            if (m_Direct.size() <= static_cast<size_t>(key.id))
                m_Direct.resize(static_cast<size_t>(key.id) + 1, nullptr);
            m_Direct[static_cast<size_t>(key.id)] = slot.get();
        }
    }
    if (!slot->Add(fun)) {
        Log::Warning("Already Register Same Event:" + key.Name());
        return false;
    }
    return true;
}

void QEventSystem::UnRegister(int32_t key, const OnEvent& fun) {
    // An ID without a listener list is ignored.
    if (ListenerWrap* w = Find(key)) w->Remove(fun);
}

} // namespace orvex
