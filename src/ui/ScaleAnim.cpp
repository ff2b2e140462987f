/*
 * Runs a looping task that grows and fades an image, waits, then restores its size and repeats.
 * Enabling the component sets the start size and starts the task; disabling it stops the task.
 */
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <ui/ScaleAnim.h>

#include <algorithm>

namespace orvex {

void ScaleAnim::OnEnable() {
    if (!image) image = GetNode()->GetComponent<Image>();
    RectTransform* rt = image ? image->GetRectTransform() : nullptr;
    if (!rt) return;
    // Has to come before the task starts, because Animate takes its restart size from the
    // rectangle.
    rt->SetSize({START_SIZE, START_SIZE});
    StartTask(Animate());
}

Task ScaleAnim::Animate() {
    RectTransform* rt = image ? image->GetRectTransform() : nullptr;
    if (!rt) co_return;
    const Vec2 initialSize = rt->Size();
    float growth = 0.0f;
    float pause = 0.0f;
    while (true) {
        // The image (or its rectangle) may be removed while the task runs.
        Image* img = image.Get();
        rt = img ? img->GetRectTransform() : nullptr;
        if (!rt) co_return;
        const float dt = Time::deltaTime();
        if (growth <= GROW_SECONDS) {
            growth += dt;
            const float t = std::clamp(growth / GROW_SECONDS, 0.0f, 1.0f);
            // The factor applies to the current size, so growth compounds: halfway through, t =
            // 0.5 multiplies it by 1.05.
            rt->SetSize(rt->Size() * (1.0f + (GROWTH_PER_STEP - 1.0f) * t));
            img->SetColor(Vec4(1.0f, 1.0f, 1.0f, 1.0f - t));
            co_await NextFrame{};
            co_await NextFrame{};
        } else {
            if (pause <= PAUSE_SECONDS) {
                pause += dt;
            } else {
                growth = 0.0f;
                pause = 0.0f;
                // Undoes the compounded growth, or each pulse would start larger than the last.
                rt->SetSize(initialSize);
            }
            co_await NextFrame{};
        }
    }
}

} // namespace orvex
