#pragma once
// The colour and size states a particle runs through over its life, and the quads written for it.
//
// A system keeps its states in the order they were added: the first describes a new particle, the last one at
// the end of its life. A particle's state position x runs from 0 to (number of states - 1); its integer part picks
// the pair of states, its fraction blends them: the colour channel by channel in 8 bits, the size linearly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "effects/particlebuffers.h"
#include "math/types.h"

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

// ---- definitions, inline: the particle loops of every class call them per particle ----

inline uint32_t BlendColour(uint32_t a, uint32_t b, float t) {
    const auto m = static_cast<uint32_t>(t * 255.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        out |= (((ca * (255 - m) + cb * m) >> 8) & 0xFF) << shift;
    }
    return out;
}

inline TableSpot TablePosition(float x, size_t count) {
    const auto last = static_cast<float>(count - 1);
    if (!(x > 0.0f))
        x = 0.0f;
    if (x > last)
        x = last;
    auto index = static_cast<size_t>(x);
    if (index > count - 2)
        index = count - 2;
    return TableSpot{index, x - static_cast<float>(index)};
}

inline StateSample SampleStates(const std::vector<ParticleState>& states, float x) {
    const TableSpot spot = TablePosition(x, states.size());
    const ParticleState& a = states[spot.index];
    const ParticleState& b = states[spot.index + 1];
    const float t = spot.fraction;
    return StateSample{BlendColour(a.colour, b.colour, t), a.size + t * (b.size - a.size)};
}

// One vertex at an offset from the centre, in the centre's depth.
inline void PutVertex(ParticleVertex& v, const math::Vec3& centre, float dx, float dy, uint32_t colour, float u,
                      float tv) {
    v = ParticleVertex{centre.x + dx, centre.y + dy, centre.z, colour, u, tv};
}

inline void WriteTurnedQuad(ParticleVertex* out, const math::Vec3& centre, float size, float angle, uint32_t colour) {
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    // (-size, -size) turned by the angle.
    const float qx = size * (sn - c);
    const float qy = -size * (c + sn);
    PutVertex(out[0], centre, qx, qy, colour, 0, 1);
    PutVertex(out[1], centre, -qy, qx, colour, 1, 1);
    PutVertex(out[2], centre, -qx, -qy, colour, 1, 0);
    PutVertex(out[3], centre, qy, -qx, colour, 0, 0);
}

inline void WriteSquareQuad(ParticleVertex* out, const math::Vec3& centre, float size, uint32_t colour) {
    PutVertex(out[0], centre, -size, -size, colour, 0, 1);
    PutVertex(out[1], centre, size, -size, colour, 1, 1);
    PutVertex(out[2], centre, size, size, colour, 1, 0);
    PutVertex(out[3], centre, -size, size, colour, 0, 0);
}

inline void WriteStretchedQuad(ParticleVertex* out, const math::Vec3& centre, float size, float along,
                               const math::Vec2& d, const math::Vec2& n, uint32_t colour) {
    const float lx = along * d.x, ly = along * d.y;
    const float kx = size * n.x, ky = size * n.y;
    PutVertex(out[0], centre, -lx + kx, -ly + ky, colour, 0, 1);
    PutVertex(out[1], centre, -lx - kx, -ly - ky, colour, 1, 1);
    PutVertex(out[2], centre, lx - kx, ly - ky, colour, 1, 0);
    PutVertex(out[3], centre, lx + kx, ly + ky, colour, 0, 0);
}

} // namespace particles
