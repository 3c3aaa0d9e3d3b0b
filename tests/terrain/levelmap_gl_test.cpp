// The terrain on real OpenGL (headless): a small map drawn by the fixed-function way and by the programs, compared
// with golden images, and what the pixel programs promise (the shadow map, the detail texture chosen by the atlas
// alpha, the reflection's discard under the water) checked on the picture.
#include <gtest/gtest.h>

#include <cmath>

#include "app/configinfo.h"
#include "render/drawpasses.h"
#include "render/framevisitcontext.h"
#include "render/glscenefixture.h"
#include "support/imagewriter.h"
#include "support/qlmwriter.h"
#include "terrain/levelmap.h"

namespace {

using testsupport::QlmWord;

// A 2 x 2-tile map of cell size 4 (128 units a side) with a hill in the middle, 40 steps high. Cells take the atlas
// squares (0, 1), (1, 0) and (1, 1) in bands along x, each turned by its own orientation.
std::vector<uint8_t> HillMap() {
    testsupport::QlmWriterMap m = testsupport::QlmFromWords(2, 2, 4, 1, [](int i, int k) {
        const float dx = static_cast<float>(i - 16), dz = static_cast<float>(k - 16);
        const auto h = static_cast<uint32_t>(40.0f * std::exp(-(dx * dx + dz * dz) / 60.0f));
        const int band = (i / 11) % 3;
        const uint32_t row = band == 0 ? 0 : 1, column = band == 1 ? 0 : 1;
        const uint32_t normal = dx < -3 ? 1 : dx > 3 ? 2 : 0;
        return QlmWord(h, row, column, static_cast<uint32_t>(i + k) % 8, normal);
    });
    m.normals[1] = {-0.6f, 0.8f, 0.0f};
    m.normals[2] = {0.6f, 0.8f, 0.0f};
    m.colourMap = "colour";
    m.atlas = "atlas";
    return testsupport::WriteQlm(m);
}

// The atlas: four 64-texel squares, green, brown and grey with a darker mark in one corner (so turns show), alpha
// 1.0, 0.3 and 0.05 (detail colour, detail grey, no detail); the unused square (0, 0) olive, which shows only
// where the filtering reaches across the squares' edges.
std::vector<uint32_t> Atlas() {
    std::vector<uint32_t> texels(128 * 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const int square = (y / 64) * 2 + x / 64;
            const uint32_t colours[4] = {0xFF606048u, 0xFF50A040u, 0x4DA07040u, 0x0D909090u};
            uint32_t c = colours[square];
            if (x % 64 < 20 && y % 64 < 20)
                c = (c & 0xFF000000u) | ((c & 0x00FEFEFEu) >> 1);
            texels[static_cast<size_t>(y * 128 + x)] = c;
        }
    }
    return texels;
}

// The baked light: brighter towards +x.
std::vector<uint32_t> ColourMap() {
    std::vector<uint32_t> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t v = static_cast<uint32_t>(96 + x * 8);
            texels[static_cast<size_t>(y * 16 + x)] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    return texels;
}

class LevelMapGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        GlSceneTest::SetUp();
        dir.Write("colour.tga", testsupport::WriteImage("tga", 16, 16, ColourMap()));
        dir.Write("atlas.tga", testsupport::WriteImage("tga", 128, 128, Atlas()));
        dir.Write("hill.qlm", HillMap());
    }

    world::CLevelMap* MakeMap() {
        Ok("create clevelmap /gfx/scene/map; /gfx/scene/map.loadmap hill.qlm");
        Ok("/gfx/scene/map.setambient [expr 0xFF181818]");
        return dynamic_cast<world::CLevelMap*>(objects().Lookup("/gfx/scene/map"));
    }
};

TEST_F(LevelMapGl, TheFixedFunctionWay) {
    config->SetInt(app::CFG_GFX_USEPS, 0);
    world::CLevelMap* map = MakeMap();
    ASSERT_EQ(map->Renderer().ProgramHandle(world::CTerrainRenderer::StandardPixel), 0u);
    Camera({64, 45, -10}, {64, 10, 60});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("terrain_fixed", pixels);
    // The ground covers the lower half, the clear colour shows above the far edge.
    EXPECT_NE(Rgb(pixels, Width / 2, Height - 2), 0x203040u);
    EXPECT_EQ(Rgb(pixels, Width / 2, 0), 0x203040u);
}

TEST_F(LevelMapGl, TheProgramsWithTheSunsShadow) {
    world::CLevelMap* map = MakeMap();
    ASSERT_NE(map->Renderer().ProgramHandle(world::CTerrainRenderer::StandardPixel), 0u);
    ASSERT_TRUE(manager->LoadQODFromStream(testsupport::WriteQod(
        0x303, "s", {testsupport::BoxMesh("box", {6, 6, 6}, 0x12, 0xFFFFFFFF, testsupport::QodMaterial(0))})));
    Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod s_box; /gfx/scene/box.setshdcast 1");
    Place("/gfx/scene/box", {90, 40, 20});
    Camera({64, 45, -10}, {64, 10, 60});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("terrain_shaded", pixels);
    // Where the sun's ray through the box meets the ground lies its shadow, darker than the ground farther on.
    const float l = std::sqrt(6.0f);
    const math::Vec3 shadow = map->RayHit({90, 40, 20}, {-1 / l, -2 / l, 1 / l}, 200.0f);
    uint32_t sx, sy, ox, oy;
    ScreenOf(shadow, sx, sy);
    ScreenOf({shadow.x, map->GetHeight({shadow.x, 0, shadow.z + 20}), shadow.z + 20}, ox, oy);
    EXPECT_LT(Brightness(Rgb(pixels, sx, sy)) + 60, Brightness(Rgb(pixels, ox, oy)));
}

TEST_F(LevelMapGl, TheDetailTextureFollowsTheAtlasAlpha) {
    // An even colour map, and a detail texture of colour black and alpha white: where the atlas alpha picks the
    // colour, 2 d - 1 takes the atlas away (black); where it picks the alpha as grey it adds a whole (white, which
    // leaves the base colour); with no detail (0.5) the atlas stays as it is.
    dir.Write("colour.tga", testsupport::WriteImage("tga", 4, 4, 0xFF808080u));
    dir.Write("detail.tga", testsupport::WriteImage("tga", 4, 4, 0xFF000000u));
    world::CLevelMap* map = MakeMap();
    Ok("/gfx/scene/map.settex detail");
    // Across the edge of the first two bands.
    Camera({44, 16, 102}, {44, 2, 112});
    ExpectGolden("terrain_detailed", Frame());
    // Close above the middle of one cell of each band, where the atlas square's own texels fill the screen: bands
    // of cells along x, 0..10 green with alpha 1.0, 11..21 brown with 0.3, 22..31 grey with 0.05.
    const auto centre = [&](float x) {
        const math::Vec3 at{x, map->GetHeight({x, 0, 110}), 110};
        Camera({at.x, at.y + 15, at.z - 0.5f}, at);
        return Rgb(Frame(), Width / 2, Height / 2);
    };
    const uint32_t black = centre(22), white = centre(62), plain = centre(106);
    EXPECT_EQ(black, 0x000000u);
    EXPECT_EQ(white, 0x989898u); // the base colour: 0x80 of the colour map and 0x18 of the ambient
    // The grey 0x90 times the base.
    EXPECT_EQ(plain & 0xFF, (plain >> 16) & 0xFF);
    EXPECT_NEAR(static_cast<int>(plain & 0xFF), 0x90 * 0x98 / 0xFF, 2);
}

TEST_F(LevelMapGl, TheReflectionDiscardsWhatLiesUnderTheWater) {
    world::CLevelMap* map = MakeMap();
    Camera({64, 200, 63}, {64, 0, 64});
    Frame();
    // The reflection drawing with the unmirrored view over a cleared screen: only the top of the hill, more than
    // half a step above the water at 20, is drawn.
    auto& ctx = static_cast<render::FrameVisitContext&>(*context);
    ASSERT_TRUE(device->BeginScene(0.0f));
    device->States().SetClearColor(0xFF000000u);
    device->Clear(false);
    ctx.terrain = map;
    ctx.waterHeight = 20.0f;
    render::DrawTerrainReflection(*device, ctx);
    const std::vector<uint8_t> pixels = Read();
    device->EndScene();
    uint32_t tx, ty, fx, fy;
    ScreenOf({64, map->GetHeight({64, 0, 64}), 64}, tx, ty);
    ScreenOf({10, 0, 110}, fx, fy);
    EXPECT_NE(Rgb(pixels, tx, ty), 0x000000u);
    EXPECT_EQ(Rgb(pixels, fx, fy), 0x000000u);
}

} // namespace
