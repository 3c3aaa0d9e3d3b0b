// The camera: its start state, projections, axes and view matrix, the frustum, the field of view, the shake
// and the return of the turn offsets.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

#include "app/classes.h"
#include "core/random.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "platform/gfx/nulldevice.h"
#include "render/classes.h"
#include "render/renderdevice.h"
#include "support/scenefixture.h"
#include "world/scene.h"
#include "world/viewer.h"

namespace {

using world::CViewer;

class ViewerTest : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
    }
    void SetUp() override {
        SceneTest::SetUp();
        Make<world::CScene>("cscene", "/gfx/scene");
        camera = Make<CViewer>("cviewer", "/gfx/scene/viewer_000");
    }

    // The render device on the null graphics device, made for a window of that size.
    void Screen(int width, int height) {
        if (render::GetRenderDevice() == nullptr) {
            Ok("create cconfiginfo /sys/cfginfo");
            Ok("create crenderdev /sys/renderdev");
            render::GetRenderDevice()->UseGfxDevice(std::make_unique<platform::gfx::NullGfxDevice>(platform::gfx::NullGfxDevice::Recording::On));
        }
        ASSERT_TRUE(render::GetRenderDevice()->Init(nullptr, width, height, 0));
    }

    static void ExpectOrthonormal(const CViewer* c) {
        EXPECT_NEAR(math::Vec3Length(c->forward), 1, 1e-5);
        EXPECT_NEAR(math::Vec3Length(c->up), 1, 1e-5);
        EXPECT_NEAR(math::Vec3Length(c->right), 1, 1e-5);
        EXPECT_NEAR(math::Vec3Dot(c->forward, c->up), 0, 1e-5);
        EXPECT_NEAR(math::Vec3Dot(c->forward, c->right), 0, 1e-5);
        EXPECT_NEAR(math::Vec3Dot(c->up, c->right), 0, 1e-5);
    }

    CViewer* camera = nullptr;
};

TEST_F(ViewerTest, ANewCameraLooksAlongZInTheObserverMode) {
    EXPECT_EQ(camera->forward.z, 1.0f);
    EXPECT_EQ(camera->right.x, 1.0f);
    EXPECT_EQ(camera->up.y, 1.0f);
    EXPECT_EQ(camera->fovX, 1.2f);
    EXPECT_EQ(camera->nearPlane, 5.0f);
    EXPECT_EQ(camera->farPlane, 7680.0f);
    EXPECT_EQ(camera->viewMode, world::ViewObserver);
    EXPECT_EQ(camera->lookPoint.z, 500.0f);
    EXPECT_EQ(camera->GetTarget(), nullptr);
    EXPECT_TRUE(camera->WantsUpdate());
}

// Any view distance whose far plane (64 times out) is a float is taken, and the camera's projections, the sky's a
// hundred times farther, and its frustum stay numbers; one whose far plane is none is refused and changes nothing.
// The far plane faces along the view however far out it lies (the projection's f / (f - n) is 1 from some ten
// million times the near plane on): what lies beyond it is outside, what lies short of it is not.
TEST_F(ViewerTest, AFarPlaneAnywhereInTheFloatRangeKeepsTheProjectionsNumbers) {
    Screen(800, 600);
    camera->SetPosition({300, 200, -100});
    camera->LookAt({0, 0, 1000});
    for (const float distance : {120.0f, 1e5f, 3e6f, 1e7f, 1e15f, 1e16f, 1e30f, FLT_MAX / 64}) {
        SCOPED_TRACE(distance);
        std::ostringstream command;
        command << "/gfx/scene/viewer_000.setviewdist " << std::setprecision(9) << distance;
        Ok(command.str());
        EXPECT_EQ(camera->ViewDistance(), distance);
        EXPECT_EQ(camera->farPlane, distance * 64);
        camera->UpdateCamera(0.02f);
        math::Mat4 sky;
        camera->BuildSkyProjection(sky);
        for (const math::Mat4* m : {&camera->projection, &sky, &camera->viewProjection})
            for (const auto& row : m->m)
                for (const float v : row)
                    EXPECT_TRUE(std::isfinite(v));
        if (distance >= 1e15f) {
            EXPECT_FLOAT_EQ(sky.m[2][2], 1.0f);
            EXPECT_FLOAT_EQ(sky.m[3][2], -5.0f);
        }
        for (const math::Plane& p : camera->planes)
            EXPECT_TRUE(std::isfinite(p.a) && std::isfinite(p.b) && std::isfinite(p.c) && std::isfinite(p.d));
        EXPECT_FALSE(camera->IsSphereOutside({0, 0, 1000}, 1)) << "a point ahead is in view";
        const math::Plane& far = camera->planes[render::ViewFrustum::Far];
        EXPECT_FLOAT_EQ(far.a, camera->forward.x);
        EXPECT_FLOAT_EQ(far.b, camera->forward.y);
        EXPECT_FLOAT_EQ(far.c, camera->forward.z);
        const auto ahead = [&](float t) { return camera->GetPosition() + camera->forward * t; };
        EXPECT_FALSE(camera->IsSphereOutside(ahead(camera->farPlane * 0.99f), 0)) << "short of the far plane";
        if (std::isfinite(camera->farPlane * 1.01f)) {
            EXPECT_TRUE(camera->IsSphereOutside(ahead(camera->farPlane * 1.01f), 0)) << "beyond the far plane";
        }
    }
    for (const char* beyond : {"1e37", "inf", "-inf"})
        EXPECT_NE(Err(std::string("/gfx/scene/viewer_000.setviewdist ") + beyond).find("value out of range."),
                  std::string::npos);
    EXPECT_EQ(camera->ViewDistance(), FLT_MAX / 64);
}

TEST_F(ViewerTest, ProjectionAt800By600) {
    Screen(800, 600);
    camera->BuildProjection();
    const math::Mat4& p = camera->projection;
    EXPECT_NEAR(p.m[0][0], 1.4617, 1e-4);
    EXPECT_NEAR(p.m[1][1], 1.9490, 1e-4);
    EXPECT_FLOAT_EQ(p.m[2][2], 7680.0f / 7675.0f);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -5.0f * 7680.0f / 7675.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);

    math::Mat4 sky;
    camera->BuildSkyProjection(sky);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!((r == 2 || r == 3) && c == 2)) {
                EXPECT_EQ(sky.m[r][c], p.m[r][c]) << r << c;
            }
        }
    }
    EXPECT_FLOAT_EQ(sky.m[2][2], 768000.0f / 767995.0f);
    EXPECT_FLOAT_EQ(sky.m[3][2], -5.0f * 768000.0f / 767995.0f);

    // A wide screen narrows the vertical extent; without a device the screen counts as 800 x 600.
    Screen(1600, 600);
    EXPECT_FLOAT_EQ(world::AspectRatio(), 1600.0f / 600.0f);
    camera->BuildProjection();
    EXPECT_NEAR(camera->projection.m[1][1], 1.4617 * 1600 / 600, 1e-3);
    objects().DeleteObject("/sys/renderdev");
    EXPECT_FLOAT_EQ(world::AspectRatio(), 800.0f / 600.0f);
}

TEST_F(ViewerTest, TheFrustumFollowsTheCamera) {
    struct Case {
        math::Vec3 point;
        float radius;
        bool outside;
    } cases[] = {
        {{0, 0, 100}, 0, false},  {{0, 0, -100}, 0, true},  {{0, 0, 8000}, 0, true}, {{0, 0, 8000}, 400, false},
        {{500, 0, 100}, 0, true}, {{0, 200, 100}, 0, true}, {{0, 0, 2}, 0, true},    {{0, 0, 2}, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera->IsSphereOutside(c.point, c.radius), c.outside)
            << c.point.x << " " << c.point.y << " " << c.point.z;

    // Turned a quarter about y (forward onto +x) and moved, the camera sees along +x.
    math::Quat q;
    math::QuatFromAxisAngle(q, math::Vec3{0, 1, 0}, 1.5707964f);
    camera->SetRotation(q);
    camera->SetPosition(math::Vec3{1000, 0, 0});
    camera->UpdateCamera(0);
    EXPECT_NEAR(camera->forward.x, 1, 1e-6);
    EXPECT_FALSE(camera->IsSphereOutside(math::Vec3{1200, 0, 0}, 0));
    EXPECT_TRUE(camera->IsSphereOutside(math::Vec3{1000, 0, 200}, 0));
}

TEST_F(ViewerTest, LookAtBuildsAnOrthonormalBasisAlsoStraightUp) {
    camera->SetPosition(math::Vec3{10, 20, 30});
    camera->LookAt(math::Vec3{10, 20, 130});
    EXPECT_NEAR(camera->forward.z, 1, 1e-6);
    EXPECT_NEAR(camera->up.y, 1, 1e-6);
    ExpectOrthonormal(camera);
    // The view matrix maps the camera's position to the origin and the point ahead onto +z.
    math::Vec3 v;
    math::Vec3MulMat4(v, camera->view, math::Vec3{10, 20, 130});
    EXPECT_NEAR(v.x, 0, 1e-4);
    EXPECT_NEAR(v.y, 0, 1e-4);
    EXPECT_NEAR(v.z, 100, 1e-4);

    camera->LookAt(math::Vec3{10, 500, 30}); // straight up, along the reference up
    EXPECT_NEAR(camera->forward.y, 1, 1e-6);
    EXPECT_NEAR(camera->up.z, 1, 1e-6);
    ExpectOrthonormal(camera);

    camera->LookAt(math::Vec3{10, 20, 30}); // its own position: one step along forward
    EXPECT_NEAR(camera->forward.y, 1, 1e-6);
    ExpectOrthonormal(camera);
}

TEST_F(ViewerTest, FieldOfViewZoomsAndReturns) {
    camera->ZoomIn(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(camera->fovX, 0.7f);
    EXPECT_EQ(camera->fovY, camera->fovX);
    camera->ZoomIn(10.0f, 1.0f);
    EXPECT_EQ(camera->fovX, camera->minFov);

    camera->maxFov = 3.0f;
    camera->ZoomOut(10.0f, 1.0f);
    EXPECT_EQ(camera->fovX, camera->storedFov); // never beyond the stored field of view

    camera->fovX = 1.205f;
    camera->RestoreFov(1.0f, 1.0f);
    EXPECT_EQ(camera->fovX, 1.205f); // within 0.01

    camera->fovX = 0.5f;
    camera->RestoreFov(0.5f, 0.1f);
    EXPECT_FLOAT_EQ(camera->fovX, 0.55f);
    camera->RestoreFov(100.0f, 1.0f);
    EXPECT_EQ(camera->fovX, 1.2f); // stops exactly on the stored value

    camera->fovX = 0.5f;
    camera->viewMode = world::ViewWatch;
    camera->RestoreFov(100.0f, 1.0f);
    EXPECT_EQ(camera->fovX, 0.5f);
}

TEST_F(ViewerTest, TheShakeFadesAndEnds) {
    core::SeedRand(7);
    camera->shakeActive = true;
    camera->shakeTotal = 1.0f;
    camera->shakeRemaining = 0.5f;
    camera->shakeAmplitude = math::Vec3{10, 20, 30};
    camera->UpdateCamera(0.25f);
    const math::Vec3 o = camera->shakeOffset;
    const float fade = std::pow(0.25f, 1.5f);
    EXPECT_LE(std::fabs(o.x), 10 * fade * 0.5f);
    EXPECT_LE(std::fabs(o.z), 30 * fade * 0.5f);
    EXPECT_NE(o.x, 0.0f);

    camera->UpdateCamera(0); // no time, no change
    EXPECT_EQ(camera->shakeOffset.x, o.x);

    camera->UpdateCamera(0.25f); // exactly 0 left: no offset, still running
    EXPECT_TRUE(camera->shakeActive);
    EXPECT_EQ(camera->shakeOffset.x, 0.0f);
    camera->UpdateCamera(0.01f);
    EXPECT_FALSE(camera->shakeActive);
    EXPECT_EQ(camera->shakeOffset.y, 0.0f);
}

TEST_F(ViewerTest, TheTurnOffsetsReturnToIdentity) {
    math::Quat q;
    math::QuatFromAxisAngle(q, math::Vec3{0, 1, 0}, 1.0f);
    math::QuatRotationMatrix(q, camera->hookTurn);
    math::QuatFromAxisAngle(q, math::Vec3{1, 0, 0}, -2.5f);
    math::QuatRotationMatrix(q, camera->chaseTurn);

    camera->SlerpOrientation(0.05f); // a quarter of the way
    EXPECT_NEAR(std::acos(camera->hookTurn.m[0][0]), 0.75f, 1e-3);

    camera->SlerpOrientation(0.2f);
    for (const math::Mat3* m : {&camera->hookTurn, &camera->chaseTurn})
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m->m[r][c], r == c ? 1.0f : 0.0f, 1e-6);
}

TEST_F(ViewerTest, TheTargetIsHeldByHandle) {
    world::CObj* ship = Make("cobj", "/gfx/scene/ship");
    math::Quat q;
    math::QuatFromAxisAngle(q, math::Vec3{0, 0, 1}, 0.5f);
    ship->SetRotation(q);
    camera->Link(ship);
    EXPECT_EQ(camera->GetTarget(), ship);
    EXPECT_EQ(camera->smoothedTargetRotation.z, ship->GetRotation().z);
    Ok("delete /gfx/scene/ship");
    EXPECT_EQ(camera->GetTarget(), nullptr);
    camera->UpdateCamera(0.1f);
}

TEST_F(ViewerTest, CamerasPutThemselvesOnTheViewerList) {
    Make("cviewer", "/gfx/scene/cockpitcam");
    frame.Run(0.02f);
    EXPECT_EQ(frame.ViewerNames(), "viewer_000 cockpitcam");
}

} // namespace
