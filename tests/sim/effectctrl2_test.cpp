// The keyframe effect controllers in a kernel: colours, sizes, spin, field of view and light colour played along
// their keys by the scene tick, frames timed by the fake clock.
#include <gtest/gtest.h>

#include <cmath>

#include "app/timer.h"
#include "effects/corona.h"
#include "effects/glow.h"
#include "sim/effectctrl2.h"
#include "sim/simclasses.h"
#include "support/fakeclock.h"
#include "support/scenefixture.h"
#include "world/light.h"
#include "world/viewer.h"

namespace {

class EffectCtrl : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        sim::InstallSimClasses();
    }
    void SetUp() override {
        SceneTest::SetUp();
        Ok("create cscene /gfx/scene");
    }

    // Frames of `ms` milliseconds each, timed as the level times them: by a stopwatch over the engine clock.
    void Frames(int count, uint64_t ms) {
        for (int i = 0; i < count; ++i) {
            app::CTimer timer;
            clock.Advance(ms);
            frame.Run(static_cast<float>(timer.ElapsedMs()) / 1000.0f);
        }
    }

    static uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

    testsupport::FakeClock clock;
};

TEST_F(EffectCtrl, AGlowControllerAnimatesColourSizeAndSpinOnTheClock) {
    Ok("create cglowctrl2 /ctrl/pulse");
    Ok("/ctrl/pulse.addsample2 0 1 0 0 1 1 0");
    Ok("/ctrl/pulse.addsample2 1000 0 0 1 2 3 90");
    auto* glow = Make<world::CGlow>("cglow", "/gfx/scene/glow");
    Ok("/gfx/scene/glow.attachctrl2 /ctrl/pulse");
    Frames(5, 100);
    // Half way: m = 127 of the way from red to blue.
    EXPECT_EQ(Channel(glow->colour, 16), (255u * 128) >> 8);
    EXPECT_EQ(Channel(glow->colour, 0), (255u * 127) >> 8);
    EXPECT_EQ(Channel(glow->colour, 24), 254u);
    EXPECT_NEAR(glow->sizeFactorX, 1.5f, 1e-5f);
    EXPECT_NEAR(glow->sizeFactorY, 2.0f, 1e-5f);
    EXPECT_NEAR(glow->spin, 0.5f * 90 * 0.017453292f, 1e-5f);
    // Looping: the jump from the last key to the first takes no time.
    Frames(6, 100);
    EXPECT_EQ(Channel(glow->colour, 16), (255u * (255 - 25)) >> 8);
}

TEST_F(EffectCtrl, KeyColoursAreLimitedAndTheTimeScaleIsTakenWithoutItsSign) {
    Ok("create ccoronactrl2 /ctrl/c");
    Ok("/ctrl/c.addsample 0 1.5 -0.2 0 1 1; /ctrl/c.addsample 1000 0 0 1 1 1");
    auto* corona = Make<world::CCorona>("ccorona", "/gfx/scene/corona");
    Ok("/gfx/scene/corona.attachctrl2 /ctrl/c");
    Ok("/gfx/scene/corona.ctrlcmd c {settimescale -2}");
    Frames(1, 250);
    // Twice as fast: half way after a quarter of a second, (b * 127 + a * 128) >> 8 per channel.
    EXPECT_NEAR(corona->red, static_cast<float>((255 * 128) >> 8) / 255.0f, 1e-6f);
    EXPECT_NEAR(corona->blue, static_cast<float>((255 * 127) >> 8) / 255.0f, 1e-6f);
    EXPECT_EQ(corona->green, 0.0f);
    EXPECT_EQ(Err("/ctrl/c.repeattype often"), "TCLScript: c.repeattype - type 'often' not defined.");
    EXPECT_NE(Err("/ctrl/c.setplaydir up"), "");
}

TEST_F(EffectCtrl, AFinishedTrackTurnedBackwardRestartsFromItsLastKey) {
    Ok("create cfovctrl2 /ctrl/zoom; /ctrl/zoom.repeattype none");
    Ok("/ctrl/zoom.addsample 0 0.1; /ctrl/zoom.addsample 1000 2.5");
    auto* viewer = Make<world::CViewer>("cviewer", "/gfx/scene/viewer_000");
    Ok("/gfx/scene/viewer_000.attachctrl2 /ctrl/zoom");
    Frames(12, 100);
    // Outside the viewer's own limits, written unchanged, and kept after the end.
    EXPECT_FLOAT_EQ(viewer->fovX, 2.5f);
    EXPECT_FLOAT_EQ(viewer->fovY, 2.5f);
    Ok("/gfx/scene/viewer_000.ctrlcmd zoom {setplaydir bwd}");
    Frames(1, 250);
    EXPECT_NEAR(viewer->fovX, 2.5f - 0.25f * 2.4f, 1e-5f);
}

TEST_F(EffectCtrl, EachControllerAttachesOnlyToItsKindOfObject) {
    Ok("create cglowctrl2 /ctrl/g; create clightctrl2 /ctrl/l");
    Make<world::CGlow>("caglow", "/gfx/scene/aligned");
    auto* light = Make<world::CLight>("clight", "/gfx/scene/lamp");
    Ok("/gfx/scene/aligned.attachctrl2 /ctrl/g");
    EXPECT_NE(Ok("/gfx/scene/aligned.getctrls2").find('g'), std::string::npos);
    EXPECT_EQ(Err("/gfx/scene/lamp.attachctrl2 /ctrl/g"), "TCLScript: lamp.attachctrl2 - wrong controller class.");
    // A light controller plays the diffuse colour.
    Ok("/ctrl/l.addsample 0 1 0 0; /ctrl/l.addsample 1000 0 1 0");
    Ok("/gfx/scene/lamp.attachctrl2 /ctrl/l");
    Frames(1, 250);
    EXPECT_NEAR(light->colour.x, 0.75f, 1e-5f);
    EXPECT_NEAR(light->colour.y, 0.25f, 1e-5f);
    // A template without samples yet leaves its objects alone.
    Ok("create clightctrl2 /ctrl/empty; create clight /gfx/scene/lamp2; /gfx/scene/lamp2.attachctrl2 /ctrl/empty");
    Frames(1, 100);
    EXPECT_EQ(Find<world::CLight>("/gfx/scene/lamp2")->colour.x, 1.0f);
}

} // namespace
