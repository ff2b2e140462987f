#pragma once

#include <engine/scene/Component.h>
#include <engine/scene/Object.h>

#include <functional>
#include <memory>
#include <string>

namespace orvex {

class Node;
class XLoadingRequest;

enum class LoadingState : int { Unloaded = 0, Loading = 1, Loaded = 2 };

// A placeholder of a streamed scene: loads its model template through the asset loader while
// it is wanted and drops it when it is not.
class DynamicSceneObject : public Component {
    ORVEX_COMPONENT_NOCLONE(DynamicSceneObject)
public:
    // A copy is an unloaded placeholder of the same template.
    std::unique_ptr<Component> Clone() const override;
    static constexpr const char* ERROR_MODEL_EXISTS = " m_ModelObj != null.";

    std::function<void(Node*)> OnLoaded;
    std::function<void(Node*)> OnUnloaded;

    const std::string& AssetName() const { return m_AssetName; }
    void SetAssetName(std::string name) { m_AssetName = std::move(name); }
    LoadingState State() const { return m_State; }
    bool Visible() const { return m_Visible; }
    // A change loads (true) or unloads (false).
    void SetVisible(bool visible);
    Node* ModelObj() const { return m_ModelObj.Get(); }

    void Initialize(std::string assetName, bool bLoadImmediately);
    void Load();
    void Unload();
    // Unloads and forgets the name and the callbacks.
    void Dispose();

protected:
    void OnDestroy() override;

private:
    void OnSceneObjectLoaded(Node* node);

    std::string m_AssetName;
    bool m_Visible = false;
    LoadingState m_State = LoadingState::Unloaded;
    Ref<Node> m_ModelObj;
    std::shared_ptr<XLoadingRequest> m_LoadingRequest;
};

} // namespace orvex
