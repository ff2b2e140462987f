#pragma once

#include <engine/scene/Component.h>
#include <framework/QEventSystem.h>
#include <framework/QMsg.h>
#include <framework/SafeObjectPool.h>

#include <memory>
#include <vector>

namespace orvex {

class QMsg;

// The message centre: a singleton on a persistent node of its own, owning the one event
// registry of the World.
class QMsgCenter : public Component {
    ORVEX_COMPONENT_NOCLONE(QMsgCenter)
public:
    // Makes the centre of the current World, or returns the one it has; null when no World is
    // current. Every behaviour's creation step asks for it.
    static QMsgCenter* Create();
    // The centre of the current World; null until Create made it.
    static QMsgCenter* Instance();
    static QMsgCenter* Existing() { return Instance(); }

    bool RegisterEvent(EventKey id, const OnEvent& process);
    void UnRegisterEvent(int32_t id, const OnEvent& process);
    // Delivers the message to every handler of its ID, then returns a reusable message to its
    // pool. An ID that never had a handler logs "Send event {0} failed!".
    void SendMsg(std::shared_ptr<QMsg> msg);
    // Allocate, deliver and return a message in one step: the path of every SendEvent.
    // Sends made here keep one message per nesting depth: a send at depth d reuses the message
    // the last send at that depth used, exactly as taking the most recently returned instance
    // from the pool would, without the pool traffic on every event.
    void Send(EventKey id, Body&& body, int32_t managerID) {
        // The depth is read once and written back whole at the end (as for the firing count
        // of a handler list): nested sends restore it in order.
        const size_t depth = m_Depth;
        if (depth == m_DepthMessages.size()) [[unlikely]]
            AddDepthMessage();
        QMsg& m = *m_DepthMessages[depth];
        m_Depth = depth + 1;
        m.IsRecycled = false;
        m.EventID = id.id;
        m.Body = std::move(body);
        m.ManagerID = managerID;
        m.ReuseAble = true;
        if (!mEventSystem.Send(m.EventID, m)) [[unlikely]]
            LogSendFailed(m.EventID);
        m.Processed = true;
        // Back to idle: the body is released now, as a returned message's is.
        m.IsRecycled = true;
        m.OnRecycled();
        m_Depth = depth;
    }

    QEventSystem& EventSystem() { return mEventSystem; }

protected:
    void Awake() override;
    void AddDepthMessage();
    static void LogSendFailed(int32_t id);

private:
    QEventSystem mEventSystem;
    // The message pool of this centre's thread, looked up once: reaching a thread-local pool
    // costs more than the rest of a send in position-independent code.
    SafeObjectPool<QMsg>* m_Pool = nullptr;
    std::vector<std::shared_ptr<QMsg>> m_DepthMessages; // the idle message of each nesting depth
    size_t m_Depth = 0;
};

} // namespace orvex
