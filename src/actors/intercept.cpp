#include "actors/intercept.h"

#include <cmath>

#include "math/vector.h"

namespace actors {

bool InterceptTime(const math::Vec3& offset, const math::Vec3& velocity, float speed, float& t) {
    const float vv = math::Vec3Dot(velocity, velocity);
    const float a = vv - speed * speed;
    const float b = math::Vec3Dot(offset, velocity);
    const float dd = math::Vec3Dot(offset, offset);
    // a t^2 + 2 b t + |D|^2 = 0. With a near zero, relative to the speeds, only the linear terms count.
    if (std::fabs(a) <= 1e-5f * (vv + speed * speed)) {
        if (!(b < 0))
            return false;
        t = -dd / (2 * b);
        return std::isfinite(t);
    }
    const float disc = b * b - dd * a;
    if (!(disc >= 0))
        return false;
    const float root = std::sqrt(disc);
    const float t1 = (-b - root) / a;
    const float t2 = (root - b) / a;
    float best = t1 < t2 ? t1 : t2;
    if (best < 0)
        best = t1 < t2 ? t2 : t1;
    if (!(best >= 0) || !std::isfinite(best))
        return false;
    t = best;
    return true;
}

} // namespace actors
