/*
 * Connects a behaviour to the message centre over its lifetime. Awake obtains the centre and the
 * sender ID, registrations go both to the centre and to a private map, and OnDestroy uses that map
 * to remove them again.
 */
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/QMgrBehaviour.h>
#include <framework/QMonoBehaviour.h>
#include <framework/QMsg.h>
#include <framework/QMsgCenter.h>

namespace orvex {

static constexpr const char* DUPLICATE_KEY =
    "An item with the same key has already been added. Key: {0}";

void QMonoBehaviour::Awake() {
    // The centre and sender ID must be in place before OnAwake, since a handler registered without
    // a centre is only noted in the private map and receives nothing.
    m_MsgCenter = QMsgCenter::Create();
    m_SenderId = SenderManagerId();
    OnAwake();
}

void QMonoBehaviour::OnDestroy() {
    World* world = GetWorld();
    // During World shutdown both OnBeforeDestroy and the unregistering are skipped, so clean-up
    // that must happen then cannot rely on that hook.
    if (world && world->IsShuttingDown()) return;
    OnBeforeDestroy();
    UnRegisterAllEvent();
}

QMsgCenter* QMonoBehaviour::MsgCenter() const { return m_MsgCenter.Get(); }

void QMonoBehaviour::RegisterEvent(EventKey eventId, const OnEvent& process) {
    if (!mPrivateEventIds) mPrivateEventIds = std::make_unique<std::map<uint16_t, OnEvent>>();
    uint16_t key = static_cast<uint16_t>(eventId.id);
    // One object holds one handler per event ID; a second is logged and never reaches the centre,
    // even if it is a different method.
    if (!mPrivateEventIds->emplace(key, process).second) {
        Log::Error(Format(DUPLICATE_KEY, key));
        return;
    }
    if (QMsgCenter* c = m_MsgCenter.Get()) c->RegisterEvent(eventId, process);
}

void QMonoBehaviour::UnRegisterEvent(EventKey eventId, const OnEvent& process) {
    if (mPrivateEventIds) mPrivateEventIds->erase(static_cast<uint16_t>(eventId.id));
    if (QMsgCenter* c = m_MsgCenter.Get()) c->UnRegisterEvent(eventId.id, process);
}

void QMonoBehaviour::UnRegisterAllEvent() {
    if (!mPrivateEventIds) return;
    QMsgCenter* c = m_MsgCenter.Get();
    if (!c) return;
    for (auto& [id, handler] : *mPrivateEventIds) c->UnRegisterEvent(id, handler);
}

int32_t QMonoBehaviour::SenderManagerId() {
    QMgrBehaviour* m = Manager();
    return m ? m->ManagerId() : 0;
}

void QMonoBehaviour::SendWithoutCentre(EventKey eventId, Body&& body) {
    // m_SenderId is still -1 until Awake has run, so the ID is then worked out on the spot.
    if (QMsgCenter* c = QMsgCenter::Instance())
        c->Send(eventId, std::move(body), m_SenderId >= 0 ? m_SenderId : SenderManagerId());
}

void QMonoBehaviour::SendMsg(std::shared_ptr<QMsg> msg) {
    QMsgCenter* c = m_MsgCenter.Get();
    if (!c) c = QMsgCenter::Instance();
    if (c) c->SendMsg(std::move(msg));
}

void QMonoBehaviour::Show() {
    GetNode()->SetActive(true);
    OnShow();
}

void QMonoBehaviour::Hide() {
    OnHide();
    GetNode()->SetActive(false);
}

} // namespace orvex
