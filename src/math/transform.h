#pragma once
// General 4 x 4 transforms in the row-vector convention: products with the first operand applied first, the
// transpose and the general inverse, rotation and affine matrices, and point, normal and 4-vector transforms.
// Each writes into the caller's output and returns it; inputs are read first, so the output may alias them.
#include "math/matrix.h"
#include "math/types.h"

namespace math {

// a * b: a applied first, then b.
inline Mat4& MatrixMultiply(Mat4& out, const Mat4& a, const Mat4& b) {
    return Mat4Multiply(out, b, a);
}

inline Mat4& MatrixTranspose(Mat4& out, const Mat4& m) {
    return Mat4Transpose(m, out);
}

// The inverse of m. False, with out untouched, when m is singular (determinant exactly 0). The determinant is
// stored through determinant when that is not null, whether or not the inverse exists.
bool MatrixInverse(Mat4& out, const Mat4& m, float* determinant = nullptr);

// R(q) in the upper-left block, no translation.
Mat4& MatrixRotationQuaternion(Mat4& out, const Quat& q);

// Uniform scaling, then the rotation q (about the origin), then the translation: S * R(q) * T.
Mat4& MatrixAffineTransformation(Mat4& out, float scaling, const Quat& rotation, const Vec3& translation);

// v * M for a full 4-vector.
Vec4& Vec4Transform(Vec4& out, const Vec4& v, const Mat4& m);

// The point (v, 1) * M, divided by the resulting w.
Vec3& Vec3TransformCoord(Vec3& out, const Vec3& v, const Mat4& m);

// The direction (v, 0) * M: the upper-left block only, no translation.
Vec3& Vec3TransformNormal(Vec3& out, const Vec3& v, const Mat4& m);

} // namespace math
