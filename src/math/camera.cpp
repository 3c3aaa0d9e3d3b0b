/*
 * Builds the view matrix from three perpendicular axes and the projections directly from their
 * extents. The projections check nothing: opposite planes must differ, or a division by zero
 * results.
 */
#include "math/camera.h"

#include "math/vector.h"

namespace math {

namespace {

// Unit length, or the zero vector when v has no length.
Vec3 Direction(const Vec3& v) {
    const float length = Vec3Length(v);
    // Avoids 0 / 0, which would spread NaN through the view matrix.
    if (length == 0) {
        return Vec3{};
    }
    Vec3 out;
    return Vec3DivideScalar(out, v, length);
}

} // namespace

Mat4& MatrixLookAtLH(Mat4& out, const Vec3& eye, const Vec3& at, const Vec3& up) {
    Vec3 forward;
    forward = Direction(Vec3Subtract(forward, at, eye));
    Vec3 right;
    right = Direction(Vec3Cross(up, right, forward));
    Vec3 top;
    // Needs no normalising: forward and right are perpendicular unit vectors, or one is zero and
    // so is top.
    Vec3Cross(forward, top, right);
    out = Mat4{{{right.x, top.x, forward.x, 0},
                {right.y, top.y, forward.y, 0},
                {right.z, top.z, forward.z, 0},
                {-Vec3Dot(right, eye), -Vec3Dot(top, eye), -Vec3Dot(forward, eye), 1}}};
    return out;
}

Mat4& MatrixOrthoLH(Mat4& out, float width, float height, float zn, float zf) {
    // With zn 1 and zf 5, depth is z / 4 - 1 / 4: 1 gives 0, 5 gives 1.
    out = Mat4{{{2 / width, 0, 0, 0}, {0, 2 / height, 0, 0}, {0, 0, 1 / (zf - zn), 0}, {0, 0, zn / (zn - zf), 1}}};
    return out;
}

Mat4& MatrixPerspectiveOffCenterLH(Mat4& out, float left, float right, float bottom, float top, float zn, float zf) {
    out = Mat4{{{2 * zn / (right - left), 0, 0, 0},
                {0, 2 * zn / (top - bottom), 0, 0},
                {(left + right) / (left - right), (top + bottom) / (bottom - top), zf / (zf - zn), 1},
                {0, 0, zn * zf / (zn - zf), 0}}};
    return out;
}

} // namespace math
