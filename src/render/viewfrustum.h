#pragma once
// ViewFrustum: the six planes a camera culls against, in the order near, far, left, right, top, bottom. Normals
// face away from the visible volume: a positive a*x + b*y + c*z + d puts a point outside, and a sphere is outside
// once that value is larger than its radius. The world's camera derives from it; the scene visits test against
// the frame's frustum.
#include "math/types.h"

namespace render {

class ViewFrustum {
public:
    enum PlaneIndex { Near = 0, Far, Left, Right, Top, Bottom, PlaneCount };

    virtual ~ViewFrustum() = default;

    // Rebuilds the planes from a view-projection matrix in Direct3D's clip conventions (x and y in -w..w, z in
    // 0..w); with normalise set every plane is scaled to a unit normal, so the tests measure world distances.
    void FromMatrix(const math::Mat4& viewProjection, bool normalise);

    // True when the sphere lies wholly outside one of the planes, tested in plane order.
    bool IsSphereOutside(const math::Vec3& centre, float radius) const;

    math::Plane planes[PlaneCount];
};

} // namespace render
