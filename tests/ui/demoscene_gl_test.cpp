// The demo level as the build packs it, drawn on OpenGL: what a player sees of it must be free of the defects a
// first look found: the lake shows only where the ground lies below its surface. Set VARNO_KEEP_PICTURES to keep
// the frames as PNG files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "demolayout.h"
#include "actors/classes.h"
#include "ai/classes.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "render/drawpasses.h"
#include "media/classes.h"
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
        return FrameWith(FadeStart, FadeEnd, [&](render::CRenderDevice& d, render::FrameVisitContext& c) {
            passes(d, c);
        });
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

} // namespace
