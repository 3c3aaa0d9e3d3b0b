/*
 * Blends colour and size between neighbouring entries of a state table and writes particles as
 * four-vertex quads. The quads lie in x and y around a centre whose z they keep, and share one
 * corner and texture order. Sizes are half extents, so a square quad is twice its size wide.
 */
#include "particles/particlestate.h"

#include <cmath>

namespace particles {

uint32_t BlendColour(uint32_t a, uint32_t b, float t) {
    // t must lie in 0..1, or 255 - m wraps. Channels 200 and 100 at t = 0.5 give m = 127 and 38300
    // >> 8 = 149.
    const auto m = static_cast<uint32_t>(t * 255.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        out |= (((ca * (255 - m) + cb * m) >> 8) & 0xFF) << shift;
    }
    return out;
}

TableSpot TablePosition(float x, size_t count) {
    const auto last = static_cast<float>(count - 1);
    // Written as a negation so that NaN also becomes 0. The count must be at least 2.
    if (!(x > 0.0f))
        x = 0.0f;
    if (x > last)
        x = last;
    auto index = static_cast<size_t>(x);
    // Keeps index + 1 inside the table: with 4 entries, x = 3 gives index 2 and fraction 1, the
    // last entry.
    if (index > count - 2)
        index = count - 2;
    return TableSpot{index, x - static_cast<float>(index)};
}

StateSample SampleStates(const std::vector<ParticleState>& states, float x) {
    const TableSpot spot = TablePosition(x, states.size());
    const ParticleState& a = states[spot.index];
    const ParticleState& b = states[spot.index + 1];
    const float t = spot.fraction;
    return StateSample{BlendColour(a.colour, b.colour, t), a.size + t * (b.size - a.size)};
}

namespace {

void Put(ParticleVertex& v, const math::Vec3& centre, float dx, float dy, uint32_t colour, float u, float tv) {
    v = ParticleVertex{centre.x + dx, centre.y + dy, centre.z, colour, u, tv};
}

} // namespace

void WriteTurnedQuad(ParticleVertex* out, const math::Vec3& centre, float size, float angle, uint32_t colour) {
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    // (-size, -size) turned by the angle.
    const float qx = size * (sn - c);
    const float qy = -size * (c + sn);
    // Each further corner is the previous one turned a quarter, (x, y) to (-y, x), so one sine and
    // cosine serve all four.
    Put(out[0], centre, qx, qy, colour, 0, 1);
    Put(out[1], centre, -qy, qx, colour, 1, 1);
    Put(out[2], centre, -qx, -qy, colour, 1, 0);
    Put(out[3], centre, qy, -qx, colour, 0, 0);
}

void WriteSquareQuad(ParticleVertex* out, const math::Vec3& centre, float size, uint32_t colour) {
    Put(out[0], centre, -size, -size, colour, 0, 1);
    Put(out[1], centre, size, -size, colour, 1, 1);
    Put(out[2], centre, size, size, colour, 1, 0);
    Put(out[3], centre, -size, size, colour, 0, 0);
}

void WriteStretchedQuad(ParticleVertex* out, const math::Vec3& centre, float size, float along, const math::Vec2& d,
                        const math::Vec2& n, uint32_t colour) {
    // Half the length runs along d and half the width along n. With d = (0, 1) and n = (-1, 0) the
    // corners come in the square quad's order; the opposite n reverses the winding.
    const float lx = along * d.x, ly = along * d.y;
    const float kx = size * n.x, ky = size * n.y;
    Put(out[0], centre, -lx + kx, -ly + ky, colour, 0, 1);
    Put(out[1], centre, -lx - kx, -ly - ky, colour, 1, 1);
    Put(out[2], centre, lx - kx, ly - ky, colour, 1, 0);
    Put(out[3], centre, lx + kx, ly + ky, colour, 0, 0);
}

} // namespace particles
