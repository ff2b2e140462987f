#pragma once

#include <host/Viewer.h>

#include <atomic>
#include <memory>

// The object behind the C API's opaque handle; every file of the C API shares this definition.
struct orvex3d_viewer {
    std::unique_ptr<orvex::Viewer> viewer;
    // API calls in progress on this handle on the viewer thread, counting the calls a host
    // makes from inside the viewer's callbacks.
    int depth = 0;
    // Set when the host destroys the viewer during one of its calls (typically from the command
    // callback): the handle then refuses every call, and the outermost call destroys it on its
    // way out, once nothing of the viewer is on the stack any more.
    std::atomic<bool> closing{false};
};

namespace orvex::host {

// Destroys the viewer and frees the handle.
void DestroyHandle(orvex3d_viewer* handle);

// Whether the handle takes calls: it exists and is not being destroyed.
inline bool Usable(const orvex3d_viewer* handle) {
    return handle && handle->viewer && !handle->closing.load();
}

// One API call on the handle, for its whole duration. False when the handle refuses calls.
class HandleCall {
public:
    explicit HandleCall(orvex3d_viewer* handle) : m_Handle(Usable(handle) ? handle : nullptr) {
        if (m_Handle) ++m_Handle->depth;
    }
    ~HandleCall() {
        if (m_Handle && --m_Handle->depth == 0 && m_Handle->closing.load()) DestroyHandle(m_Handle);
    }
    HandleCall(const HandleCall&) = delete;
    HandleCall& operator=(const HandleCall&) = delete;
    explicit operator bool() const { return m_Handle != nullptr; }

private:
    orvex3d_viewer* m_Handle;
};

} // namespace orvex::host
