// The mesh objects on real OpenGL (headless): whole frames of small scenes, compared with golden images and
// checked where the picture must show how a mesh is drawn. The passes' own pictures are under tests/render.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "actors/classes.h"
#include "ai/classes.h"
#include "media/classes.h"
#include "render/glscenefixture.h"
#include "sim/simclasses.h"
#include "support/imagewriter.h"

namespace {

using testsupport::BoxMesh;
using testsupport::QodMaterial;
using testsupport::WriteQod;

// The demo level also animates its hull, plays its sounds and flies the player's ship.
class MeshPassesGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        sim::InstallSimClasses();
        media::InstallMediaClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        GlSceneTest::SetUp();
    }
};

TEST_F(MeshPassesGl, ALitTexturedMesh) {
    std::vector<uint32_t> checker(16 * 16);
    for (int i = 0; i < 256; ++i)
        checker[i] = ((i / 16 / 4 + i % 16 / 4) % 2) ? 0xFFE0C080u : 0xFF6080C0u;
    dir.Write("tex/checker.tga", testsupport::WriteImage("tga", 16, 16, checker));
    device->Textures().SetTexturePath("tex/");
    ASSERT_TRUE(manager->LoadQODFromStream(
        WriteQod(0x303, "t", {BoxMesh("box", {10, 10, 10}, 0x112, 0xFFFFFFFF, QodMaterial(0, {"checker"}))})));
    Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod t_box");
    Place("/gfx/scene/box", {0, 0, 0}, 0.6f);
    Camera({0, 25, -45}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("lit_textured_mesh", pixels);
    // The top faces the sun and is brighter than the side turned away from it.
    uint32_t tx, ty, sx, sy;
    ScreenOf({0, 10, 0}, tx, ty);
    ScreenOf({-9.5f, -2, -2}, sx, sy);
    EXPECT_GT(Brightness(Rgb(pixels, tx, ty)), Brightness(Rgb(pixels, sx, sy)));
}

// The demo level as the build packs it: its script loads the generated terrain and places the generated meshes on
// it, and one frame shows them lit and shadowed. The picture is left as "demo_level.png".
TEST_F(MeshPassesGl, TheDemoLevelShowsItsMeshesLitAndShadowed) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    for (const char* name : {"demo_sky", "demo_rock", "demo_tower", "demo_hull", "demo_ship", "demo_shipengine"})
        EXPECT_NE(manager->GetMesh(name), nullptr) << name;
    EXPECT_EQ(Ok("/gfx/scene.isanimactive hover"), "1"); // the hull's hover, generated with the meshes
    const std::vector<uint8_t> pixels = Frame();
    testsupport::WritePng("demo_level.png", testsupport::Crop(pixels, Width, 0, 0, Width, Height), Width, Height);
    // Something of every kind on the screen: sky at the top, the terrain's grass at the bottom (green above red and
    // blue), and the tower standing on the ground where the terrain's heights put it.
    EXPECT_NE(Rgb(pixels, Width / 2, 1), 0x203040u);
    const uint32_t ground = Rgb(pixels, Width / 2, Height - 4);
    EXPECT_GT((ground >> 8) & 0xFF, (ground >> 16) & 0xFF) << std::hex << ground;
    EXPECT_GT((ground >> 8) & 0xFF, ground & 0xFF) << std::hex << ground;
    const auto* tower = dynamic_cast<world::CObj*>(objects().Lookup("/gfx/scene/tower"));
    ASSERT_NE(tower, nullptr);
    const math::Vec3 at = tower->GetPosition();
    EXPECT_EQ(Ok("/gfx/scene/map.getground " + std::to_string(at.x) + " 0 " + std::to_string(at.z)),
              Ok("lindex [/gfx/scene/tower.getpos] 1"));
}

// The demo level's hull seen from below, as the player's ship sees the hovering ships: the underside faces neither
// the sun nor the sky light, and is still not black. The device starts as the game's does, with no ambient light
// of its own, so only what the level script sets lights it.
TEST_F(MeshPassesGl, TheDemoLevelsHullIsNotBlackFromBelow) {
    device->States().SetAmbient(0);
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    const auto* hull = dynamic_cast<world::CObj*>(objects().Lookup("/gfx/scene/hull"));
    ASSERT_NE(hull, nullptr);
    Ok("/gfx/scene/viewer_000.setviewmode observer");
    const math::Vec3 at = hull->GetPosition();
    Camera({at.x, at.y - 60, at.z - 90}, at);
    const std::vector<uint8_t> pixels = Frame();
    uint32_t x, y;
    ScreenOf(at, x, y);
    const uint32_t underside = Rgb(pixels, x, y);
    EXPECT_NE(underside, Rgb(pixels, Width / 2, 1)) << "the hull, not the sky behind it";
    for (int shift : {16, 8, 0})
        EXPECT_GE((underside >> shift) & 0xFF, 24u) << std::hex << underside;
}

// The demo level's camera chases the player's ship in the smart view: behind it and above it wherever the ship goes,
// so the ship stays in the middle of the picture's width and in its lower half.
TEST_F(MeshPassesGl, TheDemoLevelsCameraChasesThePlayersShip) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    EXPECT_EQ(Ok("/gfx/scene/viewer_000.getviewmode"), "smart");
    EXPECT_EQ(Ok("/gfx/scene/viewer_000.getlink"), "/gfx/scene/player");
    auto* viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
    auto* ship = dynamic_cast<world::CObj*>(objects().Lookup("/gfx/scene/player"));
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(Ok("/gfx/scene/player.ctrlcmd player getflightmode"), "hover");
    for (const math::Vec3 step : {math::Vec3{0, 0, 0}, math::Vec3{200, 60, 150}}) {
        const math::Vec3 from = ship->GetPosition();
        ship->SetPosition({from.x + step.x, from.y + step.y, from.z + step.z});
        for (int i = 0; i < 30; ++i)
            Frame();
        const math::Vec3 s = ship->GetPosition();
        const math::Vec3 c = viewer->GetPosition();
        EXPECT_LT(c.z, s.z) << "behind the ship, which faces north";
        EXPECT_GT(c.y, s.y) << "above it";
        uint32_t x, y;
        ScreenOf(s, x, y);
        EXPECT_NEAR(static_cast<double>(x), Width / 2, Width / 6.0);
        EXPECT_GE(y, Height / 3);
        EXPECT_LT(y, Height);
    }
}

} // namespace
