#pragma once
// The intercept time of a projectile and a moving target, shared by the weapon system's lead point and the
// guided projectile's homing.
#include "math/types.h"

namespace actors {

// The earliest non-negative time t at which a projectile leaving the origin at `speed` meets a target that is at
// `offset` from the origin and moves at `velocity` (|offset + velocity t| = speed t). False when there is none:
// the target outruns the projectile. Equal speeds make the quadratic linear; that case is solved on its own
// rather than dividing by (nearly) zero.
bool InterceptTime(const math::Vec3& offset, const math::Vec3& velocity, float speed, float& t);

} // namespace actors
