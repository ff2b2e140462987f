/*
 * Connects the World's input to the UIEventSystem on the same node: Start installs the projection
 * from world points to screen points, and each Update packs the current mouse state into one
 * PointerSample and passes it on.
 */
#include <engine/gui/EventSystem.h>
#include <engine/input/Input.h>
#include <engine/physics/CameraMath.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/World.h>
#include <framework/ui/UIInputModule.h>

namespace orvex {

void UIInputModule::Start() {
    UIEventSystem* events = GetNode()->GetComponent<UIEventSystem>();
    // A projection that is already installed is kept, so one set before Start wins.
    if (!events || events->m_WorldToScreen) return;
    World* world = GetWorld();
    // The main camera is looked up at each use: every scene change brings a new one.
    events->m_WorldToScreen = [world](const Vec3& point, Vec2* screen) {
        Camera* camera = CameraMath::MainCamera(*world);
        // On false *screen is left unwritten, so a caller must test the result before using the
        // point.
        if (!camera) return false;
        const Vec3 p = CameraMath::WorldToScreenPoint(*camera, point);
        if (p.z <= 0.0f) return false; // behind the camera
        *screen = Vec2(p.x, p.y);
        return true;
    };
}

void UIInputModule::Update() {
    UIEventSystem* events = GetNode()->GetComponent<UIEventSystem>();
    if (!events || !events->IsEnabled()) return;
    const Input& input = Input::Of(*GetWorld());
    PointerSample sample;
    sample.position = input.MousePosition();
    sample.pressed = input.GetMouseButtonDown(0);
    sample.released = input.GetMouseButtonUp(0);
    sample.scrollDelta = input.MouseScrollDelta();
    events->ProcessPointer(sample);
}

} // namespace orvex
