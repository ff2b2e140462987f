#pragma once

#include <functional>
#include <memory>

namespace orvex {

class XHttpRequest;

// How a manager stops one of its HTTP requests. The HTTP scheduler lives in a layer above the
// framework, so it installs this hook when it starts; until then stopping does nothing.
inline std::function<void(const std::shared_ptr<XHttpRequest>&)>& HttpStopHook() {
    static thread_local std::function<void(const std::shared_ptr<XHttpRequest>&)> hook;
    return hook;
}

} // namespace orvex
