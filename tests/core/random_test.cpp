/*
 * Pins the random generator down: seed 1 must give known first draws, reseeding must replay a
 * sequence that stays within zero and RandMax, and unit draws must fill the range from zero to
 * one.
 */
#include "core/random.h"

#include <gtest/gtest.h>

namespace {

TEST(Random, SeedGivesTheSameSequenceInRange) {
    core::SeedRand(1);
    // The generator's first draws from seed 1: a fixed sequence on every platform.
    EXPECT_EQ(core::Rand(), 41);
    EXPECT_EQ(core::Rand(), 18467);
    EXPECT_EQ(core::Rand(), 6334);
    core::SeedRand(12345);
    int first[100];
    for (int& v : first) {
        v = core::Rand();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, core::RandMax);
    }
    core::SeedRand(12345);
    for (int v : first)
        EXPECT_EQ(core::Rand(), v);
}

TEST(Random, UnitDrawSpansZeroToOne) {
    core::SeedRand(7);
    // Each bound starts at the opposite end, so the draws pull them apart.
    float lo = 1, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        float r = core::RandUnit();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
}

} // namespace
