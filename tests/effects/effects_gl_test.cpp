// The effects on real OpenGL (headless), through the level's passes: a trail behind a curving path, a corona and a
// glow cone, each compared with a golden image and checked where the picture must show them.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/polystrip.h"
#include "render/glscenefixture.h"
#include "support/imagewriter.h"

namespace {

class EffectsGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        GlSceneTest::SetUp();
        // A soft round spot, white in the middle and fading to nothing at the rim.
        std::vector<uint32_t> spot(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float dx = (static_cast<float>(x) - 15.5f) / 15.5f, dy = (static_cast<float>(y) - 15.5f) / 15.5f;
                const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                const auto c = static_cast<uint32_t>(fall * 255.0f);
                spot[static_cast<size_t>(y * 32 + x)] = 0xFF000000u | c << 16 | c << 8 | c;
            }
        dir.Write("tex/spot.tga", testsupport::WriteImage("tga", 32, 32, spot));
        device->Textures().SetTexturePath("tex/");
    }

    int LitPixels(const std::vector<uint8_t>& pixels) {
        int lit = 0;
        for (uint32_t y = 0; y < Height; ++y)
            for (uint32_t x = 0; x < Width; ++x)
                lit += Brightness(Rgb(pixels, x, y)) > Brightness(0x203040u) + 60 ? 1 : 0;
        return lit;
    }
};

TEST_F(EffectsGl, ATrailFollowsACurvingPath) {
    Ok("create cpolystrip /gfx/scene/trail");
    Ok("/gfx/scene/trail.setsamplenum 24; /gfx/scene/trail.setsamplelength 2");
    Ok("/gfx/scene/trail.setstartsize 4; /gfx/scene/trail.setmiddlesize 3; /gfx/scene/trail.setendsize 0");
    Ok("/gfx/scene/trail.setstartcolor 0xFFFFF0A0; /gfx/scene/trail.setmiddlecolor 0xFFFF6020");
    Ok("/gfx/scene/trail.setendcolor 0x00200000; /gfx/scene/trail.setblendtype coloradd");
    auto* trail = dynamic_cast<world::CPolyStrip*>(objects().Lookup("/gfx/scene/trail"));
    ASSERT_NE(trail, nullptr);
    Place("/gfx/scene/trail", {-20, -8, 0});
    trail->Reset();
    // Along an arc rising from the lower left to the right.
    for (int i = 1; i <= 40; ++i) {
        const float t = static_cast<float>(i) / 40.0f;
        Place("/gfx/scene/trail", {-20 + 36 * t, -8 + 14 * std::sin(t * 3.0f), 4 * t});
        trail->Update(0.02f);
    }
    Camera({0, 0, -60}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("trail_arc", pixels);
    EXPECT_GT(LitPixels(pixels), 30);
    uint32_t x, y;
    ScreenOf(trail->GetPosition(), x, y);
    EXPECT_GT(Brightness(Rgb(pixels, x, y)), Brightness(0x203040u) + 100);
}

TEST_F(EffectsGl, ACoronaShowsAtItsProjectedPlace) {
    Ok("create ccorona /gfx/scene/corona; /gfx/scene/corona.settexture spot");
    Ok("/gfx/scene/corona.setcolor 0xFFFFD080; /gfx/scene/corona.setsize 20 25");
    Place("/gfx/scene/corona", {10, 5, 20});
    Camera({0, 0, -60}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("corona", pixels);
    uint32_t x, y;
    ScreenOf({10, 5, 20}, x, y);
    EXPECT_GT(Brightness(Rgb(pixels, x, y)), Brightness(0x203040u) + 200);
    EXPECT_EQ(Rgb(pixels, 4, Height - 4), 0x203040u);
}

TEST_F(EffectsGl, AGlowConeShinesAlongItsAxis) {
    Ok("create cglowcone /gfx/scene/cone; /gfx/scene/cone.settexture spot");
    Ok("/gfx/scene/cone.setglowcount 8; /gfx/scene/cone.setlength 40");
    Ok("/gfx/scene/cone.setstartsize 3; /gfx/scene/cone.setendsize 12");
    Ok("/gfx/scene/cone.setstartcolor 0xFFFFFFC0; /gfx/scene/cone.setendcolor 0xFF4060FF");
    Ok("/gfx/scene/cone.sethotspot 120; /gfx/scene/cone.setfalloff 170");
    // Turned 135 degrees about the vertical: its axis points right and toward the camera, which looks into it.
    Place("/gfx/scene/cone", {-20, 0, 10}, 2.356f);
    Camera({0, 0, -60}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("glow_cone", pixels);
    EXPECT_GT(LitPixels(pixels), 60);
}

} // namespace
