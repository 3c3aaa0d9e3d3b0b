/*
 * Serves the time through one atomic pointer: null selects a steady-clock object built on first
 * use, anything else the installed replacement.
 */
#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    uint64_t NowMs() override {
        auto elapsed = std::chrono::steady_clock::now() - start_;
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    // Taken when System() first runs, so readings start near 0.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

SystemClock& System() {
    static SystemClock clock;
    return clock;
}

std::atomic<Clock*> installed{nullptr};

} // namespace

Clock& GetClock() {
    // Pairs with the release store in SetClock, so a thread that sees the replacement also sees it
    // fully constructed.
    Clock* c = installed.load(std::memory_order_acquire);
    return c ? *c : System();
}

void SetClock(Clock* clock) { installed.store(clock, std::memory_order_release); }

} // namespace platform
