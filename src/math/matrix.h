#pragma once
// 2 x 2, 3 x 3 and 4 x 4 matrix operations in the engine's row-vector convention (v * M, translation in the
// fourth row). Each writes into the caller's output and returns it, unless it returns a result of its own.
// Aliasing is allowed: every input is read in full before the output is touched, so `out` may be `a` or `b`.
//
// Operand order matters: Mat3Multiply and Mat4Multiply (out, a, b) yield b * a, so v * out = (v * b) * a. The
// draw passes call Mat4Multiply (out, projection, view) to get view * projection. For "a applied first" with the
// operands in that order use MatrixMultiply (math/transform.h).
#include "math/types.h"

namespace math {

inline float Mat2Determinant(const Mat2& m) {
    return m.m[0][0] * m.m[1][1] - m.m[1][0] * m.m[0][1];
}

// False, with out untouched, only when the determinant is exactly 0: tiny determinants still invert.
bool Mat2Inverse(const Mat2& m, Mat2& out);

Mat3& Mat3Transpose(const Mat3& m, Mat3& out);

// Row i (0..2) of m; any other i leaves out untouched.
Vec3& Mat3GetRow(const Mat3& m, Vec3& out, int i);

// b * a: a row vector is turned by b, then by a.
inline Mat3& Mat3Multiply(Mat3& out, const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) {
            r.m[i][c] = b.m[i][0] * a.m[0][c] + b.m[i][1] * a.m[1][c] + b.m[i][2] * a.m[2][c];
        }
    }
    out = r;
    return out;
}

// False when |determinant| <= 1e-6; out then holds the unscaled adjugate. Near-singular matrices are refused
// so that callers never scale by a huge reciprocal.
bool Mat3Inverse(const Mat3& m, Mat3& out);

Mat4& Mat4Transpose(const Mat4& m, Mat4& out);

// The upper-left 3 x 3 block, transposed. Callers use it as the rotation's inverse, which holds only while the
// block carries no scale or shear.
Mat3& Mat4ToMat3Transposed(const Mat4& m, Mat3& out);

// b * a, as for Mat3Multiply.
inline Mat4& Mat4Multiply(Mat4& out, const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 4; ++c) {
            r.m[i][c] = b.m[i][0] * a.m[0][c] + b.m[i][1] * a.m[1][c] + b.m[i][2] * a.m[2][c] + b.m[i][3] * a.m[3][c];
        }
    }
    out = r;
    return out;
}

// Writes the inverse of m into out and returns the determinant. When the determinant is exactly 0, out holds
// the unscaled adjugate instead.
float Mat4Inverse(Mat4& out, const Mat4& m);

// Where the camera sits in world space, recovered from a view matrix with an orthonormal rotation block: -t * R^T,
// with t the translation row and R that block.
Vec3& Mat4CameraPosition(const Mat4& view, Vec3& out);

} // namespace math
