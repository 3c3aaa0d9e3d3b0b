/*
 * Checks how bounding spheres are merged and how they are turned, scaled and moved. Merge changes
 * the sphere it is called on, so the tests work on copies. The transform test takes one sphere
 * through a written matrix, a quaternion and that quaternion's matrix, and compares the centres.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math/quaternion.h"
#include "math/types.h"
#include "mathexpect.h"

namespace {

using math::BoundingSphere;
using math::Vec3;
using mathtest::ExpectEqual;
using mathtest::ExpectNear;

struct MergeCase {
    const char* name;
    BoundingSphere s, other, expected;
};

// Separate spheres give half of distance plus both radii, and the centre moves from s towards
// other by the growth in radius. For "different sizes" that is (4 + 1 + 3) / 2 = 4, and a move of
// 4 - 1 = 3.
TEST(BoundingSphereMerge, KeepsTheContainerOrGrowsAroundBoth) {
    const MergeCase cases[] = {
        {"other contains s", {{0, 0, 0}, 1}, {{0, 0, 0}, 3}, {{0, 0, 0}, 3}},
        {"other contains s off centre", {{1, 0, 0}, 1}, {{0, 0.5f, 0}, 3}, {{0, 0.5f, 0}, 3}},
        {"s contains other", {{1, 2, 3}, 5}, {{2, 2, 3}, 1}, {{1, 2, 3}, 5}},
        {"equal spheres", {{1, 2, 3}, 2}, {{1, 2, 3}, 2}, {{1, 2, 3}, 2}},
        {"side by side", {{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
        {"different sizes", {{0, 0, 0}, 1}, {{0, 4, 0}, 3}, {{0, 3, 0}, 4}},
        // Centres too close to give a direction: the first centre stays; 2 + 1e-7 rounds to 2 in floats.
        {"centres 1e-7 apart", {{0, 0, 0}, 1}, {{1e-7f, 0, 0}, 1}, {{0, 0, 0}, 1 + 0.5e-7f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundingSphere s = c.s;
        s.Merge(c.other);
        ExpectEqual(s.centre, c.expected.centre);
        // Compared without tolerance: 1 + 0.5e-7f is itself 1 as a float, so the last case expects
        // no growth.
        EXPECT_EQ(s.radius, c.expected.radius);
    }
}

TEST(BoundingSphereMerge, ResultEnclosesBothSpheres) {
    const BoundingSphere a{{1, -2, 0.5f}, 1.5f}, b{{-3, 4, 2}, 0.75f};
    BoundingSphere s = a;
    s.Merge(b);
    for (const BoundingSphere& part : {a, b}) {
        const float dx = part.centre.x - s.centre.x, dy = part.centre.y - s.centre.y, dz = part.centre.z - s.centre.z;
        // A sphere lies inside when centre distance plus its radius is at most the outer radius;
        // both touch it, so rounding needs the small factor.
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz) + part.radius, s.radius * (1 + 1e-6f));
    }
    // The smallest such sphere: both spheres touch it.
    EXPECT_NEAR(s.radius, (std::sqrt(16.0f + 36.0f + 2.25f) + 1.5f + 0.75f) / 2, 1e-5);
}

TEST(BoundingSphereTransform, TurnsScalesThenMoves) {
    // A quarter turn about y takes x to -z.
    const math::Mat3 quarterY{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    BoundingSphere s{{1, 2, 3}, 0.5f};
    s.TransformByMat3(quarterY, {10, 20, 30}, 2);
    // The turn makes (1, 2, 3) into (3, 2, -1); doubled and moved, that is (16, 24, 28).
    ExpectEqual(s.centre, {3 * 2 + 10, 2 * 2 + 20, -1 * 2 + 30});
    EXPECT_EQ(s.radius, 1);

    math::Quat q;
    math::QuatFromAxisAngle(q, {0, 1, 0}, std::numbers::pi_v<float> / 2);
    BoundingSphere byQuat{{1, 2, 3}, 0.5f};
    byQuat.Transform(q, {10, 20, 30}, 2);
    ExpectNear(byQuat.centre, s.centre, 1e-5);
    EXPECT_EQ(byQuat.radius, 1);

    math::Mat3 r;
    math::QuatRotationMatrix(q, r);
    BoundingSphere byMatrix{{1, 2, 3}, 0.5f};
    byMatrix.TransformByMat3(r, {10, 20, 30}, 2);
    ExpectEqual(byQuat.centre, byMatrix.centre);
}

} // namespace
