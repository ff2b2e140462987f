#pragma once

#include <engine/scene/Component.h>
#include <framework/QEventSystem.h>
#include <framework/QMsg.h>
#include <framework/SafeObjectPool.h>

#include <memory>

namespace orvex {

class QMsg;

// The message centre: a singleton on a persistent node of its own, owning the one event
// registry of the World.
class QMsgCenter : public Component {
    ORVEX_COMPONENT_NOCLONE(QMsgCenter)
public:
    // The centre of the current World, created on first use; null when no World is current.
    static QMsgCenter* Instance();
    // The centre if it exists, without creating one.
    static QMsgCenter* Existing();

    bool RegisterEvent(EventKey id, const OnEvent& process);
    void UnRegisterEvent(int32_t id, const OnEvent& process);
    // Delivers the message to every handler of its ID, then returns a reusable message to its
    // pool. An ID that never had a handler logs "Send event {0} failed!".
    void SendMsg(std::shared_ptr<QMsg> msg);
    // Allocate, deliver and return a message in one step: the path of every SendEvent.
    void Send(EventKey id, Body&& body, int32_t managerID);

    QEventSystem& EventSystem() { return mEventSystem; }

protected:
    void Awake() override;

private:
    QEventSystem mEventSystem;
    // The message pool of this centre's thread, looked up once: reaching a thread-local pool
    // costs more than the rest of a send in position-independent code.
    SafeObjectPool<QMsg>* m_Pool = nullptr;
};

} // namespace orvex
