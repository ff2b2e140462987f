#pragma once

#include <framework/ui/IPrefabLoader.h>

namespace orvex {

class World;

// The asset loader as the panel manager's template loader: panels load through
// XResourceManager like every other template.
class XPrefabLoader : public IPrefabLoader {
public:
    PrefabRequest LoadPrefabAsync(const std::string& assetName, std::function<void(Node*)> onLoaded,
                                  std::function<void()> onLoadFailed) override;
    void CancelLoadingRequest(const PrefabRequest& request) override;

    // Installs an XPrefabLoader as the World's IPrefabLoader service.
    static void Register(World& world);
};

} // namespace orvex
