#pragma once
// A clock that moves only when told: installed for the lifetime of the object, it stands in for the engine
// clock and for sleeping (a sleep advances it), so tests of timed behaviour never wait.
#include <atomic>
#include <cstdint>

#include "platform/os/clock.h"

namespace testsupport {

class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(uint64_t startMs = 1000) : now_(startMs) { platform::SetClock(this); }
    ~FakeClock() override { platform::SetClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    uint64_t NowMs() override { return now_.load(); }
    void SleepMs(uint32_t ms) override {
        now_ += ms;
        sleptMs_ += ms;
    }

    void Advance(uint64_t ms) { now_ += ms; }
    void Set(uint64_t ms) { now_ = ms; }
    uint64_t SleptMs() const { return sleptMs_.load(); }

private:
    std::atomic<uint64_t> now_;
    std::atomic<uint64_t> sleptMs_{0};
};

} // namespace testsupport
