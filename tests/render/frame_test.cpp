// The render device's frame on the null graphics device: what runs on frame time (fades, subtitles), the
// statistics lines, the screenshot copy and the built-in resources.
#include <gtest/gtest.h>

#include <string>

#include "render/renderfixture.h"
#include "render/screenshotbitmap.h"

namespace {

using testsupport::RenderDeviceTest;

// Steps the render device through short frames and checks what changes with frame time, what is
// reset at the end of a scene and what survives a second Init. Time enters through BeginScene, so
// a test controls fades and subtitles by the seconds it hands to Step, without a real clock.
// Durations are given in milliseconds and steps in seconds. The resource and screenshot tests call
// Init again on the device that SetUp has already created.
class Frame : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
    }
    void Step(float seconds) {
        // A failed ASSERT here leaves Step but not the test that called it.
        ASSERT_TRUE(device->BeginScene(seconds));
        device->DrawFade();
        device->EndScene();
    }
};

TEST_F(Frame, AFadeFromAColourEndsAndAFadeToAColourStays) {
    // 1000 ms against steps of 0.5 s: the fade is half way after the first step and over with the
    // second.
    device->FadeFrom(1000, 0xFF000000u, 0);
    EXPECT_TRUE(device->FadingFrom());
    Step(0.5f);
    EXPECT_TRUE(device->FadingFrom());
    Step(0.5f);
    EXPECT_FALSE(device->FadingFrom()) << "the fade has ended once the colour is gone";

    device->FadeTo(1000, 0xFF000000u, 0);
    EXPECT_TRUE(device->FadingTo());
    // Five steps make 2.5 s, well past the fade's 1 s.
    for (int i = 0; i < 5; ++i)
        Step(0.5f);
    EXPECT_TRUE(device->FadingTo()) << "the colour keeps covering the screen";
    device->FadeFrom(250, 0xFFFFFFFFu, 0);
    EXPECT_FALSE(device->FadingTo()) << "a new fade switches the other direction off";
    // A duration of zero ends the running fade at once.
    device->FadeFrom(0, 0, 0);
    EXPECT_FALSE(device->FadingFrom());
}

TEST_F(Frame, SubtitlesShowOnlyWhileEnabledAndForTheirTime) {
    device->ShowSubtitle("early", 3000);
    EXPECT_FALSE(device->SubtitleShown());
    device->EnableSubtitles(true);
    EXPECT_FALSE(device->SubtitleShown()) << "enabling later does not show the old text";
    device->ShowSubtitle("line", 3000);
    EXPECT_TRUE(device->SubtitleShown());
    EXPECT_EQ(device->SubtitleText(), "line");
    // The value 0.5 is exact in binary floating point, so five steps add up to 2.5 and the sixth
    // to exactly 3.0, with no rounding to shift the frame in which the line goes.
    for (int i = 0; i < 5; ++i)
        Step(0.5f);
    EXPECT_TRUE(device->SubtitleShown());
    Step(0.5f);
    EXPECT_FALSE(device->SubtitleShown()) << "gone in the frame where the times add up to 3 s";
    device->ShowSubtitle("again", 3000);
    // A time of zero shows nothing new, but it also takes down the line on the screen and empties
    // the text.
    device->ShowSubtitle("ignored", 0);
    EXPECT_FALSE(device->SubtitleShown());
    EXPECT_EQ(device->SubtitleText(), "");
    device->ShowSubtitle("off", 3000);
    device->EnableSubtitles(false);
    EXPECT_FALSE(device->SubtitleShown());
}

TEST_F(Frame, TheStatisticsLinesHaveZeroFilledRatesAndTheAddedTextGoesEveryFrame) {
    device->SetFrameRateFigures(60.0f, 7.5f);
    const std::string lines = device->StatsLines();
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "fps:060.00 [007.50]");
    // The 28 characters cover the four counters and the first two letters of what follows, whose
    // figures are left unchecked.
    EXPECT_EQ(lines.compare(lines.find('\n') + 1, 28, "dp:0 dip:0 tris:0 quads:0 me"), 0) << lines;

    device->AppendStatsText("time:00:00:01.00 [0.02] \n");
    Step(0.0f);
    EXPECT_EQ(device->GetStatsText(), "") << "emptied with the statistics off too";
    device->SetStatisticsDisplay(true);
    device->AppendStatsText("viewer:[0, 0, 0]\n");
    ASSERT_TRUE(device->BeginScene(0.0f));
    // The lines are read before EndScene, which zeroes the counters. One quad adds one draw call
    // and two triangles.
    device->DrawQuad2D(0, 0, 1, 1, 0, 0, 1, 1, 0, 0);
    EXPECT_NE(device->StatsLines().find("dp:1 dip:0 tris:2 quads:1"), std::string::npos);
    device->EndScene();
    EXPECT_EQ(device->GetStatsText(), "");
    EXPECT_EQ(device->GetQuads(), 0u);
}

TEST_F(Frame, TheBuiltInResourcesAreRegisteredOnceAndKeepTheirIndicesOverAReset) {
    EXPECT_EQ(device->GetTextureIndex("sysfontt"), 1);
    EXPECT_EQ(device->GetTextureIndex("loadanim"), 2);
    EXPECT_EQ(device->GetTextureIndex("syslightspot"), 3);
    EXPECT_EQ(device->GetTextureIndex("sysfontt2"), 4);
    EXPECT_EQ(device->GetTextureIndex("syscursor"), 5);
    EXPECT_EQ(device->GetTextureSearchPath(1), -1) << "made in memory, never reloaded";
    ASSERT_NE(device->SystemFont(), nullptr);
    ASSERT_NE(device->StatsFont(), nullptr);
    EXPECT_TRUE(device->SystemFont()->IsUsable());
    EXPECT_EQ(device->StatsFont()->TextureIndex(), 4);
    uint32_t w, h;
    ASSERT_TRUE(device->GetTextureSize(2, w, h));
    EXPECT_EQ(device->GetTextureObject(2)->Format(), platform::gfx::Format::Dxt1);
    EXPECT_EQ(device->GetTextureObject(5)->Format(), platform::gfx::Format::A8R8G8B8);

    render::CBitmapFont* font = device->SystemFont();
    // Init on a live device acts as a reset. The count of 6, one more than the last index of 5,
    // shows that the built-in textures were not registered a second time.
    ASSERT_TRUE(device->Init(nullptr, 800, 600, 0));
    EXPECT_EQ(device->GetTextureCount(), 6);
    EXPECT_EQ(device->SystemFont(), font) << "a reset keeps the font objects";
    device->Exit();
    EXPECT_EQ(device->SystemFont(), nullptr);
    // Exit drops the five built-in textures, and the count still includes index 0.
    EXPECT_EQ(device->GetTextureCount(), 1);
}

TEST_F(Frame, AScreenshotTakesTheViewportSizeAndNeverReadsPastTheBackBuffer) {
    for (int bits : {0, 16}) {
        ASSERT_TRUE(device->Init(nullptr, 40, 30, bits)) << device->GetErrorText();
        device->SetClearColor(0xFF102030u);
        ASSERT_TRUE(device->Clear(true));
        render::CQBitmap bitmap;
        ASSERT_TRUE(device->GetScreenshot(bitmap)) << device->GetErrorText();
        EXPECT_EQ(bitmap.Width(), 40u);
        EXPECT_EQ(bitmap.Height(), 30u);
        // The mask drops the top byte, so the alpha of the copied pixel does not matter.
        EXPECT_EQ(bitmap.Pixels()[0] & 0xFFFFFFu, 0x102030u) << bits;
        // A viewport larger than the back buffer: the copy is clipped to what is there.
        device->SetViewport(platform::gfx::Viewport{0, 0, 80, 60, 0, 1});
        ASSERT_TRUE(device->GetScreenshot(bitmap));
        EXPECT_EQ(bitmap.Width(), 40u);
        EXPECT_EQ(bitmap.Height(), 30u);
    }
    ASSERT_TRUE(device->BeginScene(0));
    render::CQBitmap inside;
    // The copy is refused while a scene is open, and the bitmap handed in stays without pixels.
    EXPECT_FALSE(device->GetScreenshot(inside));
    EXPECT_EQ(device->GetErrorText(), "CRenderDevice::GetScreenshot(): Access to image surface failed!");
    EXPECT_FALSE(inside.HasPixels());
    device->EndScene();
}

} // namespace
