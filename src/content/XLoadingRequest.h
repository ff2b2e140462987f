#pragma once

#include <engine/scene/Task.h>

#include <functional>
#include <memory>
#include <string>

namespace orvex {

class ArchiveManager;
class ArchiveOperation;
class Node;

enum class XResourceType { Prefab = 0, Text = 1, Scene = 2, Bytes = 3 };
enum class XLoadingRequestState { Dirty = 0, Waiting = 2, Loading = 4 };

// One load handed to the asset loader. Owned by the loader while waiting or loading and by the
// caller's reference afterwards; callers keep it only to cancel it. Ends in Dirty once its load
// has finished, so cancelling a finished request is harmless.
class XLoadingRequest {
public:
    XLoadingRequest(std::string assetName, XResourceType type)
        : m_AssetName(std::move(assetName)), m_Type(type) {}
    virtual ~XLoadingRequest() = default;
    XLoadingRequest(const XLoadingRequest&) = delete;
    XLoadingRequest& operator=(const XLoadingRequest&) = delete;

    const std::string& AssetName() const { return m_AssetName; }
    XLoadingRequestState State() const { return m_State; }
    XResourceType Type() const { return m_Type; }

    // The load. The base version only marks the request loading and waits one frame.
    virtual Task LoadingAsync(ArchiveManager* archives);
    // Cancels: the request is skipped when its turn comes, or its result is dropped.
    virtual void SetDirty() { m_State = XLoadingRequestState::Dirty; }
    // Forgets the archive name (and, in the kinds, the callbacks).
    virtual void Dispose();

protected:
    // When cancelled: gives back the reference the finished load holds and returns true.
    virtual bool CheckDirtyAndUnload(ArchiveManager* archives);

    std::string m_AssetName;
    XResourceType m_Type;
    XLoadingRequestState m_State = XLoadingRequestState::Waiting;
    std::shared_ptr<ArchiveOperation> m_Operation;
};

// A model template: on success a new top-level node named exactly like the template.
class XLoadingPrefabRequest : public XLoadingRequest {
public:
    XLoadingPrefabRequest(std::string assetName, std::function<void(Node*)> onLoaded,
                          std::function<void()> onLoadFailed)
        : XLoadingRequest(std::move(assetName), XResourceType::Prefab),
          OnLoaded(std::move(onLoaded)), OnLoadFailed(std::move(onLoadFailed)) {}
    Task LoadingAsync(ArchiveManager* archives) override;
    void Dispose() override;

    std::function<void(Node*)> OnLoaded;
    std::function<void()> OnLoadFailed;
};

// A text asset or a binary one (a font): the archive's content, handed over once loaded.
class XLoadingDataRequest : public XLoadingRequest {
public:
    // `type` is Text (UTF-8 checked by the archive layer) or Bytes (as packed).
    XLoadingDataRequest(std::string assetName, XResourceType type,
                        std::function<void(const std::string&)> onLoaded,
                        std::function<void()> onLoadFailed)
        : XLoadingRequest(std::move(assetName), type), OnLoaded(std::move(onLoaded)),
          OnLoadFailed(std::move(onLoadFailed)) {}
    Task LoadingAsync(ArchiveManager* archives) override;
    void Dispose() override;

    std::function<void(const std::string&)> OnLoaded;
    std::function<void()> OnLoadFailed;
};

// A scene, replacing the current one unless additive. A cancelled scene load still changes
// the scene; only its callbacks are dropped.
class XLoadingSceneRequest : public XLoadingRequest {
public:
    XLoadingSceneRequest(std::string assetName, std::string sceneName, bool isAdditive,
                         std::function<void()> onLoaded, std::function<void()> onLoadFailed)
        : XLoadingRequest(std::move(assetName), XResourceType::Scene),
          sceneName(std::move(sceneName)), isAdditive(isAdditive), OnLoaded(std::move(onLoaded)),
          OnLoadFailed(std::move(onLoadFailed)) {}
    Task LoadingAsync(ArchiveManager* archives) override;
    void Dispose() override;

    std::string sceneName;
    bool isAdditive = false;
    std::function<void()> OnLoaded;
    std::function<void()> OnLoadFailed;
};

} // namespace orvex
