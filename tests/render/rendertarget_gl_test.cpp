// Render targets and dynamic buffers on OpenGL (llvmpipe, headless): a round trip through a target's mip levels,
// a 16-bit target, drawing from the ring, and everything made again after a new mode.
#include <gtest/gtest.h>

#include <cstring>

#include "render/glfixture.h"
#include "render/gpubuffers.h"
#include "render/rendermode.h"
#include "render/rendertarget.h"

namespace {

using namespace platform::gfx;
using render::CDynamicVB;
using render::CRenderTarget;
using testsupport::GlRenderTest;
using namespace render::rendermode;

// Solid colours are drawn into offscreen targets and read back as pixels, so the expectations can
// be exact colours. FillTarget opens a target's own scene inside the device's scene, clears one
// mip level and closes it, after which drawing goes to the back buffer again. The fixture's Read
// and Rgb then look at a texture level or at the back buffer. ScreenVertex is the 20-byte layout
// copied into the ring.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
};

class GlTargets : public GlRenderTest {
protected:
    // The ASSERT macros need a void function and leave only this helper, not the calling test. The
    // device's clear colour stays changed afterwards.
    void FillTarget(CRenderTarget& target, uint32_t level, uint32_t color) {
        ASSERT_TRUE(target.BeginScene(level)) << target.GetErrorText();
        device->States().SetClearColor(color);
        EXPECT_TRUE(target.HasDepth() ? device->Clear(true) : device->ClearTarget());
        ASSERT_TRUE(target.EndScene()) << target.GetErrorText();
    }
};

TEST_F(GlTargets, RenderIntoTwoLevelsReadThemBackAndSampleEach) {
    CRenderTarget target(device);
    // Three levels of a 16 x 16 target measure 16, 8 and 4 pixels a side.
    ASSERT_TRUE(target.Create(16, 16, true, 3, false)) << target.GetErrorText();
    ASSERT_TRUE(device->BeginScene(0.0f));
    FillTarget(target, 0, 0xFFFF0000u);
    FillTarget(target, 1, 0xFF00FF00u);
    FillTarget(target, 2, 0xFF0000FFu);

    std::vector<uint8_t> level0 = Read(target.GetTexture()->GetSurfaceLevel(0));
    EXPECT_EQ(level0.size(), 16u * 16u * 4u);
    EXPECT_EQ(Rgb(level0, 15, 15), 0xFF0000u);
    std::vector<uint8_t> level1 = Read(target.GetTexture()->GetSurfaceLevel(1));
    EXPECT_EQ(level1.size(), 8u * 8u * 4u);
    EXPECT_EQ(Rgb(level1, 7, 7), 0x00FF00u);

    // Drawn texel for pixel, the texture shows its first level; drawn at half size, the second.
    device->States().SetClearColor(0xFF000000u);
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(Overlay, 0, -1);
    device->SetRenderTargetTexture(target, 0);
    device->States().SetTextureFiltering(false, 0);
    // The three quads squeeze the whole texture into 16, 8 and 4 pixels, so one pixel spans 1, 2
    // and 4 texels, which selects levels 0, 1 and 2.
    device->Draws().DrawQuad2D(0, 0, 16, 16, 0, 0, 1, 1, 0xFFFFFFFFu, 0);
    device->Draws().DrawQuad2D(20, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFFu, 0);
    device->Draws().DrawQuad2D(30, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFFu, 0);
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(Rgb(p, 8, 8), 0xFF0000u);
    EXPECT_EQ(Rgb(p, 24, 4), 0x00FF00u);
    EXPECT_EQ(Rgb(p, 32, 2), 0x0000FFu);
    EXPECT_EQ(Rgb(p, 40, 2), 0u);
    // Texture 0 replaces the target's texture on stage 0 before the local target is destroyed.
    device->Textures().SetTexture(0, 0);
    device->EndScene();
}

TEST_F(GlTargets, ASixteenBitTargetWithoutDepthKeepsItsColours) {
    CRenderTarget target(device);
    ASSERT_TRUE(target.Create(8, 8, false, 1, true));
    EXPECT_EQ(target.GetTexture()->Format(), Format::R5G6B5);
    ASSERT_TRUE(device->BeginScene(0.0f));
    FillTarget(target, 0, 0xFFFF00FFu);
    device->EndScene();
    std::vector<uint8_t> p = Read(target.GetTexture()->GetSurfaceLevel(0));
    // Full and zero channels survive five or six bits exactly: 255 becomes 31 and comes back as
    // 255. A middle value such as 0x80 would not.
    EXPECT_EQ(Rgb(p, 3, 3), 0xFF00FFu);
}

TEST_F(GlTargets, ANewModeMakesTargetsAndRingAgainAndTheyDraw) {
    CRenderTarget target(device);
    CDynamicVB ring;
    ASSERT_TRUE(target.Create(16, 16, false, 1, false));
    ASSERT_TRUE(ring.Create(device, 4096, 0x044, 0));
    ASSERT_TRUE(device->Resize(48, 32));
    // This Present carries out the mode change asked for by Resize and returns false for it.
    ASSERT_FALSE(device->Present()) << device->GetErrorText();
    ASSERT_FALSE(device->ResetPending());
    ASSERT_NE(target.GetTexture(), nullptr);
    ASSERT_NE(ring.buffer, nullptr);
    EXPECT_EQ(device->GetWidth(), 48);

    ASSERT_TRUE(device->BeginScene(0.0f));
    FillTarget(target, 0, 0xFF123456u);
    // FillTarget left its own clear colour set, so black has to be set again before the back
    // buffer is cleared.
    device->States().SetClearColor(0xFF000000u);
    ASSERT_TRUE(device->Clear(true));
    // Two triangles appended to the ring, a white one at the left and a grey one at the right.
    const ScreenVertex left[3] = {{0, 0, 0, 1, 0xFFFFFFFFu}, {20, 0, 0, 1, 0xFFFFFFFFu}, {0, 20, 0, 1, 0xFFFFFFFFu}};
    const ScreenVertex right[3] = {{40, 0, 0, 1, 0xFF808080u}, {48, 0, 0, 1, 0xFF808080u}, {48, 8, 0, 1, 0xFF808080u}};
    device->States().SetRenderMode(Overlay, 0, -1);
    device->Shaders().SetVertexShader(0x044);
    device->SetStreamSource(ring, sizeof(ScreenVertex), 0);
    for (const ScreenVertex* triangle : {left, right}) {
        uint32_t offset = 0;
        void* memory = ring.Lock(sizeof left, offset);
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, triangle, sizeof left);
        ASSERT_TRUE(render::BufferUnlock(ring));
        // Lock reports bytes while the draw wants a vertex index: an offset of 60 bytes gives 60 /
        // 20 = vertex 3.
        device->Draws().DrawPrimitive(offset / sizeof(ScreenVertex), 1);
    }
    device->UnbindStream(0);
    EXPECT_EQ(device->Draws().GetDrawCalls(), 2u);
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(Rgb(p, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(Rgb(p, 46, 2), 0x808080u);
    EXPECT_EQ(Rgb(p, 30, 20), 0u);
    device->EndScene();
    std::vector<uint8_t> t = Read(target.GetTexture()->GetSurfaceLevel(0));
    EXPECT_EQ(Rgb(t, 0, 0), 0x123456u);
}

} // namespace
