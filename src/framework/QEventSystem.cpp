#include <engine/core/Log.h>
#include <framework/QEventSystem.h>
#include <framework/QMsg.h>

namespace orvex {

ListenerWrap::~ListenerWrap() {
    // Unlink iteratively so a long list does not recurse through shared_ptr destructors.
    std::shared_ptr<Node> n = std::move(m_Head);
    while (n) n = std::move(n->next);
}

bool ListenerWrap::Add(const OnEvent& listener) {
    m_Created = true;
    for (Node* n = m_Head.get(); n; n = n->next.get())
        if (n->fn == listener) return false;
    auto node = std::make_shared<Node>();
    node->fn = listener;
    node->prev = m_Tail;
    Node* raw = node.get();
    if (m_Tail) m_Tail->next = std::move(node);
    else m_Head = std::move(node);
    m_Tail = raw;
    ++m_Count;
    return true;
}

void ListenerWrap::Remove(const OnEvent& listener) {
    for (Node* n = m_Head.get(); n; n = n->next.get()) {
        if (!(n->fn == listener)) continue;
        // Keep `n` alive (a walk may stand on it) and keep its next link so that walk can go on.
        std::shared_ptr<Node> self = n->prev ? n->prev->next : m_Head;
        n->removed = true;
        if (n->prev) n->prev->next = n->next;
        else m_Head = n->next;
        if (n->next) n->next->prev = n->prev;
        else m_Tail = n->prev;
        n->prev = nullptr;
        --m_Count;
        return;
    }
}

void ListenerWrap::RemoveAll() {
    for (Node* n = m_Head.get(); n; n = n->next.get()) n->removed = true;
    m_Head.reset();
    m_Tail = nullptr;
    m_Count = 0;
}

bool ListenerWrap::Fire(int32_t key, QMsg& msg) {
    if (!m_Created) return false;
    std::shared_ptr<Node> cur = m_Head;
    while (cur) {
        std::shared_ptr<Node> remembered = cur->next;
        if (!cur->removed) cur->fn(key, msg);
        // Continue with the current successor when the node is still linked and has one (this
        // picks up handlers appended during the call), else with the remembered successor.
        std::shared_ptr<Node> next = (!cur->removed && cur->next) ? cur->next : remembered;
        while (next && next->removed) next = next->next;
        cur = std::move(next);
    }
    return true;
}

bool QEventSystem::Register(EventKey key, const OnEvent& fun) {
    auto& slot = m_Listeners[key.id];
    if (!slot) slot = std::make_unique<ListenerWrap>();
    if (!slot->Add(fun)) {
        Log::Warning("Already Register Same Event:" + key.Name());
        return false;
    }
    return true;
}

void QEventSystem::UnRegister(int32_t key, const OnEvent& fun) {
    if (ListenerWrap* w = Find(key)) w->Remove(fun);
}

bool QEventSystem::Send(int32_t key, QMsg& msg) {
    ListenerWrap* w = Find(key);
    if (!w) return false;
    w->Fire(key, msg);
    return true;
}

ListenerWrap* QEventSystem::Find(int32_t key) {
    auto it = m_Listeners.find(key);
    return it == m_Listeners.end() ? nullptr : it->second.get();
}

} // namespace orvex
