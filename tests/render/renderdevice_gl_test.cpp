// The render device on OpenGL (llvmpipe, headless): creation, clearing, presenting and a new mode.
#include "render/renderdevice.h"

#include <gtest/gtest.h>

#include "render/glfixture.h"

namespace {

using namespace platform::gfx;
using testsupport::GlRenderTest;

using GlRenderDevice = GlRenderTest;

TEST_F(GlRenderDevice, IsCreatedInTheWindowClearsAndPresents) {
    EXPECT_TRUE(device->IsReady());
    EXPECT_TRUE(device->IsWindowed());
    EXPECT_EQ(device->Gfx()->Backend(), Backend::GL);
    device->States().SetClearColor(0xFF336699u);
    ASSERT_TRUE(device->Clear(true));
    std::vector<uint8_t> p = Read();
    // Two opposite corners show that the clear covered the whole target. Rgb leaves out the alpha
    // byte, so 0xFF336699 is compared as 0x336699.
    EXPECT_EQ(Rgb(p, 0, 0), 0x336699u);
    EXPECT_EQ(Rgb(p, Width - 1, Height - 1), 0x336699u);
    EXPECT_TRUE(device->Present());
}

TEST_F(GlRenderDevice, ANewSizeTakesEffectAtTheNextPresent) {
    ASSERT_TRUE(device->Resize(32, 16));
    // Resize only notes the new size. This Present carries out the reset and returns false because
    // its frame is lost, yet the back buffer is already 32 wide when it returns.
    EXPECT_FALSE(device->Present());
    EXPECT_EQ(device->Gfx()->GetBackBuffer()->Width(), 32u);
    device->States().SetClearColor(0xFF00FF00u);
    ASSERT_TRUE(device->Clear(true));
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(p.size(), 32u * 16u * 4u);
    EXPECT_EQ(Rgb(p, 31, 15), 0x00FF00u);
    EXPECT_TRUE(device->Present());
}

} // namespace
