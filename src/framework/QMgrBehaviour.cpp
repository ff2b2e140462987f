/*
 * Tracks a manager's start-up through two lists: managers whose reports it still awaits, and flags
 * for its own pending tasks. Each report or finished task removes one entry, and an emptied list
 * triggers the matching virtual hook, OnInitAllOtherManagers or OnFinishAllEventsInside. Entries
 * have to be added before their reports arrive, because an unmatched report removes nothing.
 */
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/ClassExtention.h>
#include <framework/QMgrBehaviour.h>
#include <framework/QMsg.h>

#include <algorithm>

namespace orvex {

static constexpr const char* WAITING_MANAGER_EXISTS =
    "AddWaitingAnotherManager managerID {0} is exist.";
static constexpr const char* INIT_MANAGER_FAILED = "Init manager config failed! ";
static constexpr const char* WAITING_FLAG_EXISTS = "AddWaitingInitInterval eventFlag {0} is exist.";
static constexpr const char* FINISH_CALLED = "OnFinishEventsInside has been called!";

void QMgrBehaviour::AddWaitingManagerID(int32_t managerID) {
    if (std::find(m_ListWaitingManagerID.begin(), m_ListWaitingManagerID.end(), managerID) !=
        m_ListWaitingManagerID.end()) {
        Log::Info(Format(WAITING_MANAGER_EXISTS, managerID));
        return;
    }
    m_ListWaitingManagerID.push_back(managerID);
}

void QMgrBehaviour::OnInitAnotherManager(const std::shared_ptr<WaitingManagerData>& data) {
    if (ClassExtention::IsNull(data)) return;
    // A receiver of -1 addresses every manager; a report meant for another one is left alone and
    // not recycled here.
    if (data->receiverMgrID != -1 && data->receiverMgrID != ManagerId()) return;
    auto it =
        std::find(m_ListWaitingManagerID.begin(), m_ListWaitingManagerID.end(), data->senderMgrID);
    if (it != m_ListWaitingManagerID.end()) {
        m_ListWaitingManagerID.erase(it);
        // A failed start-up is logged but still ends the wait, so one failing manager cannot block
        // this one.
        if (!data->bSuccees) Log::Error(INIT_MANAGER_FAILED + ToText(data->senderMgrID));
    }
    // Also reached when the sender was not in the list, so with nothing to wait for each accepted
    // report runs the hook again.
    if (m_ListWaitingManagerID.empty()) OnInitAllOtherManagers();
    data->Recycle2Cache();
}

void QMgrBehaviour::OnInitAnotherManagerEvent(int32_t, QMsg& msg) {
    OnInitAnotherManager(msg.Body.Share<WaitingManagerData>());
}

void QMgrBehaviour::AddWaitingEventsInside(const std::string& eventFlag) {
    if (std::find(m_ListWaitingEventsInside.begin(), m_ListWaitingEventsInside.end(), eventFlag) !=
        m_ListWaitingEventsInside.end()) {
        Log::Info(Format(WAITING_FLAG_EXISTS, eventFlag));
        return;
    }
    m_ListWaitingEventsInside.push_back(eventFlag);
    // Reopens a finished round; otherwise OnFinishEventsInside would reject the new flag.
    m_bInitEventsInside = false;
}

void QMgrBehaviour::OnFinishEventsInside(const std::string& eventFlag, bool bSuccees) {
    if (m_bInitEventsInside) {
        Log::Error(FINISH_CALLED);
        return;
    }
    auto it =
        std::find(m_ListWaitingEventsInside.begin(), m_ListWaitingEventsInside.end(), eventFlag);
    if (it == m_ListWaitingEventsInside.end()) return;
    m_ListWaitingEventsInside.erase(it);
    // One failure decides the round: if "a" fails and "b" then succeeds, m_bInitEventsInside ends
    // false, yet OnFinishAllEventsInside still runs.
    if (!bSuccees) m_bInitEventsInsideTemp = false;
    if (m_ListWaitingEventsInside.empty()) {
        m_bInitEventsInside = m_bInitEventsInsideTemp;
        OnFinishAllEventsInside();
    }
}

void QMgrBehaviour::StopAllHttpRequest() {
    std::vector<std::shared_ptr<ICancellable>> requests;
    // Emptying the member first keeps the loop valid if a Cancel call changes m_ListXHttpRequest.
    requests.swap(m_ListXHttpRequest);
    for (auto& r : requests)
        if (r) r->Cancel();
}

} // namespace orvex
