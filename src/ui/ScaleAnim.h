#pragma once

#include <engine/gui/Graphic.h>
#include <engine/scene/Component.h>
#include <engine/scene/Task.h>

namespace orvex {

// A pulsing marker image: from 20 x 20 it grows and fades out over 0.6 s, rests 0.6 s, and
// starts again from its size at the start.
class ScaleAnim : public Component {
    ORVEX_COMPONENT(ScaleAnim)
public:
    static constexpr float START_SIZE = 20.0f;
    static constexpr float GROW_SECONDS = 0.6f;
    static constexpr float PAUSE_SECONDS = 0.6f;
    static constexpr float GROWTH_PER_STEP = 1.1f;

    Ref<Image> image;

protected:
    void OnEnable() override;
    void OnDisable() override { StopAllTasks(); }

private:
    Task Animate();
};

} // namespace orvex
