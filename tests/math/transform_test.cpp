/*
 * Checks the matrix, quaternion, vector and plane functions, mostly against a second calculation
 * that the mathtest helpers do in double. The matrices kA and kB and the helper AxisAngle supply
 * the inputs. Results must match within a small tolerance, or exactly where the arithmetic does
 * not round or two functions must agree. Vectors are rows that stand to the left of the matrix, so
 * the left matrix of a product acts first. Several calls are repeated with the output also passed
 * as an input, which must not change the result.
 */
#include "math/transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/plane.h"
#include "math/quaternion.h"
#include "mathexpect.h"

namespace transform_test {

using math::Mat4;
using math::Quat;
using math::Vec3;
using math::Vec4;
using mathtest::ExpectEqual;
using mathtest::ExpectNear;
using mathtest::Mat4d;

// These entries are exact in binary, so converting them to double loses nothing. The last column
// of kA is not 0, 0, 0, 1, so transforming a point by it can give a w other than 1.
const Mat4 kA{{{2, -1, 0.5f, 0.25f}, {1, 3, -2, 0.5f}, {0.5f, 1, 4, -1}, {3, -2, 1, 2}}};
const Mat4 kB{{{1, 0, 2, 0}, {0.5f, 1, 0, -1}, {0, 3, 1, 0.5f}, {-1, 2, 0, 1}}};

// The axis may have any length except zero, which would divide by zero. The work is done in
// double, and each component is rounded to float once.
Quat AxisAngle(double x, double y, double z, double angle) {
    const double n = std::sqrt(x * x + y * y + z * z);
    const double s = std::sin(angle / 2);
    return Quat{float(x / n * s), float(y / n * s), float(z / n * s), float(std::cos(angle / 2))};
}

TEST(MatrixMultiply, AppliesTheFirstOperandFirst) {
    Mat4 out;
    // Entry [0][0] is 2 - 0.5 + 0 - 0.25 = 1.25; with the operands swapped it would be 3, so a
    // wrong order cannot pass.
    math::MatrixMultiply(out, kA, kB);
    ExpectNear(out, mathtest::Product(mathtest::ToDouble(kA), mathtest::ToDouble(kB)), 1e-6);
    Mat4 swapped;
    math::Mat4Multiply(swapped, kB, kA);
    ExpectEqual(out, swapped);
    Mat4 aliased = kA;
    math::MatrixMultiply(aliased, aliased, kB);
    ExpectEqual(aliased, out);
    aliased = kB;
    math::MatrixMultiply(aliased, kA, aliased);
    ExpectEqual(aliased, out);
}

TEST(MatrixTranspose, SwapsRowsAndColumns) {
    Mat4 t = kA;
    // Works in place: writing t[0][1] = 1 before saving the old -1 would lose the value that
    // belongs in t[1][0].
    math::MatrixTranspose(t, t);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.m[r][c], kA.m[c][r]);
        }
    }
}

TEST(MatrixInverse, InvertsAndReportsTheDeterminant) {
    Mat4 inv, cramer;
    float det = 0;
    ASSERT_TRUE(math::MatrixInverse(inv, kA, &det));
    EXPECT_EQ(det, math::Mat4Inverse(cramer, kA));
    ExpectEqual(inv, cramer);
    Mat4 product;
    math::MatrixMultiply(product, kA, inv);
    ExpectNear(product, mathtest::Identity(), 1e-6);
    Mat4 aliased = kA;
    ASSERT_TRUE(math::MatrixInverse(aliased, aliased));
    ExpectEqual(aliased, inv);
}

TEST(MatrixInverse, SingularMatrixFailsAndLeavesTheOutput) {
    // The second row is twice the first, so the determinant is 0. The 5 in det must be overwritten
    // even though the call fails.
    const Mat4 singular{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {1, 0, 0, 1}}};
    Mat4 out = kB;
    float det = 5;
    EXPECT_FALSE(math::MatrixInverse(out, singular, &det));
    EXPECT_EQ(det, 0);
    ExpectEqual(out, kB);
}

TEST(MatrixRotationQuaternion, HasTheRotationRowsAndNoTranslation) {
    const Quat q = AxisAngle(1, -2, 0.5, 2.2);
    Mat4 m;
    math::MatrixRotationQuaternion(m, q);
    const double n = std::sqrt(5.25);
    ExpectNear(m, mathtest::AxisRotation(1 / n, -2 / n, 0.5 / n, 2.2), 1e-6);
    Vec3 axis;
    ExpectEqual(math::QuatAxisX(q, axis), {m.m[0][0], m.m[0][1], m.m[0][2]});
    ExpectEqual(math::QuatAxisY(q, axis), {m.m[1][0], m.m[1][1], m.m[1][2]});
    ExpectEqual(math::QuatAxisZ(q, axis), {m.m[2][0], m.m[2][1], m.m[2][2]});
}

struct AffineCase {
    const char* name;
    float scaling;
    double axis[3];
    double angle;
    Vec3 translation;
};

TEST(MatrixAffineTransformation, IsScaleThenRotationThenTranslation) {
    const AffineCase cases[] = {
        {"cockpit", 0.9f, {1, 0, 0}, 0.6981317, {0, 0, 2}},
        {"general", 2.5f, {0.3, -1, 2}, -1.1, {4, -5, 6}},
        {"identity rotation", 1, {0, 1, 0}, 0, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double n = std::sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] + c.axis[2] * c.axis[2]);
        const Quat q = AxisAngle(c.axis[0], c.axis[1], c.axis[2], c.angle);
        Mat4 m;
        math::MatrixAffineTransformation(m, c.scaling, q, c.translation);
        // Scaling comes first and so leaves the translation alone: in the cockpit case the origin
        // lands on (0, 0, 2), not (0, 0, 1.8).
        const Mat4d expected = mathtest::Product(
            mathtest::Product(mathtest::Scaling(c.scaling),
                              mathtest::AxisRotation(c.axis[0] / n, c.axis[1] / n, c.axis[2] / n, c.angle)),
            mathtest::Translation(c.translation.x, c.translation.y, c.translation.z));
        ExpectNear(m, expected, 2e-6);
    }
}

TEST(VectorTransforms, PointNormalAndFourVector) {
    const mathtest::Vec4d v{1.5, -2, 0.5, 3};
    Vec4 out;
    math::Vec4Transform(out, {1.5f, -2, 0.5f, 3}, kA);
    const mathtest::Vec4d expected = mathtest::Apply(v, mathtest::ToDouble(kA));
    EXPECT_EQ(out.x, expected[0]);
    EXPECT_EQ(out.y, expected[1]);
    EXPECT_EQ(out.z, expected[2]);
    EXPECT_EQ(out.w, expected[3]);
    Vec4 aliased{1.5f, -2, 0.5f, 3};
    math::Vec4Transform(aliased, aliased, kA);
    EXPECT_TRUE(aliased.x == out.x && aliased.y == out.y && aliased.z == out.z && aliased.w == out.w);

    // The point (1.5, -2, 0.5, 1) divided by its w; the normal ignores the translation row.
    const mathtest::Vec4d h = mathtest::Apply({1.5, -2, 0.5, 1}, mathtest::ToDouble(kA));
    // Here w is 0.375 - 1 - 0.5 + 2 = 0.875, so leaving out the division would show clearly.
    Vec3 p{1.5f, -2, 0.5f};
    math::Vec3TransformCoord(p, p, kA);
    ExpectNear(p, {float(h[0] / h[3]), float(h[1] / h[3]), float(h[2] / h[3])}, 1e-6);
    const mathtest::Vec4d d = mathtest::Apply({1.5, -2, 0.5, 0}, mathtest::ToDouble(kA));
    Vec3 n{1.5f, -2, 0.5f};
    math::Vec3TransformNormal(n, n, kA);
    ExpectEqual(n, {float(d[0]), float(d[1]), float(d[2])});
}

TEST(PlaneNormalize, DividesByTheNormalLength) {
    math::Plane p{0, 3, -4, 10};
    math::PlaneNormalize(p, p);
    EXPECT_EQ(p.a, 0);
    EXPECT_EQ(p.b, 3.0f / 5);
    EXPECT_EQ(p.c, -4.0f / 5);
    EXPECT_EQ(p.d, 2);
    // A zero normal has no length to divide by; the result is all zeros, d included, and not NaN.
    math::Plane none{0, 0, 0, 7};
    math::PlaneNormalize(none, none);
    EXPECT_TRUE(none.a == 0 && none.b == 0 && none.c == 0 && none.d == 0);
}

} // namespace transform_test
