#pragma once
// The one millisecond clock that every timer of the engine reads.
//
// The system clock counts from the first reading in this process on the monotonic clock, in 64 bits, so a
// reading never wraps around. Tests replace it with a fake clock (SetClock), and the same fake stands in for
// SleepMs, so no test ever waits for game time to pass. Any thread may read the clock.
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The clock in use: the system clock unless a replacement is installed.
Clock& GetClock();

// Installs a replacement; null restores the system clock. The caller keeps ownership and must restore the
// system clock before the replacement is destroyed.
void SetClock(Clock* clock);

inline uint64_t NowMs() { return GetClock().NowMs(); }
inline void SleepMs(uint32_t ms) { GetClock().SleepMs(ms); }

} // namespace platform
