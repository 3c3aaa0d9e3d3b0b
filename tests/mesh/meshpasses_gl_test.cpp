// The mesh objects on real OpenGL (headless): whole frames of small scenes, compared with golden images and
// checked where the picture must show how a mesh is drawn. The passes' own pictures are under tests/render.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "media/classes.h"
#include "render/glscenefixture.h"
#include "sim/simclasses.h"
#include "support/imagewriter.h"

namespace {

using testsupport::BoxMesh;
using testsupport::QodMaterial;
using testsupport::WriteQod;

// The demo level also animates its hull and plays its sounds.
class MeshPassesGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        sim::InstallSimClasses();
        media::InstallMediaClasses();
        GlSceneTest::SetUp();
    }
};

TEST_F(MeshPassesGl, ALitTexturedMesh) {
    std::vector<uint32_t> checker(16 * 16);
    for (int i = 0; i < 256; ++i)
        checker[i] = ((i / 16 / 4 + i % 16 / 4) % 2) ? 0xFFE0C080u : 0xFF6080C0u;
    dir.Write("tex/checker.tga", testsupport::WriteImage("tga", 16, 16, checker));
    device->SetTexturePath("tex/");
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
    for (const char* name : {"demo_sky", "demo_rock", "demo_tower", "demo_hull"})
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

// The demo level's camera follows the hull in the external view: from one direction and distance wherever the hull
// goes, so the hull stays in the middle of the picture.
TEST_F(MeshPassesGl, TheDemoLevelsCameraFollowsTheHull) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    EXPECT_EQ(Ok("/gfx/scene/viewer_000.getviewmode"), "external");
    EXPECT_EQ(Ok("/gfx/scene/viewer_000.getlink"), "/gfx/scene/hull");
    auto* viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
    auto* hull = dynamic_cast<world::CObj*>(objects().Lookup("/gfx/scene/hull"));
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(hull, nullptr);
    for (const math::Vec3 step : {math::Vec3{0, 0, 0}, math::Vec3{300, 6, -200}}) {
        const math::Vec3 from = hull->GetPosition();
        hull->SetPosition({from.x + step.x, from.y + step.y, from.z + step.z});
        Frame();
        const math::Vec3 h = hull->GetPosition();
        const math::Vec3 c = viewer->GetPosition();
        const math::Vec3 d{h.x - c.x, h.y - c.y, h.z - c.z};
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 540, 1e-2);
        EXPECT_NEAR(-d.y / 540, 0.2955, 1e-3); // looking down at it by 0.3 radians
        uint32_t x, y;
        ScreenOf(h, x, y);
        EXPECT_NEAR(static_cast<double>(x), Width / 2, 1);
        EXPECT_NEAR(static_cast<double>(y), Height / 2, 1);
    }
}

} // namespace
