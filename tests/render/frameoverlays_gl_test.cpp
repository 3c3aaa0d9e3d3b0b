// The frame's overlays on OpenGL (llvmpipe, headless), compared with golden pictures: a step of a fade, the
// subtitle band and the statistics overlay.
#include <gtest/gtest.h>

#include <vector>

#include "render/glfixture.h"
#include "render/rendermode.h"
#include "render/screenshotbitmap.h"
#include "support/golden.h"

namespace {

using testsupport::CompareGolden;
using testsupport::Crop;

class GlFrame : public testsupport::GlRenderTest {
protected:
    static constexpr uint32_t W = 320;
    static constexpr uint32_t H = 240;

    void SetUp() override {
        GlRenderTest::SetUp();
        ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, W, H, 0)) << device->GetErrorText();
        width = W;
    }
    // A frame cleared to the colour with a few coloured bars, so overlays show how they blend.
    void BeginBackdrop(float dt, uint32_t clear = 0xFF406080u) {
        ASSERT_TRUE(device->BeginScene(dt));
        device->States().SetClearColor(clear);
        ASSERT_TRUE(device->Clear(true));
        device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
        device->Textures().SetTexture(0, 0);
        const uint32_t bars[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        for (int i = 0; i < 4; ++i)
            device->Draws().DrawQuad2D(static_cast<float>(i * 80), 150, 40, 90, 0, 0, 1, 1, bars[i], 0);
    }
    std::vector<uint8_t> Finish() {
        device->EndScene();
        return Read();
    }
};

TEST_F(GlFrame, AFadeFromBlackHalfWayCoversTheSceneAtHalfAlpha) {
    device->Overlays().FadeFrom(1000, 0xFF000000u, 0);
    BeginBackdrop(0.5f);
    device->Overlays().DrawFade();
    std::vector<uint8_t> p = Finish();
    // Alpha 128 of black over white leaves 127 of 255.
    EXPECT_EQ(Rgb(p, 250, 200), 0x7F7F7Fu);
    EXPECT_EQ(CompareGolden(GOLDEN_DIR, "fade_half", Crop(p, W, 0, 0, W, H), W, H), "");
}

TEST_F(GlFrame, TheSubtitleBandSitsAt385Of480WithTheTextOnIt) {
    device->EnableSubtitles(true);
    device->Overlays().ShowSubtitle("Target destroyed. Return to base.", 3000);
    BeginBackdrop(0.0f);
    std::vector<uint8_t> p = Finish();
    EXPECT_EQ(CompareGolden(GOLDEN_DIR, "subtitle_band", Crop(p, W, 0, 0, W, H), W, H), "");
    // The band starts at 385 / 480 of the height and darkens what lies under it.
    EXPECT_EQ(Rgb(p, 310, 190), 0x406080u);
    EXPECT_NE(Rgb(p, 310, 194), 0x406080u);
}

TEST_F(GlFrame, TheStatisticsOverlayShowsTheRatesWithZeroFill) {
    device->SetStatisticsDisplay(true);
    device->Overlays().FrameRate().Set(60.0f, 60.0f);
    BeginBackdrop(0.0f, 0xFF202020u);
    std::vector<uint8_t> p = Finish();
    // Only the first line: the second carries the free memory of the machine.
    EXPECT_EQ(CompareGolden(GOLDEN_DIR, "stats_fps_line", Crop(p, W, 40, 30, 200, 20), 200, 20), "");
}

} // namespace

namespace {

TEST_F(GlFrame, AScreenshotOfASixteenBitBackBufferHasTheColoursOfThePicture) {
    ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, 64, 48, 16)) << device->GetErrorText();
    ASSERT_EQ(device->GetPresentParams().backBufferFormat, platform::gfx::Format::R5G6B5);
    ASSERT_TRUE(device->BeginScene(0));
    device->States().SetClearColor(0xFFFF0000u);
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
    device->Textures().SetTexture(0, 0);
    device->Draws().DrawQuad2D(0, 0, 32, 48, 0, 0, 1, 1, 0xFF0000FFu, 0);
    device->EndScene();
    render::CQBitmap bitmap;
    ASSERT_TRUE(device->GetScreenshot(bitmap)) << device->GetErrorText();
    ASSERT_EQ(bitmap.Width(), 64u);
    ASSERT_EQ(bitmap.Height(), 48u);
    EXPECT_EQ(bitmap.Pixels()[0] & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(bitmap.Pixels()[63] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(bitmap.EncodeBmp().size(), 54u + 64u * 3u * 48u);
}

} // namespace
