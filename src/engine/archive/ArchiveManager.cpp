/*
 * Loads packed archives and their dependencies from a local folder or through a download cache,
 * and keeps them in memory by reference count. A load call only creates an operation and the
 * entries it needs; Poll(), hooked into the frame, then steps the manifest and the entries and
 * resolves operations whose archives have all arrived. A failed archive leaves a recorded error
 * that fails further loads at once until errors are reset. An archive whose count falls to zero
 * goes on the disposal list and is removed after a wait. Loads fail until LoadManifestAsync has
 * brought a manifest.
 */
#include <engine/archive/ArchiveManager.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/MemoryLedger.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <engine/web/WebRequest.h>

#include <algorithm>

namespace orvex {

namespace {
constexpr std::string_view FILE_PROTOCOL = "file://";
constexpr const char* TEMPLATE_ROOT_NAME = "[ArchiveTemplates]";
constexpr const char* NOT_INITIALISED = "no manifest: the loader is not initialised";

// Text archives hold UTF-8; anything else is refused as unreadable.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0 means one byte, 110 two, 1110 three
        // and 11110 four. A stray continuation byte such as 0x80 gets length 0 and is refused, and
        // so is a sequence that would run past the end.
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
        if (!len || i + len > s.size()) return false;
        // Keeps the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four. For 0xC3 0xA9 this gives 3, and the loop makes (3 << 6) | 0x29 =
        // 0xE9.
        uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, values past the last code point and UTF-16 surrogates, which the
        // bit tests alone let through. 0xC0 0x80 has the right shape but decodes to 0, which is
        // below 0x80 and belongs in one byte.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool IsTextArchive(std::string_view name) { return EndsWith(name, ".json"); }
bool IsBytesArchive(std::string_view name) { return EndsWith(name, ".bytes"); }
} // namespace

std::string EncodeUrlSegment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes are read as unsigned so that c >> 4 stays within 0 to 15 for values above 127. A
    // space becomes "%20", and the two bytes 0xC3 0xA9 become "%C3%A9". A slash is escaped too,
    // which keeps the name a single path segment.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

ArchiveManager* ArchiveManager::Install(World& world, ArchiveSettings settings,
                                        IWebTransport* transport) {
    return world.SetService(
        std::make_shared<ArchiveManager>(world, std::move(settings), transport));
}

ArchiveManager* ArchiveManager::Of(World& world) {
    // The first caller fixes the settings and transport, so a host that wants its own has to call
    // Install() before anything asks for the manager.
    if (auto* existing = world.GetService<ArchiveManager>()) return existing;
    return Install(world);
}

ArchiveManager::ArchiveManager(World& world, ArchiveSettings settings, IWebTransport* transport)
    : m_World(world), m_Settings(std::move(settings)), m_Transport(transport) {
    m_Cache.Open(m_Settings.cacheFolder.empty() ? DownloadCache::DefaultFolder()
                                                : m_Settings.cacheFolder);
    m_CacheLimit.SetMaxBytes(m_Settings.cacheMaxBytes);
    m_CacheLimit.Enforce();
    m_HookId = m_World.AddHook(FramePhase::Poll, [this] { Poll(); });
}

ArchiveManager::~ArchiveManager() {
    // The hook holds a plain pointer to this object, so it must not outlive it. Requests still
    // under way are aborted because nobody is left to take their replies.
    m_World.RemoveHook(m_HookId);
    if (m_ManifestRequest && !m_ManifestRequest->IsDone()) m_ManifestRequest->Abort();
    for (auto& [name, e] : m_Entries)
        if (e->request && !e->request->IsDone()) e->request->Abort();
    for (auto& job : m_Prefetches)
        if (job->request && !job->request->IsDone()) job->request->Abort();
}

void ArchiveManager::SetSourceUrl(std::string_view folder) {
    // The folder must end with a slash, as it is joined as it stands: "base/" and a platform
    // folder "Android" give "base/Android/". Whether the result begins with the file protocol
    // decides between local reads and downloads everywhere below.
    m_BaseUrl = std::string(folder) + m_Settings.platformFolder + "/";
}

bool ArchiveManager::IsLocalSource() const { return StartsWith(m_BaseUrl, FILE_PROTOCOL); }

IWebTransport* ArchiveManager::Transport() const {
    // Looked up on each use and not stored, so a transport service installed after this manager is
    // still found. The result may be null, which callers have to test.
    return m_Transport ? m_Transport : m_World.GetService<IWebTransport>();
}

double ArchiveManager::Now() const { return m_World.RealtimeSinceStartup(); }

std::string ArchiveManager::UrlOf(std::string_view archiveName) const {
    // Only the archive name is encoded; the base address is used as given, since its slashes and
    // colon must stay.
    return m_BaseUrl + EncodeUrlSegment(archiveName);
}

// Failures come back as an empty optional with the reason in *error, so error must point to a
// string.
std::optional<std::string> ArchiveManager::ReadLocal(std::string_view archiveName,
                                                     uint64_t maxBytes, std::string* error) const {
    if (!IsLocalSource()) {
        *error = "unsupported source " + m_BaseUrl;
        return std::nullopt;
    }
    // Archive names never hold a path separator (manifest names are checked), so the file is
    // always directly inside the source folder.
    if (!IsValidArchiveName(archiveName)) {
        *error = "invalid archive name";
        return std::nullopt;
    }
    std::string path = m_BaseUrl.substr(FILE_PROTOCOL.size()) + std::string(archiveName);
    return ReadFileNoFollow(path, maxBytes, error);
}

Node* ArchiveManager::TemplateRoot() {
    if (Node* root = m_TemplateRoot.Get()) return root;
    // Templates live under one inactive, persistent node: they never awake, never render and
    // survive scene changes; instances are made from them by cloning.
    Node* root = m_World.CreateNode(TEMPLATE_ROOT_NAME);
    // Done before the first template is put under the node, so none of them is active even for a
    // moment.
    root->SetActive(false);
    m_World.DontDestroyOnLoad(root);
    m_TemplateRoot = root;
    return root;
}

// ---- manifest ------------------------------------------------------------------------------

std::shared_ptr<ArchiveOperation> ArchiveManager::LoadManifestAsync() {
    // Callers that ask while a manifest is on its way share the same operation. Otherwise the old
    // manifest is dropped right here, and loads started before the new one arrives fail as not
    // initialised.
    if (m_ManifestOp && !m_ManifestOp->IsDone()) return m_ManifestOp;
    m_Manifest.reset();
    m_ManifestRetries = 0;
    m_ManifestOp = std::make_shared<ArchiveOperation>();
    m_ManifestOp->m_Manifest = true;
    m_ManifestOp->m_ArchiveName = m_Settings.platformFolder;
    m_ManifestRequest.reset();
    return m_ManifestOp;
}

// Makes one step for each poll. A local manifest is read and finished in a single step, while a
// remote one is sent in one step and then waited for, and its reply is judged once it is done.
void ArchiveManager::StepManifest() {
    if (!m_ManifestOp || m_ManifestOp->IsDone()) return;
    ArchiveOperation& op = *m_ManifestOp;
    std::optional<std::string> text;
    std::string error;
    if (IsLocalSource()) {
        text = ReadLocal(m_Settings.platformFolder, m_Settings.maxManifestBytes, &error);
    } else if (!m_ManifestRequest) {
        IWebTransport* transport = Transport();
        if (!transport) {
            FailOperation(op, "no web transport");
            return;
        }
        WebRequestOptions o;
        o.url = UrlOf(m_Settings.platformFolder);
        o.maxBytes = m_Settings.maxManifestBytes;
        // The manifest names the current build: never take it from any cache.
        o.headers.push_back({"Cache-Control", "no-cache"});
        m_ManifestRequest = transport->Send(std::move(o));
        return;
    } else if (!m_ManifestRequest->IsDone()) {
        return;
    } else {
        // Moving the request out leaves the member null, and that is what makes the next step send
        // again after a network error.
        std::shared_ptr<WebRequest> req = std::move(m_ManifestRequest);
        if (req->IsNetworkError()) {
            // A reply over the size cap is refused again on every try.
            if (!req->IsSizeRefused() && m_ManifestRetries < m_Settings.maxRetries) {
                ++m_ManifestRetries;
                return; // sent again at the next step
            }
            error = "network error: " + req->Error();
        } else if (req->ResponseCode() != 200) {
            error = "HTTP " + std::to_string(req->ResponseCode());
        } else {
            text = std::move(req->MutableText());
        }
    }
    // Noted before the fallback, because text may be filled from the kept copy below and only a
    // newly fetched manifest is to be written back.
    const bool fetched = text.has_value();
    if (!text && !IsLocalSource()) {
        // No manifest from the server: the one kept with the cached archives lets the viewer
        // run from the cache while the network is gone.
        if ((text = m_CacheLimit.KeptManifest()))
            Log::Warning("Manifest " + m_Settings.platformFolder + " not fetched (" + error +
                         "), using the one kept in the archive cache");
    }
    if (text) {
        std::optional<Manifest> manifest = Manifest::Parse(*text, &error);
        if (manifest) {
            // Kept only after it has parsed, so an unreadable reply cannot replace the last good
            // manifest.
            if (fetched && !IsLocalSource()) m_CacheLimit.KeepManifest(*text);
            m_Manifest = std::move(manifest);
            op.m_Done = true;
            return;
        }
    }
    FailOperation(op, "manifest " + m_Settings.platformFolder + " failed: " + error);
}

// ---- loading -------------------------------------------------------------------------------

ArchiveManager::Entry* ArchiveManager::FindEntry(std::string_view name) {
    // Entries are held by pointer, so a returned entry stays in place while others are added or
    // removed. It ends when its own name is erased.
    auto it = m_Entries.find(name);
    return it == m_Entries.end() ? nullptr : it->second.get();
}
const ArchiveManager::Entry* ArchiveManager::FindEntry(std::string_view name) const {
    auto it = m_Entries.find(name);
    return it == m_Entries.end() ? nullptr : it->second.get();
}

// Does not give back references. A caller whose operation owns one has to call ReleaseOperation()
// as well.
void ArchiveManager::FailOperation(ArchiveOperation& op, std::string error) {
    Log::Error(error);
    op.m_Error = std::move(error);
    op.m_Done = true;
}

// Runs the recorded errors of the whole load order before creating the first entry, so a refused
// load leaves no entries or references behind. A refused operation comes back already done with
// its error set and is not listed for polling.
std::shared_ptr<ArchiveOperation>
ArchiveManager::StartOperation(std::shared_ptr<ArchiveOperation> op) {
    if (!m_Manifest) {
        FailOperation(*op, "Load " + op->m_ArchiveName + " failed: " + NOT_INITIALISED);
        return op;
    }
    std::string error;
    std::optional<std::vector<std::string>> order =
        m_Manifest->LoadOrder(op->m_ArchiveName, &error);
    if (!order) {
        FailOperation(*op, "Load " + op->m_ArchiveName + " failed: " + error);
        return op;
    }
    for (const std::string& name : *order) {
        if (const std::string* recorded = DownloadErrorOf(name)) {
            // No retry until the errors are reset: fail at once without touching anything.
            op->m_Error = *recorded;
            op->m_Done = true;
            return op;
        }
    }
    for (const std::string& name : *order) {
        // An entry that is loaded or still arriving is shared, so two loads that need the same
        // archive read it once.
        if (FindEntry(name)) continue;
        auto e = std::make_unique<Entry>();
        e->name = name;
        e->kind = IsTextArchive(name)    ? EntryKind::Text
                  : IsBytesArchive(name) ? EntryKind::Bytes
                                         : EntryKind::Model;
        // Each entry keeps its own load order, which Retain() and Release() walk. The result is
        // used untested, relying on a name taken from a valid order having a valid order itself.
        e->closure = *m_Manifest->LoadOrder(name, nullptr);
        m_Entries.emplace(name, std::move(e));
    }
    // The reference is taken now, so nothing this load needs is disposed while it runs.
    op->m_Closure = std::move(*order);
    Retain(op->m_ArchiveName);
    // From here the operation owns one reference on each name in its closure, until
    // ReleaseOperation() gives it back or a scene takes it over.
    op->m_OwnsReference = true;
    m_Operations.push_back(op);
    return op;
}

std::shared_ptr<ArchiveOperation> ArchiveManager::LoadAssetAsync(std::string_view archiveName,
                                                                 std::string_view assetName,
                                                                 ArchiveAssetType type) {
    auto op = std::make_shared<ArchiveOperation>();
    op->m_Type = type;
    op->m_ArchiveName = std::string(archiveName);
    op->m_AssetName = std::string(assetName);
    return StartOperation(std::move(op));
}

std::shared_ptr<ArchiveOperation> ArchiveManager::LoadSceneAsync(std::string_view archiveName,
                                                                 std::string_view sceneName,
                                                                 bool additive) {
    auto op = std::make_shared<ArchiveOperation>();
    op->m_Type = ArchiveAssetType::Scene;
    op->m_ArchiveName = std::string(archiveName);
    op->m_AssetName = std::string(sceneName);
    op->m_Additive = additive;
    return StartOperation(std::move(op));
}

void ArchiveManager::Retain(std::string_view archiveName) {
    Entry* e = FindEntry(archiveName);
    if (!e) return;
    // Dependencies are counted along with the archive. If x has the load order [y, x], loading x
    // and then y alone leaves x at 1 and y at 2, so y outlives the release of either one.
    for (const std::string& name : e->closure) {
        if (Entry* d = FindEntry(name)) {
            ++d->refCount;
            // An archive back in use must leave the list, or its old release time would still
            // count towards disposal.
            m_DisposalList.erase(d->name);
        }
    }
}

void ArchiveManager::Release(std::string_view archiveName) {
    Entry* e = FindEntry(archiveName);
    // A release without a matching reference is ignored, so counts do not go below zero.
    if (!e || e->refCount <= 0) return;
    ReleaseNames(e->closure);
}

void ArchiveManager::ReleaseOperation(ArchiveOperation& op) {
    // Walks the operation's own copy of the names, not the entry's closure, so it works even when
    // the entry is gone. Clearing the flag afterwards makes a second call do nothing.
    if (op.m_OwnsReference) ReleaseNames(op.m_Closure);
    op.m_OwnsReference = false;
}

void ArchiveManager::ReleaseNames(const std::vector<std::string>& names) {
    const double now = Now();
    for (const std::string& name : names) {
        Entry* d = FindEntry(name);
        if (!d || d->refCount <= 0) continue;
        // Stores the moment the count reached zero, from which the disposal wait is measured. An
        // archive that is taken up again and released later starts a new wait.
        if (--d->refCount == 0) m_DisposalList[d->name] = now;
    }
}

// Moves one archive a step further. FinishEntry may erase the entry, and StartDownload may call
// FinishEntry, so e must not be used after calling either of them.
void ArchiveManager::StepEntry(Entry& e) {
    if (e.state == EntryState::Pending) {
        if (IsLocalSource()) {
            std::string error;
            std::optional<std::string> bytes =
                ReadLocal(e.name, m_Settings.maxArchiveBytes, &error);
            if (bytes) ++m_Stats.fileReads;
            FinishEntry(e, std::move(bytes), error);
            return;
        }
        const ManifestEntry* me = m_Manifest ? m_Manifest->Find(e.name) : nullptr;
        if (!me) {
            FinishEntry(e, std::nullopt, "not in the manifest");
            return;
        }
        // The cache is keyed by the hash from the manifest, not by name. When a new manifest gives
        // an archive another hash, the old copy no longer matches and the archive is downloaded
        // again.
        if (std::optional<ArchiveBytes> cached =
                m_Cache.ReadBytes(me->hash, m_Settings.maxArchiveBytes)) {
            ++m_Stats.cacheHits;
            m_CacheLimit.Used(me->hash);
            FinishEntry(e, std::move(cached), {});
            return;
        }
        StartDownload(e);
        return;
    }
    if (e.state != EntryState::Downloading || !e.request || !e.request->IsDone()) return;

    std::shared_ptr<WebRequest> req = std::move(e.request);
    if (req->IsNetworkError() && req->IsSizeRefused()) {
        // Too large is final: the same archive would be refused on every retry.
        FinishEntry(e, std::nullopt, req->Error());
        return;
    }
    if (req->IsNetworkError()) {
        // The count is kept by name outside the entry, so it outlasts an entry that failed.
        // Success or ResetDownloadErrors() clears it. With maxRetries at 3 an archive is sent for
        // up to 4 times before the network error becomes final.
        int& retries = m_RetryCounts[e.name];
        if (retries < m_Settings.maxRetries) {
            ++retries;
            Log::Warning(
                Format("Download of {0} failed ({1}), retry {2}", e.name, req->Error(), retries));
            StartDownload(e);
            return;
        }
        FinishEntry(e, std::nullopt, "network error: " + req->Error());
        return;
    }
    if (req->ResponseCode() != 200) {
        FinishEntry(e, std::nullopt, "HTTP " + std::to_string(req->ResponseCode()));
        return;
    }
    // Checked against the manifest before anything reaches the cache: a truncated or altered
    // download is never kept.
    const ManifestEntry* me = m_Manifest ? m_Manifest->Find(e.name) : nullptr;
    std::string bytes = std::move(req->MutableText());
    std::string error;
    if (!me) {
        FinishEntry(e, std::nullopt, "not in the manifest");
    } else if (!m_Cache.Store(me->hash, bytes, &error)) {
        // The text has to equal the one Store() gives for wrong content. Any other error is taken
        // as a storage problem and the bytes are used, so rewording the message on one side alone
        // would let bad content through.
        if (error != "hash mismatch") {
            // The content is good; it is used even though it could not be cached.
            Log::Warning("Archive " + e.name + " not cached: " + error);
            FinishEntry(e, std::move(bytes), {});
        } else {
            FinishEntry(e, std::nullopt, "download " + error);
        }
    } else {
        m_CacheLimit.Used(me->hash);
        FinishEntry(e, std::move(bytes), {});
    }
}

void ArchiveManager::StartDownload(Entry& e) {
    IWebTransport* transport = Transport();
    // Store() is where a download is checked against its hash, so without an open cache the load
    // ends here, before any transfer.
    if (!transport || !m_Cache.IsOpen()) {
        FinishEntry(e, std::nullopt, transport ? "no usable download cache" : "no web transport");
        return;
    }
    const ManifestEntry* me = m_Manifest->Find(e.name);
    WebRequestOptions o;
    o.url = UrlOf(e.name);
    o.maxBytes = m_Settings.maxArchiveBytes;
    // The size in the manifest can only tighten the cap: a setting of 500 and a size of 120 give
    // 120. A size of 0 leaves the general cap in force.
    if (me && me->size > 0) o.maxBytes = std::min<uint64_t>(o.maxBytes, me->size);
    e.request = transport->Send(std::move(o));
    e.state = EntryState::Downloading;
    ++m_Stats.downloads;
}

void ArchiveManager::RecordError(const std::string& name, const std::string& text) {
    Log::Error("Archive " + name + " failed: " + text);
    // Operations waiting for this archive find the error in ResolveOperation, and new ones find it
    // in StartOperation. It stays until ResetDownloadErrors().
    m_DownloadErrors[name] = text;
}

void ArchiveManager::FinishEntry(Entry& e, std::optional<ArchiveBytes> bytes,
                                 const std::string& failure) {
    // A copy, because e.name is destroyed with the entry and the name is still needed while
    // erasing it.
    std::string name = e.name;
    if (!bytes) {
        RecordError(name, failure.empty() ? "unreadable" : failure);
        m_Entries.erase(name); // e is gone from here on
        return;
    }
    m_RetryCounts.erase(name);
    std::string error;
    if (e.kind == EntryKind::Bytes) {
        // Binary content is kept as it came; the size caps of the download still applied.
        e.text = bytes->TakeString();
    } else if (e.kind == EntryKind::Text) {
        if (!IsValidUtf8(bytes->View())) {
            error = "text archive is not UTF-8";
        } else {
            e.text = bytes->TakeString();
            // A leading byte-order mark is not part of the text.
            if (StartsWith(e.text, "\xEF\xBB\xBF")) e.text.erase(0, 3);
        }
    } else {
        // Each model gets a holder node of its own under the template root, so disposal can remove
        // all its templates by destroying one node. When reading fails, the holder goes at once.
        Node* holder = m_World.CreateNode(name, TemplateRoot());
        e.model =
            ReadGltfArchive(bytes->View(), m_World, holder, name, m_Settings.textureLimits, &error);
        if (e.model) e.holder = holder;
        else m_World.Destroy(holder);
    }
    ++m_Stats.parses;
    // A content error is recorded like a download error, so an archive that arrived intact but
    // cannot be read is not fetched again on the next load.
    if (!error.empty()) {
        RecordError(name, error);
        m_Entries.erase(name);
        return;
    }
    e.state = EntryState::Loaded;
    // Every load that wanted it may have given up meanwhile (a failed dependency).
    if (e.refCount == 0) m_DisposalList[name] = Now();
}

// Called on each poll until the operation is done. Errors are looked for before the loading
// states, because a failed archive has no entry any more and would otherwise look like one that is
// still loading.
void ArchiveManager::ResolveOperation(ArchiveOperation& op) {
    for (const std::string& name : op.m_Closure) {
        if (const std::string* err = DownloadErrorOf(name)) {
            // The references taken at the start go back, on the dependencies too (the failed
            // archive's own entry may be gone already); the failed load owns nothing.
            ReleaseOperation(op);
            op.m_Error = *err;
            op.m_Done = true;
            return;
        }
    }
    for (const std::string& name : op.m_Closure) {
        const Entry* d = FindEntry(name);
        if (!d || d->state != EntryState::Loaded) return; // still loading
    }
    Entry* self = FindEntry(op.m_ArchiveName);
    if (!self) return;
    Entry& e = *self;
    auto fail = [&](std::string text) {
        ReleaseOperation(op);
        FailOperation(op, "Load " + op.m_ArchiveName + " failed: " + text);
    };
    switch (op.m_Type) {
    case ArchiveAssetType::Text:
        if (e.kind != EntryKind::Text) return fail("not a text archive");
        op.m_Text = e.text;
        break;
    case ArchiveAssetType::Bytes:
        if (e.kind != EntryKind::Bytes) return fail("not a binary archive");
        op.m_Text = e.text;
        break;
    case ArchiveAssetType::Prefab: {
        // A prefab comes from the first scene of the model; further scenes are not looked at.
        if (!e.model || e.model->scenes.empty()) return fail("not a model archive");
        const GltfSceneNodes& scene = e.model->scenes.front();
        // A scene without a name accepts any asset name, while a named one must match exactly,
        // case included.
        if (!scene.name.empty() && scene.name != op.m_AssetName)
            return fail("asset " + op.m_AssetName + " is not in the archive");
        // The template is the single child of the scene root. With none there is nothing to hand
        // out, and with two there is no telling which one is meant.
        if (scene.root->ChildCount() != 1) return fail("the archive does not hold one template");
        op.m_Template = scene.root->Child(0);
        break;
    }
    case ArchiveAssetType::Scene:
        if (!e.model) return fail("not a scene archive");
        LoadScene(op, e);
        // LoadScene has then already released the reference and marked the operation done.
        if (!op.m_Error.empty()) return;
        break;
    }
    // Except for scenes, the operation still owns its reference at this point, which keeps the
    // archives in memory while the result is used.
    op.m_Done = true;
}

void ArchiveManager::LoadScene(ArchiveOperation& op, Entry& e) {
    // A scene without a name counts as a match only when it is the only one in the archive. The
    // loop does not stop at a match, so among equal names the last one is taken.
    const GltfSceneNodes* scene = nullptr;
    for (const GltfSceneNodes& s : e.model->scenes)
        if (s.name == op.m_AssetName || (s.name.empty() && e.model->scenes.size() == 1)) scene = &s;
    // Tested before UnloadScene(), so a wrong name leaves the running scene in place.
    if (!scene) {
        ReleaseOperation(op);
        FailOperation(op, "Load " + op.m_ArchiveName + " failed: scene " + op.m_AssetName +
                              " is not in the archive");
        return;
    }
    // The scene keeps its archive: the reference moves from the operation to the scene, and
    // the archives of the scene being replaced are released.
    std::vector<std::string> previous;
    if (!op.m_Additive) {
        // Swapping empties the member list, so after this load it names only the new scene's
        // archive. An additive load skips this and appends to the archives already there.
        previous.swap(m_SceneArchives);
        m_World.UnloadScene();
    }
    // The scene gets clones and the archive keeps the originals, so the same entry can serve
    // another load.
    for (size_t i = 0; i < scene->root->ChildCount(); ++i)
        scene->root->Child(i)->CloneTree(nullptr);
    if (!op.m_Additive) m_World.SetActiveSceneName(op.m_AssetName);
    m_SceneArchives.push_back(op.m_ArchiveName);
    op.m_OwnsReference = false;
    // Loading the same scene again takes its archive from 1 to 2 at the start and back to 1 here,
    // so it does not reach the disposal list in between.
    for (const std::string& name : previous) Release(name);
}

// ---- disposal ------------------------------------------------------------------------------

void ArchiveManager::Dispose(const std::string& name) {
    // The state is tested again at this point: an archive that is in use or already gone is only
    // struck off the list.
    auto it = m_Entries.find(name);
    if (it == m_Entries.end() || it->second->refCount > 0) {
        m_DisposalList.erase(name);
        return;
    }
    // Still arriving: it stays listed and goes once it has loaded.
    if (it->second->state != EntryState::Loaded) return;
    m_DisposalList.erase(name);
    // Nodes made from the archive keep the meshes, materials and textures they use alive;
    // only the archive's own templates and decoded data go now.
    if (Node* holder = it->second->holder.Get()) m_World.Destroy(holder);
    m_Entries.erase(it);
    ++m_Stats.disposals;
}

void ArchiveManager::DisposeNow() {
    // The names are copied first because Dispose() erases from the list being walked.
    std::vector<std::string> names;
    for (auto& [name, time] : m_DisposalList) names.push_back(name);
    for (const std::string& name : names) Dispose(name);
    // Counts one for each sweep that found something listed, not one for each archive.
    if (!names.empty()) ++m_World.GetServices().State<MemoryLedger>().unloads;
}

void ArchiveManager::ResetDownloadErrors() {
    m_DownloadErrors.clear();
    // Cleared as well, so each archive has its full number of retries on the next load.
    m_RetryCounts.clear();
}

// ---- polling -------------------------------------------------------------------------------

void ArchiveManager::Poll() {
    // The order of steps lets results pass on within one frame: the transport takes in replies,
    // entries turn them into loaded archives, and operations waiting for those can finish in the
    // same poll.
    if (m_Settings.pollTransport)
        if (IWebTransport* t = Transport()) t->Poll();

    if (m_ManifestOp && !m_ManifestOp->IsDone()) StepManifest();
    m_CacheLimit.SaveIfDue();

    // Names are collected instead of pointers because a step can erase entries. Each one is looked
    // up again before it is stepped.
    std::vector<std::string> names;
    names.reserve(m_Entries.size());
    for (auto& [name, e] : m_Entries)
        if (e->state != EntryState::Loaded) names.push_back(name);
    for (const std::string& name : names)
        if (Entry* e = FindEntry(name)) StepEntry(*e);

    if (!m_Operations.empty()) {
        // Resolving may load a scene, which destroys nodes and releases archives; work on a
        // copy so nothing here is invalidated.
        std::vector<std::shared_ptr<ArchiveOperation>> ops = m_Operations;
        for (auto& op : ops)
            if (!op->IsDone()) ResolveOperation(*op);
        // Removes from the member list and not from the copy, so an operation added while others
        // were being resolved stays and gets its turn on the next poll.
        m_Operations.erase(std::remove_if(m_Operations.begin(), m_Operations.end(),
                                          [](const auto& op) { return op->IsDone(); }),
                           m_Operations.end());
    }

    if (!m_Prefetches.empty()) {
        // Goes by index because a progress callback may call Prefetch(), which appends to this
        // vector and would invalidate iterators. The jobs are held by pointer, so the reference
        // passed on stays good.
        for (size_t i = 0; i < m_Prefetches.size(); ++i) StepPrefetch(*m_Prefetches[i]);
        m_Prefetches.erase(std::remove_if(m_Prefetches.begin(), m_Prefetches.end(),
                                          [](const auto& job) { return job->finished; }),
                           m_Prefetches.end());
    }

    // Automatic disposal pauses while the manifest or an archive is downloading, even if entries
    // on the list are overdue.
    if (m_AutoUnloadAssets && !m_DisposalList.empty() && DownloadsInFlight() == 0) {
        const double now = Now();
        std::vector<std::string> due;
        for (auto& [name, time] : m_DisposalList)
            if (now - time > m_DisposeWaitTime) due.push_back(name);
        for (const std::string& name : due) Dispose(name);
        if (!due.empty()) ++m_World.GetServices().State<MemoryLedger>().unloads;
    }
}

// ---- prefetching --------------------------------------------------------------------------

bool ArchiveManager::Prefetch(std::string_view archiveName, PrefetchProgress progress) {
    // A refusal reports 0 of 0 with the error text before the call returns, and no job is queued.
    // The lambda refers to progress itself, so it must not be used once progress has been moved
    // into the job.
    auto fail = [&](const std::string& error) {
        Log::Error("Prefetch of " + std::string(archiveName) + " failed: " + error);
        if (progress) progress(0, 0, error);
        return false;
    };
    if (!m_Manifest) return fail(NOT_INITIALISED);
    if (IsLocalSource()) return fail("the archives are read from a local folder");
    std::string error;
    std::optional<std::vector<std::string>> order = m_Manifest->LoadOrder(archiveName, &error);
    if (!order) return fail(error);
    auto job = std::make_unique<PrefetchJob>();
    job->names = std::move(*order);
    job->progress = std::move(progress);
    // The first report, 0 of the total, arrives inside this call. The job itself only fills the
    // cache: it creates no entries and takes no references.
    if (job->progress) job->progress(0, static_cast<int>(job->names.size()), {});
    m_Prefetches.push_back(std::move(job));
    return true;
}

bool ArchiveManager::AvailableOffline(std::string_view archiveName) const {
    if (!m_Manifest) return false;
    std::optional<std::vector<std::string>> order = m_Manifest->LoadOrder(archiveName, nullptr);
    if (!order) return false;
    // The whole load order has to be in memory or in the cache; one missing dependency is enough
    // for false.
    for (const std::string& name : *order) {
        if (IsLoaded(name)) continue;
        const ManifestEntry* me = m_Manifest->Find(name);
        if (!me || !m_Cache.Contains(me->hash)) return false;
    }
    return true;
}

void ArchiveManager::StepPrefetch(PrefetchJob& job) {
    const int total = static_cast<int>(job.names.size());
    auto finish = [&](const std::string& error) {
        job.finished = true;
        if (!error.empty()) Log::Error("Prefetch failed: " + error);
        if (job.progress) job.progress(job.done, total, error);
    };
    // One archive at a time: a prefetch runs beside the viewer's own loads.
    while (!job.request) {
        if (job.next >= job.names.size()) return finish({});
        const std::string& name = job.names[job.next];
        const ManifestEntry* me = m_Manifest ? m_Manifest->Find(name) : nullptr;
        if (!me) return finish(name + " is not in the manifest");
        if (m_Cache.Contains(me->hash)) {
            m_CacheLimit.Used(me->hash);
            ++job.next;
            ++job.done;
            // The last archive is left to finish(), which reports the full count, so the total is
            // not reported twice. For three archives the reports are 0, 1, 2 and 3.
            if (job.progress && job.next < job.names.size()) job.progress(job.done, total, {});
            continue;
        }
        IWebTransport* transport = Transport();
        if (!transport || !m_Cache.IsOpen())
            return finish(transport ? "no usable download cache" : "no web transport");
        WebRequestOptions o;
        o.url = UrlOf(name);
        o.maxBytes = m_Settings.maxArchiveBytes;
        if (me->size > 0) o.maxBytes = std::min<uint64_t>(o.maxBytes, me->size);
        job.request = transport->Send(std::move(o));
        ++m_Stats.downloads;
    }
    if (!job.request->IsDone()) return;
    // Moving the request out clears job.request, which sends the next poll back into the loop
    // above for the following archive.
    std::shared_ptr<WebRequest> req = std::move(job.request);
    const std::string& name = job.names[job.next];
    // Unlike a load, a prefetch does not retry: the first error ends the job. Archives stored
    // before it stay in the cache, and job.done tells how many were ready.
    if (req->IsNetworkError()) return finish(name + ": network error: " + req->Error());
    if (req->ResponseCode() != 200)
        return finish(name + ": HTTP " + std::to_string(req->ResponseCode()));
    const ManifestEntry* me = m_Manifest->Find(name);
    std::string error;
    if (!me || !m_Cache.Store(me->hash, req->MutableText(), &error))
        return finish(name + ": " + (me ? error : std::string("not in the manifest")));
    m_CacheLimit.Used(me->hash);
    ++job.next;
    ++job.done;
    if (job.progress && job.next < job.names.size()) job.progress(job.done, total, {});
}

// ---- inspection ----------------------------------------------------------------------------

int ArchiveManager::ReferenceCount(std::string_view archiveName) const {
    const Entry* e = FindEntry(archiveName);
    return e ? e->refCount : 0;
}

bool ArchiveManager::IsLoaded(std::string_view archiveName) const {
    const Entry* e = FindEntry(archiveName);
    return e && e->state == EntryState::Loaded;
}

bool ArchiveManager::IsOnDisposalList(std::string_view archiveName) const {
    return m_DisposalList.find(archiveName) != m_DisposalList.end();
}

const std::string* ArchiveManager::DownloadErrorOf(std::string_view archiveName) const {
    // The returned pointer leads into the error map, so it must not be held across
    // ResetDownloadErrors().
    auto it = m_DownloadErrors.find(archiveName);
    return it == m_DownloadErrors.end() ? nullptr : &it->second;
}

ArchiveManager::ResidentBytes ArchiveManager::Resident() const {
    ResidentBytes r;
    for (auto& [name, e] : m_Entries) {
        // Entries that are still arriving are left out, as their data is not in the entry yet.
        if (e->state != EntryState::Loaded) continue;
        ++r.archives;
        // The contents of text and binary archives both sit in this field. Models are counted
        // below by meshes and textures.
        r.other += e->text.size();
        if (!e->model || !e->model->resources) continue;
        for (const auto& m : e->model->resources->meshes) {
            if (!m) continue;
            // Adds up the elements stored, not the capacity reserved, so the memory really held
            // may be somewhat larger.
            r.meshes += m->positions.size() * sizeof(Vec3) + m->normals.size() * sizeof(Vec3) +
                        m->uvs.size() * sizeof(Vec2) + m->colors.size() * sizeof(Vec4) +
                        m->indices.size() * sizeof(uint32_t);
        }
        for (const auto& t : e->model->resources->textures)
            if (t) r.textures += t->pixels.size();
    }
    return r;
}

uint64_t ArchiveManager::ResidentTotal() const {
    const ResidentBytes r = Resident();
    MemoryLedger& ledger = m_World.GetServices().State<MemoryLedger>();
    // The archives field is a count and not a size, so it stays out of the sum. The ledger adds
    // GPU buffers, GPU textures and images to what the archives hold themselves.
    return r.meshes + r.textures + r.other + ledger.gpu.buffers + ledger.gpu.textures +
           ledger.ImageBytes();
}

size_t ArchiveManager::DownloadsInFlight() const {
    // Counts the manifest request and the entries being downloaded. Prefetch requests are not
    // included, so a long prefetch does not hold up automatic disposal.
    size_t n = (m_ManifestRequest && !m_ManifestRequest->IsDone()) ? 1 : 0;
    for (auto& [name, e] : m_Entries)
        if (e->state == EntryState::Downloading) ++n;
    return n;
}

} // namespace orvex
