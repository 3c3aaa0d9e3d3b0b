#pragma once
// Vector operations. Each stores its result in an output the caller passes and returns that output; inputs are
// read in full first, so `out` may be one of them. Division and normalisation leave zero unguarded on purpose:
// the game thread runs with float exceptions masked, and its callers expect non-finite components back. The
// value operators and Dot, Cross, Length and Normalized below return their result instead.
#include <cmath>

#include "math/float4.h"
#include "math/types.h"

namespace math {

inline Vec2& Vec2Add(Vec2& out, const Vec2& a, const Vec2& b) {
    out = Vec2{a.x + b.x, a.y + b.y};
    return out;
}

inline Vec2& Vec2Subtract(Vec2& out, const Vec2& a, const Vec2& b) {
    out = Vec2{a.x - b.x, a.y - b.y};
    return out;
}

inline Vec3& Vec3Add(Vec3& out, const Vec3& a, const Vec3& b) {
    out = Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
    return out;
}

inline Vec3& Vec3Subtract(Vec3& out, const Vec3& a, const Vec3& b) {
    out = Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
    return out;
}

inline Vec3& Vec3Scale(Vec3& out, const Vec3& v, float s) {
    out = Vec3{v.x * s, v.y * s, v.z * s};
    return out;
}

// The same product as Vec3Scale with the scalar given first.
inline Vec3& ScalarTimesVec3(Vec3& out, float s, const Vec3& v) {
    return Vec3Scale(out, v, s);
}

// Multiplies by the reciprocal, so the result may differ in the last bit from a true division.
inline Vec3& Vec3DivideScalar(Vec3& out, const Vec3& v, float s) {
    const float r = 1.0f / s;
    out = Vec3{v.x * r, v.y * r, v.z * r};
    return out;
}

inline Vec3& Vec3Negate(const Vec3& v, Vec3& out) {
    out = Vec3{-v.x, -v.y, -v.z};
    return out;
}

// a x b; the output stands between the operands.
inline Vec3& Vec3Cross(const Vec3& a, Vec3& out, const Vec3& b) {
    out = Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return out;
}

inline float Vec3Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float Vec3Length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline bool IsFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline Vec3& Vec3Normalize(const Vec3& v, Vec3& out) {
    return Vec3DivideScalar(out, v, Vec3Length(v));
}

// v * M: turns a direction by a 3 x 3 matrix.
inline Vec3& Vec3MulMat3(Vec3& out, const Mat3& m, const Vec3& v) {
    out = Vec3{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
               v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
    return out;
}

// p * M for the point (p, 1), keeping x, y and z: the fourth column is ignored and nothing is divided by w.
inline Vec3& Vec3MulMat4(Vec3& out, const Mat4& m, const Vec3& p) {
    // Whole rows at a time: one 4-wide product per row is much faster than three scalar columns, and each lane
    // still adds its terms in the order x, y, z, translation.
    const Float4 r =
        p.x * LoadFloat4(m.m[0]) + p.y * LoadFloat4(m.m[1]) + p.z * LoadFloat4(m.m[2]) + LoadFloat4(m.m[3]);
    out = Vec3{r[0], r[1], r[2]};
    return out;
}

// ---- value operators: each component computed as written, so a + b * s rounds exactly as the spelled-out sum ----

inline Vec2 operator+(const Vec2& a, const Vec2& b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(const Vec2& a, const Vec2& b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator-(const Vec2& v) {
    return {-v.x, -v.y};
}
inline Vec2 operator*(const Vec2& v, float s) {
    return {v.x * s, v.y * s};
}
inline Vec2 operator*(float s, const Vec2& v) {
    return {s * v.x, s * v.y};
}
// A true quotient per component (Vec3DivideScalar multiplies by the reciprocal instead).
inline Vec2 operator/(const Vec2& v, float s) {
    return {v.x / s, v.y / s};
}
inline Vec2& operator+=(Vec2& a, const Vec2& b) {
    return a = a + b;
}
inline Vec2& operator-=(Vec2& a, const Vec2& b) {
    return a = a - b;
}
inline Vec2& operator*=(Vec2& v, float s) {
    return v = v * s;
}
inline bool operator==(const Vec2& a, const Vec2& b) {
    return a.x == b.x && a.y == b.y;
}

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(const Vec3& v) {
    return {-v.x, -v.y, -v.z};
}
inline Vec3 operator*(const Vec3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}
inline Vec3 operator*(float s, const Vec3& v) {
    return {s * v.x, s * v.y, s * v.z};
}
// A true quotient per component (Vec3DivideScalar multiplies by the reciprocal instead).
inline Vec3 operator/(const Vec3& v, float s) {
    return {v.x / s, v.y / s, v.z / s};
}
inline Vec3& operator+=(Vec3& a, const Vec3& b) {
    return a = a + b;
}
inline Vec3& operator-=(Vec3& a, const Vec3& b) {
    return a = a - b;
}
inline Vec3& operator*=(Vec3& v, float s) {
    return v = v * s;
}
// Component-wise, so -0 equals 0 and a NaN component equals nothing.
inline bool operator==(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSq(const Vec3& v) {
    return Dot(v, v);
}
inline float Length(const Vec3& v) {
    return std::sqrt(LengthSq(v));
}
// v / |v|; unlike Vec3Normalize, a vector of length 0 (or NaN) gives the zero vector rather than NaN.
inline Vec3 Normalized(const Vec3& v) {
    const float l = Length(v);
    return l > 0 ? v / l : Vec3{};
}

// The length worked out in double: a component from about 1.85e19 on has a square past the float range, so a length
// taken in float would be infinite and the direction made with it zero. For directions a script gives.
inline double WideLength(const Vec3& v) {
    const double x = v.x, y = v.y, z = v.z;
    return std::sqrt(x * x + y * y + z * z);
}
// v divided by a length taken with WideLength (greater than 0): a unit vector for every finite v.
inline Vec3 DividedByWideLength(const Vec3& v, double length) {
    return {static_cast<float>(v.x / length), static_cast<float>(v.y / length), static_cast<float>(v.z / length)};
}

} // namespace math
