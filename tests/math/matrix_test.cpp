/*
 * Tests multiplication, inversion and transposition of the 2 x 2, 3 x 3 and 4 x 4 matrices, and
 * reading the camera position back from a view matrix. Expected values come from hand-worked
 * numbers, from the double-precision helpers or from an adjugate computed here by cofactors.
 * Several tests repeat a call with the output being one of the inputs and demand the same result
 * exactly. The inverse tests also fix what each size leaves in the output when it fails, as the
 * sizes differ in this.
 */
#include "math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/camera.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "math/vector.h"
#include "mathexpect.h"

namespace {

using math::Mat2;
using math::Mat3;
using math::Mat4;
using math::Vec3;
using mathtest::ExpectEqual;
using mathtest::ExpectNear;
using mathtest::Mat4d;

// It has no zero element and its last column is not (0, 0, 0, 1), so an inverse that assumes an
// affine matrix would fail on it.
const Mat4 kGeneral{{{2, -1, 0.5f, 0.25f}, {1, 3, -2, 0.5f}, {0.5f, 1, 4, -1}, {3, -2, 1, 2}}};

// The adjugate of m from cofactors of its 3 x 3 minors, worked out independently in double.
Mat4d Adjugate(const Mat4d& m) {
    Mat4d adj{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double minor[3][3];
            // i walks the rows of m and mi those of the minor. mi stands still when row r is
            // skipped, and mj does the same for column c.
            for (int i = 0, mi = 0; i < 4; ++i) {
                if (i == r) {
                    continue;
                }
                for (int j = 0, mj = 0; j < 4; ++j) {
                    if (j != c) {
                        minor[mi][mj++] = m[i][j];
                    }
                }
                ++mi;
            }
            const double det = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                               minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                               minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
            // The indices are swapped because the adjugate is the transpose of the cofactor
            // matrix. The sign alternates like a chessboard, starting with plus.
            adj[c][r] = ((r + c) % 2 ? -1 : 1) * det;
        }
    }
    return adj;
}

TEST(Mat4Multiply, YieldsTheSecondOperandTimesTheFirst) {
    Mat4 view, projection;
    math::MatrixLookAtLH(view, {3, 4, -5}, {0, 1, 2}, {0, 1, 0});
    math::MatrixPerspectiveOffCenterLH(projection, -0.75f, 3.25f, -0.7f, 2.3f, 1, 100);
    Mat4 out;
    math::Mat4Multiply(out, projection, view);
    // With row vectors, view * projection applies the view first, although the call names the
    // projection first.
    ExpectNear(out, mathtest::Product(mathtest::ToDouble(view), mathtest::ToDouble(projection)), 1e-6);
    // The output may be either operand.
    Mat4 aliased = projection;
    math::Mat4Multiply(aliased, aliased, view);
    ExpectEqual(aliased, out);
    aliased = view;
    math::Mat4Multiply(aliased, projection, aliased);
    ExpectEqual(aliased, out);
}

TEST(Mat3Multiply, TurnsByTheSecondOperandThenTheFirst) {
    const Mat3 a{{{1, 2, 0}, {0, 1, 3}, {4, 0, 1}}};
    const Mat3 b{{{2, 0, 1}, {1, -1, 0}, {0, 2, 1}}};
    Mat3 out;
    math::Mat3Multiply(out, a, b);
    const Vec3 v{1, 2, -3};
    Vec3 viaOut, viaB, viaBA;
    math::Vec3MulMat3(viaOut, out, v);
    math::Vec3MulMat3(viaBA, a, math::Vec3MulMat3(viaB, b, v));
    // The entries are small integers, which float holds exactly, so both routes must agree without
    // a tolerance.
    ExpectEqual(viaOut, viaBA);
    Mat3 aliased = a;
    math::Mat3Multiply(aliased, aliased, b);
    mathtest::ExpectMatNear<3>(aliased, out.m, 0);
}

TEST(Mat2Inverse, SucceedsForAnyNonZeroDeterminant) {
    // The determinant is about 1e-30, tiny but still representable in float, so a cut-off such as
    // the one of the 3 x 3 inverse would wrongly refuse it.
    const Mat2 tiny{{{1e-15f, 0}, {0, 1e-15f}}};
    EXPECT_GT(math::Mat2Determinant(tiny), 0);
    Mat2 out;
    ASSERT_TRUE(math::Mat2Inverse(tiny, out));
    // 1e9 is one millionth of the expected 1e15, in keeping with float precision.
    EXPECT_NEAR(out.m[0][0], 1e15, 1e9);
    EXPECT_NEAR(out.m[1][1], 1e15, 1e9);

    const Mat2 m{{{4, 2}, {1, 3}}};
    // 4 * 3 - 2 * 1 = 10.
    EXPECT_EQ(math::Mat2Determinant(m), 10);
    ASSERT_TRUE(math::Mat2Inverse(m, out));
    // The expected elements are multiplied by the reciprocal and not divided by 10, since the two
    // can round differently and the comparison has no tolerance.
    const float r = 1.0f / 10;
    mathtest::ExpectMatNear<2>(out, Mat2{{{3 * r, -2 * r}, {-1 * r, 4 * r}}}.m, 0);
}

TEST(Mat2Inverse, ZeroDeterminantFailsAndLeavesTheOutput) {
    const Mat2 singular{{{2, 4}, {1, 2}}};
    Mat2 out{{{7, 7}, {7, 7}}};
    EXPECT_FALSE(math::Mat2Inverse(singular, out));
    mathtest::ExpectMatNear<2>(out, Mat2{{{7, 7}, {7, 7}}}.m, 0);
}

TEST(Mat3Inverse, RefusesDeterminantsUpTo1em6AndLeavesTheAdjugate) {
    // The determinant is 0.01 * 0.01 * 0.001 = 1e-7, below the limit although the matrix is
    // invertible.
    const Mat3 small{{{0.01f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.001f}}};
    Mat3 out;
    EXPECT_FALSE(math::Mat3Inverse(small, out));
    const Mat3 adjugate{{{0.01f * 0.001f, 0, 0}, {0, 0.01f * 0.001f, 0}, {0, 0, 0.01f * 0.01f}}};
    mathtest::ExpectMatNear<3>(out, adjugate.m, 0);

    // Here it is 0.02 * 0.01 * 0.01 = 2e-6, just above the limit.
    const Mat3 enough{{{0.02f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}}};
    ASSERT_TRUE(math::Mat3Inverse(enough, out));
    const double expected[3][3] = {{50, 0, 0}, {0, 100, 0}, {0, 0, 100}};
    mathtest::ExpectMatNear<3>(out, expected, 1e-3);
}

TEST(Mat3Inverse, InvertsAGeneralMatrix) {
    const Mat3 m{{{2, -1, 0.5f}, {1, 3, -2}, {0.5f, 1, 4}}};
    Mat3 inv, product;
    ASSERT_TRUE(math::Mat3Inverse(m, inv));
    math::Mat3Multiply(product, m, inv);
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mathtest::ExpectMatNear<3>(product, identity, 1e-6);
}

TEST(Mat4Inverse, ReturnsTheDeterminantAndTheInverse) {
    Mat4 inv;
    const float det = math::Mat4Inverse(inv, kGeneral);
    const Mat4d adj = Adjugate(mathtest::ToDouble(kGeneral));
    double expectedDet = 0;
    for (int k = 0; k < 4; ++k) {
        // Expands the determinant along column 0: adj[0][k] is the cofactor of element [k][0].
        expectedDet += kGeneral.m[k][0] * adj[0][k];
    }
    EXPECT_NEAR(det, expectedDet, 1e-5 * std::fabs(expectedDet));
    Mat4d expected = adj;
    for (auto& row : expected) {
        for (double& e : row) {
            e /= expectedDet;
        }
    }
    ExpectNear(inv, expected, 1e-6);
    Mat4 aliased = kGeneral;
    EXPECT_EQ(math::Mat4Inverse(aliased, aliased), det);
    ExpectEqual(aliased, inv);
}

TEST(Mat4Inverse, SingularMatrixReturnsZeroAndLeavesTheAdjugate) {
    // Rank 3: the third row is the sum of the first two.
    const Mat4 singular{{{2, 0, 1, 0}, {0, 3, 0, 1}, {2, 3, 1, 1}, {1, 2, 3, 1}}};
    Mat4 out;
    // The elements are small integers, so the determinant can cancel to exactly 0 with no rounding
    // left over.
    EXPECT_EQ(math::Mat4Inverse(out, singular), 0);
    const Mat4d adj = Adjugate(mathtest::ToDouble(singular));
    ExpectNear(out, adj, 0);
    // Makes sure the expected adjugate is not all zeros, or an output that was merely cleared
    // would pass as well.
    bool nonZero = false;
    for (const auto& row : adj) {
        for (double e : row) {
            nonZero = nonZero || e != 0;
        }
    }
    EXPECT_TRUE(nonZero);
}

TEST(MatrixLayout, TransposeRowAndUpperBlock) {
    Mat4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Each element holds its own position, so a misplaced one shows where it came from:
            // row 2, column 1 holds 9.
            m.m[r][c] = float(4 * r + c);
        }
    }
    Mat4 t;
    math::Mat4Transpose(m, t);
    Mat3 block;
    math::Mat4ToMat3Transposed(m, block);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.m[r][c], float(4 * c + r));
            if (r < 3 && c < 3) {
                EXPECT_EQ(block.m[r][c], float(4 * c + r));
            }
        }
    }
    math::Mat4Transpose(m, m);
    ExpectEqual(m, t);

    Mat3 b3 = block, t3;
    math::Mat3Transpose(b3, t3);
    math::Mat3Transpose(b3, b3);
    mathtest::ExpectMatNear<3>(b3, t3.m, 0);
    Vec3 row{9, 9, 9};
    ExpectEqual(math::Mat3GetRow(t3, row, 2), {8, 9, 10});
    // Row 3 does not exist in a 3 x 3 matrix, and the vector must keep the row read before.
    math::Mat3GetRow(t3, row, 3);
    ExpectEqual(row, {8, 9, 10});
}

TEST(Mat4CameraPosition, RecoversTheEyeOfAViewMatrix) {
    const Vec3 eye{3, 4, -5};
    Mat4 view;
    math::MatrixLookAtLH(view, eye, {0, 1, 2}, {0, 1, 0});
    Vec3 position;
    ExpectNear(math::Mat4CameraPosition(view, position), eye, 1e-5);

    // The inverse of a camera placed by a rotation and a translation.
    math::Quat q;
    math::QuatFromAxisAngle(q, {1, -2, 0.5f}, 2.0f);
    Mat4 world, inverse;
    math::MatrixAffineTransformation(world, 1, q, {-7, 0.5f, 12});
    // The inverse of the camera's placement serves as a view matrix, so the position read from it
    // must be the translation put in above.
    ASSERT_TRUE(math::MatrixInverse(inverse, world));
    ExpectNear(math::Mat4CameraPosition(inverse, position), {-7, 0.5f, 12}, 1e-5);
}

} // namespace
