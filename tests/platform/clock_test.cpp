/*
 * Checks that a FakeClock replaces the clock behind NowMs and SleepMs until its scope ends, and
 * that two successive readings of the system clock do not go backwards.
 */
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include "support/fakeclock.h"

namespace {

TEST(Clock, FakeClockStandsInForTimeAndSleepAndIsRemovedAfterwards) {
    platform::Clock* system = &platform::GetClock();
    {
        testsupport::FakeClock fake(100);
        EXPECT_EQ(platform::NowMs(), 100u);
        platform::SleepMs(5);
        EXPECT_EQ(platform::NowMs(), 105u);
        EXPECT_EQ(fake.SleptMs(), 5u);
    }
    EXPECT_EQ(&platform::GetClock(), system);
}

TEST(Clock, SystemClockIsMonotonic) {
    uint64_t a = platform::NowMs();
    uint64_t b = platform::NowMs();
    EXPECT_LE(a, b);
}

} // namespace
