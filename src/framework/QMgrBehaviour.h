#pragma once

#include <framework/Cancellable.h>
#include <framework/QMonoBehaviour.h>
#include <framework/WaitingManagerData.h>

#include <memory>
#include <string>
#include <vector>

namespace orvex {

// Base of every manager. Carries the start-up handshake: the managers this one waits for and
// its own pending start-up tasks ("flags"), and the HTTP requests it started (as handles it can
// cancel).
class QMgrBehaviour : public QMonoBehaviour {
public:
    virtual int32_t ManagerId() const = 0;
    QMgrBehaviour* Manager() override { return this; }
    int32_t SenderManagerId() override { return ManagerId(); }

    void AddWaitingManagerID(int32_t managerID);
    // Feeds one start-up report; runs OnInitAllOtherManagers when nothing is left to wait for.
    void OnInitAnotherManager(const std::shared_ptr<WaitingManagerData>& data);
    // A ready-made handler for OnInitAnotherManager (2004) that checks the body.
    void OnInitAnotherManagerEvent(int32_t eventId, QMsg& msg);

    void AddWaitingEventsInside(const std::string& eventFlag);
    void OnFinishEventsInside(const std::string& eventFlag, bool bSuccees);

    // Stops every request this manager started, in order, and forgets them.
    void StopAllHttpRequest();

    std::vector<std::shared_ptr<ICancellable>> m_ListXHttpRequest;
    std::vector<int32_t> m_ListWaitingManagerID;
    std::vector<std::string> m_ListWaitingEventsInside;
    bool m_bInitEventsInside = false;
    bool m_bInitEventsInsideTemp = true;

protected:
    virtual void OnInitAllOtherManagers() {}
    virtual void OnFinishAllEventsInside() {}
};

} // namespace orvex
