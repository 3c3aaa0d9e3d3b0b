// The demo level as the build packs it, drawn on OpenGL: what a player sees of it must be free of the defects a
// first look found: the lake shows only where the ground lies below its surface. Set VARNO_KEEP_PICTURES to keep
// the frames as PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "actors/classes.h"
#include "ai/classes.h"
#include "demolayout.h"
#include "effects/polystrip.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "media/classes.h"
#include "render/drawpasses.h"
#include "render/glscenefixture.h"
#include "sim/simclasses.h"
#include "ui/classes.h"
#include "world/obj.h"
#include "world/viewer.h"

namespace {

constexpr uint32_t W = 640, H = 480;

class DemoSceneGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        media::InstallMediaClasses();
        sim::InstallSimClasses();
        ui::InstallUiClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        GlSceneTest::SetUp();
        ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, W, H, 0)) << device->GetErrorText();
        width = W;
    }
    void Keep(const std::string& name, const std::vector<uint8_t>& pixels) {
        if (std::getenv("VARNO_KEEP_PICTURES") != nullptr)
            testsupport::WritePng(name + ".png", testsupport::Crop(pixels, W, 0, 0, W, H), W, H);
    }
    // The chase camera settled behind the ship where the level starts.
    void SettleCamera() {
        for (int i = 0; i < 20; ++i)
            game::GetLevelWorld()->UpdateCamera(objects().Lookup("/gfx/scene/viewer_000"), 0.1f);
    }
    world::CObj* Obj(const std::string& path) { return dynamic_cast<world::CObj*>(objects().Lookup(path)); }
    // Where a world point lands on the screen; false when it lies behind the camera or off the screen.
    bool OnScreen(const math::Vec3& p, uint32_t& x, uint32_t& y) {
        auto* viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
        math::Vec4 clip;
        math::Vec4Transform(clip, math::Vec4{p.x, p.y, p.z, 1.0f}, viewer->viewProjection);
        if (clip.w <= 0)
            return false;
        const float fx = (clip.x / clip.w * 0.5f + 0.5f) * W, fy = (0.5f - clip.y / clip.w * 0.5f) * H;
        if (!(fx >= 0 && fx < W && fy >= 0 && fy < H))
            return false;
        x = static_cast<uint32_t>(fx), y = static_cast<uint32_t>(fy);
        return true;
    }
};

// The valley floor lies a few units above the lake's surface all around it. Drawn with and without the water, the
// floor away from the lake looks the same: no sheet of water lies over it, nor over the ship and the rocks on it.
TEST_F(DemoSceneGl, TheLakeShowsOnlyWhereTheGroundLiesBelowIt) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    SettleCamera();
    Ok("/gfx/scene/cockpit.showhud 0");
    using namespace demolayout;
    // Points of the flat floor away from the lake's basin and its shore.
    std::vector<math::Vec3> floor;
    for (float x = -280; x <= 280; x += 20)
        for (float z = -280; z <= 280; z += 20)
            if (std::hypot(x, z) < FloorRadius - 20 && std::hypot(x - LakeX, z - LakeZ) > LakeRadius + 60)
                floor.push_back({x, FloorHeight, z});
    // The waves move: a few moments of them.
    int looked = 0, covered = 0;
    std::string where;
    core::CBase* scene = objects().Lookup("/gfx/scene");
    for (int moment = 0; moment < 4; ++moment) {
        game::GetLevelWorld()->UpdateScene(scene, 0.35f, true);
        Ok("/gfx/scene/water.setvis 1");
        const std::vector<uint8_t> wet = Frame();
        Ok("/gfx/scene/water.setvis 0");
        const std::vector<uint8_t> dry = Frame();
        Keep("start_view_" + std::to_string(moment), wet);
        for (const math::Vec3& p : floor) {
            uint32_t sx, sy;
            if (!OnScreen({SceneX + p.x, p.y, SceneZ + p.z}, sx, sy))
                continue;
            ++looked;
            if (Rgb(wet, sx, sy) != Rgb(dry, sx, sy)) {
                ++covered;
                where += " (" + std::to_string(int(p.x)) + ", " + std::to_string(int(p.z)) + ")";
            }
        }
    }
    EXPECT_GT(looked, 160) << "the floor is in view";
    EXPECT_EQ(covered, 0) << "water drawn over the floor at" << where;
}

// The frame draws the opaque ground first, the sky behind it and the fading ground last, so that the ground
// hides the sky before it is shaded. Seen across the map with the far fade near, where the sky shows above the
// horizon and distant ground fades into it, the picture is the one the sky drawn first gives.
TEST_F(DemoSceneGl, TheSkyDrawnBehindTheOpaqueGroundLooksAsTheSkyDrawnFirst) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    Ok("/gfx/scene/cockpit.showhud 0");
    Camera({300, 700, 300}, {8000, 200, 8000});
    constexpr float FadeStart = 1500, FadeEnd = 4000;
    using render::TerrainTiles;
    auto frame = [&](auto passes) {
        return FrameWith(FadeStart, FadeEnd,
                         [&](render::CRenderDevice& d, render::FrameVisitContext& c) { passes(d, c); });
    };
    auto frameAsDrawn = [](auto& d, auto& c) {
        render::DrawTerrain(d, c, TerrainTiles::Opaque);
        render::DrawSky(d, c, true);
        render::DrawTerrain(d, c, TerrainTiles::Fading);
    };
    frame(frameAsDrawn); // the first frame of a level differs in the last bit here and there
    const std::vector<uint8_t> behind = frame(frameAsDrawn);
    const std::vector<uint8_t> first = frame([](auto& d, auto& c) {
        render::DrawSky(d, c);
        render::DrawTerrain(d, c);
    });
    const std::vector<uint8_t> ground = frame([](auto& d, auto& c) { render::DrawTerrain(d, c); });
    const std::vector<uint8_t> sky = frame([](auto& d, auto& c) { render::DrawSky(d, c); });
    const std::vector<uint8_t> fading = frame([](auto& d, auto& c) {
        render::DrawSky(d, c);
        render::DrawTerrain(d, c, TerrainTiles::Fading);
    });
    Keep("sky_behind_ground", behind);
    int differ = 0, skyShows = 0, groundShows = 0, fadingShows = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t c = Rgb(first, x, y);
            differ += Rgb(behind, x, y) != c;
            skyShows += Rgb(ground, x, y) != c;
            groundShows += Rgb(sky, x, y) != c;
            fadingShows += Rgb(fading, x, y) != Rgb(sky, x, y);
        }
    // Each part of the picture is there: sky above the horizon, near ground, and far ground blending into the sky.
    EXPECT_GT(skyShows, static_cast<int>(W * H / 10));
    EXPECT_GT(groundShows, static_cast<int>(W * H / 10));
    EXPECT_GT(fadingShows, static_cast<int>(W * H / 100));
    EXPECT_EQ(differ, 0);
}

// The light a trail adds to a black screen, drawn alone by the trail pass and seen side-on from `distance` units:
// laid straight along x, its newest sample (the head) on the left. The shares are of the screen's pixels.
struct TrailLight {
    double lit = 0;     // pixels it lights (a channel raised by 24 or more)
    double plateau = 0; // of those, the pixels within three quarters of the brightest
    int head = 0;       // the brightest channel near the head sample and near the tail
    int tail = 0;
};

class DemoTrailGl : public DemoSceneGl {
protected:
    TrailLight Look(world::CPolyStrip& trail, float distance) {
        const math::Vec3 head{demolayout::SceneX, 300, demolayout::SceneZ};
        // Just under the sample length apart, so the frame's update lays no new sample.
        const float spacing = static_cast<float>(trail.sampleLength) * 0.99f;
        const uint32_t n = trail.sampleCount;
        trail.SetPosition(head);
        trail.head = 0;
        for (uint32_t a = 0; a < n; ++a)
            trail.SampleBehind(a) = math::Vec3{head.x + spacing * static_cast<float>(a), head.y, head.z};
        const math::Vec3 middle{head.x + spacing * static_cast<float>(n - 1) * 0.5f, head.y, head.z};
        Camera({middle.x, middle.y, middle.z - distance}, middle);
        std::vector<uint8_t> pixels =
            FrameWith(6000, 7680, [&](render::CRenderDevice& d, render::FrameVisitContext& c) {
                d.States().SetClearColor(0xFF000000u);
                d.Clear(false);
                c.polyStrips.clear();
                c.polyStrips.push_back(&trail);
                render::DrawPolyStrips(d, c);
            });
        Keep("trail", pixels);
        auto light = [&](uint32_t x, uint32_t y) {
            const uint8_t* q = &pixels[(y * W + x) * 4];
            return std::max({q[0], q[1], q[2]});
        };
        TrailLight out;
        int brightest = 0;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                brightest = std::max(brightest, static_cast<int>(light(x, y)));
        int lit = 0, plateau = 0;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const int l = light(x, y);
                lit += l >= 24;
                plateau += l >= 24 && l * 4 >= brightest * 3;
            }
        out.lit = static_cast<double>(lit) / (W * H);
        out.plateau = lit > 0 ? static_cast<double>(plateau) / lit : 0;
        auto around = [&](const math::Vec3& p) {
            uint32_t x = 0, y = 0;
            if (!OnScreen(p, x, y))
                return -1;
            int most = 0;
            for (uint32_t dy = 0; dy < 9; ++dy)
                for (uint32_t dx = 0; dx < 9; ++dx)
                    if (x + dx >= 4 && x + dx - 4 < W && y + dy >= 4 && y + dy - 4 < H)
                        most = std::max(most, static_cast<int>(light(x + dx - 4, y + dy - 4)));
            return most;
        };
        out.head = around(head);
        out.tail = around(trail.SampleBehind(n - 1));
        return out;
    }

    // A trail made by the lines of a weapon's template that set up its child "trail".
    world::CPolyStrip* TemplateTrail(const std::string& file) {
        Ok("create cpolystrip /gfx/scene/shot_trail");
        std::istringstream lines(scripts.files[file]);
        std::string line;
        while (std::getline(lines, line))
            if (line.starts_with("trail."))
                Ok("/gfx/scene/shot_" + line);
        return dynamic_cast<world::CPolyStrip*>(objects().Lookup("/gfx/scene/shot_trail"));
    }
};

// The hull's exhaust and the lasers' bolts are glows: a bright core with soft sides, narrow beside the ship or the
// shot that leaves them, their light fading to nothing toward the tail. Seen side-on from near, none lights more
// than a small part of the screen, and no flat band of full brightness makes up most of it.
TEST_F(DemoTrailGl, TrailsAreSoftGlowsThatFadeTowardTheirTail) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    Ok("/gfx/scene/cockpit.showhud 0");
    // The camera stands where the test puts it.
    Ok("/gfx/scene/viewer_000.setlink {}; /gfx/scene/viewer_000.setviewmode observer");
    struct Case {
        const char* what;
        world::CPolyStrip* trail;
        float distance;
        double mostLit;
    };
    auto* exhaust = dynamic_cast<world::CPolyStrip*>(objects().Lookup("/gfx/scene/hull/trail"));
    ASSERT_NE(exhaust, nullptr);
    for (const char* shot : {"wp_laser.qsc", "wp_enemylaser.qsc"})
        ASSERT_NE(scripts.files[shot].find("create cpolystrip trail"), std::string::npos) << shot;
    world::CPolyStrip* laser = TemplateTrail("wp_laser.qsc");
    ASSERT_NE(laser, nullptr);
    // Each near enough to fill the view with its length.
    const Case cases[] = {{"the hull's exhaust", exhaust, 300, 0.08}, {"a laser bolt", laser, 60, 0.06}};
    for (const Case& c : cases) {
        const TrailLight seen = Look(*c.trail, c.distance);
        EXPECT_GT(seen.lit, 0.0) << c.what;
        EXPECT_LT(seen.lit, c.mostLit) << c.what << " lights too much of the screen";
        EXPECT_LT(seen.plateau, 0.5) << c.what << " is a flat band";
        EXPECT_GT(seen.head, 128) << c.what;
        EXPECT_LT(seen.tail * 5, seen.head) << c.what << " does not fade toward its tail";
    }
    // The enemies' bolts look as the player's do.
    std::string ours, theirs;
    for (const auto& [file, lines] : {std::pair{"wp_laser.qsc", &ours}, std::pair{"wp_enemylaser.qsc", &theirs}}) {
        std::istringstream in(scripts.files[file]);
        std::string line;
        while (std::getline(in, line))
            if (line.starts_with("trail."))
                *lines += line + "\n";
    }
    EXPECT_EQ(ours, theirs);
}

} // namespace
