#pragma once
// The camera matrices of a left-handed world in the row-vector convention: the view of an eye looking at a point,
// and the projections to Direct3D clip space (x and y in -1..1, z in 0..1). Each writes into the caller's
// output and returns it.
#include "math/types.h"

namespace math {

// The view from eye towards at with up as the rough up direction: eye maps to the origin and at onto +z. A
// degenerate frame (eye equal to at, or up along the view direction) gives zero axes, never non-finite values.
Mat4& MatrixLookAtLH(Mat4& out, const Vec3& eye, const Vec3& at, const Vec3& up);

// Orthographic projection of a width x height box centred on the view axis, depth zn..zf mapped to 0..1.
Mat4& MatrixOrthoLH(Mat4& out, float width, float height, float zn, float zf);

// Perspective projection whose near plane spans left..right and bottom..top at distance zn; depth zn..zf maps
// to 0..1 after the divide by w (which is the view-space z).
Mat4& MatrixPerspectiveOffCenterLH(Mat4& out, float left, float right, float bottom, float top, float zn, float zf);

} // namespace math
