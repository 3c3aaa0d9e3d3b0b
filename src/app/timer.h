#pragma once
// CTimer: a millisecond stopwatch over the engine clock. The level, the network clock, the loading screen, the
// file manager's progress display, the menu, the video player, the render device and the Tcl manager each own
// one. It holds no system resource.
#include <cstdint>

#include "platform/os/clock.h"

namespace app {

class CTimer {
public:
    CTimer() { Init(); }

    // Starts or restarts the stopwatch.
    CTimer& Init() {
        startTick = platform::NowMs();
        return *this;
    }

    // Whole milliseconds since the start. The clock is 64-bit and counts from process start, so a reading
    // never wraps around.
    uint64_t ElapsedMs() const { return platform::NowMs() - startTick; }

    // Callers may move the start forward (the level adds the length of a pause so that it does not count).
    uint64_t startTick = 0;
};

} // namespace app
