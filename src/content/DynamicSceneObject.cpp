/*
 * Keeps one placeholder's model in step with whether it is wanted. A visibility change calls Load
 * or Unload; Load asks the loader for the template, and the node comes back through
 * OnSceneObjectLoaded, which hangs it under the placeholder or drops it again. m_State guards both
 * directions, so a repeated Load or Unload does nothing, and m_LoadingRequest is held while a load
 * is in flight.
 */
#include <content/DynamicSceneObject.h>
#include <content/XLoadingRequest.h>
#include <content/XResourceManager.h>
#include <engine/core/Log.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

namespace orvex {

std::unique_ptr<Component> DynamicSceneObject::Clone() const {
    auto copy = std::make_unique<DynamicSceneObject>();
    copy->m_AssetName = m_AssetName;
    return copy;
}

void DynamicSceneObject::SetVisible(bool visible) {
    if (m_Visible == visible) return;
    m_Visible = visible;
    if (visible) Load();
    else Unload();
}

void DynamicSceneObject::Initialize(std::string assetName, bool bLoadImmediately) {
    m_State = LoadingState::Unloaded;
    m_AssetName = std::move(assetName);
    if (bLoadImmediately) {
        // Set before Load because OnSceneObjectLoaded unloads a model that arrives while m_Visible
        // is false, and the callback may run inside Load.
        m_Visible = true;
        Load();
    }
}

void DynamicSceneObject::Load() {
    if (m_State != LoadingState::Unloaded) return;
    // Must precede the request: a callback run inside LoadPrefabAsync sets Loaded, which a later
    // write here would overwrite.
    m_State = LoadingState::Loading;
    XResourceManager* loader = XResourceManager::Instance();
    if (!loader) return;
    Ref<DynamicSceneObject> self(this);
    // No failure callback: a template that fails leaves the placeholder Loading until it is
    // unloaded, so a broken template is not requested again on every block change.
    auto request = loader->LoadPrefabAsync(m_AssetName, [self](Node* node) {
        if (DynamicSceneObject* dso = self.Get()) {
            dso->OnSceneObjectLoaded(node);
        } else if (node && node->GetWorld()) {
            // The placeholder went away during the load, so the node has no parent to go to and is
            // destroyed here.
            node->GetWorld()->Destroy(node);
        }
    });
    // A load that finished inside the call has already run its callback.
    if (request && request->State() != XLoadingRequestState::Dirty &&
        m_State == LoadingState::Loading)
        m_LoadingRequest = std::move(request);
}

void DynamicSceneObject::Unload() {
    if (m_State == LoadingState::Unloaded) return;
    if (m_LoadingRequest) {
        if (XResourceManager* loader = XResourceManager::Instance())
            loader->CancelLoadingRequest(m_LoadingRequest);
        m_LoadingRequest.reset();
    }
    if (Node* model = m_ModelObj.Get()) {
        // Runs before Destroy so the callback still gets a live model.
        if (OnUnloaded) OnUnloaded(model);
        if (model->GetWorld()) model->GetWorld()->Destroy(model);
    }
    m_ModelObj.Reset();
    m_State = LoadingState::Unloaded;
}

void DynamicSceneObject::Dispose() {
    Unload();
    m_AssetName.clear();
    OnLoaded = nullptr;
    OnUnloaded = nullptr;
}

void DynamicSceneObject::OnDestroy() {
    // The model is a child and goes with the node; a load in flight is given back.
    if (m_LoadingRequest) {
        if (XResourceManager* loader = XResourceManager::Instance())
            loader->CancelLoadingRequest(m_LoadingRequest);
        m_LoadingRequest.reset();
    }
}

void DynamicSceneObject::OnSceneObjectLoaded(Node* node) {
    // Dropped first so that the Unload below has no finished request to cancel.
    m_LoadingRequest.reset();
    if (Node* old = m_ModelObj.Get()) {
        Log::Error(m_AssetName + ERROR_MODEL_EXISTS);
        if (old->GetWorld()) old->GetWorld()->Destroy(old);
    }
    m_State = LoadingState::Loaded;
    m_ModelObj = node;
    // A null node leaves the state Loaded without a model, so Load does not ask again until Unload
    // has run.
    if (!node) return;
    if (!IsAlive() || !GetNode() || GetNode()->IsDestroyed() || !m_Visible) {
        Unload();
        return;
    }
    node->SetParent(GetNode(), false);
    node->GetTransform().SetLocalPosition(Vec3(0.0f));
    node->GetTransform().SetLocalRotation(Quat(1, 0, 0, 0));
    node->GetTransform().SetLocalScale(Vec3(1.0f));
    node->SetActive(true);
    if (OnLoaded) OnLoaded(node);
}

} // namespace orvex
