// The cockpit on OpenGL (llvmpipe, headless) with the demo's HUD pictures: the whole display in two states
// (full health with a locked target; low health with a missile warning) against golden images, the radar image
// with its contacts at the pixels the radar geometry gives, the map with its icons, and the communication window
// showing a clip's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/random.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "hudgen/hudatlas.h"
#include "media/classes.h"
#include "media/services.h"
#include "media/videoplayer.h"
#include "render/glfixture.h"
#include "render/screenshotbitmap.h"
#include "sim/simclasses.h"
#include "support/clipfixture.h"
#include "support/fakeclock.h"
#include "support/golden.h"
#include "support/imagewriter.h"
#include "support/tempdir.h"
#include "terrain/classes.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"
#include "water/classes.h"
#include "world/viewer.h"
#include "world/worldclasses.h"

namespace {

constexpr uint32_t W = 640, H = 480;

class CockpitGl : public testsupport::GlRenderTest {
protected:
    void SetUp() override {
        files::InstallFilesClasses();
        media::InstallMediaClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        sim::InstallSimClasses();
        ui::InstallUiClasses();
        GlRenderTest::SetUp();
        ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, W, H, 0)) << device->GetErrorText();
        width = W;
        dir.Write("hudtex/hud.dds", hudgen::HudAtlasDds());
        dir.Write("hudtex/hudmap.tga", testsupport::WriteImage("tga", 256, 256, hudgen::MapPicture()));
        dir.Write("hudtex/hudicons.tga", testsupport::WriteImage("tga", 64, 32, hudgen::MapIcons()));
        Ok("create cfilemgr /sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        core::SeedRand(7);

        Ok("create cscene /gfx/scene; create cviewer /gfx/scene/viewer_000; create cobj /gfx/scene/ship");
        Ok("create cobj /gfx/scene/target; /gfx/scene/target.setpos 300 150 2000");
        Ok("create cobjcontainer /cnt/enemies; create cobjcontainer /cnt/missiles");
        for (auto [name, x, z] :
             {std::tuple{"e1", 2000, 3000}, std::tuple{"e2", -4000, 1000}, std::tuple{"e3", 500, -2500}}) {
            Ok(std::string("create cobj /gfx/scene/") + name + "; /gfx/scene/" + name + ".setpos " + std::to_string(x) +
               " 0 " + std::to_string(z) + "; /cnt/enemies.addobj /gfx/scene/" + name);
        }
        Ok("/cnt/enemies.addobj /gfx/scene/target");
        Ok("create ccockpit2 /gfx/scene/cockpit");
        Ok("/gfx/scene/cockpit.setlink /gfx/scene/ship; /gfx/scene/cockpit.sethudtex hudtex/hud");
        Ok("/gfx/scene/cockpit.setmaptex hudtex/hudmap; /gfx/scene/cockpit.setmapicontex hudtex/hudicons");
        Ok("/gfx/scene/cockpit.addradarcntr2 /cnt/enemies 0xFFFF3030 big");
        Ok("/gfx/scene/cockpit.setmissilecntr /cnt/missiles; /gfx/scene/cockpit.setmarkercntr /cnt/enemies");
        Ok("/gfx/scene/cockpit.addgoal {Destroy the raiders}; /gfx/scene/cockpit.setprimgoal 0 0");
        Ok("/gfx/scene/cockpit.sethudboostcount 2");
        cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
        camera = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
        ASSERT_NE(cockpit, nullptr);
        ASSERT_NE(camera, nullptr);
        ASSERT_GT(cockpit->hudTexture, 0);
        camera->UpdateCamera(0);
        cockpit->mode = ui::CockpitHudOnly;
    }

    ui::ShipReadings Ship(float health) const {
        ui::ShipReadings r;
        r.linked = r.hasController = r.active = true;
        r.health = health;
        r.healthMax = 100;
        r.healthActive = true;
        r.hasGroups = true;
        r.currentGroup = 0;
        r.groups[0] = ui::WeaponGroupReading{true, 40, 100, {1, 1}};
        r.groups[2] = ui::WeaponGroupReading{true, 12, 20, {1, 1}};
        r.groups[4] = ui::WeaponGroupReading{true, 3, 8, {1, 1}};
        r.forwardSpeed = 30;
        r.maxSpeed = 100;
        return r;
    }

    // Runs the display's clocks for a second in 50 ms steps, then draws one frame; returns the screen.
    std::vector<uint32_t> Frame(const ui::ShipReadings& r, int steps = 20) {
        EXPECT_TRUE(device->BeginScene(0.05f));
        device->States().SetClearColor(0xFF203040u);
        device->Clear(false);
        for (int i = 0; i < steps; ++i)
            cockpit->Advance(0.05f, &r);
        cockpit->DrawWith(camera);
        device->EndScene();
        render::CQBitmap bitmap;
        EXPECT_TRUE(device->GetScreenshot(bitmap)) << device->GetErrorText();
        std::vector<uint32_t> argb(bitmap.Pixels(), bitmap.Pixels() + static_cast<size_t>(W) * H);
        for (uint32_t& pixel : argb)
            pixel |= 0xFF000000u;
        return argb;
    }

    static uint32_t At(const std::vector<uint32_t>& argb, uint32_t x, uint32_t y) { return argb[y * W + x]; }

    testsupport::TempDir dir;
    ui::CCockpit2* cockpit = nullptr;
    world::CViewer* camera = nullptr;
};

TEST_F(CockpitGl, FullHealthWithALockedTarget) {
    ui::ShipReadings r = Ship(100);
    r.aimedTargetPos = objects().Lookup("/gfx/scene/target") != nullptr ? math::Vec3{300, 150, 2000} : math::Vec3{};
    r.lockedHandle = objects().Lookup("/gfx/scene/target")->GetHandle();
    const std::vector<uint32_t> screen = Frame(r);
    EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, "cockpit_full_health_locked", screen, W, H), "");
}

TEST_F(CockpitGl, LowHealthWithAMissileWarning) {
    Ok("create cobj /gfx/scene/missile; /gfx/scene/missile.setpos -800 0 1500; /cnt/missiles.addobj "
       "/gfx/scene/missile");
    const ui::ShipReadings r = Ship(10);
    cockpit->shownHealth = 0.1f;
    // The last step starts a warning: its flash is at its brightest in the frame drawn.
    cockpit->missileInterval = 0.0f;
    for (int i = 0; i < 19; ++i)
        cockpit->Advance(0.05f, &r);
    cockpit->missileInterval = 0.0f;
    cockpit->hitFlash[0] = 0.35f;
    const std::vector<uint32_t> screen = Frame(r, 1);
    EXPECT_GT(cockpit->missileFlash, 0.2f);
    EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, "cockpit_low_health_missile", screen, W, H), "");
}

// Every crosshair, the container marker and the lock marker, drawn alone at the screen's centre with full weapon
// groups, is the mirror image of itself from left to right (and the brackets from top to bottom too): their
// quarters come from the atlas cells as painted or mirrored, so a cell that holds the wrong quarter shows here.
TEST_F(CockpitGl, CrosshairsAndMarkersAreMirrorImagesOfThemselves) {
    Ok("/gfx/scene/cockpit.cleargoals");
    // Straight ahead of the ship (at the origin, facing +z, as the camera is): projected onto the screen's centre.
    Ok("create cobj /gfx/scene/ahead; /gfx/scene/ahead.setpos 0 0 2000; create cobjcontainer /cnt/ahead");
    Ok("/cnt/ahead.addobj /gfx/scene/ahead");
    const uint32_t ahead = objects().Lookup("/gfx/scene/ahead")->GetHandle();
    struct Case {
        const char* what;
        int32_t group;
        bool marker, lock, upDown;
    };
    const Case cases[] = {
        {"lasers (group 0)", 0, false, false, true}, {"missiles (group 1)", 1, false, false, false},
        {"group 2", 2, false, false, false},         {"group 3", 3, false, false, false},
        {"group 4", 4, false, false, true},          {"group 5", 5, false, false, true},
        {"group 6", 6, false, false, false},         {"group 7", 7, false, false, true},
        {"container marker", 8, true, false, true},  {"lock marker", 8, false, true, true},
    };
    for (const Case& c : cases) {
        Ok(c.marker ? "/gfx/scene/cockpit.setmarkercntr /cnt/ahead" : "/gfx/scene/cockpit.setmarkercntr {}");
        ui::ShipReadings r = Ship(100);
        r.currentGroup = c.group;
        for (ui::WeaponGroupReading& g : r.groups)
            g = ui::WeaponGroupReading{true, 20, 20, {1, 1}};
        r.lockedHandle = c.lock ? ahead : 0;
        const std::vector<uint32_t> screen = Frame(r);
        const uint32_t background = At(screen, 5, 5) & 0xFFFFFFu;
        auto lit = [&](uint32_t x, uint32_t y) {
            const uint32_t p = At(screen, x, y) & 0xFFFFFFu;
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d = std::max(d, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                         static_cast<int>((background >> shift) & 0xFF)));
            return d > 100;
        };
        // Mirrored about the middle of what was drawn, give or take a pixel: the filtered edges of a mirrored
        // texture rectangle fall half a texel apart.
        uint32_t left = W, right = 0, top = H, bottom = 0;
        int shown = 0;
        for (uint32_t y = H / 2 - 80; y < H / 2 + 80; ++y) {
            for (uint32_t x = W / 2 - 80; x < W / 2 + 80; ++x) {
                if (lit(x, y)) {
                    ++shown;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        auto mismatches = [&](bool across, int shift) {
            int differing = 0;
            for (uint32_t y = top; y <= bottom && shown > 0; ++y) {
                for (uint32_t x = left; x <= right; ++x) {
                    const int mx = across ? static_cast<int>(left + right - x) + shift : static_cast<int>(x);
                    const int my = across ? static_cast<int>(y) : static_cast<int>(top + bottom - y) + shift;
                    differing += lit(x, y) != lit(static_cast<uint32_t>(mx), static_cast<uint32_t>(my));
                }
            }
            return differing;
        };
        const int leftRight = std::min({mismatches(true, -1), mismatches(true, 0), mismatches(true, 1)});
        const int upDown = std::min({mismatches(false, -1), mismatches(false, 0), mismatches(false, 1)});
        EXPECT_GT(shown, 60) << c.what;
        EXPECT_LE(leftRight, shown / 10) << c.what << ": left and right differ in " << leftRight << " of " << shown;
        if (c.upDown) {
            EXPECT_LE(upDown, shown / 10) << c.what << ": top and bottom differ in " << upDown << " of " << shown;
        }
        if (std::getenv("VARNO_KEEP_CROSSHAIRS") != nullptr)
            testsupport::WritePng(std::string(c.what) + ".png", screen, W, H);
    }
}

TEST_F(CockpitGl, RadarContactsLieWhereTheGeometryPutsThem) {
    // Contacts only: a clear radar colour and compass, and a fresh container of single points.
    Ok("/gfx/scene/cockpit.delradarcntr /cnt/enemies; create cobjcontainer /cnt/dots");
    Ok("/gfx/scene/cockpit.addradarcntr2 /cnt/dots 0xFFFF00FF big; /gfx/scene/cockpit.setradarradius 7000");
    Ok("create cobj /gfx/scene/dot; /cnt/dots.addobj /gfx/scene/dot");
    struct Case {
        float x, z, heading;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {{0, 3500, 0},      {3500, 0, 0},         {-2000, -3000, 0},
                          {0, 3500, pi / 2}, {2500, 2500, pi / 4}, {-3000, 1000, -pi / 3}};
    platform::gfx::Surface* surface = cockpit->radarTarget->GetTexture()->GetSurfaceLevel(0);
    ASSERT_NE(surface, nullptr);
    for (const Case& c : cases) {
        Ok("/gfx/scene/dot.setpos " + std::to_string(c.x) + " 0 " + std::to_string(c.z));
        ui::ShipReadings r = Ship(100);
        // The ship turned by the heading about the vertical axis.
        r.rotation = math::Quat{0, std::sin(c.heading / 2), 0, std::cos(c.heading / 2)};
        ASSERT_TRUE(device->BeginScene(0.05f));
        cockpit->Advance(0.05f, &r);
        device->EndScene();
        EXPECT_NEAR(cockpit->heading, c.heading, 1e-4f);
        const std::vector<uint8_t> pixels = Read(surface);
        const math::Vec2 p = ui::RadarPoint(c.x, c.z, 1.0f / 7000.0f, c.heading, 128, 128);
        const uint32_t px = static_cast<uint32_t>(std::lround(p.x)), py = static_cast<uint32_t>(std::lround(p.y));
        // Magenta at the point; a few texels away the radar's own colours.
        EXPECT_EQ(Rgb(pixels, px, py), 0xFF00FFu) << c.x << " " << c.z << " " << c.heading;
        EXPECT_NE(Rgb(pixels, px + 5, py), 0xFF00FFu) << c.x << " " << c.z << " " << c.heading;
        // The corner lies outside the round radar: masked to black.
        EXPECT_EQ(Rgb(pixels, 1, 1), 0x000000u);
    }
    // A radius that reaches everywhere shows every contact at the centre (without an inner radius to fade in from,
    // at its full colour); an inner radius that nothing lies beyond hides them all.
    const auto centre = [&] {
        ui::ShipReadings r = Ship(100);
        EXPECT_TRUE(device->BeginScene(0.05f));
        cockpit->Advance(0.05f, &r);
        device->EndScene();
        return Rgb(Read(surface), 64, 64);
    };
    Ok("/gfx/scene/cockpit.setradarradius inf; /gfx/scene/cockpit.setradarexradius 0; /gfx/scene/dot.setpos 5000 0 "
       "-90000");
    EXPECT_EQ(centre(), 0xFF00FFu);
    Ok("/gfx/scene/cockpit.setradarexradius inf");
    EXPECT_NE(centre(), 0xFF00FFu);
}

TEST_F(CockpitGl, TheMapShowsItsIconsOverThePicture) {
    Ok("/gfx/scene/cockpit.addmapicon base 0 0 16 16 40 200 alphablend; /gfx/scene/cockpit.showmapicon base 1");
    Ok("/gfx/scene/cockpit.setmapiconcolor base 0xFFFFFF00");
    Ok("/gfx/scene/cockpit.addmapicon tower 32 0 32 32 0 0 alphablend; /gfx/scene/cockpit.showmapicon tower 1");
    Ok("/gfx/scene/cockpit.linkmapicon tower /gfx/scene/target");
    Ok("/gfx/scene/cockpit.addmapicon hidden 16 0 16 16 100 100 alphablend");
    Ok("/gfx/scene/cockpit.setmaprect 0 0 0.5 0.5");
    ui::ShipReadings r = Ship(100);
    r.mapButton = 1;
    const std::vector<uint32_t> screen = Frame(r);
    ASSERT_FLOAT_EQ(cockpit->mapFade, 1.0f);
    // The yellow diamond's centre: the icon's corner (40, 200) plus half its 16 units, from the map's (192, 112).
    EXPECT_EQ(At(screen, 192 + 48, 112 + 208) & 0xFFFFFFu, 0xFFFF00u);
    // The linked ring sits on the target's map position: 1024 cells of 64 units map to 256, the rectangle doubles.
    const math::Vec2 m = cockpit->MapPosition(300, 2000);
    EXPECT_NEAR(m.x, 300.0f * 256 / 65536 / 0.5f, 1e-3f);
    EXPECT_NEAR(m.y, (256 - 2000.0f * 256 / 65536) / 0.5f, 1e-3f);
    EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, "cockpit_map_icons", screen, W, H), "");
}

TEST_F(CockpitGl, TheCommunicationWindowShowsTheClipsFrame) {
    dir.Write("comms/level1.bik", testsupport::ColorClip(30, 10));
    testsupport::FakeClock clock;
    Ok("create cvideoplayer /sys/vp");
    media::CVideoPlayer* player = media::GetVideoPlayer();
    ASSERT_TRUE(player->Init()) << player->LastError();
    Ok("/sys/vp.setpath comms/; /sys/vp.setcomseq level1; /sys/vp.addentry 1 0 2000 1 0 0 {}; /sys/vp.playcomseq 1");
    for (int i = 0; i < 4 && !player->FrameReady(); ++i) {
        clock.Advance(100);
        player->StepAndDecode(0.1f);
    }
    ASSERT_TRUE(player->FrameReady());
    cockpit->mode = ui::CockpitNone;
    const std::vector<uint32_t> screen = Frame(Ship(100), 2);
    EXPECT_TRUE(cockpit->commOpen);
    EXPECT_FLOAT_EQ(cockpit->commFade, 1.0f);
    // The clip's 32 x 16 picture fills the top left of the window's 128 x 128 texels; the rest of the video
    // texture holds no picture, so there only the dark backdrop shows. What the clip adds over the backdrop has
    // the hue of one of its frames (darkened by the luminance it carries as its alpha).
    const uint32_t inside = At(screen, 48 + 8, 36 + 4), backdrop = At(screen, 48 + 100, 36 + 100);
    float added[3], sum = 0;
    for (int c = 0; c < 3; ++c) {
        added[c] = static_cast<float>(static_cast<int>((inside >> (16 - 8 * c)) & 0xFF) -
                                      static_cast<int>((backdrop >> (16 - 8 * c)) & 0xFF));
        sum += added[c];
    }
    ASSERT_GT(sum, 60.0f);
    float best = 1e9f;
    for (uint32_t f = 0; f < 30; ++f) {
        const testsupport::Rgb frame = testsupport::FrameColor(f);
        const float frameSum = static_cast<float>(frame.r + frame.g + frame.b);
        const float d = std::fabs(added[0] / sum - frame.r / frameSum) +
                        std::fabs(added[1] / sum - frame.g / frameSum) + std::fabs(added[2] / sum - frame.b / frameSum);
        best = std::min(best, d);
    }
    EXPECT_LT(best, 0.06f);
    // Darker than the screen around it: the backdrop.
    EXPECT_LT(backdrop & 0xFF, At(screen, 300, 300) & 0xFF);
    EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, "cockpit_comm_window", screen, W, H), "");
}

} // namespace
