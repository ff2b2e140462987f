/*
 * Remembers which archive reference a node holds, takes another when the node is cloned and gives
 * it back on destruction, with m_bInit marking that one is held.
 */
#include <content/XAutoUnload.h>
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/World.h>

namespace orvex {

XAutoUnload::XAutoUnload(const XAutoUnload& other)
    : Component(other), m_AssetName(other.m_AssetName), m_bInit(other.m_bInit) {}

void XAutoUnload::Initialize(const std::string& assetName) {
    if (m_bInit) {
        // The first name is kept, because the reference to release was taken under it.
        Log::Error(Format(ERROR_ALREADY_INITIALIZED, assetName));
        return;
    }
    m_AssetName = assetName;
    m_bInit = true;
}

std::unique_ptr<Component> XAutoUnload::Clone() const {
    auto copy = std::make_unique<XAutoUnload>(*this);
    if (m_bInit) {
        World* world = World::Current();
        if (auto* archives = world ? world->GetService<ArchiveManager>() : nullptr)
            archives->Retain(m_AssetName);
        else copy->m_bInit = false; // nothing to hold a reference in
    }
    return copy;
}

void XAutoUnload::OnDestroyed() {
    if (!m_bInit) return;
    // Cleared before releasing, so a repeated call cannot release twice.
    m_bInit = false;
    World* world = GetWorld();
    if (!world) return;
    // The resource manager goes first; the archive service is used directly only when there is
    // none.
    if (auto* loader = world->GetSingleton<XResourceManager>()) loader->UnloadAsset(m_AssetName);
    else if (auto* archives = world->GetService<ArchiveManager>()) archives->Release(m_AssetName);
}

} // namespace orvex
