#pragma once
// Tcl's clock (what its time limits read), moved only by the test: by Advance, and by `step` microseconds each
// time Tcl reads it, so that a script that never returns still reaches its limit after a known number of
// readings without the test waiting for it.
#include <tcl.h>

namespace testsupport {

struct TestTclClock {
    explicit TestTclClock(long stepUs = 0) : step(stepUs) {
        Tcl_QueryTimeProc(&oldGet, &oldScale, &oldData);
        Tcl_SetTimeProc(Get, Scale, this);
    }
    ~TestTclClock() { Tcl_SetTimeProc(oldGet, oldScale, oldData); }
    TestTclClock(const TestTclClock&) = delete;
    TestTclClock& operator=(const TestTclClock&) = delete;

    static void Get(Tcl_Time* time, ClientData data) {
        auto* self = static_cast<TestTclClock*>(data);
        *time = self->now;
        self->AdvanceUs(self->step);
    }
    static void Scale(Tcl_Time*, ClientData) {}
    void Advance(long ms) { AdvanceUs(ms * 1000); }
    void AdvanceUs(long us) {
        now.usec += us;
        now.sec += now.usec / 1000000;
        now.usec %= 1000000;
    }

    Tcl_Time now{1000000, 0};
    long step;
    Tcl_GetTimeProc* oldGet = nullptr;
    Tcl_ScaleTimeProc* oldScale = nullptr;
    ClientData oldData = nullptr;
};

} // namespace testsupport
