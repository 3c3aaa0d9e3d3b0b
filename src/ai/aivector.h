#pragma once
// The small vector arithmetic of the AI pilot's steering, behaviours and senses.
#include <cmath>

#include "math/types.h"

namespace actors::aivec {

inline math::Vec3 Sub(const math::Vec3& a, const math::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline math::Vec3 AddScaled(const math::Vec3& a, const math::Vec3& b, float s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}
inline float Dot(const math::Vec3& a, const math::Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length(const math::Vec3& v) {
    return std::sqrt(Dot(v, v));
}
inline math::Vec3 Cross(const math::Vec3& a, const math::Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// v / |v|, or zero for a zero vector.
inline math::Vec3 Unit(const math::Vec3& v) {
    const float l = Length(v);
    return l > 0 ? math::Vec3{v.x / l, v.y / l, v.z / l} : math::Vec3{};
}
inline bool IsZero(const math::Vec3& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

} // namespace actors::aivec
