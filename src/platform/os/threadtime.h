#pragma once
// The processor time a thread has used: what a bound on the work of one thread counts, so that a busy machine,
// which keeps the thread waiting for a core, never brings the bound nearer. Any thread may read any thread's.
//
// Tests replace every thread's processor time with one source of their own (SetThreadTimeSource), so that a bound
// is reached after a known number of readings without the test spending the time.
#include <cstdint>

namespace platform {

class ThreadTimeSource {
public:
    virtual ~ThreadTimeSource() = default;
    virtual uint64_t NowUs() = 0;
};

// Installs a replacement; null restores the system's clocks. The caller keeps ownership and restores the system's
// clocks before the replacement is destroyed.
void SetThreadTimeSource(ThreadTimeSource* source);
// Whether a replacement is installed.
bool ThreadTimeReplaced();

class ThreadTime {
public:
    // The calling thread's.
    static ThreadTime Current();
    // Microseconds of processor time the thread used so far (the replacement's reading while one is installed); 0
    // when it cannot be read.
    uint64_t NowUs() const;

private:
    ThreadTime(bool valid, int clock) : valid_(valid), clock_(clock) {}
    bool valid_ = false;
    int clock_ = 0; // the thread's processor-time clock (a clockid_t)
};

} // namespace platform
