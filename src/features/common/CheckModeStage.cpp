/*
 * Puts one piece on show under a camera of its own, with a see-through copy and a reinforcement
 * model over it. Init stores the camera and rig that Enter and Leave work on; without them those
 * steps are skipped. AdoptClone has to come before LoadSteel, because the steel takes its
 * placement from the copy and is unwanted without one. Leave undoes the visit, including a load
 * still running.
 */
#include <features/common/CheckModeStage.h>

#include <content/TBOrbit.h>
#include <engine/physics/Layers.h>
#include <engine/render/Shader.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/common/NodeStyling.h>

#include <utility>

namespace orvex {

bool CheckModeStage::Init(World& world, const char* cameraName, const Orbit& orbit) {
    Node* node = world.FindAny(cameraName);
    Camera* camera = node ? node->GetComponent<Camera>() : nullptr;
    if (!camera) return false;
    m_Orbit = orbit;
    m_Camera = camera;
    TBOrbit* rig = node->GetComponent<TBOrbit>();
    // Reuses a rig already on the node, so a repeated Init does not add a second.
    if (!rig) rig = node->AddComponent<TBOrbit>();
    rig->allowPanning = false;
    rig->clampPitchAngle = false;
    rig->pinchZoomSensitivity = orbit.pinchZoomSensitivity;
    rig->initialDistance = orbit.distance;
    rig->initialPitch = orbit.pitch;
    rig->initialYaw = orbit.yaw;
    m_Rig = rig;
    node->SetActive(false);
    return true;
}

void CheckModeStage::ForgetCamera() {
    m_Camera = Ref<Camera>();
    m_Rig = Ref<Component>();
}

void CheckModeStage::Enter(Node* unit) {
    if (Camera* camera = m_Camera.Get()) SetActiveIfDiffers(camera->GetNode(), true);
    if (auto* rig = dynamic_cast<TBOrbit*>(m_Rig.Get())) {
        rig->target = unit;
        // Each entry goes back to the configured distance and angles, whatever the last piece was
        // left at.
        rig->SetIdealDistance(m_Orbit.distance);
        rig->SetIdealPitch(m_Orbit.pitch);
        rig->SetIdealYaw(m_Orbit.yaw);
    }
}

void CheckModeStage::Leave(World& world) {
    if (Camera* camera = m_Camera.Get()) SetActiveIfDiffers(camera->GetNode(), false);
    // Dropping the copy also makes the condition in LoadSteel false, so a late model is not kept.
    ClearModels(world);
    CancelSteelLoad(world);
}

int CheckModeStage::AdoptClone(Node* clone, const char* layerName, const Shader* transparent,
                               float alpha) {
    const int layer = Layers::NameToLayer(layerName);
    if (layer >= 0) clone->SetLayer(layer);
    m_Clone = clone;
    if (transparent) {
        const std::string shader(transparent->name);
        const int queue = transparent->renderQueue;
        RestyleOwnMaterials(clone, [&shader, queue, alpha](Material& material) {
            material.shader = shader;
            material.renderQueue = queue;
            material.color = Vec4(1.0f, 1.0f, 1.0f, alpha);
        });
    }
    // A result of -1 can go straight to LoadSteel, which then leaves the layers alone.
    return layer;
}

void CheckModeStage::LoadSteel(World& world, const std::string& name, Ref<Component> owner,
                               int layer) {
    // The stage lives as long as its owner, and the load runs its callbacks only while the
    // owner does. A model arriving after check mode ended goes at once.
    m_SteelLoad.Start(
        world, name, std::move(owner), [this] { return m_Clone.Get() != nullptr; },
        [this, layer](Node* steel) {
            // Not checked for null: the condition above has held for a model that gets this far.
            Node* cloneNode = m_Clone.Get();
            Transform& t = steel->GetTransform();
            t.SetPosition(cloneNode->GetTransform().Position());
            t.SetRotation(cloneNode->GetTransform().RotationWorld());
            // Scale is copied as local, so the sizes agree when both parents scale alike.
            t.SetLocalScale(cloneNode->GetTransform().LocalScale());
            if (layer >= 0) {
                cloneNode->SetLayer(layer);
                steel->SetLayer(layer);
            }
            m_Steel = steel;
        });
}

void CheckModeStage::ClearModels(World& world) {
    if (Node* clone = m_Clone.Get()) world.Destroy(clone);
    if (Node* steel = m_Steel.Get()) world.Destroy(steel);
    m_Clone = Ref<Node>();
    m_Steel = Ref<Node>();
}

void CheckModeStage::CancelSteelLoad(World& world) { m_SteelLoad.Cancel(&world); }

} // namespace orvex
