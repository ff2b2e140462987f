/*
 * Finds a view's feature manager through the framework, giving null while no framework exists, and
 * guards the view ID.
 */
#include <engine/core/Log.h>
#include <framework/QViewBehaviour.h>
#include <framework/XFramework.h>

namespace orvex {

static constexpr const char* ID_SET_TWICE = "Id has been set!";

QMgrBehaviour* QViewBehaviour::Manager() {
    XFramework* fw = XFramework::Existing();
    return fw ? fw->GetManager(ManagerId()) : nullptr;
}

void QViewBehaviour::SetId(int32_t id) {
    // The flag decides, not the value, so 0 counts as set too.
    if (m_bSetID) {
        Log::Error(ID_SET_TWICE);
        return;
    }
    m_Id = id;
    m_bSetID = true;
}

} // namespace orvex
