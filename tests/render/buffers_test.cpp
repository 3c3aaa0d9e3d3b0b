// Dynamic, static and index buffers and render targets on the null device: the ring with its discards, the
// lock ranges, the 16-bit fallbacks and the saved target. Their re-creation after a reset is defaultpool_test.
#include <gtest/gtest.h>

#include <string>

#include "render/gpubuffers.h"
#include "render/renderfixture.h"
#include "render/rendertarget.h"

namespace {

using namespace platform::gfx;
using render::CDynamicVB;
using render::CRenderTarget;
using render::CStaticIB;
using render::CStaticVB;

// The null device records its calls as text, so these flags are strings and are compared letter
// for letter. Both ring flags contain 0x800: 0x2000 + 0x800 gives 0x2800 for a discard, 0x1000 +
// 0x800 gives 0x1800 for an append.
constexpr const char* Discard = "0x2800"; // discard, no system lock
constexpr const char* Append = "0x1800";  // no overwrite, no system lock
constexpr const char* NoSysLock = "0x800";

// Builds the argument text in the form the null device logs for a lock, so spacing and order
// matter. LockArgs(0, 10, NoSysLock) gives "offset=0 size=10 flags=0x800".
std::string LockArgs(uint32_t offset, uint32_t size, const char* flags) {
    return "offset=" + std::to_string(offset) + " size=" + std::to_string(size) + " flags=" + flags;
}

// Runs the base SetUp and then Create(), so a test body starts with a working device. A test that
// needs a device that is not ready has to call Exit() itself.
class Buffers : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
    }
};

// Walks one 256-byte ring through a table of operations and checks the memory, the offset and the
// logged lock after each. The ring keeps its position between rows, so a row cannot be moved or
// removed without working out the later offsets again.
TEST_F(Buffers, TheRingAppendsWithoutOverwritingAndDiscardsWhenItMust) {
    CDynamicVB ring;
    ASSERT_TRUE(ring.Create(device, 256, 0x142, 0));
    EXPECT_EQ(device->Pool().GetDynamicVBCount(), 1u);
    EXPECT_EQ(ring.buffer->Pool(), Pool::Default);
    EXPECT_EQ(ring.buffer->Usage(), usage::WriteOnly | usage::Dynamic);

    enum Op { Append64, Append100, Append300, LockAll, NewFrame };
    struct Step {
        Op op;
        uint32_t offset;   // where the block starts
        const char* flags; // the lock's flags
        // Defaults to true, so only the row whose lock must fail spells it out.
        bool gotMemory = true;
    };
    // The first three appends leave the position at 192. 192 + 64 = 256 equals the size and
    // already counts as full, so the fourth goes back to 0 with a discard. It fills 0 to 64, which
    // is why the 100-byte append starts at 64.
    const Step steps[] = {
        {Append64, 0, Discard},         // first append after Create
        {Append64, 64, Append},         //
        {Append64, 128, Append},        //
        {Append64, 0, Discard},         // 192 + 64 ends exactly at the end: does not fit
        {Append100, 64, Append},        //
        {LockAll, 0, Discard},          //
        {Append64, 0, Discard},         // after a LockAll
        {Append64, 64, Append},         //
        {NewFrame, 0, ""},              //
        {Append64, 0, Discard},         // the first append of a frame
        {Append300, 0, Discard, false}, // larger than the ring
        {Append64, 0, Discard},         // the failed append moved past the end
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        // No row expects 12345, so a Lock that left the offset unwritten would show. This holds
        // for the failing 300-byte row too, which expects 0.
        uint32_t offset = 12345;
        void* memory = nullptr;
        uint32_t bytes = s.op == Append100 ? 100 : s.op == Append300 ? 300 : 64;
        switch (s.op) {
        case NewFrame:
            // Starting a scene is what makes the next append discard. The step skips the checks
            // below because it locks nothing, and the last logged lock would still be that of the
            // row before.
            ASSERT_TRUE(device->BeginScene(0.0f));
            device->EndScene();
            continue;
        case LockAll:
            // The logged size must be the 200 bytes asked for, not the 256 of the ring. LockAll
            // returns no offset, so 0 is filled in to let the common checks below run unchanged.
            bytes = 200;
            memory = ring.LockAll(bytes);
            offset = 0;
            break;
        default:
            memory = ring.Lock(bytes, offset);
            break;
        }
        EXPECT_EQ(memory != nullptr, s.gotMemory);
        EXPECT_EQ(offset, s.offset);
        // Checked for the failed step as well: the 300-byte request is still logged, with offset 0
        // and the discard flags, so the ring passes it on to the device instead of turning it down
        // first.
        EXPECT_EQ(gfx->LastArgs("LockVertexBuffer"), LockArgs(s.offset, bytes, s.flags));
        if (memory) {
            EXPECT_TRUE(render::BufferUnlock(ring));
        }
    }
}

TEST_F(Buffers, ADynamicBufferRegistersOnceAndLeavesOnRelease) {
    {
        CDynamicVB ring;
        ASSERT_TRUE(ring.Create(device, 128, 0x002, 0));
        // A second Create on a live ring replaces its buffer, size and vertex format but must not
        // add a second registration, or a reset would handle the same ring twice.
        ASSERT_TRUE(ring.Create(device, 512, 0x042, 0));
        EXPECT_EQ(device->Pool().GetDynamicVBCount(), 1u);
        EXPECT_EQ(ring.size, 512u);
        EXPECT_EQ(ring.fvf, 0x042u);
        EXPECT_EQ(gfx->LiveResourceCount(Pool::Default), 1u) << "the first buffer was released";
        ring.Release();
        EXPECT_EQ(device->Pool().GetDynamicVBCount(), 0u);
        EXPECT_EQ(ring.buffer, nullptr);
        // Gives the destructor at the end of this scope something to remove. Without it the count
        // would already be 0 from Release() and the check after the scope would prove nothing.
        ASSERT_TRUE(ring.Create(device, 128, 0x002, 0));
        EXPECT_EQ(device->Pool().GetDynamicVBCount(), 1u) << "registered again after a release";
    }
    EXPECT_EQ(device->Pool().GetDynamicVBCount(), 0u) << "the destructor releases";

    CDynamicVB software;
    // The software processing flag moves the buffer from the default pool to system memory.
    ASSERT_TRUE(software.Create(device, 64, 0x002, usage::SoftwareProcessing));
    EXPECT_EQ(software.buffer->Pool(), Pool::SystemMem);
}

// The device object still exists here but has been shut down. Each Create must return false and
// leave no trace: the ring keeps size 0 and the pool registers neither the ring nor the target.
TEST_F(Buffers, NothingIsCreatedWithoutAReadyDevice) {
    ASSERT_TRUE(device->Exit());
    CDynamicVB ring;
    CStaticVB vertices;
    CStaticIB indices;
    CRenderTarget target(device);
    EXPECT_FALSE(ring.Create(device, 64, 0x002, 0));
    EXPECT_FALSE(vertices.Create(device, 64, 0x002, 0));
    EXPECT_FALSE(indices.Create(device, 64, 0));
    EXPECT_FALSE(target.Create(16, 16, true, 1, false));
    EXPECT_EQ(ring.size, 0u);
    EXPECT_EQ(device->Pool().GetDynamicVBCount(), 0u);
    EXPECT_EQ(device->Pool().GetRenderTargetCount(), 0u);
}

TEST_F(Buffers, StaticBuffersAreManagedAndLockFromTheStart) {
    CStaticVB vertices;
    CStaticIB indices;
    ASSERT_TRUE(vertices.Create(device, 96, 0x012, 0));
    // The index buffer is created and locked in indices, not bytes. With 16-bit indices, 30 of
    // them take 60 bytes, and Lock(5) below asks the device for 10.
    ASSERT_TRUE(indices.Create(device, 30, 0));
    EXPECT_EQ(vertices.buffer->Pool(), Pool::Managed);
    EXPECT_EQ(vertices.buffer->Usage(), usage::WriteOnly);
    EXPECT_EQ(indices.buffer->Size(), 60u);
    EXPECT_EQ(indices.buffer->Format(), Format::Index16);
    EXPECT_EQ(indices.count, 30u);

    ASSERT_NE(indices.Lock(5), nullptr);
    EXPECT_EQ(gfx->LastArgs("LockIndexBuffer"), LockArgs(0, 10, NoSysLock));
    EXPECT_TRUE(render::BufferUnlock(indices));
    ASSERT_NE(vertices.Lock(0), nullptr);
    EXPECT_EQ(gfx->LastArgs("LockVertexBuffer"), LockArgs(0, 0, NoSysLock)) << "0 locks the whole buffer";
    EXPECT_TRUE(render::BufferUnlock(vertices));
    // One index more than the 30 created, the smallest request that must fail.
    EXPECT_EQ(indices.Lock(31), nullptr) << "beyond the buffer";

    // They survive a reset by themselves.
    ASSERT_TRUE(device->Resize(320, 240, 0));
    EXPECT_FALSE(device->Present());
    // No Create comes between the reset and this lock, so it works on the buffer made at the
    // start.
    EXPECT_NE(vertices.Lock(24), nullptr);
    EXPECT_TRUE(vertices.Unlock());
    render::BufferRelease(vertices);
    render::BufferRelease(indices);
    EXPECT_EQ(vertices.buffer, nullptr);
    EXPECT_EQ(indices.buffer, nullptr);
}

TEST_F(Buffers, StreamsAndIndicesBindTheBuffers) {
    CDynamicVB ring;
    CStaticVB fixed;
    CStaticIB indices;
    ASSERT_TRUE(ring.Create(device, 36 * 3, 0x042, 0));
    ASSERT_TRUE(fixed.Create(device, 12 * 3, 0x002, 0));
    ASSERT_TRUE(indices.Create(device, 3, 0));
    // The arguments after the buffer are the stride and the stream number: 16 bytes on stream 0
    // here, 12 bytes on stream 1 in the next line.
    device->SetStreamSource(ring, 16, 0);
    device->SetStreamSource(fixed, 12, 1);
    // The 2 is the base vertex index, which the device adds to the indices it reads. It is set
    // together with the buffer and read back separately below.
    device->SetIndices(indices, 2);
    EXPECT_EQ(gfx->GetStream(0).buffer, ring.buffer.get());
    EXPECT_EQ(gfx->GetStream(0).stride, 16u);
    EXPECT_EQ(gfx->GetStream(1).buffer, fixed.buffer.get());
    EXPECT_EQ(gfx->GetIndexBuffer(), indices.buffer.get());
    EXPECT_EQ(gfx->GetBaseVertexIndex(), 2u);
    // The same vertex format the ring on stream 0 was created with. It has to be current before
    // the draw, which must be logged once; if the null device turns it down, its last error is
    // printed.
    device->Shaders().SetVertexShader(0x042);
    ASSERT_TRUE(device->BeginScene(0.0f));
    device->Draws().DrawPrimitive(0, 1);
    device->EndScene();
    EXPECT_EQ(gfx->Draws().size(), 1u) << gfx->LastError();
    device->UnbindStream(1);
    EXPECT_EQ(gfx->GetStream(1).buffer, nullptr);
}

TEST_F(Buffers, SixteenBitTargetsTakeTheFirstFormatTheDeviceRendersTo) {
    struct Case {
        std::vector<Format> refused;
        Format color;
    };
    // Each case refuses one format more than the one before, so each moves the choice one step
    // further. When all three 16-bit formats are refused, the target falls back to 32-bit colour
    // instead of failing.
    const Case cases[] = {{{}, Format::R5G6B5},
                          {{Format::R5G6B5}, Format::X1R5G5B5},
                          {{Format::R5G6B5, Format::X1R5G5B5}, Format::A1R5G5B5},
                          {{Format::R5G6B5, Format::X1R5G5B5, Format::A1R5G5B5}, Format::A8R8G8B8}};
    for (const Case& c : cases) {
        gfx->SetRefusedFormats(c.refused);
        CRenderTarget target(device);
        ASSERT_TRUE(target.Create(64, 32, true, 1, true)) << target.GetErrorText();
        EXPECT_EQ(target.GetTexture()->Format(), c.color);
        EXPECT_EQ(target.GetTexture()->Pool(), Pool::Default);
        EXPECT_EQ(target.GetTexture()->Usage(), usage::RenderTarget);
        // The target's depth surface is read through the device, which has it bound only between
        // the target's BeginScene and EndScene.
        ASSERT_TRUE(target.BeginScene(0));
        // The depth format follows the 16-bit request, not the colour format found: it stays D16
        // even in the last case, where the colour is A8R8G8B8.
        EXPECT_EQ(gfx->GetDepthStencilSurface()->Format(), Format::D16);
        ASSERT_TRUE(target.EndScene());
    }
    // The refusals of the last case are still in force, but they cover only the 16-bit formats, so
    // a full-colour target is not affected.
    CRenderTarget full(device);
    ASSERT_TRUE(full.Create(64, 32, true, 1, false));
    EXPECT_EQ(full.GetTexture()->Format(), Format::A8R8G8B8);
    ASSERT_TRUE(full.BeginScene(0));
    EXPECT_EQ(gfx->GetDepthStencilSurface()->Format(), Format::D24S8);
    ASSERT_TRUE(full.EndScene());
}

TEST_F(Buffers, ATargetRendersIntoALevelAndRestoresWhatWasCurrent) {
    CRenderTarget target(device);
    ASSERT_TRUE(target.Create(64, 32, false, 3, false));
    EXPECT_EQ(target.GetTexture()->Levels(), 3u);
    EXPECT_EQ(device->Pool().GetRenderTargetCount(), 1u);
    // Taken before the target is bound, so that the checks after EndScene can compare with what
    // was really current.
    Surface* backBuffer = gfx->GetBackBuffer();
    Surface* depth = gfx->GetDepthStencilSurface();
    // Any value other than 0x002 will do: it makes visible that the target's BeginScene sets its
    // own vertex shader.
    device->Shaders().SetVertexShader(0x144);
    ASSERT_TRUE(device->BeginScene(0.0f));
    // Level 1 of a 64 by 32 texture is 32 by 16, so the viewport must be 32 wide and not 64.
    ASSERT_TRUE(target.BeginScene(1));
    EXPECT_EQ(gfx->GetRenderTarget(), target.GetTexture()->GetSurfaceLevel(1));
    EXPECT_EQ(gfx->GetDepthStencilSurface(), nullptr) << "no depth buffer at all";
    EXPECT_EQ(gfx->GetViewport().width, 32u);
    EXPECT_EQ(device->Shaders().GetCurrentVertexShader(), 0x002u);
    // The clear must succeed although no depth buffer is bound at this point.
    EXPECT_TRUE(device->ClearTarget());
    ASSERT_TRUE(target.EndScene());
    EXPECT_EQ(gfx->GetRenderTarget(), backBuffer);
    EXPECT_EQ(gfx->GetDepthStencilSurface(), depth);
    // Three levels are numbered 0 to 2, so 3 is the first that does not exist.
    EXPECT_FALSE(target.BeginScene(3)) << "no such level";
    EXPECT_EQ(target.GetErrorText(), "CRenderTarget::BeginScene() failed (GetSurfaceLevel)!");
    device->EndScene();

    device->SetRenderTargetTexture(target, 1);
    EXPECT_EQ(gfx->GetTexture(1), target.GetTexture());

    // Created again: the old resources go first and the registration stays single.
    ASSERT_TRUE(target.Create(16, 16, true, 1, false));
    EXPECT_EQ(device->Pool().GetRenderTargetCount(), 1u);
    // The two are the colour texture and the depth surface of the new target. The old one had no
    // depth buffer, so a leak of its texture would make three.
    EXPECT_EQ(gfx->LiveResourceCount(Pool::Default), 2u);
}

} // namespace
