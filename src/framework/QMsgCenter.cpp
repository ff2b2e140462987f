/*
 * Creates the World's single message centre and dispatches messages the caller already holds.
 * SendMsg passes such a message through the event registry and then recycles it if it is reusable,
 * while AddDepthMessage supplies the messages that the inline Send keeps for itself.
 */
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/World.h>
#include <framework/QMsg.h>
#include <framework/QMsgCenter.h>

namespace orvex {

static constexpr const char* MSG_CENTER_NODE_NAME = "QMsgCenter";
static constexpr const char* SEND_FAILED = "Send event {0} failed!";

QMsgCenter* QMsgCenter::Instance() {
    World* world = World::Current();
    return world ? world->GetSingleton<QMsgCenter>() : nullptr;
}

QMsgCenter* QMsgCenter::Create() {
    World* world = World::Current();
    if (!world) return nullptr;
    if (auto* c = world->GetSingleton<QMsgCenter>()) return c;
    Node* node = world->CreateNode(MSG_CENTER_NODE_NAME);
    world->DontDestroyOnLoad(node);
    auto* centre = node->AddComponent<QMsgCenter>();
    world->SetSingleton(centre);
    return centre;
}

bool QMsgCenter::RegisterEvent(EventKey id, const OnEvent& process) {
    return mEventSystem.Register(id, process);
}

void QMsgCenter::UnRegisterEvent(int32_t id, const OnEvent& process) {
    mEventSystem.UnRegister(id, process);
}

void QMsgCenter::Awake() { m_Pool = &SafeObjectPool<QMsg>::Instance(); }

// Called when a send nests deeper than any before: the first send inside a handler finds depth 1
// with one message stored and adds a second. Growing the vector moves only the pointers, so outer
// sends keep valid references to their messages.
void QMsgCenter::AddDepthMessage() {
    auto& pool = m_Pool ? *m_Pool : SafeObjectPool<QMsg>::Instance();
    m_DepthMessages.push_back(pool.Allocate());
}

void QMsgCenter::LogSendFailed(int32_t id) { Log::Warning(Format(SEND_FAILED, id)); }

void QMsgCenter::SendMsg(std::shared_ptr<QMsg> msg) {
    if (!msg) return;
    // `msg` holds the message for the whole dispatch, whatever the handlers do with theirs.
    if (!mEventSystem.Send(msg->EventID, *msg)) Log::Warning(Format(SEND_FAILED, msg->EventID));
    // Lasts only on a message that is not reusable, as recycling resets it.
    msg->Processed = true;
    if (msg->ReuseAble)
        (m_Pool ? *m_Pool : SafeObjectPool<QMsg>::Instance()).Recycle(std::move(msg));
}

} // namespace orvex
