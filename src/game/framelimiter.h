#pragma once
// CFrameLimiter: keeps a loop that draws frames for nobody's benefit (the menu, a paused level) at no more than a
// given rate, sleeping the rest of each frame's share instead of drawing it again. Frames that take longer than
// their share are not made up for afterwards. Reads the engine clock, so tests run it on the fake clock.
#include <cmath>
#include <cstdint>

#include "platform/os/clock.h"

namespace game {

class CFrameLimiter {
public:
    explicit CFrameLimiter(double framesPerSecond) : intervalMs_(1000.0 / framesPerSecond) {}

    // Call once a frame, after drawing it: waits until the next frame is due.
    void Wait() {
        const auto now = static_cast<double>(platform::NowMs());
        if (!started_ || now > nextDueMs_ + intervalMs_) {
            // The first frame, or one that ran late: the schedule starts again from now.
            started_ = true;
            nextDueMs_ = now + intervalMs_;
            return;
        }
        if (now < nextDueMs_)
            platform::SleepMs(static_cast<uint32_t>(std::ceil(nextDueMs_ - now)));
        nextDueMs_ += intervalMs_;
    }

    // The next frame runs at once (the loop was left and is entered again).
    void Restart() { started_ = false; }

private:
    double intervalMs_;
    double nextDueMs_ = 0;
    bool started_ = false;
};

} // namespace game
