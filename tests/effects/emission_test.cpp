// How many particles an update emits, where the ring goes, and the directions of emission.
#include <gtest/gtest.h>

#include <cmath>

#include "core/random.h"
#include "effects/emission.h"
#include "math/transform.h"

namespace {

// The accumulator carries the unspent fraction from one update to the next: 15 particles a second
// over 1/60 s adds 0.25 each time, so a whole particle is due at the fourth and eighth update.
TEST(EmitCount, RateFifteenAtSixtyFramesEmitsEveryFourthUpdate) {
    float accumulator = 0;
    int emitted[8];
    for (int& n : emitted)
        n = static_cast<int>(particles::TakeEmitCount(accumulator, 1.0f, 15.0f, 1.0f / 60.0f));
    const int expected[8] = {0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(emitted[i], expected[i]) << i;
}

TEST(EmitCount, LongFrameUsesTheCappedStepAndCarriesTheFraction) {
    float accumulator = 0;
    // MotionStep shortens 0.1 s to about 0.0666 s, so 6.66 particles are due instead of 10: 6 come
    // out and 0.66 stays for the next update.
    EXPECT_EQ(particles::TakeEmitCount(accumulator, 1.0f, 100.0f, particles::MotionStep(0.1f)), 6u);
    EXPECT_NEAR(accumulator, 0.66f, 1e-4f);
}

TEST(EmitCount, CapByTheRateDropsTheExcessAndARateBelowOneNeverEmits) {
    float accumulator = 0;
    // Each update is worth 0.0333 particles, 3.3 over the loop, so the zeros come from the cap by
    // the rate and not from too little time.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(particles::TakeEmitCount(accumulator, 1.0f, 0.5f, 0.0666f), 0u);
    accumulator = 0;
    EXPECT_EQ(particles::TakeEmitCount(accumulator, 1.0f, 2.0f, 10.0f), 2u); // 20 wanted
    // The 18 particles over the cap are dropped, not carried, so a long frame causes no burst
    // later.
    EXPECT_FLOAT_EQ(accumulator, 0.0f);
}

TEST(EmitRing, WrapsAndAnEmptyRingStaysAtZero) {
    EXPECT_EQ(particles::RingEnd(3, 4, 2), 1u);
    EXPECT_EQ(particles::RingEnd(0, 4, 0), 0u);
    // A ring of size 0 needs its own answer, as a remainder by zero is undefined.
    EXPECT_EQ(particles::RingEnd(5, 0, 3), 0u);
    // The sum passes 32 bits, so the expected value is computed in 64: 4294968318 % 1024 = 1022.
    EXPECT_EQ(particles::RingEnd(1023, 1024, 0xFFFFFFFFu), (1023u + 0xFFFFFFFFull) % 1024u);
}

TEST(Emission, RestrictionKeepsDirectionsInTheLocalPlane) {
    core::SeedRand(7);
    const math::Mat4 identity;
    for (int i = 0; i < 50; ++i) {
        // Set afresh each round, because DrawEmission writes the normalised direction back into
        // its argument.
        math::Vec3 direction{0, 1, 0};
        const particles::EmissionDraw e =
            particles::DrawEmission(direction, 3.14159265f, {1, 0, 1}, {0, 0, 0}, identity);
        EXPECT_EQ(e.direction.y, 0.0f);
    }
}

TEST(Emission, NarrowConeFollowsTheObjectsRotationAndTheBoxIsTurnedToo) {
    core::SeedRand(11);
    math::Mat4 turn; // a quarter turn about z takes local y to world -x
    math::MatrixRotationQuaternion(turn, math::Quat{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)});
    // Length 2 tells the two results apart: the emitted direction keeps it, the stored one shrinks
    // to 1.
    math::Vec3 direction{0, 2, 0};
    const particles::EmissionDraw e = particles::DrawEmission(direction, 0.0f, {1, 1, 1}, {0, 4, 0}, turn);
    // The tilt takes the direction as it was; only the stored direction is normalised.
    EXPECT_NEAR(e.direction.x, -2.0f, 1e-5f);
    EXPECT_NEAR(e.direction.y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(direction.y, 1.0f); // normalised and stored back
    EXPECT_NEAR(e.offset.y, 0.0f, 1e-5f);
    // The box is 4 long in local y, so offsets reach 2 to either side, and the turn moves them
    // onto world x.
    EXPECT_LE(std::fabs(e.offset.x), 2.0f);
}

TEST(Emission, PointOnThePathOnlyDrawsWhenTheEmitterMoved) {
    core::SeedRand(3);
    const int first = core::Rand();
    // Seeding again rewinds the generator, so the next Rand returns `first` unless
    // RandomPointBetween has taken a draw.
    core::SeedRand(3);
    const math::Vec3 p = particles::RandomPointBetween({1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(core::Rand(), first); // no draw was taken
    core::SeedRand(3);
    const math::Vec3 q = particles::RandomPointBetween({0, 0, 0}, {10, 0, 0});
    // One draw over 32767 is the fraction of the way from the first point to the second.
    EXPECT_NEAR(q.x, 10.0f * static_cast<float>(first) / 32767.0f, 1e-4f);
}

} // namespace
