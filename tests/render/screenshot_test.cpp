// Screenshots (screenshot.h): the back buffer copied into a bitmap through the render device on the null graphics
// device.
#include <gtest/gtest.h>

#include "render/renderfixture.h"
#include "render/screenshotbitmap.h"

namespace {

using Screenshot = testsupport::RenderDeviceTest;

TEST_F(Screenshot, AScreenshotTakesTheViewportSizeAndNeverReadsPastTheBackBuffer) {
    for (int bits : {0, 16}) {
        ASSERT_TRUE(device->Init(nullptr, 40, 30, bits)) << device->GetErrorText();
        device->States().SetClearColor(0xFF102030u);
        ASSERT_TRUE(device->Clear(true));
        render::CQBitmap bitmap;
        ASSERT_TRUE(device->GetScreenshot(bitmap)) << device->GetErrorText();
        EXPECT_EQ(bitmap.Width(), 40u);
        EXPECT_EQ(bitmap.Height(), 30u);
        EXPECT_EQ(bitmap.Pixels()[0] & 0xFFFFFFu, 0x102030u) << bits;
        // A viewport larger than the back buffer: the copy is clipped to what is there.
        device->Transforms().SetViewport(platform::gfx::Viewport{0, 0, 80, 60, 0, 1});
        ASSERT_TRUE(device->GetScreenshot(bitmap));
        EXPECT_EQ(bitmap.Width(), 40u);
        EXPECT_EQ(bitmap.Height(), 30u);
    }
    ASSERT_TRUE(device->BeginScene(0));
    render::CQBitmap inside;
    EXPECT_FALSE(device->GetScreenshot(inside));
    EXPECT_EQ(device->GetErrorText(), "CRenderDevice::GetScreenshot(): Access to image surface failed!");
    EXPECT_FALSE(inside.HasPixels());
    device->EndScene();
}

} // namespace
