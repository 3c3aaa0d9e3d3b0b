#include <cmath>

#include "math/quaternion.h"
#include "math/types.h"
#include "math/vector.h"

namespace math {

void BoundingSphere::Merge(const BoundingSphere& other) {
    Vec3 between;
    Vec3Subtract(between, other.centre, centre);
    const float d2 = Vec3Dot(between, between);
    const float diff = other.radius - radius;
    if (diff * diff >= d2) {
        // One sphere lies inside the other: keep the larger as it is.
        if (diff >= 0) {
            *this = other;
        }
        return;
    }
    const float d = std::sqrt(d2);
    // Centres closer than this give no usable direction; the first centre is kept.
    if (d > 1e-6f) {
        Vec3 towards;
        Vec3Subtract(towards, centre, other.centre);
        Vec3Scale(towards, towards, (d - diff) / (2 * d));
        Vec3Add(centre, other.centre, towards);
    }
    radius = (radius + other.radius + d) * 0.5f;
}

void BoundingSphere::TransformByMat3(const Mat3& rotation, const Vec3& position, float scale) {
    Vec3 turned;
    Vec3MulMat3(turned, rotation, centre);
    Vec3Scale(turned, turned, scale);
    Vec3Add(centre, turned, position);
    radius *= scale;
}

void BoundingSphere::Transform(const Quat& q, const Vec3& position, float scale) {
    Mat3 rotation;
    QuatRotationMatrix(q, rotation);
    TransformByMat3(rotation, position, scale);
}

} // namespace math
