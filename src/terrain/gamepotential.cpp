/*
 * Evaluates the field of point sources and its slope, ignoring height.
 */
#include "terrain/gamepotential.h"

#include <cfloat>

namespace world {

float GamePotential::ValueAt(const math::Vec3& p) const {
    const float dx = x - p.x, dz = z - p.z;
    const float d2 = dx * dx + dz * dz;
    if (d2 != 0.0f)
        return strength / d2;
    return strength > 0.0f ? FLT_MAX : -FLT_MAX;
}

float SumGamePotential(const std::vector<GamePotential>& sources, const math::Vec3& p) {
    // With no sources each sample is this same value, so the gradient comes out as zero.
    if (sources.empty())
        return FLT_MAX;
    float sum = 0.0f;
    for (const GamePotential& source : sources)
        sum += source.ValueAt(p);
    return sum;
}

math::Vec3 GamePotentialGradient(const std::vector<GamePotential>& sources, const math::Vec3& p) {
    const float p0 = SumGamePotential(sources, p);
    math::Vec3 q = p;
    q.x += 0.1f;
    // Multiplying by 10 divides by the step of 0.1; p0 is shared by both differences.
    const float gx = (SumGamePotential(sources, q) - p0) * 10.0f;
    q.x -= 0.1f;
    q.z += 0.1f;
    const float gz = (SumGamePotential(sources, q) - p0) * 10.0f;
    return {gx, 0.0f, gz};
}

} // namespace world
