#pragma once
// Planes a*x + b*y + c*z + d = 0.
#include "math/types.h"

namespace math {

// All four coefficients divided by the length of the normal (a, b, c), so that a*x + b*y + c*z + d is the signed
// distance from the plane. A plane without a normal becomes all zero.
Plane& PlaneNormalize(Plane& out, const Plane& p);

} // namespace math
