#pragma once
// Rotation quaternions (x, y, z, w). The rotation matrix R(q) has the object's local right, up and forward axes
// as its rows (QuatAxisX, QuatAxisY, QuatAxisZ), so v * R(q) turns v by q. Each operation writes into the
// caller's output and returns it; all inputs are consumed first, which makes passing an input as `out` safe.
// Nothing tests for zero divisors or zero-length input: such input gives non-finite components.
#include <cmath>

#include "math/types.h"

namespace math {

// Composes two rotations, a applied first and b after it. As a Hamilton product that is b (x) a, which with row
// vectors gives R(out) = R(a) * R(b).
inline Quat& QuatMultiply(Quat& out, const Quat& a, const Quat& b) {
    const float x = a.w * b.x + b.w * a.x + (b.y * a.z - b.z * a.y);
    const float y = a.w * b.y + b.w * a.y + (b.z * a.x - b.x * a.z);
    const float z = a.w * b.z + b.w * a.z + (b.x * a.y - b.y * a.x);
    const float w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
    out = Quat{x, y, z, w};
    return out;
}

// Multiplies every component by 1/s.
inline Quat& QuatDivideScalar(Quat& out, const Quat& q, float s) {
    const float r = 1.0f / s;
    out = Quat{q.x * r, q.y * r, q.z * r, q.w * r};
    return out;
}

// Divides q by its length as a 4-vector.
Quat& QuatNormalize(const Quat& q, Quat& out);

// Whether q can stand for a rotation: every component finite and not all of them zero. Components so large or
// so small that their squares leave the float range are scaled by the largest one first (the direction stays),
// so that QuatNormalize of the result is a unit quaternion; false leaves q as it was.
inline bool QuatMakeNormalizable(Quat& q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    const float largest =
        std::fmax(std::fmax(std::fabs(q.x), std::fabs(q.y)), std::fmax(std::fabs(q.z), std::fabs(q.w)));
    if (largest == 0)
        return false;
    const float lengthSq = (q.x * q.x + q.y * q.y) + (q.z * q.z + q.w * q.w);
    if (!std::isnormal(lengthSq) || !std::isnormal(std::sqrt(lengthSq)))
        q = Quat{q.x / largest, q.y / largest, q.z / largest, q.w / largest};
    return true;
}

// The rotation by angle (radians) about axis; the axis need not be unit length but must not be zero.
Quat& QuatFromAxisAngle(Quat& out, const Vec3& axis, float angle);

// Rows 0, 1 and 2 of R(q): the local x (right), y (up) and z (forward) axes in world coordinates.
inline Vec3& QuatAxisX(const Quat& q, Vec3& out) {
    out = Vec3{1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.z * q.w), 2 * (q.x * q.z - q.y * q.w)};
    return out;
}

inline Vec3& QuatAxisY(const Quat& q, Vec3& out) {
    out = Vec3{2 * (q.x * q.y - q.z * q.w), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z + q.x * q.w)};
    return out;
}

inline Vec3& QuatAxisZ(const Quat& q, Vec3& out) {
    out = Vec3{2 * (q.x * q.z + q.y * q.w), 2 * (q.y * q.z - q.x * q.w), 1 - 2 * (q.x * q.x + q.y * q.y)};
    return out;
}

// R(q) as a 3 x 3 matrix, rows from QuatAxisX, QuatAxisY and QuatAxisZ.
Mat3& QuatRotationMatrix(const Quat& q, Mat3& out);

// The quaternion of a rotation matrix read in the column-vector convention: the transpose of R(q) gives q (or
// -q), R(q) itself gives the conjugate of q. Transpose a row-vector rotation matrix first.
Quat& QuatFromMatrix(Quat& out, const Mat3& m);

// Spherical blend from a (t = 0) to b (t = 1), always renormalised. There is no sign flip: when a . b < 0 the
// blend runs the long way round. When a . b >= 0.99 (or is not a number) it is a plain linear blend.
inline Quat& QuatSlerp(Quat& out, const Quat& a, const Quat& b, float t) {
    // Sums in pairs keep the chain of dependent additions short; the blend is latency-bound.
    const float dot = (a.x * b.x + a.y * b.y) + (a.z * b.z + a.w * b.w);
    float wa, wb;
    if (dot < 0.99f) {
        // The arc's weights share the factor 1 / sin(theta), which the renormalisation below cancels.
        const float theta = std::acos(dot);
        wa = std::sin((1 - t) * theta);
        wb = std::sin(t * theta);
    } else {
        wa = 1 - t;
        wb = t;
    }
    const Quat blend{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
    const float length = std::sqrt((blend.x * blend.x + blend.y * blend.y) + (blend.z * blend.z + blend.w * blend.w));
    return QuatDivideScalar(out, blend, length);
}

// Roll about z first, then pitch about x, then yaw about y (angles in radians).
Quat& QuaternionRotationYawPitchRoll(Quat& out, float yaw, float pitch, float roll);

} // namespace math
