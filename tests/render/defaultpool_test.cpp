// The default-pool resources (defaultpool.h): the dynamic buffers and render targets that the render device
// releases before a reset and makes again after it, on the null graphics device.
#include <gtest/gtest.h>

#include <memory>

#include "render/gpubuffers.h"
#include "render/renderfixture.h"
#include "render/rendertarget.h"
#include "support/fakeclock.h"

namespace {

using namespace platform::gfx;
using render::CDynamicVB;
using render::CRenderTarget;
using render::CStaticVB;

using DefaultPool = testsupport::CreatedRenderDeviceTest;

// Loses the device with four resources alive: a ring, a target with mip levels and no depth, a
// 16-bit target with depth, and a managed buffer. The first three must come back with the
// properties they were created with, without another Create from the test.
TEST_F(DefaultPool, ALostDeviceComesBackWithEveryRegisteredResource) {
    testsupport::FakeClock clock;
    CDynamicVB ring;
    CRenderTarget reflection(device);
    CRenderTarget screen(device);
    CStaticVB mesh;
    ASSERT_TRUE(ring.Create(device, 1024, 0x142, 0));
    ASSERT_TRUE(reflection.Create(256, 256, false, 5, false));
    ASSERT_TRUE(screen.Create(128, 128, true, 1, true));
    ASSERT_TRUE(mesh.Create(device, 240, 0x112, 0));
    uint32_t offset;
    // Moves the ring off its start, so that the later checks for discardNext and offset 0 show the
    // work of the reset and not the state left by Create.
    ASSERT_NE(ring.Lock(100, offset), nullptr);
    ring.Unlock();

    gfx->SetLost(true);
    // Present returns true while the device is lost and false once it works again, so true is not
    // success here.
    EXPECT_TRUE(device->Present());
    gfx->SetLost(false);
    gfx->ClearCalls();
    // This one call does the whole recovery: the present fails once more with the logged error,
    // then the device is reset and the resources are made again.
    EXPECT_FALSE(device->Present());
    // The reset succeeds only when no default-pool resource is alive; everything is made again afterwards, the
    // dynamic buffers first.
    EXPECT_EQ(gfx->CountCalls("error"), 1u) << "only the present of the lost frame failed";
    EXPECT_EQ(gfx->LastArgs("error"), "Present: the device is lost");
    EXPECT_FALSE(device->ResetPending());
    EXPECT_EQ(gfx->CountCalls("ResetDevice"), 1u);
    ASSERT_NE(ring.buffer, nullptr);
    EXPECT_EQ(ring.buffer->Size(), 1024u);
    EXPECT_TRUE(ring.discardNext);
    ASSERT_NE(reflection.GetTexture(), nullptr);
    EXPECT_EQ(reflection.GetTexture()->Levels(), 5u);
    EXPECT_FALSE(reflection.HasDepth());
    ASSERT_NE(screen.GetTexture(), nullptr);
    EXPECT_EQ(screen.GetTexture()->Format(), Format::R5G6B5);
    EXPECT_TRUE(screen.HasDepth());
    // One buffer for the ring, one texture for the reflection, and a texture and a depth surface
    // for the screen. The managed mesh does not count.
    EXPECT_EQ(gfx->LiveResourceCount(Pool::Default), 4u);
    EXPECT_EQ(device->Pool().GetDynamicVBCount(), 1u);
    EXPECT_EQ(device->Pool().GetRenderTargetCount(), 2u);
    // Positions are stored as index + 1, so that 0 can mean "not found yet" and only the first
    // call of each kind is kept.
    size_t firstBuffer = 0, firstTexture = 0;
    for (size_t i = 0; i < gfx->Calls().size(); ++i) {
        if (gfx->Calls()[i].name == "CreateVertexBuffer" && firstBuffer == 0)
            firstBuffer = i + 1;
        if (gfx->Calls()[i].name == "CreateTexture" && firstTexture == 0)
            firstTexture = i + 1;
    }
    EXPECT_LT(firstBuffer, firstTexture);
    ASSERT_NE(ring.Lock(64, offset), nullptr);
    // Had the ring kept its position, this block would start at 100, after the one locked before
    // the loss.
    EXPECT_EQ(offset, 0u);
    ring.Unlock();
    EXPECT_NE(mesh.Lock(0), nullptr) << "the managed buffer was never released";
    mesh.Unlock();
}

TEST_F(DefaultPool, ResourcesOutlivingTheDeviceAreLeftAlone) {
    // Held by pointer so that the test decides when they are destroyed, which has to be after the
    // device is gone.
    auto ring = std::make_unique<CDynamicVB>();
    auto target = std::make_unique<CRenderTarget>(device);
    ASSERT_TRUE(ring->Create(device, 64, 0x002, 0));
    ASSERT_TRUE(target->Create(8, 8, true, 1, false));
    // Deleting the device must release the resources it has registered and clear their pointers. A
    // later Lock then returns null instead of reaching for a device that no longer exists.
    objects().DeleteObject("/sys/renderdev");
    EXPECT_EQ(ring->buffer, nullptr);
    EXPECT_EQ(target->GetTexture(), nullptr);
    uint32_t offset;
    EXPECT_EQ(ring->Lock(16, offset), nullptr);
    // The destructors run without a device here and must not try to unregister from it.
    ring.reset();
    target.reset();
}

TEST_F(DefaultPool, ATargetThatCannotBeMadeAgainFailsTheResetWithItsMessage) {
    CDynamicVB ring;
    CRenderTarget target(device);
    ASSERT_TRUE(ring.Create(device, 256, 0x002, 0));
    ASSERT_TRUE(target.Create(32, 32, false, 1, false));
    // Refusing the format hits only the target: a vertex buffer has no colour format, and the
    // buffers are made again first. So the ring is back although the reset as a whole fails.
    gfx->SetRefusedFormats({Format::A8R8G8B8});
    EXPECT_FALSE(device->Init(nullptr, 0, 0, 0));
    EXPECT_EQ(device->GetErrorText(), "ERROR: CRenderDevice::Init() -> Pool().Recreate() failed!");
    EXPECT_NE(ring.buffer, nullptr) << "the buffers before the target were made again";
    EXPECT_EQ(target.GetTexture(), nullptr);
    EXPECT_EQ(device->Pool().GetRenderTargetCount(), 1u) << "it stays registered for the next reset";
    gfx->SetRefusedFormats({});
    // Init can simply be called again once the cause is gone. The target comes back without a new
    // Create because the failed attempt left it registered.
    EXPECT_TRUE(device->Init(nullptr, 0, 0, 0)) << device->GetErrorText();
    EXPECT_NE(target.GetTexture(), nullptr);
}

TEST_F(DefaultPool, EveryFrameStartsTheRingsAgain) {
    CDynamicVB first, second;
    ASSERT_TRUE(first.Create(device, 256, 0x002, 0));
    ASSERT_TRUE(second.Create(device, 256, 0x002, 0));
    uint32_t offset;
    ASSERT_NE(first.Lock(64, offset), nullptr);
    first.Unlock();
    ASSERT_NE(second.Lock(64, offset), nullptr);
    second.Unlock();
    // Shows that the lock has cleared the flag, so the true seen after BeginScene comes from the
    // new frame.
    EXPECT_FALSE(first.discardNext);
    // The test tells only the device about the new frame, and both rings must be reached, not just
    // the first one registered.
    ASSERT_TRUE(device->BeginScene(0));
    EXPECT_TRUE(first.discardNext);
    EXPECT_TRUE(second.discardNext);
    device->EndScene();
}

} // namespace
