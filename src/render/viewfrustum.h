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

    // Sets the far plane, with a unit normal, at the distance along the forward axis of a view matrix (its third
    // column). The matrix's own far plane, its third column less its fourth, is the projection's f / (f - n) less 1
    // times the forward axis: once the far plane lies some ten million times farther than the near one that
    // rounds to 0 and the plane keeps no normal, and well before it the normal loses most of its bits.
    void SetFarPlane(const math::Mat4& view, float distance);

    // True when the sphere lies wholly outside one of the planes, tested in plane order.
    bool IsSphereOutside(const math::Vec3& centre, float radius) const;

    math::Plane planes[PlaneCount];
};

} // namespace render
