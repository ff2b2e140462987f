#pragma once

#include <engine/core/Body.h>
#include <engine/scene/Component.h>
#include <engine/scene/Object.h>
#include <framework/QEventSystem.h>
#include <framework/QMsgCenter.h>

#include <map>
#include <memory>

namespace orvex {

class QMgrBehaviour;
class QMsg;

// Base of every manager, view and panel: registers handlers on the bus and sends events.
class QMonoBehaviour : public Component {
public:
    // Registers a member function known at compile time (the fast form every manager, view and
    // panel uses): RegisterEvent<&MyManager::OnSetUserData>(QEventID::SetUserData).
    template <auto Method>
    void RegisterEvent(EventKey eventId) {
        RegisterEvent(eventId, OnEvent::Bind<Method>(OwnerOf<Method>()));
    }
    template <auto Method>
    void UnRegisterEvent(EventKey eventId) {
        UnRegisterEvent(eventId, OnEvent::Bind<Method>(OwnerOf<Method>()));
    }
    // The same with a member function pointer chosen at run time.
    template <class T>
    void RegisterEvent(EventKey eventId, void (T::*method)(int32_t, QMsg&)) {
        RegisterEvent(eventId, OnEvent(static_cast<T*>(this), method));
    }
    void RegisterEvent(EventKey eventId, const OnEvent& process);
    template <class T>
    void UnRegisterEvent(EventKey eventId, void (T::*method)(int32_t, QMsg&)) {
        UnRegisterEvent(eventId, OnEvent(static_cast<T*>(this), method));
    }
    void UnRegisterEvent(EventKey eventId, const OnEvent& process);
    void UnRegisterAllEvent();

    // Sends an event; returns when every handler has run. Inline and not virtual: it is the
    // path of every event, and inlined the body's value goes straight into the message.
    void SendEvent(EventKey eventId, Body body = {}) {
        if (QMsgCenter* c = m_MsgCenter.Get()) [[likely]]
            c->Send(eventId, std::move(body), m_SenderId >= 0 ? m_SenderId : SenderManagerId());
        else SendWithoutCentre(eventId, std::move(body));
    }
    virtual void SendMsg(std::shared_ptr<QMsg> msg);

    // Activate the node then OnShow; OnHide then deactivate the node.
    virtual void Show();
    virtual void Hide();

    // The owning manager (itself for a manager, the feature manager for a view).
    virtual QMgrBehaviour* Manager() { return nullptr; }
    // The manager ID written into messages this object sends.
    virtual int32_t SenderManagerId();

    QMsgCenter* MsgCenter() const;
    size_t PrivateEventCount() const { return mPrivateEventIds ? mPrivateEventIds->size() : 0; }

protected:
    template <auto Method>
    auto* OwnerOf() {
        return static_cast<typename MemberClass<decltype(Method)>::type*>(this);
    }
    template <class M>
    struct MemberClass;
    template <class C, class Ret, class... Args>
    struct MemberClass<Ret (C::*)(Args...)> {
        using type = C;
    };

    virtual void OnAwake() {}
    virtual void OnBeforeDestroy() {}
    virtual void OnShow() {}
    virtual void OnHide() {}

    void Awake() override;
    void OnDestroy() override;

private:
    // A behaviour made before its World had a message centre sends through the current one.
    void SendWithoutCentre(EventKey eventId, Body&& body);

    std::unique_ptr<std::map<uint16_t, OnEvent>> mPrivateEventIds;
    // SenderManagerId() is fixed per class (a manager's own ID, a view's feature manager, the
    // UI manager for panels); read once at creation so every send skips two virtual calls.
    int32_t m_SenderId = -1;
    Ref<QMsgCenter> m_MsgCenter;
};

} // namespace orvex
