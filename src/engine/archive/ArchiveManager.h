#pragma once

#include <engine/archive/CacheLimit.h>
#include <engine/archive/DownloadCache.h>
#include <engine/archive/GltfArchive.h>
#include <engine/archive/Manifest.h>
#include <engine/render/Texture.h>
#include <engine/scene/Object.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class IWebTransport;
class Node;
class WebRequest;
class World;

// What a caller wants out of an archive. Bytes: a binary file kept as it is (fonts).
enum class ArchiveAssetType { Prefab = 0, Text = 1, Scene = 2, Bytes = 3 };

struct ArchiveSettings {
    // Download cache folder; empty means the user's cache folder (DownloadCache::DefaultFolder).
    std::string cacheFolder;
    // Largest archive accepted, enforced while downloading and when reading the cache.
    uint64_t maxArchiveBytes = 512ull << 20;
    uint64_t maxManifestBytes = 16ull << 20;
    // The platform folder below the source URL; the manifest archive is named like it.
    std::string platformFolder = "Android";
    // Retries of an archive download that failed with a network error.
    int maxRetries = 3;
    // Download cache cap in bytes (0: none); the least recently used archives go past it.
    uint64_t cacheMaxBytes = 0;
    TextureLimits textureLimits;
    // Poll the transport in the frame's polling step. Off when the transport is shared with
    // the HTTP layer, which polls it already.
    bool pollTransport = false;
};

// One asynchronous archive operation: the manifest, an asset or a scene. Done in the frame's
// polling step; tasks wait for it with WaitUntil.
class ArchiveOperation {
public:
    bool IsDone() const { return m_Done; }
    // Empty on success; the reason otherwise (a recorded download error, a missing asset...).
    const std::string& DownloadError() const { return m_Error; }
    bool Succeeded() const { return m_Done && m_Error.empty(); }
    const std::string& ArchiveName() const { return m_ArchiveName; }
    ArchiveAssetType Type() const { return m_Type; }

    // A template's node (inactive holder's child; instantiate it, never change it).
    Node* Template() const { return m_Template.Get(); }
    // A text asset's content.
    const std::string& Text() const { return m_Text; }
    // A binary asset's content.
    const std::string& Bytes() const { return m_Text; }

    // A successful asset load holds one reference to its archive (and dependencies) until
    // the caller takes it (to give it to a node) or the layer's Release drops it.
    bool OwnsReference() const { return m_OwnsReference; }
    // Hands the reference over to the caller, who now must release it; false if none.
    bool TakeReference() {
        bool had = m_OwnsReference;
        m_OwnsReference = false;
        return had;
    }

private:
    friend class ArchiveManager;
    ArchiveAssetType m_Type = ArchiveAssetType::Prefab;
    std::string m_ArchiveName;
    std::string m_AssetName; // asset name, or the scene name for scenes
    // The archives this operation holds a reference on (dependencies first, the archive last),
    // kept here because a failed archive's own entry is gone by the time the load resolves.
    std::vector<std::string> m_Closure;
    bool m_Additive = false;
    bool m_Manifest = false;
    bool m_Done = false;
    bool m_OwnsReference = false;
    std::string m_Error;
    Ref<Node> m_Template;
    std::string m_Text; // text or binary content
};

// The archive layer: the manifest, dependencies, a reference count per archive, delayed
// disposal, and fetching through the hash-keyed download cache (remote source) or from a
// folder ("file://" source). One per World, as a World service; polled once a frame.
class ArchiveManager {
public:
    static constexpr int DEFAULT_DISPOSE_WAIT_TIME = 3;

    // Makes an archive layer the World's service. With no transport it uses the World's
    // IWebTransport service at the time of each download.
    static ArchiveManager* Install(World& world, ArchiveSettings settings = {},
                                   IWebTransport* transport = nullptr);
    // The World's archive layer, installed with default settings when there is none.
    static ArchiveManager* Of(World& world);

    ArchiveManager(World& world, ArchiveSettings settings, IWebTransport* transport);
    ~ArchiveManager();
    ArchiveManager(const ArchiveManager&) = delete;
    ArchiveManager& operator=(const ArchiveManager&) = delete;

    // The folder the archives lie in: `folder` + platform folder + "/". A folder starting
    // with "file://" is read from disk, anything else is fetched through the transport.
    void SetSourceUrl(std::string_view folder);
    const std::string& BaseUrl() const { return m_BaseUrl; }
    bool IsLocalSource() const;

    // Fetches the manifest archive, always fresh (never from the download cache).
    std::shared_ptr<ArchiveOperation> LoadManifestAsync();
    bool HasManifest() const { return m_Manifest.has_value(); }
    const Manifest* GetManifest() const { return m_Manifest ? &*m_Manifest : nullptr; }

    // Loads the archive's dependencies, then the archive, adding one reference to each.
    // Completes at once when a download error is recorded for any of them.
    std::shared_ptr<ArchiveOperation>
    LoadAssetAsync(std::string_view archiveName, std::string_view assetName, ArchiveAssetType type);
    // The same, then replaces the current scene (or adds to it) with the archive's scene of
    // that name. The scene keeps its archive referenced until a later scene replaces it.
    std::shared_ptr<ArchiveOperation> LoadSceneAsync(std::string_view archiveName,
                                                     std::string_view sceneName, bool additive);

    // One reference fewer on the archive and each dependency; an archive at zero goes on the
    // disposal list with the current time. Releasing an archive with no reference is ignored.
    void Release(std::string_view archiveName);
    // One reference more on a loaded archive and its dependencies (a copy of an instance).
    void Retain(std::string_view archiveName);
    // Unloads every archive on the disposal list now.
    void DisposeNow();
    void ResetDownloadErrors();

    int DisposeWaitTime() const { return m_DisposeWaitTime; }
    void SetDisposeWaitTime(int seconds) { m_DisposeWaitTime = seconds > 0 ? seconds : 0; }
    bool AutoUnloadAssets() const { return m_AutoUnloadAssets; }
    void SetAutoUnloadAssets(bool on) { m_AutoUnloadAssets = on; }

    // Inspection.
    int ReferenceCount(std::string_view archiveName) const;
    bool IsLoaded(std::string_view archiveName) const;
    bool IsOnDisposalList(std::string_view archiveName) const;
    const std::string* DownloadErrorOf(std::string_view archiveName) const;
    size_t DownloadsInFlight() const;
    struct Stats {
        uint64_t downloads = 0; // web requests sent for archives (retries included)
        uint64_t cacheHits = 0; // archives read from the download cache
        uint64_t fileReads = 0; // archives read from a local folder
        uint64_t parses = 0;    // archives decoded
        uint64_t disposals = 0; // archives unloaded
    };
    const Stats& GetStats() const { return m_Stats; }
    // Bytes the loaded archives hold in memory, by kind: mesh data, decoded images, and the
    // content of text and binary archives.
    struct ResidentBytes {
        uint64_t meshes = 0;
        uint64_t textures = 0;
        uint64_t other = 0;
        uint64_t archives = 0; // archives loaded
    };
    ResidentBytes Resident() const;
    // What the memory budget bounds: the loaded archives' bytes, the GPU copies of meshes and
    // textures (not the fixed render target) and decoded pictures outside the archives.
    uint64_t ResidentTotal() const;
    // Memory budget in bytes (0: none), over ResidentTotal. Streaming defers block loads while
    // the resident bytes are at or past it and unloads the farthest blocks when they go past.
    uint64_t MemoryBudget() const { return m_MemoryBudget; }
    void SetMemoryBudget(uint64_t bytes) { m_MemoryBudget = bytes; }
    DownloadCache& Cache() { return m_Cache; }
    CacheLimit& CacheUse() { return m_CacheLimit; }
    // Removes every archive file and the kept manifest from the download cache.
    void PurgeCache() { m_CacheLimit.Purge(); }

    // Progress of a prefetch: archives present in the cache so far, out of all it needs.
    // Called once at the start, after every archive, and once more with done == total (or
    // with the error when one failed).
    using PrefetchProgress = std::function<void(int done, int total, const std::string& error)>;
    // Downloads into the cache every archive `archiveName` needs, without loading any.
    // Needs the manifest; false (and the error in the callback) when it cannot start.
    bool Prefetch(std::string_view archiveName, PrefetchProgress progress);
    // Whether the archive and its dependencies are all loaded or in the download cache.
    bool AvailableOffline(std::string_view archiveName) const;
    size_t PrefetchesRunning() const { return m_Prefetches.size(); }
    const ArchiveSettings& Settings() const { return m_Settings; }

    // One step: moves downloads forward, completes operations, disposes released archives.
    // The World runs it in the frame's polling step.
    void Poll();

private:
    enum class EntryState { Pending, Downloading, Loaded };
    // What an archive holds, told by its name's suffix.
    enum class EntryKind { Model, Text, Bytes };
    struct Entry {
        std::string name;
        EntryState state = EntryState::Pending;
        int refCount = 0;
        std::vector<std::string> closure; // dependencies first, this archive last
        std::shared_ptr<WebRequest> request;
        // Content once loaded.
        std::optional<GltfArchiveContent> model;
        Ref<Node> holder;
        std::string text; // content of a text or binary archive
        EntryKind kind = EntryKind::Model;
    };

    std::shared_ptr<ArchiveOperation> StartOperation(std::shared_ptr<ArchiveOperation> op);
    Entry* FindEntry(std::string_view name);
    const Entry* FindEntry(std::string_view name) const;
    void StepEntry(Entry& e);
    void StartDownload(Entry& e);
    void FinishEntry(Entry& e, std::optional<ArchiveBytes> bytes, const std::string& failure);
    void RecordError(const std::string& name, const std::string& text);
    void StepManifest();
    void ResolveOperation(ArchiveOperation& op);
    // Gives back the reference an unfinished or failed operation took at its start.
    void ReleaseOperation(ArchiveOperation& op);
    void ReleaseNames(const std::vector<std::string>& names);
    void LoadScene(ArchiveOperation& op, Entry& e);
    void Dispose(const std::string& name);
    void FailOperation(ArchiveOperation& op, std::string error);
    struct PrefetchJob {
        std::vector<std::string> names;
        size_t next = 0;
        int done = 0;
        std::shared_ptr<WebRequest> request;
        PrefetchProgress progress;
        bool finished = false;
    };
    void StepPrefetch(PrefetchJob& job);
    IWebTransport* Transport() const;
    std::string UrlOf(std::string_view archiveName) const;
    std::optional<std::string> ReadLocal(std::string_view archiveName, uint64_t maxBytes,
                                         std::string* error) const;
    double Now() const;
    Node* TemplateRoot();

    World& m_World;
    ArchiveSettings m_Settings;
    IWebTransport* m_Transport;
    DownloadCache m_Cache;
    CacheLimit m_CacheLimit{m_Cache};
    std::vector<std::unique_ptr<PrefetchJob>> m_Prefetches;
    uint64_t m_HookId = 0;
    std::string m_BaseUrl;
    std::optional<Manifest> m_Manifest;
    std::shared_ptr<ArchiveOperation> m_ManifestOp;
    std::shared_ptr<WebRequest> m_ManifestRequest;
    int m_ManifestRetries = 0;
    std::map<std::string, std::unique_ptr<Entry>, std::less<>> m_Entries;
    std::map<std::string, double, std::less<>> m_DisposalList; // name -> time it fell to zero
    std::map<std::string, std::string, std::less<>> m_DownloadErrors;
    std::map<std::string, int, std::less<>> m_RetryCounts;
    std::vector<std::shared_ptr<ArchiveOperation>> m_Operations;
    std::vector<std::string> m_SceneArchives; // archives the current scene was loaded from
    Ref<Node> m_TemplateRoot;
    int m_DisposeWaitTime = DEFAULT_DISPOSE_WAIT_TIME;
    uint64_t m_MemoryBudget = 0;
    bool m_AutoUnloadAssets = true;
    Stats m_Stats;
};

// Percent-encodes every byte outside the URL-unreserved set, so an archive name is always one
// path segment.
std::string EncodeUrlSegment(std::string_view text);

} // namespace orvex
