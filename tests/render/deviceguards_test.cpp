// The guards that put device state back at the end of a scope (deviceguards.h), on the null graphics device.
#include <gtest/gtest.h>

#include <string>

#include "render/deviceguards.h"
#include "render/renderfixture.h"
#include "render/transformhelpers.h"

namespace {

using namespace platform::gfx;
using testsupport::ExpectMatrix;
using testsupport::QuarterTurnY;
using testsupport::Scale;

using DeviceGuards = testsupport::CreatedRenderDeviceTest;

// Checks the scope guards by changing device state inside a nested block and comparing it, after
// the closing brace, with what was there before. The restoring happens in the guard's destructor,
// so the extra braces are part of each test and must stay. Results are read from the render device
// or from gfx, the null graphics device, whose call log also shows the order in which a guard
// writes.
TEST_F(DeviceGuards, TheViewportComesBackUnlessDismissed) {
    Viewport screen;
    device->Transforms().GetViewport(screen);
    {
        render::ViewportGuard guard(*device);
        EXPECT_EQ(guard.Saved(), screen);
        device->Transforms().SetViewport(Viewport{10, 10, 20, 20, 0.0f, 0.05f});
    }
    EXPECT_EQ(gfx->GetViewport(), screen);
    EXPECT_EQ(device->GetWidth(), 640);
    {
        render::ViewportGuard guard(*device);
        device->Transforms().SetViewport(Viewport{0, 0, 8, 8, 0.0f, 1.0f});
        // After Dismiss the destructor writes nothing back, so the width of 8 set in this scope is
        // still there below.
        guard.Dismiss();
    }
    EXPECT_EQ(device->GetWidth(), 8);
}

TEST_F(DeviceGuards, TheViewComesBackWithOrWithoutTheBillboardAndTheProjectionAfterIt) {
    device->Transforms().SetViewTransform(QuarterTurnY(), true);
    // Kept before the first guard, because the scope below replaces the billboard along with the
    // view.
    const math::Mat4 billboard = device->Transforms().GetBillboardMatrix();
    {
        render::ViewGuard guard(*device);
        device->Transforms().SetViewTransform(math::Mat4{}, true);
        ExpectMatrix(device->Transforms().GetBillboardMatrix(), math::Mat4{});
    }
    ExpectMatrix(device->Transforms().GetViewTransform(), QuarterTurnY());
    ExpectMatrix(device->Transforms().GetBillboardMatrix(), billboard);
    {
        // With false the guard leaves the billboard matrix out of the restore. The last call in
        // the scope sets identity and updates the billboard with it, so afterwards the view is the
        // quarter turn again while the billboard is identity.
        render::ViewGuard guard(*device, false);
        device->Transforms().SetViewTransformNoBillboard(Scale(2));
        device->Transforms().SetViewTransform(math::Mat4{}, true);
    }
    ExpectMatrix(device->Transforms().GetViewTransform(), QuarterTurnY());
    // The billboard is left as the scope left it.
    ExpectMatrix(device->Transforms().GetBillboardMatrix(), math::Mat4{});

    device->Transforms().SetProjectionTransform(Scale(3));
    {
        render::ProjectionGuard guard(*device);
        device->Transforms().SetProjectionTransform(Scale(9));
    }
    ExpectMatrix(device->Transforms().GetProjectionTransform(), Scale(3));
    {
        render::ViewProjectionGuard guard(*device);
        device->Transforms().SetViewTransform(Scale(5), true);
        device->Transforms().SetProjectionTransform(Scale(7));
        // Emptied as the last step of the scope, so the two calls counted below come from the
        // guard's destructor: the view first, then the projection.
        gfx->ClearCalls();
    }
    ExpectMatrix(device->Transforms().GetViewTransform(), QuarterTurnY());
    ExpectMatrix(device->Transforms().GetProjectionTransform(), Scale(3));
    ASSERT_EQ(gfx->Calls().size(), 2u);
    EXPECT_EQ(gfx->Calls()[0].args, std::to_string(static_cast<uint32_t>(TransformType::View)));
    EXPECT_EQ(gfx->Calls()[1].args, std::to_string(static_cast<uint32_t>(TransformType::Projection)));
}

TEST_F(DeviceGuards, ARenderTargetScopeDrawsIntoTheTargetAndPutsTheBackBufferBack) {
    render::CRenderTarget target(device);
    {
        render::RenderTargetScope scope(target, 0);
        EXPECT_FALSE(scope.Active()) << "a target without a texture cannot be made current";
    }
    ASSERT_TRUE(target.Create(16, 16, false, 1, false));
    {
        render::RenderTargetScope scope(target, 0);
        ASSERT_TRUE(scope.Active());
        EXPECT_EQ(gfx->GetRenderTarget(), target.GetTexture()->GetSurfaceLevel(0));
    }
    EXPECT_EQ(gfx->GetRenderTarget(), gfx->GetBackBuffer());
}

} // namespace
