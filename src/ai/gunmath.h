#pragma once
// Small helpers the gun controllers share: the handle of an object, the axes of a part, and turning a part about its
// own up or right axis.
#include <cstdint>

#include "core/objmanager.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "world/obj.h"

namespace actors::gunmath {

inline uint32_t HandleOf(const core::CBase* object) {
    return object != nullptr ? object->GetHandle() : 0;
}

inline float DistanceSq(const math::Vec3& a, const math::Vec3& b) {
    const math::Vec3 d = a - b;
    return math::Vec3Dot(d, d);
}

struct Axes {
    math::Vec3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
};

// The world axes of the object; the world's own without one.
inline Axes AxesOf(const world::CObj* object) {
    Axes a;
    if (object != nullptr) {
        const math::Quat& q = object->GetRotation();
        math::QuatAxisX(q, a.right);
        math::QuatAxisY(q, a.up);
        math::QuatAxisZ(q, a.forward);
    }
    return a;
}

// Turns the part about its own up axis (yaw, a positive angle toward its right) or its right axis (pitch, a
// positive angle up); the subtree turns with it.
inline void TurnBy(world::CObj& part, bool yaw, float angle) {
    const Axes a = AxesOf(&part);
    math::Quat turn;
    if (yaw)
        math::QuatFromAxisAngle(turn, a.up, angle);
    else
        math::QuatFromAxisAngle(turn, a.right, -angle);
    math::Quat turned;
    math::QuatMultiply(turned, part.GetRotation(), turn);
    math::Quat unit;
    part.SetRotation(math::QuatNormalize(turned, unit));
}

} // namespace actors::gunmath
