#pragma once
// The colour and size states a particle runs through over its life, and the quads written for it.
//
// A system keeps its states in the order they were added: the first describes a new particle, the last one at
// the end of its life. A particle's state position x runs from 0 to (number of states - 1); its integer part picks
// the pair of states, its fraction blends them: the colour channel by channel in 8 bits, the size linearly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/types.h"
#include "particles/particlebuffers.h"

namespace particles {

struct ParticleState {
    uint32_t colour = 0; // ARGB, alpha in the top byte
    float size = 0;      // half the side of the quad, world units
};

struct StateSample {
    uint32_t colour = 0;
    float size = 0;
};

// A position x in a table of `count` entries (at least two), held within [0, count - 1] (NaN counts as 0): the
// index of the first entry of the pair to blend, at most count - 2, and the fraction towards the next.
struct TableSpot {
    size_t index = 0;
    float fraction = 0;
};
TableSpot TablePosition(float x, size_t count);

// The blend at state position x of at least two states. x is held within [0, states - 1], so a particle that
// lives longer than the system's lifetime (after the lifetime was lowered) shows the first state and the index
// never leaves the list.
StateSample SampleStates(const std::vector<ParticleState>& states, float x);

// Each 8-bit channel (a * (255 - m) + b * m) >> 8 with m = t * 255 truncated.
uint32_t BlendColour(uint32_t a, uint32_t b, float t);

// A camera-facing quad about the view-space centre, turned by the angle in the view plane.
void WriteTurnedQuad(ParticleVertex* out, const math::Vec3& centre, float size, float angle, uint32_t colour);
// An upright square of half side `size`.
void WriteSquareQuad(ParticleVertex* out, const math::Vec3& centre, float size, uint32_t colour);
// A quad `along` long (half length) in the screen direction d and `size` wide (half width) along n; the texture's
// v axis runs along d.
void WriteStretchedQuad(ParticleVertex* out, const math::Vec3& centre, float size, float along, const math::Vec2& d,
                        const math::Vec2& n, uint32_t colour);

} // namespace particles
