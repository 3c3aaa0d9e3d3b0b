// The demo level as the build packs it, in flight on OpenGL: the cockpit its hud.qsc makes draws the radar disc
// and the crosshair over the scene, where the radar's projection and the view put them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "math/matrix.h"
#include "media/classes.h"
#include "render/glscenefixture.h"
#include "sim/simclasses.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"

namespace {

constexpr uint32_t W = 640, H = 480;

class DemoHudGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        media::InstallMediaClasses();
        sim::InstallSimClasses();
        ui::InstallUiClasses();
        GlSceneTest::SetUp();
        ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, W, H, 0)) << device->GetErrorText();
        width = W;
    }

    static bool Green(uint32_t rgb) {
        return ((rgb >> 8) & 0xFF) > 200 && ((rgb >> 16) & 0xFF) < 100 && (rgb & 0xFF) < 100;
    }
};

TEST_F(DemoHudGl, TheDemoInFlightShowsRadarAndCrosshair) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    auto* cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
    ASSERT_NE(cockpit, nullptr);
    EXPECT_GT(cockpit->hudTexture, 0);
    EXPECT_GT(cockpit->mapTexture, 0);
    Frame(); // the cockpit makes its camera "cv" in its first frame and looks through it from the next
    const std::vector<uint8_t> shown = Frame();
    EXPECT_EQ(cockpit->mode, ui::CockpitFull);
    EXPECT_NE(objects().Lookup("/gfx/scene/cockpit/cv"), nullptr);
    EXPECT_EQ(cockpit->visitContext.meshes.size(), 3u); // the frame: dashboard and two pillars
    testsupport::WritePng("demo_hud.png", testsupport::Crop(shown, W, 0, 0, W, H), W, H);
    Ok("/gfx/scene/cockpit.showhud 0");
    const std::vector<uint8_t> hidden = Frame();

    // The crosshair looks where the view looks: green around the middle of the screen, which the scene alone
    // does not show.
    int green = 0, greenHidden = 0;
    for (uint32_t y = H / 2 - 24; y < H / 2 + 24; ++y)
        for (uint32_t x = W / 2 - 24; x < W / 2 + 24; ++x) {
            green += Green(Rgb(shown, x, y));
            greenHidden += Green(Rgb(hidden, x, y));
        }
    EXPECT_GT(green, 20);
    EXPECT_EQ(greenHidden, 0);

    // The radar disc: its centre where the radar projection puts the middle of the unit square.
    math::Vec4 clip;
    math::Vec4Transform(clip, math::Vec4{0, 0, 0, 1}, cockpit->radarProjection);
    const auto x = static_cast<uint32_t>((clip.x / clip.w * 0.5f + 0.5f) * W);
    const auto y = static_cast<uint32_t>((0.5f - clip.y / clip.w * 0.5f) * H);
    ASSERT_LT(x, W / 3);
    ASSERT_GT(y, H / 2);
    int changed = 0;
    for (uint32_t dy = 0; dy < 20; ++dy)
        for (uint32_t dx = 0; dx < 20; ++dx)
            changed += Rgb(shown, x - 10 + dx, y - 10 + dy) != Rgb(hidden, x - 10 + dx, y - 10 + dy);
    EXPECT_GT(changed, 300);
}

} // namespace
