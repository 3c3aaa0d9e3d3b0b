// The frame overlays (frameoverlays.h) through the render device on the null graphics device: what runs on frame
// time (fades, subtitles), the statistics lines, and the frame-rate figures on their own.
#include <gtest/gtest.h>

#include <string>

#include "render/frameoverlays.h"
#include "render/renderfixture.h"
#include "support/fakeclock.h"

namespace {

using testsupport::RenderDeviceTest;

// Drives the overlays frame by frame with times given by hand, so a fade or subtitle ends at an
// exact sum of steps and not by the real clock. The fixture creates the device, and a step is one
// whole frame: begin, draw the fade, end. The frame-rate test needs no device and moves a fake
// clock instead.
class Overlays : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
    }
    void Step(float seconds) {
        ASSERT_TRUE(device->BeginScene(seconds));
        device->Overlays().DrawFade();
        device->EndScene();
    }
};

TEST_F(Overlays, AFadeFromAColourEndsAndAFadeToAColourStays) {
    device->Overlays().FadeFrom(1000, 0xFF000000u, 0);
    EXPECT_TRUE(device->Overlays().FadingFrom());
    // Half of the 1000 ms is used here, and the second step reaches 0.5 + 0.5 = 1 s. Halves add up
    // without rounding, so the end falls exactly on that frame.
    Step(0.5f);
    EXPECT_TRUE(device->Overlays().FadingFrom());
    Step(0.5f);
    EXPECT_FALSE(device->Overlays().FadingFrom()) << "the fade has ended once the colour is gone";

    device->Overlays().FadeTo(1000, 0xFF000000u, 0);
    EXPECT_TRUE(device->Overlays().FadingTo());
    // These frames add up to 2.5 s, well past the fade's 1 s, to show that running out of time
    // does not end this direction.
    for (int i = 0; i < 5; ++i)
        Step(0.5f);
    EXPECT_TRUE(device->Overlays().FadingTo()) << "the colour keeps covering the screen";
    device->Overlays().FadeFrom(250, 0xFFFFFFFFu, 0);
    EXPECT_FALSE(device->Overlays().FadingTo()) << "a new fade switches the other direction off";
    // A duration of zero ends the 250 ms fade that is still running, without another frame.
    device->Overlays().FadeFrom(0, 0, 0);
    EXPECT_FALSE(device->Overlays().FadingFrom());
}

TEST_F(Overlays, SubtitlesShowOnlyWhileEnabledAndForTheirTime) {
    device->Overlays().ShowSubtitle("early", 3000);
    EXPECT_FALSE(device->Overlays().SubtitleShown());
    device->EnableSubtitles(true);
    EXPECT_FALSE(device->Overlays().SubtitleShown()) << "enabling later does not show the old text";
    device->Overlays().ShowSubtitle("line", 3000);
    EXPECT_TRUE(device->Overlays().SubtitleShown());
    EXPECT_EQ(device->Overlays().SubtitleText(), "line");
    // Five steps make 2.5 s of the 3 s, so the line still shows; the sixth reaches 3.0 s.
    for (int i = 0; i < 5; ++i)
        Step(0.5f);
    EXPECT_TRUE(device->Overlays().SubtitleShown());
    Step(0.5f);
    EXPECT_FALSE(device->Overlays().SubtitleShown()) << "gone in the frame where the times add up to 3 s";
    device->Overlays().ShowSubtitle("again", 3000);
    // A zero duration takes down the line before it and drops its own text.
    device->Overlays().ShowSubtitle("ignored", 0);
    EXPECT_FALSE(device->Overlays().SubtitleShown());
    EXPECT_EQ(device->Overlays().SubtitleText(), "");
    device->Overlays().ShowSubtitle("off", 3000);
    device->EnableSubtitles(false);
    EXPECT_FALSE(device->Overlays().SubtitleShown());
}

TEST_F(Overlays, TheStatisticsLinesHaveZeroFilledRatesAndTheAddedTextGoesEveryFrame) {
    device->Overlays().FrameRate().Set(60.0f, 7.5f);
    const std::string lines = device->Overlays().StatsLines();
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "fps:060.00 [007.50]");
    // The 28 characters compared stop inside the word after the quad count, before any figure that
    // depends on the machine.
    EXPECT_EQ(lines.compare(lines.find('\n') + 1, 28, "dp:0 dip:0 tris:0 quads:0 me"), 0) << lines;

    device->Overlays().AppendStatsText("time:00:00:01.00 [0.02] \n");
    Step(0.0f);
    EXPECT_EQ(device->Overlays().GetStatsText(), "") << "emptied with the statistics off too";
    device->SetStatisticsDisplay(true);
    device->Overlays().AppendStatsText("viewer:[0, 0, 0]\n");
    // The scene is opened by hand because the counters have to be read before its end sets them
    // back to zero.
    ASSERT_TRUE(device->BeginScene(0.0f));
    device->Draws().DrawQuad2D(0, 0, 1, 1, 0, 0, 1, 1, 0, 0);
    EXPECT_NE(device->Overlays().StatsLines().find("dp:1 dip:0 tris:2 quads:1"), std::string::npos);
    device->EndScene();
    EXPECT_EQ(device->Overlays().GetStatsText(), "");
    EXPECT_EQ(device->Draws().GetQuads(), 0u);
}

TEST(FrameRate, TheInstantRateIsTheLastFrameAndTheAverageIsTakenOverWindowsOfASecond) {
    testsupport::FakeClock clock(5000);
    render::CFrameRate rate;
    rate.Tick(); // the first window, from the clock's zero, closes at once
    EXPECT_FLOAT_EQ(rate.Instant(), 0.2f);
    // 41 ticks of 25 ms make 1.025 s, so the average is 41 / 1.025 = 40, the same as the instant
    // rate 1 / 0.025.
    for (int i = 0; i < 41; ++i) {
        clock.Advance(25);
        rate.Tick();
    }
    EXPECT_NEAR(rate.Instant(), 40.0f, 1e-3f);
    EXPECT_NEAR(rate.Average(), 40.0f, 1e-3f) << "41 frames in the window that closed after 1.025 s";
    // One frame of 100 ms gives 1 / 0.1 = 10 at once, but the new window is only 0.1 s old.
    clock.Advance(100);
    rate.Tick();
    EXPECT_NEAR(rate.Instant(), 10.0f, 1e-3f);
    EXPECT_NEAR(rate.Average(), 40.0f, 1e-3f) << "the average changes only when a window closes";
    rate.Set(60.0f, 59.0f);
    EXPECT_EQ(rate.Average(), 59.0f);
}

} // namespace
