#pragma once

#include <engine/core/Clock.h>
#include <engine/core/Log.h>
#include <engine/scene/World.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace orvex::test {

// A World on a virtual clock that moves 1/60 s per frame, with every log line captured.
class WorldFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    WorldFixture();
    ~WorldFixture() override;

    // Runs n frames.
    void StepFrames(int n = 1);
    // Runs frames until pred() holds or maxFrames have run; returns whether it held.
    bool RunUntil(const std::function<bool()>& pred, int maxFrames = 600);

    World& world() { return *m_World; }

    VirtualClock m_Clock;
    std::unique_ptr<World> m_World;
    CaptureLogSink m_Log;
};

} // namespace orvex::test
