/*
 * Passes the UI's template and binary asset requests on to the current World's asset loader, so
 * panels share its queue and its limit on running loads. The load and cancel calls find the loader
 * through Instance(), which creates it when needed, while the readiness check looks without
 * creating. The object has no state of its own, so a single instance can stand behind both UI
 * services.
 */
#include <content/XPrefabLoader.h>
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/scene/World.h>

namespace orvex {

PrefabRequest XPrefabLoader::LoadPrefabAsync(const std::string& assetName,
                                             std::function<void(Node*)> onLoaded,
                                             std::function<void()> onLoadFailed) {
    XResourceManager* loader = XResourceManager::Instance();
    // Without a current World there is no loader. The failure callback then runs inside this call,
    // before the caller has its null result.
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

bool XPrefabLoader::IsReady() const {
    // Asked every frame until true: look the loader up without creating it.
    World* world = World::Current();
    XResourceManager* loader = world ? world->GetSingleton<XResourceManager>() : nullptr;
    return loader && loader->Archives().HasManifest();
}

PrefabRequest XPrefabLoader::LoadBytesAsync(const std::string& assetName,
                                            std::function<void(const std::string&)> onLoaded,
                                            std::function<void()> onLoadFailed) {
    XResourceManager* loader = XResourceManager::Instance();
    if (!loader) {
        if (onLoadFailed) onLoadFailed();
        return nullptr;
    }
    return loader->LoadBytesAsync(assetName, std::move(onLoaded), std::move(onLoadFailed));
}

void XPrefabLoader::Register(World& world) {
    auto loader = std::make_shared<XPrefabLoader>();
    world.SetService<IPrefabLoader>(loader);
    world.SetService<IBytesLoader>(loader);
}

} // namespace orvex
