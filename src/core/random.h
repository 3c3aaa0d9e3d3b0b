#pragma once
// The engine's one pseudo-random generator: integers 0..32767.
//
// Level loading seeds it, particle systems, spawning and scripts draw from it. It is a linear congruential
// generator (multiplier 214013, increment 2531011, bits 16..30 of the state), so a seed always gives the same
// sequence on every platform. Game thread only; glibc's rand has another range and is never used.
#include <cstdint>

namespace core {

constexpr int RandMax = 32767;

void SeedRand(uint32_t seed);
int Rand();

// rand / 32767: a value in [0, 1], one draw.
inline float RandUnit() {
    return static_cast<float>(Rand()) / static_cast<float>(RandMax);
}

} // namespace core
