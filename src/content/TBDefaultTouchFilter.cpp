/*
 * Decides whether a finger or mouse button may take part in gestures. Install hands
 * DefaultTouchFilter to the FingerTracker of a World; the filter then works on World::Current()
 * and stores its answer in the state object of that World. The CheckGuiRaycastObjects pair answers
 * the separate question of whether the pointer is over the UI.
 */
#include <content/TBDefaultTouchFilter.h>
#include <engine/gui/EventSystem.h>
#include <engine/input/Gestures.h>
#include <engine/input/Input.h>
#include <engine/scene/World.h>

namespace orvex {

TBDefaultTouchFilter& TBDefaultTouchFilter::Of(World& world) {
    return world.GetServices().State<TBDefaultTouchFilter>();
}

void TBDefaultTouchFilter::Install(World& world) {
    FingerTracker::Of(world).SetGlobalTouchFilter(&TBDefaultTouchFilter::DefaultTouchFilter);
}

bool TBDefaultTouchFilter::CheckGuiRaycastObjects(Vec2 position) {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return true;
    return events->IsPointerOverGameObject(position);
}

bool TBDefaultTouchFilter::CheckGuiRaycastObjects() {
    World* world = World::Current();
    if (!world) return true;
    return CheckGuiRaycastObjects(Input::Of(*world).MousePosition());
}

bool TBDefaultTouchFilter::DefaultTouchFilter(int fingerIndex, Vec2 position) {
    World* world = World::Current();
    bool answer = false;
    if (world) {
        // Only a dispatcher that reports the pointer over an element refuses the touch: a scene
        // without UI keeps its camera controls.
        UIEventSystem* events = UIEventSystem::Current();
        bool overUI = events && events->IsPointerOverGameObject(position);
        const Input& input = Input::Of(*world);
        if (overUI) {
            answer = false;
        } else if (input.TouchCount() == 0) {
            // Without touches, fingerIndex is read as a mouse button number. A button that is
            // merely held gives false, since just the press, the release and a wheel movement
            // count.
            answer = input.GetMouseButtonDown(fingerIndex) || input.GetMouseButtonUp(fingerIndex) ||
                     input.MouseScrollDelta().y != 0.0f;
        } else if (const Touch* touch = input.FindTouch(fingerIndex)) {
            // Touches in other phases, such as a moving finger, leave the answer false.
            answer = touch->phase == TouchPhase::Began || touch->phase == TouchPhase::Ended ||
                     touch->phase == TouchPhase::Canceled;
        }
    }
    if (world) Of(*world).m_bShouldProcessTouch = answer;
    return answer;
}

} // namespace orvex
