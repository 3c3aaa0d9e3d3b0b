/*
 * Turns random draws into launch data for particles: a direction with a box offset, a start point
 * along the emitter's path, and the number a step owes. No state is kept here; the direction and
 * the accumulator belong to the caller and are updated through references. Each draw advances the
 * shared generator, so moving a statement that draws changes the particles of a seeded run.
 */
#include "effects/emission.h"

#include <cmath>

#include "core/random.h"
#include "math/transform.h"
#include "math/vector.h"

namespace particles {

namespace {

constexpr float TwoPi = 6.2831855f;
constexpr float Pi = 3.1415927f;

} // namespace

EmissionDraw DrawEmission(math::Vec3& direction, float spread, const math::Vec3& restriction, const math::Vec3& box,
                          const math::Mat4& rotation) {
    // The tilt: about x, or about y for a direction lying (nearly) in the x-z plane.
    const float a = (core::RandUnit() - 0.5f) * spread;
    const float ca = std::cos(a), sa = std::sin(a);
    const math::Vec3 d = direction;
    math::Vec3 e;
    if (std::fabs(d.y) > 0.01f)
        e = math::Vec3{d.x, d.y * ca + d.z * sa, -d.y * sa + d.z * ca};
    else
        e = math::Vec3{d.x * ca - d.z * sa, d.y, d.x * sa + d.z * ca};

    // The turn of the tilted direction about the axis, by a uniform angle.
    if (math::Vec3Dot(direction, direction) != 1.0f) {
        // The matrix below is a rotation only about a unit axis, so this comes before x, y and z
        // are read.
        math::Vec3 n;
        math::Vec3Normalize(direction, n);
        direction = n;
    }
    const float b = core::RandUnit() * TwoPi - Pi;
    const float c = std::cos(b), s = std::sin(b), t = 1.0f - c;
    const float x = direction.x, y = direction.y, z = direction.z;
    const float q[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                           {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                           {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
    math::Vec3 turned{e.x * q[0][0] + e.y * q[1][0] + e.z * q[2][0], e.x * q[0][1] + e.y * q[1][1] + e.z * q[2][1],
                      e.x * q[0][2] + e.y * q[1][2] + e.z * q[2][2]};
    // The mask works in the local frame: a zero component flattens the cone onto a plane of the
    // emitter.
    turned = math::Vec3{turned.x * restriction.x, turned.y * restriction.y, turned.z * restriction.z};

    EmissionDraw out;
    math::Vec3TransformNormal(out.direction, turned, rotation);
    // Separate statements keep the order z, y, x; draws written inside the braces below would run
    // x first.
    const float oz = (core::RandUnit() - 0.5f) * box.z;
    const float oy = (core::RandUnit() - 0.5f) * box.y;
    const float ox = (core::RandUnit() - 0.5f) * box.x;
    math::Vec3TransformNormal(out.offset, math::Vec3{ox, oy, oz}, rotation);
    return out;
}

math::Vec3 RandomPointBetween(const math::Vec3& from, const math::Vec3& to) {
    const math::Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    // Returns before drawing, so a still emitter uses up no random number.
    if (math::Vec3Length(d) <= 1e-6f)
        return to;
    const float r = core::RandUnit();
    return math::Vec3{from.x + d.x * r, from.y + d.y * r, from.z + d.z * r};
}

uint32_t TakeEmitCount(float& accumulator, float lodFactor, float rate, float h) {
    accumulator += lodFactor * rate * h;
    const float whole = std::floor(accumulator);
    float n = whole;
    if (n > rate)
        n = rate;
    if (n > 4.0e9f) // the ring takes at most 1024 anyway
        n = 4.0e9f;
    // At a rate of 30, 0.4 grown by 2.0 gives 2.4: two particles now, 0.4 carried over.
    accumulator -= whole;
    return n > 0.0f ? static_cast<uint32_t>(n) : 0u;
}

} // namespace particles
