// The draw passes on real OpenGL (headless): whole frames of small mesh scenes, compared with golden images and
// checked where the picture must show what the passes promise (the shadow pass, the order of the opaque and
// translucent sweeps, the far fade).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "render/glscenefixture.h"
#include "render/shadowbuffer.h"
#include "support/imagewriter.h"

namespace {

using testsupport::BoxMesh;
using testsupport::GroundMesh;
using testsupport::QodMaterial;
using testsupport::WriteQod;

class DrawPassesGl : public testsupport::GlSceneTest {};

TEST_F(DrawPassesGl, TheShadowOfACasterOnAPlane) {
    dir.Write("tex/grass.tga",
              testsupport::WriteImage("tga", 2, 2, {0xFF70A050u, 0xFF80B060u, 0xFF80B060u, 0xFF70A050u}));
    device->Textures().SetTexturePath("tex/");
    ASSERT_TRUE(
        manager->LoadQODFromStream(WriteQod(0x303, "s",
                                            {GroundMesh("ground", 100, 4, 0x112, 0xFFFFFFFF, QodMaterial(0, {"grass"})),
                                             BoxMesh("box", {8, 8, 8}, 0x12, 0xFFFFFFFF, QodMaterial(0))})));
    Ok("create csmesh /gfx/scene/ground; /gfx/scene/ground.setqod s_ground; /gfx/scene/ground.setshdrecv 1");
    Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod s_box; /gfx/scene/box.setshdcast 1");
    Place("/gfx/scene/box", {0, 20, 0});
    Camera({0, 90, -110}, {0, 0, 10});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("shadow_on_plane", pixels);
    // The box's shadow falls along the sun's travel (-1, -2, 1) onto y = 0: centred at (-10, 0, 10).
    uint32_t sx, sy, lx, ly;
    ScreenOf({-12, 0, 12}, sx, sy);
    ScreenOf({40, 0, -30}, lx, ly);
    EXPECT_LT(Brightness(Rgb(pixels, sx, sy)) + 40, Brightness(Rgb(pixels, lx, ly)));
}

// The map is the silhouettes (left in the intermediate) blurred by 1 2 1 by 1 2 1 over the 3 x 3 texels from each
// texel's own one to the right and down, the edges repeated: two 2 x 2 box blurs in a row, in one pass.
TEST_F(DrawPassesGl, TheShadowMapIsTheSilhouettesSoftenedByATentOfThreeByThreeTexels) {
    ASSERT_TRUE(manager->LoadQODFromStream(WriteQod(
        0x303, "s", {BoxMesh("box", {8, 8, 8}, 0x12, 0xFFFFFFFF, QodMaterial(0)),
                     GroundMesh("ground", 100, 4, 0x112, 0xFFFFFFFF, QodMaterial(0))})));
    Ok("create csmesh /gfx/scene/ground; /gfx/scene/ground.setqod s_ground; /gfx/scene/ground.setshdrecv 1");
    Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod s_box; /gfx/scene/box.setshdcast 1");
    Place("/gfx/scene/box", {0, 20, 0});
    // A short shadow distance frames the box closely: its silhouette is many texels wide.
    render::CShadowBuffer* shadow = device->GetShadowBuffer();
    shadow->shadowDistance = 60.0f;
    Camera({0, 30, -10}, {0, 0, 10});
    Frame();
    ASSERT_TRUE(shadow->HasFrameMap());
    const std::vector<uint8_t> silhouettes = Read(shadow->blurTexture.GetTexture()->GetSurfaceLevel(0));
    const std::vector<uint8_t> map = Read(shadow->shadowTexture.GetTexture()->GetSurfaceLevel(0));
    const int n = static_cast<int>(shadow->width);
    ASSERT_EQ(static_cast<int>(shadow->height), n);
    ASSERT_EQ(map.size(), static_cast<size_t>(n) * n * 4);
    const auto at = [&](const std::vector<uint8_t>& p, int x, int y, int channel) {
        x = std::min(x, n - 1);
        y = std::min(y, n - 1);
        return static_cast<int>(p[(static_cast<size_t>(y) * n + x) * 4 + channel]);
    };
    int dark = 0, soft = 0, worst = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                const int weights[3] = {1, 2, 1};
                int sum = 0;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        sum += weights[dx] * weights[dy] * at(silhouettes, x + dx, y + dy, channel);
                worst = std::max(worst, std::abs(at(map, x, y, channel) - (sum + 8) / 16));
                if (channel == 1) {
                    dark += at(silhouettes, x, y, 1) < 200;
                    soft += at(map, x, y, 1) > at(silhouettes, x, y, 1) && at(map, x, y, 1) < 250 &&
                            at(silhouettes, x, y, 1) < 250;
                }
            }
    EXPECT_GT(dark, 1000) << "the box's silhouette is in the map";
    EXPECT_GT(soft, 100) << "its edge is softened";
    // The 16-bit map keeps 5 or 6 bits a channel: one step of 5 bits is 8.2 in 8.
    EXPECT_LE(worst, 9);
}

TEST_F(DrawPassesGl, ATranslucentMeshAfterAnOpaqueOne) {
    // The glass lets half through by its texture's alpha.
    dir.Write("tex/glass.tga", testsupport::WriteImage("tga", 2, 2, 0x802040FFu));
    device->Textures().SetTexturePath("tex/");
    ASSERT_TRUE(manager->LoadQODFromStream(
        WriteQod(0x303, "o",
                 {BoxMesh("red", {10, 10, 10}, 0x52, 0xFFFF2020u, QodMaterial(0)),
                  BoxMesh("glass", {6, 6, 2}, 0x112, 0xFFFFFFFFu, QodMaterial(5, {"glass"}))})));
    Ok("create csmesh /gfx/scene/red; /gfx/scene/red.setqod o_red");
    Ok("create csmesh /gfx/scene/glass; /gfx/scene/glass.setqod o_glass");
    Place("/gfx/scene/red", {0, 0, 20});
    Place("/gfx/scene/glass", {0, 0, 0});
    Camera({0, 0, -40}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("translucent_after_opaque", pixels);
    // Drawn after the opaque box, the glass in front shows it through: red and blue both in the middle, where the
    // glass alone over the clear colour has hardly any red.
    const uint32_t middle = Rgb(pixels, Width / 2, Height / 2);
    Ok("/gfx/scene/red.setvis 0");
    const uint32_t alone = Rgb(Frame(), Width / 2, Height / 2);
    EXPECT_GT((middle >> 16) & 0xFF, ((alone >> 16) & 0xFF) + 0x30);
    EXPECT_GT(middle & 0xFF, 0x40u);
}

TEST_F(DrawPassesGl, TheFarFade) {
    ASSERT_TRUE(manager->LoadQODFromStream(
        WriteQod(0x303, "f", {BoxMesh("box", {40, 40, 40}, 0x52, 0xFFFFFFFFu, QodMaterial(0))})));
    Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod f_box; /gfx/scene/box.setstaticshaded 1");
    Place("/gfx/scene/box", {0, 0, 300});
    Camera({0, 0, 0}, {0, 0, 300});
    const uint32_t near = Rgb(Frame(), Width / 2, Height / 2);
    // Half way into the fade the box is drawn by the mesh shader, half transparent over the clear colour.
    const std::vector<uint8_t> pixels = Frame(160.0f, 360.0f);
    ExpectGolden("far_fade", pixels);
    const uint32_t faded = Rgb(pixels, Width / 2, Height / 2);
    EXPECT_LT(Brightness(faded) + 60, Brightness(near));
    EXPECT_GT(Brightness(faded), Brightness(0x203040u) + 60);
}

} // namespace
