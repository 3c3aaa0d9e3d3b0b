/*
 * Reads app::CTimer against a fake clock that moves only when a test advances it, so elapsed times
 * can be compared exactly.
 */
#include "app/timer.h"

#include <gtest/gtest.h>

#include "support/fakeclock.h"

namespace {

TEST(Timer, CountsWholeMillisecondsAndRestarts) {
    testsupport::FakeClock clock(5000);
    app::CTimer timer;
    EXPECT_EQ(timer.ElapsedMs(), 0u);
    clock.Advance(250);
    EXPECT_EQ(timer.ElapsedMs(), 250u);
    EXPECT_EQ(timer.ElapsedMs(), 250u); // same millisecond, same reading
    timer.Init();
    clock.Advance(40);
    EXPECT_EQ(timer.ElapsedMs(), 40u);
}

TEST(Timer, MovingTheStartForwardHidesAPause) {
    testsupport::FakeClock clock;
    app::CTimer timer;
    clock.Advance(100);
    clock.Advance(3000); // paused
    // Without this shift the reading would be 3100.
    timer.startTick += 3000;
    EXPECT_EQ(timer.ElapsedMs(), 100u);
}

TEST(Timer, KeepsCountingPastThe32BitMillisecondRange) {
    // Starts 0x100 ms short of 2^32, so advancing by 0x200 crosses the boundary.
    testsupport::FakeClock clock(0xFFFFFF00ull);
    app::CTimer timer;
    clock.Advance(0x200);
    EXPECT_EQ(timer.ElapsedMs(), 0x200u);
}

} // namespace
