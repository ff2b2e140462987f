/*
 * Steps a World on a virtual clock, moving the clock before each frame runs.
 */
#include <support/TestSupport.h>

namespace orvex::test {

WorldFixture::WorldFixture() : m_World(std::make_unique<World>(&m_Clock)) {}

WorldFixture::~WorldFixture() { m_World.reset(); }

void WorldFixture::StepFrames(int n) {
    for (int i = 0; i < n; ++i) {
        m_Clock.Advance(kFrame);
        m_World->Frame(kFrame);
    }
}

bool WorldFixture::RunUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        StepFrames(1);
    }
    // The loop tests before each frame, so the last frame's effect is checked here.
    return pred();
}

} // namespace orvex::test
