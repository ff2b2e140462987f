#pragma once

#include <engine/scene/Object.h>
#include <features/common/PrefabLoad.h>

#include <string>

namespace orvex {

class Camera;
class Component;
class Node;
class World;
struct Shader;

// The stage of check mode, where one picked piece is looked at alone: its own camera under an
// orbit rig aimed at the piece, a see-through copy of the piece on the check layer, and the
// reinforcement model loaded by name and laid over the copy. The view that owns it decides
// which piece, where the copy stands and which panels show.
class CheckModeStage {
public:
    struct Orbit {
        float distance;
        float pitch;
        float yaw;
        float pinchZoomSensitivity;
    };

    // Finds the check camera by its node's name, gives it the orbit rig and turns it off; false
    // when the scene has none.
    bool Init(World& world, const char* cameraName, const Orbit& orbit);
    // Forgets the camera and its rig (the scene that held them is closing).
    void ForgetCamera();

    Camera* GetCamera() const { return m_Camera.Get(); }
    Node* Clone() const { return m_Clone.Get(); }
    Node* Steel() const { return m_Steel.Get(); }

    // Turns the check camera on and aims the rig at `unit` from the orbit's distance and angles.
    void Enter(Node* unit);
    // Turns the check camera off and removes the models, also one still loading.
    void Leave(World& world);

    // Takes `clone` as the see-through copy: on layer `layerName` (when the layer exists), with
    // every material its own, in `transparent` (when there is one) and white at `alpha`. Gives
    // the layer's number, -1 when there is no such layer.
    int AdoptClone(Node* clone, const char* layerName, const Shader* transparent, float alpha);
    // Loads the reinforcement model `name` and lays it over the copy, on `layer`; a model that
    // arrives after the copy has gone is destroyed. `owner` is the view holding this stage.
    void LoadSteel(World& world, const std::string& name, Ref<Component> owner, int layer);

    void ClearModels(World& world);
    void CancelSteelLoad(World& world);

private:
    Orbit m_Orbit{};
    Ref<Camera> m_Camera;
    Ref<Component> m_Rig;
    Ref<Node> m_Clone;
    Ref<Node> m_Steel;
    PrefabLoad m_SteelLoad;
};

} // namespace orvex
