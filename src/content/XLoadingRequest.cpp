#include <content/XAutoUnload.h>
#include <content/XLoadingRequest.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

namespace orvex {

namespace {
constexpr std::string_view CLONE_SUFFIX = "(Clone)";

} // namespace

Task XLoadingRequest::LoadingAsync(ArchiveManager*) {
    m_State = XLoadingRequestState::Loading;
    co_await NextFrame{};
}

void XLoadingRequest::Dispose() {
    m_AssetName.clear();
    m_State = XLoadingRequestState::Dirty;
    m_Operation.reset();
}

bool XLoadingRequest::CheckDirtyAndUnload(ArchiveManager* archives) {
    if (m_State != XLoadingRequestState::Dirty) return false;
    // Only a load that succeeded holds a reference; a failed one has nothing to give back.
    if (m_Operation && m_Operation->TakeReference() && archives) archives->Release(m_AssetName);
    return true;
}

Task XLoadingPrefabRequest::LoadingAsync(ArchiveManager* archives) {
    m_Operation = archives->LoadAssetAsync(m_AssetName, m_AssetName, ArchiveAssetType::Prefab);
    if (!m_Operation) co_return;
    if (m_State != XLoadingRequestState::Dirty) m_State = XLoadingRequestState::Loading;
    // The operation completes in a frame's polling step; look again at each task point.
    while (!m_Operation->IsDone()) co_await NextFrame{};
    if (CheckDirtyAndUnload(archives)) co_return;
    Node* source = m_Operation->Succeeded() ? m_Operation->Template() : nullptr;
    if (!source) {
        if (OnLoadFailed) OnLoadFailed();
        co_return;
    }
    Node* node = source->GetWorld()->Instantiate(*source, nullptr);
    std::string name = node->Name();
    if (size_t at = name.rfind(CLONE_SUFFIX); at != std::string::npos) name.erase(at);
    node->SetName(std::move(name));
    // The reference the load took now belongs to the node: released when it is destroyed.
    m_Operation->TakeReference();
    node->AddComponent<XAutoUnload>()->Initialize(m_AssetName);
    if (OnLoaded) OnLoaded(node);
}

void XLoadingPrefabRequest::Dispose() {
    XLoadingRequest::Dispose();
    OnLoaded = nullptr;
    OnLoadFailed = nullptr;
}

Task XLoadingDataRequest::LoadingAsync(ArchiveManager* archives) {
    const ArchiveAssetType kind =
        m_Type == XResourceType::Bytes ? ArchiveAssetType::Bytes : ArchiveAssetType::Text;
    m_Operation = archives->LoadAssetAsync(m_AssetName, m_AssetName, kind);
    if (!m_Operation) co_return;
    if (m_State != XLoadingRequestState::Dirty) m_State = XLoadingRequestState::Loading;
    // The operation completes in a frame's polling step; look again at each task point.
    while (!m_Operation->IsDone()) co_await NextFrame{};
    if (CheckDirtyAndUnload(archives)) co_return;
    if (!m_Operation->Succeeded()) {
        if (OnLoadFailed) OnLoadFailed();
        co_return;
    }
    // The operation keeps its own copy of the content, so the archive is released before the
    // callback (and disposed after the usual wait instead of staying loaded for the rest of the
    // run) without copying it once more: a font is megabytes. The operation and the callback
    // are held here because the callback may cancel or dispose the request.
    std::shared_ptr<ArchiveOperation> operation = m_Operation;
    std::function<void(const std::string&)> onLoaded = OnLoaded;
    if (operation->TakeReference()) archives->Release(m_AssetName);
    if (onLoaded)
        onLoaded(kind == ArchiveAssetType::Bytes ? operation->Bytes() : operation->Text());
}

void XLoadingDataRequest::Dispose() {
    XLoadingRequest::Dispose();
    OnLoaded = nullptr;
    OnLoadFailed = nullptr;
}

Task XLoadingSceneRequest::LoadingAsync(ArchiveManager* archives) {
    m_Operation = archives->LoadSceneAsync(m_AssetName, sceneName, isAdditive);
    if (!m_Operation) co_return;
    if (m_State != XLoadingRequestState::Dirty) m_State = XLoadingRequestState::Loading;
    // The operation completes in a frame's polling step; look again at each task point.
    while (!m_Operation->IsDone()) co_await NextFrame{};
    if (CheckDirtyAndUnload(archives)) co_return;
    if (m_Operation->DownloadError().empty()) {
        if (OnLoaded) OnLoaded();
    } else if (OnLoadFailed) {
        OnLoadFailed();
    }
}

void XLoadingSceneRequest::Dispose() {
    XLoadingRequest::Dispose();
    sceneName.clear();
    OnLoaded = nullptr;
    OnLoadFailed = nullptr;
}

} // namespace orvex
