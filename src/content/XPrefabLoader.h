#pragma once

#include <framework/ui/IBytesLoader.h>
#include <framework/ui/IPrefabLoader.h>

namespace orvex {

class World;

// The asset loader as the panel manager's template loader: panels load through
// XResourceManager like every other template. It also serves the UI's binary assets (fonts).
class XPrefabLoader : public IPrefabLoader, public IBytesLoader {
public:
    PrefabRequest LoadPrefabAsync(const std::string& assetName, std::function<void(Node*)> onLoaded,
                                  std::function<void()> onLoadFailed) override;
    void CancelLoadingRequest(const PrefabRequest& request) override;

    // True once the World's asset loader has read its manifest.
    bool IsReady() const override;
    PrefabRequest LoadBytesAsync(const std::string& assetName,
                                 std::function<void(const std::string&)> onLoaded,
                                 std::function<void()> onLoadFailed) override;

    // Installs an XPrefabLoader as the World's IPrefabLoader and IBytesLoader services.
    static void Register(World& world);
};

} // namespace orvex
