/*
 * Steps the single shared state once per draw and returns its upper bits.
 */
#include "core/random.h"

namespace core {
namespace {
uint32_t state = 1;
}

// Replaces the whole state, so the draws that follow depend on the seed alone and not on earlier
// draws.
void SeedRand(uint32_t seed) {
    state = seed;
}

int Rand() {
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on; a signed type would
    // make the overflow undefined.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fffu);
}

} // namespace core
