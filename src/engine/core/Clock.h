#pragma once

#include <chrono>

namespace orvex {

// Source of real time in seconds. The frame loop reads it for realtimeSinceStartup.
class IClock {
public:
    virtual ~IClock() = default;
    virtual double Now() const = 0;
};

class SteadyClock : public IClock {
public:
    double Now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

// A clock that moves only when told: tests and the scripted host advance it 1/60 s per frame.
class VirtualClock : public IClock {
public:
    double Now() const override { return m_Now; }
    void Advance(double seconds) { m_Now += seconds; }
    void Set(double seconds) { m_Now = seconds; }

private:
    double m_Now = 0.0;
};

} // namespace orvex
