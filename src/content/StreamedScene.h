#pragma once

#include <engine/scene/Component.h>

#include <memory>
#include <string>
#include <vector>

namespace orvex {

class DynamicSceneManager;
class XLoadingRequest;

// A scene that streams itself once it is loaded, for scenes shown without a feature view
// (sample and test scenes): applies the camera configuration read from a text asset, streams
// the named configurations around the camera, and binds the streaming scene to the camera
// manager. Carried by a node of the scene archive.
class StreamedScene : public Component {
    ORVEX_COMPONENT_NOCLONE(StreamedScene)
public:
    // Copies carry the settings (the loader builds scene nodes and then copies them).
    std::unique_ptr<Component> Clone() const override;

    static constexpr const char* DYNAMIC_SCENE_NODE = "DynamicSceneManager";
    static constexpr const char* INFO_LOADED =
        "Streamed scene loaded: {0} objects in {1} x {2} blocks";
    static constexpr const char* ERROR_CAMERA_CONFIG = "Camera config failed to load: ";

    std::string m_CameraConfigName;             // text asset holding a CameraConfig, optional
    std::vector<std::string> m_ArrayConfigName; // streaming configurations
    int m_EachBlockRange = 2000;
    int m_InsideOffset = 4;
    bool m_LogBlockChanges = true;

    DynamicSceneManager* Manager() const;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void OnCameraConfigText(const std::string& text);
    void StartStreaming();

    std::shared_ptr<XLoadingRequest> m_ConfigRequest;
};

} // namespace orvex
