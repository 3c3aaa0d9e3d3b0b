/*
 * Makes rotation quaternions from an axis and angle, from yaw, pitch and roll, or from a 3 x 3
 * matrix, and expands them into matrices. The sines and cosines take half angles, because a
 * quaternion acts twice on the vector it turns.
 */
#include "math/quaternion.h"

#include <cmath>

#include "math/vector.h"

namespace math {

Quat& QuatNormalize(const Quat& q, Quat& out) {
    return QuatDivideScalar(out, q, std::sqrt((q.x * q.x + q.y * q.y) + (q.z * q.z + q.w * q.w)));
}

Quat& QuatFromAxisAngle(Quat& out, const Vec3& axis, float angle) {
    Vec3 n;
    // Only the copy n is normalised, so the caller's axis keeps its length.
    Vec3Normalize(axis, n);
    const float half = angle / 2;
    const float s = std::sin(half);
    out = Quat{n.x * s, n.y * s, n.z * s, std::cos(half)};
    return out;
}

Mat3& QuatRotationMatrix(const Quat& q, Mat3& out) {
    Vec3 x, y, z;
    QuatAxisX(q, x);
    QuatAxisY(q, y);
    QuatAxisZ(q, z);
    out = Mat3{{{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}}};
    return out;
}

Quat& QuatFromMatrix(Quat& out, const Mat3& m) {
    const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
    if (trace > 0) {
        // For a rotation matrix trace + 1 is 4w², so s is 2w and h is 1 / (4w). The identity has
        // trace 3, which gives s = 2 and w = 1.
        const float s = std::sqrt(trace + 1);
        const float h = 0.5f / s;
        out = Quat{(m.m[2][1] - m.m[1][2]) * h, (m.m[0][2] - m.m[2][0]) * h, (m.m[1][0] - m.m[0][1]) * h, s * 0.5f};
        return out;
    }
    // Work from the largest diagonal element so that s stays well away from 0.
    int i = m.m[1][1] > m.m[0][0] ? 1 : 0;
    if (m.m[2][2] > m.m[i][i]) {
        i = 2;
    }
    static constexpr int next[3] = {1, 2, 0};
    const int j = next[i];
    const int k = next[j];
    // Here s is twice component i. The diagonal (1, -1, -1) has trace -1 and i = 0, so s = sqrt(4)
    // = 2 and x = 1, a half turn about x.
    const float s = std::sqrt(m.m[i][i] - m.m[j][j] - m.m[k][k] + 1);
    const float h = 0.5f / s;
    float v[3];
    v[i] = s * 0.5f;
    v[j] = (m.m[i][j] + m.m[j][i]) * h;
    v[k] = (m.m[i][k] + m.m[k][i]) * h;
    out = Quat{v[0], v[1], v[2], (m.m[k][j] - m.m[j][k]) * h};
    return out;
}

Quat& QuaternionRotationYawPitchRoll(Quat& out, float yaw, float pitch, float roll) {
    const float sy = std::sin(yaw / 2), cy = std::cos(yaw / 2);
    const float sp = std::sin(pitch / 2), cp = std::cos(pitch / 2);
    const float sr = std::sin(roll / 2), cr = std::cos(roll / 2);
    // The product yaw (x) pitch (x) roll written out.
    out = Quat{cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
               cy * cp * cr + sy * sp * sr};
    return out;
}

} // namespace math
