#pragma once
// The engine's vector, quaternion, matrix and bounding-sphere types.
//
// Coordinates are left-handed: x to the right, y up, z forward. Vectors are rows, so a transform is applied as
// v * M, a 4x4 matrix carries its translation in its last row, and in A * B the A happens first. Storage is row
// by row: m[r][c] is float 4r + c (3r + c for 3x3). Angles are in radians; every component is a 32-bit float.
// Each type is a plain float array, so a Mat4 goes to the graphics layer as its sixteen floats, unconverted.
namespace math {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Vector part first, scalar last; identity (0, 0, 0, 1).
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

struct Mat2 {
    float m[2][2] = {{1, 0}, {0, 1}};
};

struct Mat3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// A plane a*x + b*y + c*z + d = 0.
struct Plane {
    float a = 0, b = 0, c = 0, d = 0;
};

struct BoundingSphere {
    Vec3 centre;
    float radius = 0;

    BoundingSphere() = default;
    constexpr BoundingSphere(const Vec3& c, float r) : centre(c), radius(r) {}

    // Grows this sphere in place so that it also encloses other. The result is the smallest sphere around both
    // unless one already contains the other, in which case the larger is kept as it is.
    void Merge(const BoundingSphere& other);
    // Local sphere to world sphere: centre = (centre * rotation) * scale + position, radius = radius * scale.
    void TransformByMat3(const Mat3& rotation, const Vec3& position, float scale);
    // As TransformByMat3 with the rotation matrix of q.
    void Transform(const Quat& q, const Vec3& position, float scale);
};

static_assert(sizeof(Vec3) == 12 && sizeof(Quat) == 16 && sizeof(Mat3) == 36 && sizeof(Mat4) == 64);

} // namespace math
