#pragma once
// The geometry and counting of particle emission, shared by every emitter class. Every random number is one draw
// of the engine's generator (core/random.h), r = rand / 32767, drawn in the order documented here so that a
// seeded run always gives the same particles.
#include <cstdint>

#include "math/types.h"

namespace particles {

// The longest motion step: long frames slow the particles down rather than scatter them.
inline constexpr float MaxStep = 0.0666f;
inline float MotionStep(float dt) {
    return dt < MaxStep ? dt : MaxStep;
}

struct EmissionDraw {
    math::Vec3 direction; // world emission direction E (not renormalised)
    math::Vec3 offset;    // world offset inside the emission box
};

// One particle's direction and box offset, four draws in this order: the tilt within the cone of full angle
// `spread`, the turn about the axis, then the box offset along z, y and x. `direction` (the emitter's, in its local
// frame) is normalised and stored back when its squared length is not exactly 1. The direction is masked by
// `restriction` before the object's rotation matrix turns it into the world.
EmissionDraw DrawEmission(math::Vec3& direction, float spread, const math::Vec3& restriction, const math::Vec3& box,
                          const math::Mat4& rotation);

// A point on the segment the emitter moved along since its last update (one draw), or the current position when
// it did not move.
math::Vec3 RandomPointBetween(const math::Vec3& from, const math::Vec3& to);

// The particles to emit in a step of h seconds: the accumulator grows by lodFactor * rate * h; the count is its
// whole part, capped by the rate; the whole part is dropped from the accumulator even when capped.
uint32_t TakeEmitCount(float& accumulator, float lodFactor, float rate, float h);

// The ring position after n emissions in a ring of `count` records; a ring of no records stays at 0.
inline uint32_t RingEnd(uint32_t ring, uint32_t count, uint32_t n) {
    return count == 0 ? 0 : static_cast<uint32_t>((static_cast<uint64_t>(ring) + n) % count);
}

} // namespace particles
