// The water on real OpenGL (headless): a lake patch around a small hill with a reflected box, drawn by the water
// pixel program with and without its reflection and by the fixed-function texture stages, against golden images;
// and what the reflection promises (the mirrored hill shows in the water) checked on the picture.
#include <gtest/gtest.h>

#include <cmath>

#include "app/configinfo.h"
#include "core/random.h"
#include "render/glscenefixture.h"
#include "support/imagewriter.h"
#include "support/qlmwriter.h"
#include "support/qwmwriter.h"
#include "water/watermap.h"

namespace {

using testsupport::QlmWord;

// A 2 x 2-tile map of cell size 4 (128 units a side) with a hill in the middle, 40 steps high, on one green atlas
// square (1, 1): square (0, 0) would be a hole).
std::vector<uint8_t> Island() {
    testsupport::QlmWriterMap m = testsupport::QlmFromWords(2, 2, 4, 1, [](int i, int k) {
        const float dx = static_cast<float>(i - 16), dz = static_cast<float>(k - 16);
        const auto h = static_cast<uint32_t>(40.0f * std::exp(-(dx * dx + dz * dz) / 60.0f));
        return QlmWord(h, 1, 1, 0, 0);
    });
    m.colourMap = "colour";
    m.atlas = "atlas";
    return testsupport::WriteQlm(m);
}

// The wave source: four channels of different stripes, so each layer adds its own waves.
std::vector<uint32_t> WaveSource() {
    std::vector<uint32_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const auto c = [](double v) { return static_cast<uint32_t>(127.5 + 127.0 * std::sin(v)); };
            texels[static_cast<size_t>(y * 64 + x)] =
                c(x * 0.3) << 24 | c(y * 0.4) << 16 | c((x + y) * 0.2) << 8 | c((x - y) * 0.25);
        }
    return texels;
}

// Patch (0, 0) at height 12, blue and mostly opaque, a little darker towards +x; its last row dry.
std::vector<uint8_t> Lake() {
    testsupport::QwmWriterMap m;
    testsupport::QwmWriterPatch patch;
    patch.height = 12.0f;
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j) {
            const auto blue = static_cast<uint32_t>(0x70 - 3 * j);
            patch.colours[static_cast<size_t>(i * 17 + j)] =
                (i == 16 ? 0x00u : 0xC0u) << 24 | 0x10u << 16 | 0x28u << 8 | blue;
        }
    m.patches = {patch};
    return testsupport::WriteQwm(m);
}

class WaterGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        GlSceneTest::SetUp();
        dir.Write("colour.tga", testsupport::WriteImage("tga", 4, 4, 0xFFA0A0A0u));
        dir.Write("atlas.tga", testsupport::WriteImage("tga", 64, 64, 0xFF40B040u));
        dir.Write("waves.tga", testsupport::WriteImage("tga", 64, 64, WaveSource()));
        dir.Write("island.qlm", Island());
        dir.Write("lake.qwm", Lake());
        ASSERT_TRUE(manager->LoadQODFromStream(testsupport::WriteQod(
            0x303, "s", {testsupport::BoxMesh("box", {6, 10, 6}, 0x12, 0xFFE03020u, testsupport::QodMaterial(0))})));
    }

    world::CWaterMap* MakeScene() {
        Ok("create clevelmap /gfx/scene/map; /gfx/scene/map.loadmap island.qlm");
        Ok("/gfx/scene/map.setambient [expr 0xFF181818]");
        Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod s_box; /gfx/scene/box.setreflected 1");
        Place("/gfx/scene/box", {30, 22, 40});
        core::SeedRand(7);
        Ok("create cwatermap /gfx/scene/water; /gfx/scene/water.settex waves");
        Ok("/gfx/scene/water.loadmap lake.qwm; /gfx/scene/water.setwaveparam 1 0.5 0.5 0.2 0.01");
        Camera({64, 30, -40}, {64, 10, 60});
        return dynamic_cast<world::CWaterMap*>(objects().Lookup("/gfx/scene/water"));
    }
};

TEST_F(WaterGl, TheLakeReflectsTheHillAndTheBox) {
    world::CWaterMap* water = MakeScene();
    ASSERT_NE(water->Renderer().ProgramHandle(world::CWaterRenderer::WaterPixel), 0u);
    // The first frame's visit finds the reflected box against the water height of the frame before.
    Frame();
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("water_reflection", pixels);
    EXPECT_EQ(water->VisiblePatches(), std::vector<uint32_t>{0});

    // The same frame without anything reflected: the hill's mirror image in front of the island is gone, the water
    // there is blue.
    Ok("/gfx/scene/water.setrefmask 0 0 0 0 0 0");
    const std::vector<uint8_t> plain = Frame();
    ExpectGolden("water_plain", plain);
    uint32_t x, y;
    ScreenOf({64, 12, 10}, x, y); // water in front of the island, where the mirrored green hill shows
    const auto greenOverBlue = [](uint32_t rgb) {
        return static_cast<int>((rgb >> 8) & 0xFF) - static_cast<int>(rgb & 0xFF);
    };
    EXPECT_GT(greenOverBlue(Rgb(pixels, x, y)), greenOverBlue(Rgb(plain, x, y)) + 20);
}

TEST_F(WaterGl, TheFixedFunctionWay) {
    config->SetInt(app::CFG_GFX_USEPS, 0);
    world::CWaterMap* water = MakeScene();
    ASSERT_EQ(water->Renderer().ProgramHandle(world::CWaterRenderer::WaterPixel), 0u);
    Frame();
    ExpectGolden("water_fixed", Frame());
}

TEST_F(WaterGl, NoVisiblePatchLeavesTheReflectionAlone) {
    world::CWaterMap* water = MakeScene();
    Camera({64, 30, -40}, {64, 10, -140}); // looking away from the lake
    Frame();
    EXPECT_TRUE(water->VisiblePatches().empty());
    // The reflection matrix is still the identity it started as.
    const math::Mat4 identity;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(water->ReflectionMatrix().m[r][c], identity.m[r][c]);
}

} // namespace
