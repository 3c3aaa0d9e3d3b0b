#include "render/viewfrustum.h"

#include "math/plane.h"

namespace render {
namespace {

math::Plane Column(const math::Mat4& m, int c) { return math::Plane{m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]}; }

math::Plane Combine(const math::Plane& a, float sa, const math::Plane& b, float sb) {
    return math::Plane{a.a * sa + b.a * sb, a.b * sa + b.b * sb, a.c * sa + b.c * sb, a.d * sa + b.d * sb};
}

} // namespace

void ViewFrustum::FromMatrix(const math::Mat4& viewProjection, bool normalise) {
    const math::Plane x = Column(viewProjection, 0);
    const math::Plane y = Column(viewProjection, 1);
    const math::Plane z = Column(viewProjection, 2);
    const math::Plane w = Column(viewProjection, 3);
    // Inside is 0 <= z <= w, -w <= x <= w and -w <= y <= w; each plane is the violated inequality, so that a
    // positive value means outside.
    planes[Near] = Combine(z, -1, w, 0);
    planes[Far] = Combine(z, 1, w, -1);
    planes[Left] = Combine(x, -1, w, -1);
    planes[Right] = Combine(x, 1, w, -1);
    planes[Top] = Combine(y, 1, w, -1);
    planes[Bottom] = Combine(y, -1, w, -1);
    if (normalise)
        for (math::Plane& p : planes)
            math::PlaneNormalize(p, p);
}

void ViewFrustum::SetFarPlane(const math::Mat4& view, float distance) {
    // Outside is forward . x - forward . eye > distance; the view's third column is (forward, -forward . eye).
    const math::Plane far{view.m[0][2], view.m[1][2], view.m[2][2], view.m[3][2] - distance};
    math::PlaneNormalize(planes[Far], far);
}

bool ViewFrustum::IsSphereOutside(const math::Vec3& centre, float radius) const {
    for (const math::Plane& p : planes)
        if (p.a * centre.x + p.b * centre.y + p.c * centre.z + p.d - radius > 0)
            return true;
    return false;
}

} // namespace render
