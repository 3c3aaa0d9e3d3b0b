/*
 * Checks the left-handed look-at, orthographic and off-centre perspective matrices by transforming
 * points whose images are known beforehand. The look-at tests send the eye and the target through
 * the view matrix, and the projection tests send corners of the viewing volume through theirs.
 * Vectors are rows here, so the camera axes sit in the columns of the view matrix.
 */
#include "math/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/transform.h"
#include "math/vector.h"
#include "mathexpect.h"

namespace {

using math::Mat4;
using math::Vec3;
using mathtest::ExpectNear;

struct LookAtCase {
    const char* name;
    Vec3 eye, at, up;
};

TEST(MatrixLookAtLH, PutsTheEyeAtTheOriginAndTheTargetOnPlusZ) {
    const LookAtCase cases[] = {
        {"shadow light above", {10, 50, -20}, {0, 2, 5}, {0, 1, 0}},
        {"level", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"looking back, up not unit", {3, -1, 4}, {3, -1, -6}, {0, 5, 0}},
        {"oblique up", {-4, 2, 1}, {6, -3, 2}, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 view;
        math::MatrixLookAtLH(view, c.eye, c.at, c.up);
        Vec3 p;
        ExpectNear(math::Vec3TransformCoord(p, c.eye, view), {0, 0, 0}, 1e-5);
        Vec3 along;
        math::Vec3Subtract(along, c.at, c.eye);
        // The target keeps its distance from the eye: in the case looking back, (3, -1, 4) to (3,
        // -1, -6) is 10 long, so it lands on (0, 0, 10).
        ExpectNear(math::Vec3TransformCoord(p, c.at, view), {0, 0, math::Vec3Length(along)}, 1e-5);
        // Up stays up: the eye moved along up lands on +y (in the plane of view direction and up).
        Vec3 above;
        math::Vec3Add(above, c.eye, c.up);
        math::Vec3TransformCoord(p, above, view);
        EXPECT_NEAR(p.x, 0, 1e-5);
        // Only the sign is fixed, since up need be neither unit nor square to the view: up = (0,
        // 5, 0) with a level view gives y = 5.
        EXPECT_GT(p.y, 0);
        // The rotation block is orthonormal.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const float dot =
                    view.m[0][i] * view.m[0][j] + view.m[1][i] * view.m[1][j] + view.m[2][i] * view.m[2][j];
                EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-6);
            }
        }
    }
}

TEST(MatrixLookAtLH, UpAlongTheViewDirectionStaysFinite) {
    Mat4 view;
    // The view direction is exactly opposite to up, so their cross product is zero and normalising
    // it unguarded would give NaN.
    math::MatrixLookAtLH(view, {0, 10, 0}, {0, 0, 0}, {0, 1, 0});
    for (const auto& row : view.m) {
        for (float e : row) {
            EXPECT_TRUE(std::isfinite(e));
        }
    }
    Vec3 p;
    ExpectNear(math::Vec3TransformCoord(p, {0, 0, 0}, view), {0, 0, 10}, 1e-5);
}

TEST(MatrixOrthoLH, MapsTheBoxToClipSpace) {
    const float width = 40, height = 30, zn = 1, zf = 200;
    Mat4 projection;
    math::MatrixOrthoLH(projection, width, height, zn, zf);
    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
            Vec3 p;
            ExpectNear(math::Vec3TransformCoord(p, {sx * width / 2, sy * height / 2, zn}, projection), {sx, sy, 0},
                       1e-6);
            ExpectNear(math::Vec3TransformCoord(p, {sx * width / 2, sy * height / 2, zf}, projection), {sx, sy, 1},
                       1e-6);
        }
    }
}

TEST(MatrixPerspectiveOffCenterLH, MapsTheFrustumCornersToClipSpace) {
    const float left = -0.75f, right = 3.25f, bottom = -0.7f, top = 2.3f, zn = 1, zf = 100;
    Mat4 projection;
    math::MatrixPerspectiveOffCenterLH(projection, left, right, bottom, top, zn, zf);
    for (float z : {zn, zf}) {
        // The frustum widens with depth: at z = 100, k is 100 and the lower left corner lies at
        // (-75, -70, 100).
        const float k = z / zn;
        Vec3 p;
        ExpectNear(math::Vec3TransformCoord(p, {left * k, bottom * k, z}, projection), {-1, -1, z == zn ? 0.0f : 1.0f},
                   1e-5);
        ExpectNear(math::Vec3TransformCoord(p, {right * k, top * k, z}, projection), {1, 1, z == zn ? 0.0f : 1.0f},
                   1e-5);
    }
    // w is the view-space depth.
    math::Vec4 h;
    math::Vec4Transform(h, {0.3f, -0.2f, 7, 1}, projection);
    EXPECT_EQ(h.w, 7);
}

} // namespace
