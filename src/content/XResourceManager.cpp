/*
 * Queues asset loads by name and runs a limited number at once on top of the archive layer. A
 * request goes through TryStartLoad, which starts it as a task or puts it in the waiting list.
 * When the task ends, OnLoadFinish takes it off the running list and sends the next waiting
 * request back through TryStartLoad, so each finish keeps the queue moving. One of the Initialize
 * calls has to fetch a manifest first, because no archive can be resolved without it.
 * Initialisation is refused while either list still holds a request.
 */
#include <content/GlobalUtility.h>
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <engine/web/WebRequest.h>

#include <algorithm>
#include <thread>

namespace orvex {

namespace {
constexpr const char* NODE_NAME = "XResourceManager";
constexpr size_t NAME_BUILDER_CAPACITY = 1024;
} // namespace

int XResourceManager::MaxLoadingCountFor(int processorCount) {
    // 2 processors give 1, raised to 2; 6 give 3; 16 give 8, lowered to 4. hardware_concurrency()
    // may return 0 when the count is unknown, and that ends at 2 as well.
    return std::clamp(processorCount / 2, 2, 4);
}

XResourceManager::XResourceManager()
    : m_MaxLoadingCount(MaxLoadingCountFor(static_cast<int>(std::thread::hardware_concurrency()))) {
    // BuildArchiveName clears and refills this one buffer for each name, so names up to this
    // capacity need no regrowth.
    m_NameBuilder.reserve(NAME_BUILDER_CAPACITY);
}

XResourceManager::~XResourceManager() = default;

void XResourceManager::Awake() {
    // Instance() registers the loader again after adding it, so the lookup works whichever of the
    // two comes first. A loader put on a node by other means is found through this call.
    if (World* world = GetWorld()) world->SetSingleton(this);
}

XResourceManager* XResourceManager::Instance() {
    World* world = World::Current();
    if (!world) return nullptr;
    if (auto* existing = world->GetSingleton<XResourceManager>()) return existing;
    Node* node = world->CreateNode(NODE_NAME);
    auto* loader = node->AddComponent<XResourceManager>();
    world->SetSingleton(loader);
    return loader;
}

// Of() installs an archive service when the World has none. The component must already belong to a
// World, since GetWorld() is dereferenced untested.
ArchiveManager& XResourceManager::Archives() const { return *ArchiveManager::Of(*GetWorld()); }

void XResourceManager::KeepAcrossScenes() { GetWorld()->DontDestroyOnLoad(GetNode()); }

// ---- initialisation ------------------------------------------------------------------------

XResourceManager* XResourceManager::Initialize(const std::string& url,
                                               std::function<void()> onInitialize,
                                               std::function<void()> onNetworkNotAvailable,
                                               bool debugEnabled) {
    XResourceManager* loader = Instance();
    if (loader)
        loader->StartTask(loader->InitializeRemote(url, std::move(onInitialize),
                                                   std::move(onNetworkNotAvailable), debugEnabled));
    return loader;
}

XResourceManager* XResourceManager::Initialize(DataPathType pathType,
                                               std::function<void()> onInitialize,
                                               bool debugEnabled) {
    XResourceManager* loader = Instance();
    if (loader)
        loader->StartTask(loader->InitializeLocal(pathType, std::move(onInitialize), debugEnabled));
    return loader;
}

// The parameters are taken by value because the coroutine outlives the Initialize() call that
// started it; references could dangle after the first suspension.
Task XResourceManager::InitializeRemote(std::string url, std::function<void()> onInitialize,
                                        std::function<void()> onNetworkNotAvailable,
                                        bool debugEnabled) {
    if (url.empty()) {
        Log::Error(ERROR_URL_EMPTY);
        co_return;
    }
    // Loading a manifest drops the current one, which running and waiting requests still need. A
    // refused start only logs and runs neither callback.
    if (CheckLoadingResource()) co_return;
    // Without a network the viewer still starts when the archive cache kept a manifest: it
    // then runs on the archives cached before.
    if (!CheckNetworkAvailable() && !Archives().CacheUse().KeptManifest()) {
        // Called directly, because the callback is stored for later loads only after the manifest
        // step.
        if (onNetworkNotAvailable) onNetworkNotAvailable();
        co_return;
    }
    m_DebugEnabled = debugEnabled;
    KeepAcrossScenes();
    // A trailing slash on the configured address would give "//" in every archive URL.
    while (url.size() > 1 && url.back() == '/') url.pop_back();
    // A base ending in "assets//" is first cut to "assets", then becomes "assets/" plus the bundle
    // folder and one slash. SetSourceUrl() appends the platform folder directly, so the slash at
    // the end is needed.
    Archives().SetSourceUrl(Format("{0}/{1}/", url, GlobalUtility::ASSET_BUNDLES));
    std::shared_ptr<ArchiveOperation> op = Archives().LoadManifestAsync();
    while (!op->IsDone()) co_await NextFrame{};
    // Set once the manifest operation is over, whether it succeeded or not. From here on
    // TryStartLoad checks the network for each load.
    m_bIsRemoteAssets = true;
    SetOnNetworkNotAvailable(std::move(onNetworkNotAvailable));
    co_await FinishInitialize(std::move(onInitialize));
}

Task XResourceManager::InitializeLocal(DataPathType pathType, std::function<void()> onInitialize,
                                       bool debugEnabled) {
    if (CheckLoadingResource()) co_return;
    m_DebugEnabled = debugEnabled;
    KeepAcrossScenes();
    std::string folder;
    switch (pathType) {
    case DataPathType::StreamingAssetsPath:
        folder =
            GlobalUtility::Platform() == RuntimePlatform::Android
                ? GlobalUtility::AppendFileProtocal({}, true)
                : GlobalUtility::AppendFileProtocal(GlobalUtility::GetStreamingAssetsPath(), false);
        break;
    case DataPathType::PersistentDataPath:
        folder = GlobalUtility::AppendFileProtocal(GlobalUtility::GetPersistentDataPath(), false);
        break;
    case DataPathType::None: break;
    }
    Archives().SetSourceUrl(folder);
    std::shared_ptr<ArchiveOperation> op = Archives().LoadManifestAsync();
    while (!op->IsDone()) co_await NextFrame{};
    // Archives on the device need no network, so this turns off the reachability check in
    // TryStartLoad.
    m_bIsRemoteAssets = false;
    co_await FinishInitialize(std::move(onInitialize));
}

Task XResourceManager::FinishInitialize(std::function<void()> onInitialize) {
    // Success is judged by the manifest being there, not by the operation having ended. When it is
    // missing, onInitialize does not run and the error is logged.
    if (Archives().HasManifest()) {
        if (onInitialize) onInitialize();
    } else {
        Log::Error(ERROR_MANIFEST);
    }
    co_return;
}

// ---- requests ------------------------------------------------------------------------------

std::string XResourceManager::BuildArchiveName(std::string_view assetName,
                                               std::string_view extension) {
    // "Panel_Main" with ".prefab" gives "panel_main.prefab": 'A' is 65 and 'a' is 97, hence the
    // step of 32. Other bytes, those of UTF-8 sequences included, pass unchanged. The return value
    // is a copy, so the next call may reuse the buffer.
    m_NameBuilder.clear();
    for (char c : assetName)
        m_NameBuilder.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    m_NameBuilder.append(extension);
    return m_NameBuilder;
}

std::shared_ptr<XLoadingRequest>
XResourceManager::LoadPrefabAsync(std::string_view assetName, std::function<void(Node*)> onLoaded,
                                  std::function<void()> onLoadFailed) {
    auto request =
        std::make_shared<XLoadingPrefabRequest>(BuildArchiveName(assetName, EXTENSION_PREFAB),
                                                std::move(onLoaded), std::move(onLoadFailed));
    TryStartLoad(request);
    return request;
}

std::shared_ptr<XLoadingRequest>
XResourceManager::LoadTextAsync(std::string_view assetName,
                                std::function<void(const std::string&)> onLoaded,
                                std::function<void()> onLoadFailed) {
    auto request = std::make_shared<XLoadingDataRequest>(
        BuildArchiveName(assetName, EXTENSION_JSON), XResourceType::Text, std::move(onLoaded),
        std::move(onLoadFailed));
    TryStartLoad(request);
    return request;
}

std::shared_ptr<XLoadingRequest>
XResourceManager::LoadBytesAsync(std::string_view assetName,
                                 std::function<void(const std::string&)> onLoaded,
                                 std::function<void()> onLoadFailed) {
    auto request = std::make_shared<XLoadingDataRequest>(
        BuildArchiveName(assetName, EXTENSION_BYTES), XResourceType::Bytes, std::move(onLoaded),
        std::move(onLoadFailed));
    TryStartLoad(request);
    return request;
}

std::shared_ptr<XLoadingRequest>
XResourceManager::LoadSceneAsync(std::string_view sceneName, std::function<void()> onLoaded,
                                 std::function<void()> onLoadFailed, bool isAdditive) {
    auto request = std::make_shared<XLoadingSceneRequest>(
        BuildArchiveName(sceneName, EXTENSION_SCENE), std::string(sceneName), isAdditive,
        std::move(onLoaded), std::move(onLoadFailed));
    TryStartLoad(request);
    return request;
}

// Requests taken from the waiting list come through here again, so the unload flag, the network
// and the limit are tested both when a request is made and when its turn comes.
void XResourceManager::TryStartLoad(std::shared_ptr<XLoadingRequest> request) {
    if (m_DebugEnabled) {
        Log::Info("TryStartLoad : " + request->AssetName());
        // Zero means that no batch is being timed. The first request of a batch sets the time, and
        // OnLoadFinish puts it back to zero when nothing is running or waiting.
        if (m_StartTime == 0) m_StartTime = Time::realtimeSinceStartup();
    }
    if (m_UnloadOperation) {
        Log::Warning(WARNING_LOAD_WHILE_UNLOADING);
        return;
    }
    // Without a network only loads whose archives are all in memory or cached can go on.
    if (m_bIsRemoteAssets && !CheckNetworkAvailable() &&
        !Archives().AvailableOffline(request->AssetName())) {
        if (m_OnNetworkNotAvailable) m_OnNetworkNotAvailable();
        return;
    }
    // With a limit of 2, a third request goes to the back of the waiting list, and requests are
    // taken from its front.
    if (m_LListLoading.size() >= static_cast<size_t>(m_MaxLoadingCount)) {
        m_LListWaitForLoad.push_back(std::move(request));
        return;
    }
    // Listed before the task starts: a load that ends inside this call (nothing to wait for)
    // finds itself in the list when it finishes.
    m_LListLoading.push_back(request);
    StartTask(RunRequest(std::move(request)));
}

// The by-value parameter keeps the request alive across the suspension. OnLoadFinish has to
// follow, as it frees the slot and starts the next load.
Task XResourceManager::RunRequest(std::shared_ptr<XLoadingRequest> request) {
    co_await request->LoadingAsync(&Archives());
    OnLoadFinish(request);
}

void XResourceManager::OnLoadFinish(const std::shared_ptr<XLoadingRequest>& request) {
    request->Dispose();
    // Must come before TryStartLoad below. With a limit of 4 and 4 running, the finished request
    // would otherwise still fill a slot, and the next one would go to the back of the waiting
    // list.
    m_LListLoading.remove(request);
    if (std::shared_ptr<XLoadingRequest> next = TakeNextWaiting()) {
        TryStartLoad(std::move(next));
        return;
    }
    // TakeNextWaiting gave nothing, so the waiting list is empty here; an empty running list then
    // ends the timed batch.
    if (m_DebugEnabled && m_LListLoading.empty()) {
        const double cost = Time::realtimeSinceStartup() - m_StartTime;
        Log::Info("Loading assets cost " + ToText(static_cast<float>(cost)) + " seconds.");
        m_StartTime = 0;
    }
}

// Requests cancelled while waiting are disposed here and never take a slot. A queue of two dirty
// requests and a live one yields the third and is left empty.
std::shared_ptr<XLoadingRequest> XResourceManager::TakeNextWaiting() {
    while (!m_LListWaitForLoad.empty()) {
        std::shared_ptr<XLoadingRequest> head = std::move(m_LListWaitForLoad.front());
        m_LListWaitForLoad.pop_front();
        if (head->State() == XLoadingRequestState::Dirty) {
            head->Dispose();
            continue;
        }
        return head;
    }
    return nullptr;
}

void XResourceManager::CancelLoadingRequest(const std::shared_ptr<XLoadingRequest>& request) {
    // Cancelling only marks the request. A waiting one is dropped when it reaches the front of the
    // queue, and a running one keeps its slot until its task ends.
    if (request) request->SetDirty();
}

void XResourceManager::CancelAllLoadingRequest(std::string_view archiveName) {
    // An empty name stands for all requests. Otherwise the full archive name is compared exactly:
    // "panel_main.prefab" matches a request, "panel_main" does not.
    if (archiveName.empty()) {
        CancelAllLoadingRequest();
        return;
    }
    for (auto& r : m_LListWaitForLoad)
        if (r->AssetName() == archiveName) r->SetDirty();
    for (auto& r : m_LListLoading)
        if (r->AssetName() == archiveName) r->SetDirty();
}

void XResourceManager::CancelAllLoadingRequest() {
    for (auto& r : m_LListWaitForLoad) r->SetDirty();
    for (auto& r : m_LListLoading) r->SetDirty();
}

// ---- archives ------------------------------------------------------------------------------

void XResourceManager::UnloadAsset(const std::string& archiveName) {
    // Gives back one reference on the archive and on each of its dependencies. The memory goes
    // later, when the archive layer disposes of what has no references left.
    Archives().Release(archiveName);
}

void XResourceManager::UnloadUnusedAssetsAsync() {
    if (m_UnloadOperation) {
        Log::Error(ERROR_UNLOAD_RUNNING);
        return;
    }
    // Set before the task starts, so loads asked for from this moment on are already turned away.
    m_UnloadOperation = true;
    StartTask(UnloadUnusedAssetsAsyncInternal());
}

Task XResourceManager::UnloadUnusedAssetsAsyncInternal() {
    if (m_DebugEnabled) Log::Info("Start UnloadUnusedAssetsAsyncInternal");
    // Decoded data is shared and freed with its last user, so the engine's sweep of
    // unreferenced assets has nothing to wait for beyond the end of this frame.
    co_await NextFrame{};
    // Cleared before the next waiting request is tried, because TryStartLoad turns requests away
    // while the flag is set.
    m_UnloadOperation = false;
    if (m_DebugEnabled)
        Log::Info("Finish UnloadUnusedAssetsAsyncInternal, WaitForLoad Count is " +
                  ToText(m_LListWaitForLoad.size()));
    if (std::shared_ptr<XLoadingRequest> next = TakeNextWaiting()) TryStartLoad(std::move(next));
}

void XResourceManager::DisposeImmediate() {
    // Disposal here skips the usual wait time, so it is held back while requests are running or
    // waiting.
    if (CheckLoadingResource()) return;
    Archives().DisposeNow();
}

void XResourceManager::ResetDownloadError() { Archives().ResetDownloadErrors(); }

bool XResourceManager::CheckLoadingResource() {
    if (!IsLoading()) return false;
    Log::Error(Format(ERROR_LOADING_COUNT, m_LListLoading.size()));
    return true;
}

bool XResourceManager::CheckNetworkAvailable() {
    IReachability* reach =
        m_Reachability ? m_Reachability : GetWorld()->GetService<IReachability>();
    const bool available = reach ? reach->IsReachable() : true;
    // Acts on changes only: the results true, false, false, true log one loss and one return. The
    // return clears the recorded download errors, since archives with a recorded error would
    // otherwise go on failing without a new attempt.
    if (available != m_LastNetworkAvailable) {
        if (available) {
            Log::Info(INFO_NETWORK_BACK);
            Archives().ResetDownloadErrors();
        } else {
            Log::Error(ERROR_NETWORK_GONE);
        }
    }
    m_LastNetworkAvailable = available;
    return available;
}

void XResourceManager::SetOnNetworkNotAvailable(std::function<void()> callback) {
    if (m_OnNetworkNotAvailable) Log::Error(ERROR_CALLBACK_REPLACED);
    m_OnNetworkNotAvailable = std::move(callback);
}

int XResourceManager::DisposeWaitTime() const { return Archives().DisposeWaitTime(); }
void XResourceManager::SetDisposeWaitTime(int seconds) { Archives().SetDisposeWaitTime(seconds); }
bool XResourceManager::AutoUnloadAssets() const { return Archives().AutoUnloadAssets(); }
void XResourceManager::SetAutoUnloadAssets(bool on) { Archives().SetAutoUnloadAssets(on); }

void XResourceManager::SetDebugEnabled(bool on) {
    // The flag stays fixed while loads are pending. Switched on in the middle of a batch, it would
    // let OnLoadFinish measure from a start time of zero.
    if (CheckLoadingResource()) return;
    m_DebugEnabled = on;
}

} // namespace orvex
