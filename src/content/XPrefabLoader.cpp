#include <content/XPrefabLoader.h>
#include <content/XResourceManager.h>
#include <engine/scene/World.h>

namespace orvex {

PrefabRequest XPrefabLoader::LoadPrefabAsync(const std::string& assetName,
                                             std::function<void(Node*)> onLoaded,
                                             std::function<void()> onLoadFailed) {
    XResourceManager* loader = XResourceManager::Instance();
    if (!loader) {
        if (onLoadFailed) onLoadFailed();
        return nullptr;
    }
    return loader->LoadPrefabAsync(assetName, std::move(onLoaded), std::move(onLoadFailed));
}

void XPrefabLoader::CancelLoadingRequest(const PrefabRequest& request) {
    if (!request) return;
    if (XResourceManager* loader = XResourceManager::Instance())
        loader->CancelLoadingRequest(std::static_pointer_cast<XLoadingRequest>(request));
}

void XPrefabLoader::Register(World& world) {
    world.SetService<IPrefabLoader>(std::make_shared<XPrefabLoader>());
}

} // namespace orvex
