#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvex {

class Node;

// A pending template load, as the loader hands it out: callers keep it only to cancel it.
using PrefabRequest = std::shared_ptr<void>;

// Loads panel templates by name for the panel manager. The framework sits below the asset
// loader, so the loader (or a test) implements this and installs it as a World service:
//   world.SetService<IPrefabLoader>(std::make_shared<MyLoader>());
// onLoaded receives a new top-level node made from the template; after a cancel neither
// callback runs. A loader may call a callback before LoadPrefabAsync returns.
class IPrefabLoader {
public:
    virtual ~IPrefabLoader() = default;
    virtual PrefabRequest LoadPrefabAsync(const std::string& assetName,
                                          std::function<void(Node*)> onLoaded,
                                          std::function<void()> onLoadFailed) = 0;
    virtual void CancelLoadingRequest(const PrefabRequest& request) = 0;
};

} // namespace orvex
