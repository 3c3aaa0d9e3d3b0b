#pragma once
// Tcl's clock (what its time limits read) and every thread's processor time (what the interpreter's limits count),
// moved only by the test: by Advance, and by `step` microseconds each time Tcl reads its clock, so that a script that
// never returns still reaches its limit after a known number of readings without the test waiting for it. The game
// thread gets `cpuPerMille` of each step as processor time: all of it by default, less on a busy machine, where it
// waits for a core the rest of the time. The process's times (what the frame meter reads) are the game thread's.
#include <tcl.h>

#include <atomic>
#include <cstdint>

#include "platform/os/processtime.h"
#include "platform/os/threadtime.h"

namespace testsupport {

struct TestTclClock : platform::ThreadTimeSource, platform::ProcessTimeSource {
    explicit TestTclClock(long stepUs = 0) : step(stepUs) {
        Tcl_QueryTimeProc(&oldGet, &oldScale, &oldData);
        Tcl_SetTimeProc(Get, Scale, this);
        platform::SetThreadTimeSource(this);
        platform::SetProcessTimeSource(this);
    }
    ~TestTclClock() override {
        platform::SetProcessTimeSource(nullptr);
        platform::SetThreadTimeSource(nullptr);
        Tcl_SetTimeProc(oldGet, oldScale, oldData);
    }
    TestTclClock(const TestTclClock&) = delete;
    TestTclClock& operator=(const TestTclClock&) = delete;

    static void Get(Tcl_Time* time, ClientData data) {
        auto* self = static_cast<TestTclClock*>(data);
        *time = self->now;
        self->AdvanceUs(self->step);
    }
    static void Scale(Tcl_Time*, ClientData) {}
    uint64_t NowUs() override { return us.load(std::memory_order_relaxed); }
    platform::ProcessTimes NowTimes() override { return {us.load(std::memory_order_relaxed), waitUs, known}; }
    void Advance(long ms) { AdvanceUs(ms * 1000); }
    void AdvanceUs(long by) {
        now.usec += by;
        now.sec += now.usec / 1000000;
        now.usec %= 1000000;
        us.fetch_add(static_cast<uint64_t>(by * cpuPerMille / 1000), std::memory_order_relaxed);
        waitUs += static_cast<uint64_t>(by * (1000 - cpuPerMille) / 1000);
    }
    // Microseconds on the wall since the clock was made.
    uint64_t WallUs() const { return static_cast<uint64_t>(now.sec - 1000000) * 1000000 + now.usec; }

    Tcl_Time now{1000000, 0};
    std::atomic<uint64_t> us{0};
    uint64_t waitUs = 0; // what the game thread waited for a core
    bool known = true;   // whether the system tells such waits
    long step;
    long cpuPerMille = 1000;
    Tcl_GetTimeProc* oldGet = nullptr;
    Tcl_ScaleTimeProc* oldScale = nullptr;
    ClientData oldData = nullptr;
};

} // namespace testsupport
