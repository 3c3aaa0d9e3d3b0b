// The frustum planes taken from a view-projection matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "math/camera.h"
#include "math/transform.h"
#include "render/viewfrustum.h"

namespace {

// A camera at (0, 0, -10) looking along +z with a 90 degree field of view both ways, depth 1..100.
render::ViewFrustum MakeFrustum(bool normalise) {
    math::Mat4 view, projection, viewProjection;
    // The eye is 10 behind the origin, so a point at world z is z + 10 ahead of it.
    math::MatrixLookAtLH(view, math::Vec3{0, 0, -10}, math::Vec3{0, 0, 0}, math::Vec3{0, 1, 0});
    // The window reaches 1 to each side at distance 1, which makes 45 degrees either way: at any
    // depth the view is as wide to each side as it is deep.
    math::MatrixPerspectiveOffCenterLH(projection, -1, 1, -1, 1, 1, 100);
    math::MatrixMultiply(viewProjection, view, projection);
    render::ViewFrustum frustum;
    frustum.FromMatrix(viewProjection, normalise);
    return frustum;
}

TEST(ViewFrustum, PlanesFaceOutOfTheViewInTheirOrder) {
    const render::ViewFrustum f = MakeFrustum(true);
    // The far plane is at z = 90, so 91 is just beyond it. At z = 10 the depth is 20 and the view
    // ends 20 to each side, so 30 is outside.
    struct Case {
        int plane;
        math::Vec3 outsidePoint;
    } cases[] = {
        {render::ViewFrustum::Near, {0, 0, -10.5f}}, {render::ViewFrustum::Far, {0, 0, 91}},
        {render::ViewFrustum::Left, {-30, 0, 10}},   {render::ViewFrustum::Right, {30, 0, 10}},
        {render::ViewFrustum::Top, {0, 30, 10}},     {render::ViewFrustum::Bottom, {0, -30, 10}},
    };
    for (const Case& c : cases) {
        const math::Plane& p = f.planes[c.plane];
        const math::Vec3& v = c.outsidePoint;
        // A positive result means the outer side of the plane.
        EXPECT_GT(p.a * v.x + p.b * v.y + p.c * v.z + p.d, 0) << c.plane;
        EXPECT_NEAR(std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c), 1.0, 1e-5) << c.plane;
    }
    // Normalised planes give distances: the near plane lies 1 unit ahead of the eye.
    EXPECT_NEAR(f.planes[render::ViewFrustum::Near].d, -9.0, 1e-4);
}

TEST(ViewFrustum, SpheresAreOutsideOnlyWhenWhollyBeyondAPlane) {
    const render::ViewFrustum f = MakeFrustum(true);
    EXPECT_FALSE(f.IsSphereOutside(math::Vec3{0, 0, 0}, 0));
    // The centre is 11 beyond the near plane at z = -9: a radius of 5 does not reach back, 15
    // does.
    EXPECT_TRUE(f.IsSphereOutside(math::Vec3{0, 0, -20}, 5));
    EXPECT_FALSE(f.IsSphereOutside(math::Vec3{0, 0, -20}, 15));
    // The right plane slants at 45 degrees, so the centre is 10 / sqrt(2), about 7.07, beyond it.
    EXPECT_TRUE(f.IsSphereOutside(math::Vec3{30, 0, 10}, 1));
    EXPECT_FALSE(f.IsSphereOutside(math::Vec3{30, 0, 10}, 15));
}

TEST(ViewFrustum, WithoutNormalisingThePlanesKeepTheMatrixScale) {
    const render::ViewFrustum raw = MakeFrustum(false);
    const render::ViewFrustum unit = MakeFrustum(true);
    const math::Plane& r = raw.planes[render::ViewFrustum::Left];
    const math::Plane& u = unit.planes[render::ViewFrustum::Left];
    const float length = std::sqrt(r.a * r.a + r.b * r.b + r.c * r.c);
    // The raw normal has length sqrt(2), about 1.41, so it differs clearly from a unit one.
    EXPECT_GT(std::fabs(length - 1.0f), 0.1f);
    // Dividing the offset by that length gives the normalised one: -10 / 1.41 is about -7.07.
    EXPECT_NEAR(r.d / length, u.d, 1e-5);
}

} // namespace
