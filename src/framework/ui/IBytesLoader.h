#pragma once

#include <framework/ui/IPrefabLoader.h>

#include <functional>
#include <string>

namespace orvex {

// Loads binary assets (the UI font) for the UI layer. The framework sits below the asset
// loader, so the loader implements this and installs it as a World service, next to its
// IPrefabLoader. A load started before the loader is ready fails, so callers wait for
// IsReady() first.
class IBytesLoader {
public:
    virtual ~IBytesLoader() = default;
    virtual bool IsReady() const = 0;
    virtual PrefabRequest LoadBytesAsync(const std::string& assetName,
                                         std::function<void(const std::string&)> onLoaded,
                                         std::function<void()> onLoadFailed) = 0;
};

} // namespace orvex
