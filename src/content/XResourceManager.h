#pragma once

#include <content/XLoadingRequest.h>
#include <engine/scene/Component.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace orvex {

class ArchiveManager;
class IReachability;
class Node;

enum class DataPathType { None = 0, StreamingAssetsPath = 1, PersistentDataPath = 2 };

// The one loader of packed archives: turns an asset name into an archive name, queues the
// request, runs a few loads at a time, hands results to the caller's callbacks, lets callers
// cancel, and ties every node made from a template to its archive. One component on its own
// node per World (kept across scene changes once initialised); the archive layer below it is
// the World's ArchiveManager service.
class XResourceManager : public Component {
    ORVEX_COMPONENT_NOCLONE(XResourceManager)
public:
    static constexpr std::string_view EXTENSION_PREFAB = ".prefab";
    static constexpr std::string_view EXTENSION_JSON = ".json";
    static constexpr std::string_view EXTENSION_SCENE = ".orvex";
    static constexpr std::string_view EXTENSION_BYTES = ".bytes";

    static constexpr const char* ERROR_URL_EMPTY = "URL is null or empty.";
    static constexpr const char* ERROR_MANIFEST = "Manifest failed to load!";
    static constexpr const char* ERROR_CALLBACK_REPLACED =
        "OnNetworkNotAvailable has been replaced but it's not null!";
    static constexpr const char* WARNING_LOAD_WHILE_UNLOADING =
        "Can not load assets while unloading unused assets!";
    static constexpr const char* ERROR_UNLOAD_RUNNING =
        "Can not start other unload operation while unloading assets.";
    static constexpr const char* ERROR_LOADING_COUNT = "{0} assets is loading...";
    static constexpr const char* INFO_NETWORK_BACK = "Network is available now!";
    static constexpr const char* ERROR_NETWORK_GONE = "Network is not available!";

    // The loader of the current World, created (on a node "XResourceManager") on first use.
    static XResourceManager* Instance();

    // Remote initialisation against the assets URL: fetches the manifest of
    // "{url}/AssetBundles/Android/", then runs onInitialize. Returns at once.
    static XResourceManager* Initialize(const std::string& url, std::function<void()> onInitialize,
                                        std::function<void()> onNetworkNotAvailable,
                                        bool debugEnabled);
    // Local initialisation from a folder of the device.
    static XResourceManager* Initialize(DataPathType pathType, std::function<void()> onInitialize,
                                        bool debugEnabled);

    // Turns an asset name into its archive name: ASCII upper case lowered, suffix appended.
    std::string BuildArchiveName(std::string_view assetName, std::string_view extension);

    std::shared_ptr<XLoadingRequest> LoadPrefabAsync(std::string_view assetName,
                                                     std::function<void(Node*)> onLoaded,
                                                     std::function<void()> onLoadFailed = nullptr);
    std::shared_ptr<XLoadingRequest> LoadTextAsync(std::string_view assetName,
                                                   std::function<void(const std::string&)> onLoaded,
                                                   std::function<void()> onLoadFailed = nullptr);
    // A binary asset (a font file) as it was packed: "wqy-microhei" -> "wqy-microhei.bytes".
    std::shared_ptr<XLoadingRequest>
    LoadBytesAsync(std::string_view assetName, std::function<void(const std::string&)> onLoaded,
                   std::function<void()> onLoadFailed = nullptr);
    // The scene name keeps its case: archive "bimbridge.orvex", scene "BIMBridge".
    std::shared_ptr<XLoadingRequest> LoadSceneAsync(std::string_view sceneName,
                                                    std::function<void()> onLoaded,
                                                    std::function<void()> onLoadFailed = nullptr,
                                                    bool isAdditive = false);

    void UnloadAsset(const std::string& archiveName);
    void UnloadUnusedAssetsAsync();
    void DisposeImmediate();
    void ResetDownloadError();
    void CancelLoadingRequest(const std::shared_ptr<XLoadingRequest>& request);
    void CancelAllLoadingRequest(std::string_view archiveName);
    void CancelAllLoadingRequest();

    bool IsLoading() const { return !m_LListLoading.empty() || !m_LListWaitForLoad.empty(); }
    // Logs the pending count and returns true while loads are pending.
    bool CheckLoadingResource();
    // Compares reachability with the last check; logs and clears download errors on changes.
    bool CheckNetworkAvailable();

    const std::function<void()>& OnNetworkNotAvailable() const { return m_OnNetworkNotAvailable; }
    void SetOnNetworkNotAvailable(std::function<void()> callback);
    int DisposeWaitTime() const;
    void SetDisposeWaitTime(int seconds);
    bool AutoUnloadAssets() const;
    void SetAutoUnloadAssets(bool on);
    bool DebugEnabled() const { return m_DebugEnabled; }
    void SetDebugEnabled(bool on);

    // The number of loads run at once: processors / 2, clamped to 2..4.
    static int MaxLoadingCountFor(int processorCount);
    int MaxLoadingCount() const { return m_MaxLoadingCount; }
    // Replaces the processor count the limit was computed from (tests, hosts that know better).
    void SetProcessorCount(int processorCount) {
        m_MaxLoadingCount = MaxLoadingCountFor(processorCount);
    }
    // Reachability source; none means the World's IReachability service, else always reachable.
    void SetReachability(IReachability* reachability) { m_Reachability = reachability; }

    bool IsRemoteAssets() const { return m_bIsRemoteAssets; }
    bool IsUnloading() const { return m_UnloadOperation; }
    size_t WaitingCount() const { return m_LListWaitForLoad.size(); }
    size_t LoadingCount() const { return m_LListLoading.size(); }
    ArchiveManager& Archives() const;

    XResourceManager();
    ~XResourceManager() override;

protected:
    void Awake() override;

private:
    Task InitializeRemote(std::string url, std::function<void()> onInitialize,
                          std::function<void()> onNetworkNotAvailable, bool debugEnabled);
    Task InitializeLocal(DataPathType pathType, std::function<void()> onInitialize,
                         bool debugEnabled);
    Task FinishInitialize(std::function<void()> onInitialize);
    Task RunRequest(std::shared_ptr<XLoadingRequest> request);
    Task UnloadUnusedAssetsAsyncInternal();
    void TryStartLoad(std::shared_ptr<XLoadingRequest> request);
    void OnLoadFinish(const std::shared_ptr<XLoadingRequest>& request);
    std::shared_ptr<XLoadingRequest> TakeNextWaiting();
    void KeepAcrossScenes();

    std::function<void()> m_OnNetworkNotAvailable;
    bool m_LastNetworkAvailable = true;
    std::list<std::shared_ptr<XLoadingRequest>> m_LListWaitForLoad;
    std::list<std::shared_ptr<XLoadingRequest>> m_LListLoading;
    int m_MaxLoadingCount;
    bool m_UnloadOperation = false;
    bool m_DebugEnabled = false;
    double m_StartTime = 0;
    bool m_bIsRemoteAssets = false;
    IReachability* m_Reachability = nullptr;
    std::string m_NameBuilder;
};

} // namespace orvex
