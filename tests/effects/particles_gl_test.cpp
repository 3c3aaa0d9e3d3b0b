// Particles and the special meshes on real OpenGL (headless), through the level's passes: camera-facing, point and
// stretched particles, a clone field and a rain sheet, each compared with a golden image and checked where the
// picture must show them.
#include <gtest/gtest.h>

#include <string>

#include "core/random.h"
#include "effects/effectmesh.h"
#include "render/glscenefixture.h"

namespace {

using testsupport::BoxMesh;
using testsupport::GroundMesh;
using testsupport::QodMaterial;
using testsupport::WriteQod;

class ParticlesGl : public testsupport::GlSceneTest {
protected:
    // A system that has run for two seconds with a fixed seed: white to red quads, additive.
    void System(const std::string& cls, const std::string& path, const math::Vec3& at) {
        Ok("create " + cls + " " + path);
        Place(path, at);
        Ok(path + ".addstate 0xFFFFFFFF 1.2");
        Ok(path + ".addstate 0xFFFF2020 0.6");
        Ok(path + ".setparams 1 10 2 12 6 0 0.5 0.5");
        Ok(path + ".setinitdir 0 1 0 0.6");
        Ok(path + ".setblendtype coloradd");
        Ok(path + ".init");
        core::SeedRand(17);
        Ok(path + ".preinit 2");
    }
    int LitPixels(const std::vector<uint8_t>& pixels, uint32_t x0, uint32_t x1) {
        int lit = 0;
        for (uint32_t y = 0; y < Height; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                lit += Brightness(Rgb(pixels, x, y)) > Brightness(0x203040u) + 90 ? 1 : 0;
        return lit;
    }
};

TEST_F(ParticlesGl, CameraFacingPointAndStretchedParticles) {
    System("cparticlesys", "/gfx/scene/spin", {-12, -4, 0});
    System("cpointparticlesys", "/gfx/scene/point", {0, -4, 0});
    System("cstrparticlesys", "/gfx/scene/streak", {12, -4, 0});
    Ok("/gfx/scene/streak.setfactor 4");
    Camera({0, 0, -40}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("particles_three_kinds", pixels);
    EXPECT_GT(LitPixels(pixels, 0, Width / 3), 5);
    EXPECT_GT(LitPixels(pixels, Width / 3, 2 * Width / 3), 5);
    EXPECT_GT(LitPixels(pixels, 2 * Width / 3, Width), 5);
}

TEST_F(ParticlesGl, AClonedFieldOfBoxes) {
    ASSERT_TRUE(manager->LoadQODFromStream(
        WriteQod(0x303, "c", {BoxMesh("box", {2, 2, 2}, 0x52, 0xFFE0C040u, QodMaterial(0))})));
    Ok("create cclmesh /gfx/scene/field; /gfx/scene/field.setqod c_box");
    for (int i = 0; i < 5; ++i)
        Ok("/gfx/scene/field.addclone " + std::to_string(-16 + 8 * i) + " 0 " + std::to_string(4 * i) + " " +
           std::to_string(0.6 + 0.2 * i) + " 0 0.3826834 0 0.9238795");
    Camera({0, 10, -40}, {0, 0, 5});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("clone_field", pixels);
    uint32_t x, y;
    ScreenOf({0, 0, 8}, x, y); // the middle clone
    EXPECT_GT(Brightness(Rgb(pixels, x, y)), Brightness(0x203040u) + 100);
}

TEST_F(ParticlesGl, ARainSheetDrawsGrowingDropsOnItsVertices) {
    platform::gfx::Caps caps = device->GetCaps();
    ASSERT_GE(caps.vertexShaderVersion, 0x101u);
    ASSERT_TRUE(manager->LoadQODFromStream(
        WriteQod(0x303, "r", {GroundMesh("sheet", 10, 6, 0x152, 0xFFA0C0FFu, QodMaterial(5))})));
    core::SeedRand(23);
    Ok("create crainmesh /gfx/scene/rain; /gfx/scene/rain.setqod r_sheet");
    Ok("/gfx/scene/rain.setparams 0.1 0.5 0.25");
    Ok("/gfx/scene/rain.fullsize 1");
    Ok("/gfx/scene/rain.setalphas 1 1");
    auto* rain = dynamic_cast<world::CRainMesh*>(objects().Lookup("/gfx/scene/rain"));
    ASSERT_NE(rain, nullptr);
    rain->time = 1.0f;
    Camera({0, 25, -25}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("rain_sheet", pixels);
    EXPECT_GT(LitPixels(pixels, 0, Width), 3);

    // A pause of the whole cycle and more, up to an infinite one, leaves no drop at any time; none of them is a
    // NaN that the rasteriser would draw.
    for (const char* pause : {"1", "1e30", "inf"}) {
        Ok(std::string("/gfx/scene/rain.setparams 0.1 0.5 ") + pause);
        for (float time : {0.0f, 0.9f, 1.7f}) {
            rain->time = time;
            EXPECT_EQ(LitPixels(Frame(), 0, Width), 0) << "pause " << pause << " at " << time << " s";
        }
    }
}

} // namespace
