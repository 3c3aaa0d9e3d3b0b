/*
 * Inverts 4 x 4 matrices, builds affine ones from quaternions and applies them to vectors. Point
 * and direction transforms both go through Vec4Transform and differ in the w they feed it.
 */
#include "math/transform.h"

#include "math/quaternion.h"

namespace math {

// Works in a local because Mat4Inverse writes the adjugate when the determinant is 0, and out must
// stay untouched then.
bool MatrixInverse(Mat4& out, const Mat4& m, float* determinant) {
    Mat4 inverse;
    const float det = Mat4Inverse(inverse, m);
    if (determinant) {
        *determinant = det;
    }
    if (det == 0) {
        return false;
    }
    out = inverse;
    return true;
}

Mat4& MatrixRotationQuaternion(Mat4& out, const Quat& q) {
    return MatrixAffineTransformation(out, 1.0f, q, Vec3{});
}

Mat4& MatrixAffineTransformation(Mat4& out, float scaling, const Quat& rotation, const Vec3& translation) {
    Mat3 r;
    QuatRotationMatrix(rotation, r);
    Mat4 t;
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) {
            t.m[i][c] = r.m[i][c] * scaling;
        }
        // The fourth column ends up as (0, 0, 0, 1), so a point keeps w = 1 and the division in
        // Vec3TransformCoord leaves it unchanged.
        t.m[i][3] = 0;
    }
    t.m[3][0] = translation.x;
    t.m[3][1] = translation.y;
    t.m[3][2] = translation.z;
    t.m[3][3] = 1;
    out = t;
    return out;
}

Vec4& Vec4Transform(Vec4& out, const Vec4& v, const Mat4& m) {
    Vec4 r;
    float* dst = &r.x;
    for (int c = 0; c < 4; ++c) {
        dst[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + v.w * m.m[3][c];
    }
    out = r;
    return out;
}

Vec3& Vec3TransformCoord(Vec3& out, const Vec3& v, const Mat4& m) {
    Vec4 h;
    Vec4Transform(h, Vec4{v.x, v.y, v.z, 1}, m);
    out = Vec3{h.x / h.w, h.y / h.w, h.z / h.w};
    return out;
}

Vec3& Vec3TransformNormal(Vec3& out, const Vec3& v, const Mat4& m) {
    Vec4 h;
    Vec4Transform(h, Vec4{v.x, v.y, v.z, 0}, m);
    out = Vec3{h.x, h.y, h.z};
    return out;
}

} // namespace math
