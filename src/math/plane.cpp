/*
 * Rescales a plane to a unit normal, checking for length 0 before it divides by it.
 */
#include "math/plane.h"

#include <cmath>

namespace math {

Plane& PlaneNormalize(Plane& out, const Plane& p) {
    const float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (length == 0) {
        out = Plane{};
        return out;
    }
    out = Plane{p.a / length, p.b / length, p.c / length, p.d / length};
    return out;
}

} // namespace math
