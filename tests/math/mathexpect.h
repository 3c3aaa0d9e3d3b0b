/*
 * Gives the math tests their comparisons and a small reference library of 4 x 4 matrices in
 * double. The comparisons go element by element, either within a tolerance or exactly. The
 * reference functions build rotations, scalings and translations for row vectors, and Product
 * chains them with the first transformation on the left. A test typically builds its expected
 * matrix from these and passes it to ExpectNear together with the float result.
 */
#pragma once
// Comparisons and independent double-precision references for the math tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "math/types.h"

namespace mathtest {

using Mat4d = std::array<std::array<double, 4>, 4>;
using Vec4d = std::array<double, 4>;

inline void ExpectNear(const math::Vec3& actual, const math::Vec3& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectEqual(const math::Vec3& actual, const math::Vec3& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// Compares components and not rotations: q and -q turn alike but fail here, so a caller that
// accepts both must match the sign first.
inline void ExpectNear(const math::Quat& actual, const math::Quat& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

inline void ExpectEqual(const math::Quat& actual, const math::Quat& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
    EXPECT_EQ(actual.w, expected.w);
}

// actual needs a member m, while expected is indexed directly, so it can be a Mat4d, a plain array
// or another matrix's m. A tolerance of 0 demands equal values.
template <int N, typename A, typename B> void ExpectMatNear(const A& actual, const B& expected, double tolerance) {
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "element [" << r << "][" << c << "]";
        }
    }
}

inline void ExpectNear(const math::Mat4& actual, const Mat4d& expected, double tolerance) {
    ExpectMatNear<4>(actual, expected, tolerance);
}

inline void ExpectEqual(const math::Mat4& actual, const math::Mat4& expected) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(actual.m[r][c], expected.m[r][c]) << "element [" << r << "][" << c << "]";
        }
    }
}

inline Mat4d ToDouble(const math::Mat4& m) {
    Mat4d d{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            d[r][c] = m.m[r][c];
        }
    }
    return d;
}

inline Mat4d Identity() {
    Mat4d d{};
    for (int i = 0; i < 4; ++i) {
        d[i][i] = 1;
    }
    return d;
}

// a * b in the usual sense: with row vectors, a is applied first.
inline Mat4d Product(const Mat4d& a, const Mat4d& b) {
    // The braces zero the elements, which the sums below rely on.
    Mat4d p{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                p[r][c] += a[r][k] * b[k][c];
            }
        }
    }
    return p;
}

// Multiplies a row vector by m. Translation sits in the last row, so it is scaled by v[3]: 1 moves
// a point, 0 leaves a direction unmoved.
inline Vec4d Apply(const Vec4d& v, const Mat4d& m) {
    Vec4d out{};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k) {
            out[c] += v[k] * m[k][c];
        }
    }
    return out;
}

// The rotation by angle about a unit axis for row vectors, from Rodrigues' formula, in the left-handed sense
// where a positive angle about z turns x towards y.
inline Mat4d AxisRotation(double x, double y, double z, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Mat4d m = Identity();
    // Each row is the image of one coordinate axis, provided (x, y, z) has length 1. For a quarter
    // turn about z, c = 0, s = 1 and t = 1, so this row is (0, 1, 0): x goes to y.
    m[0] = {t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0};
    m[1] = {t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0};
    m[2] = {t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0};
    return m;
}

inline Mat4d Scaling(double s) {
    Mat4d m = Identity();
    // The corner element stays 1, so w is not scaled.
    m[0][0] = m[1][1] = m[2][2] = s;
    return m;
}

inline Mat4d Translation(double x, double y, double z) {
    Mat4d m = Identity();
    m[3] = {x, y, z, 1};
    return m;
}

} // namespace mathtest
