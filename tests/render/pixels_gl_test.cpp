// What the render device's states look like on OpenGL (llvmpipe, headless): exact pixels for every blend type,
// some presets, a directional and a point light, fog, the alpha test, a clip plane and the screen quad.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/glfixture.h"
#include "render/rendermode.h"

namespace {

using namespace platform::gfx;
using testsupport::GlRenderTest;
using namespace render::rendermode;

struct PositionColor {
    float x, y, z;
    uint32_t color;
};
struct PositionNormal {
    float x, y, z;
    float nx, ny, nz;
};

class GlPixels : public GlRenderTest {
protected:
    void SetUp() override {
        GlRenderTest::SetUp();
        device->States().SetCullMode(CullMode::None);
        ASSERT_TRUE(device->BeginScene(0.0f));
    }
    void TearDown() override {
        device->EndScene();
        GlRenderTest::TearDown();
    }

    // A quad over the whole target at depth z, with the identity transforms: x and y run from -1 to 1.
    void FullQuad(uint32_t color, float z = 0.5f) {
        const PositionColor v[4] = {{-1, -1, z, color}, {-1, 1, z, color}, {1, -1, z, color}, {1, 1, z, color}};
        device->Shaders().SetVertexShader(fvf::Xyz | fvf::Diffuse);
        device->Draws().SetPrimitiveType(PrimitiveType::TriangleStrip);
        device->Draws().DrawPrimitiveUP(v, sizeof(PositionColor), 2);
        device->Draws().SetPrimitiveType(PrimitiveType::TriangleList);
    }
    void LitQuad() {
        const PositionNormal v[4] = {
            {-1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}};
        device->Shaders().SetVertexShader(fvf::Xyz | fvf::Normal);
        device->Draws().SetPrimitiveType(PrimitiveType::TriangleStrip);
        device->Draws().DrawPrimitiveUP(v, sizeof(PositionNormal), 2);
        device->Draws().SetPrimitiveType(PrimitiveType::TriangleList);
    }
    uint32_t Centre() {
        std::vector<uint8_t> p = Read();
        return Rgb(p, Width / 2, Height / 2);
    }
    // A texture of 2 x 2 texels, top row first.
    std::unique_ptr<Texture> Texels(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        std::unique_ptr<Texture> texture;
        EXPECT_TRUE(device->Gfx()->CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed, texture));
        LockedRect r;
        EXPECT_TRUE(texture->LockRect(0, r, 0));
        auto* row0 = static_cast<uint32_t*>(r.bits);
        auto* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + r.pitch);
        row0[0] = a;
        row0[1] = b;
        row1[0] = c;
        row1[1] = d;
        EXPECT_TRUE(texture->UnlockRect(0));
        return texture;
    }
};

TEST_F(GlPixels, AScreenQuadCoversExactlyItsPixels) {
    device->States().SetClearColor(0xFF000000u);
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(Overlay, 0, -1);
    device->Draws().DrawQuad2D(10, 5, 20, 10, 0, 0, 1, 1, 0xFFFFFFFFu, 0);
    std::vector<uint8_t> p = Read();
    struct Probe {
        uint32_t x, y;
        bool inside;
    };
    const Probe probes[] = {{10, 5, true},  {29, 14, true},  {9, 5, false},   {30, 5, false},
                            {10, 4, false}, {10, 15, false}, {29, 15, false}, {20, 10, true}};
    for (const Probe& pr : probes)
        EXPECT_EQ(Rgb(p, pr.x, pr.y), pr.inside ? 0xFFFFFFu : 0u) << pr.x << "," << pr.y;

    // The whole viewport, texel for pixel: each texel of a 2 x 2 texture lands on its own 2 x 2 pixel block.
    std::unique_ptr<Texture> t = Texels(0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu);
    device->Gfx()->SetTexture(0, t.get());
    device->States().SetTextureFiltering(false, 0);
    device->Draws().DrawQuad2D(40, 20, 4, 4, 0, 0, 1, 1, 0xFFFFFFFFu, 0);
    p = Read();
    EXPECT_EQ(Rgb(p, 41, 21), 0xFF0000u);
    EXPECT_EQ(Rgb(p, 42, 21), 0x00FF00u);
    EXPECT_EQ(Rgb(p, 40, 22), 0x0000FFu);
    EXPECT_EQ(Rgb(p, 43, 23), 0xFFFFFFu);
    EXPECT_EQ(Rgb(p, 44, 23), 0u);
    device->Gfx()->SetTexture(0, nullptr);
}

TEST_F(GlPixels, EachBlendTypeMixesSourceAndDestination) {
    // Destination (0x40, 0x80, 0xC0); source (0xFF, 0x40, 0x20) at alpha 0x80.
    struct Case {
        uint32_t type;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0xFF4020u}, // source only
        {1, 0xFFC0E0u}, // added, saturating
        {2, 0xFFA0C8u}, // source + destination x (1 - source)
        {3, 0x402018u}, // destination x source
        {4, 0x804030u}, // 2 x destination x source
        {5, 0xA06070u}, // alpha blend
        {6, 0xFF8080u}, // source + destination x (1 - alpha)
        {7, 0x4080C0u}, // destination unchanged
        {9, 0xFF4020u}, // no blending, blending on
    };
    for (const Case& c : cases) {
        device->States().SetClearColor(0xFF4080C0u);
        ASSERT_TRUE(device->Clear(true));
        device->States().SetRenderMode(LightingOff | ZTestOff | ZWriteOff | c.type, 0, -1);
        FullQuad(0x80FF4020u);
        EXPECT_EQ(Centre(), c.expected) << "blend type " << c.type;
    }
}

TEST_F(GlPixels, PresetsCombineTextureDiffuseAndFactor) {
    std::unique_ptr<Texture> t = Texels(0x80FF0080u, 0x80FF0080u, 0x80FF0080u, 0x80FF0080u);
    device->Gfx()->SetTexture(0, t.get());
    device->States().SetTextureFactor(0xFF00FF00u);
    struct Case {
        int preset;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0x800080u},  // texture x diffuse (0x80, 0xFF, 0xFF)
        {1, 0xFFFFFFu},  // texture + diffuse
        {2, 0x00FF00u},  // the texture factor
        {18, 0x80FFFFu}, // diffuse alone
        {22, 0x808080u}, // the texture's alpha in every channel
    };
    for (const Case& c : cases) {
        device->States().SetClearColor(0xFF000000u);
        ASSERT_TRUE(device->Clear(true));
        device->States().SetRenderMode(LightingOff | ZTestOff | ZWriteOff, c.preset, -1);
        FullQuad(0xFF80FFFFu);
        EXPECT_EQ(Centre(), c.expected) << "preset " << c.preset;
    }
    device->Gfx()->SetTexture(0, nullptr);
}

TEST_F(GlPixels, ADirectionalAndAPointLight) {
    render::SceneLight sun;
    sun.type = LightType::Directional;
    sun.direction = {0, 0, 1};
    sun.red = 1.0f;
    sun.green = 0.5f;
    sun.blue = 0.25f;
    device->States().SetClearColor(0xFF000000u);
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(0, 0, -1);
    device->Lights().SetLights({sun});
    ASSERT_EQ(device->Lights().SelectDirectionalLights(), 1);
    LitQuad();
    EXPECT_EQ(Centre(), 0xFF8040u) << "facing the light: its full colour";

    // A point light half a unit in front of the quad's plane: every corner is sqrt(3) away at 1/sqrt(3) incidence;
    // linear attenuation 1/d gives a third of its colour.
    render::SceneLight lamp;
    lamp.type = LightType::Point;
    lamp.position = {0, 0, -0.5f};
    lamp.red = lamp.green = lamp.blue = 0.75f;
    lamp.range = 10.0f;
    lamp.attenuation0 = 0.0f;
    lamp.attenuation1 = 1.0f;
    ASSERT_TRUE(device->Clear(true));
    device->Lights().SetLights({lamp});
    ASSERT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0.5f}, 1.5f), false), 1);
    LitQuad();
    EXPECT_EQ(Centre(), 0x404040u);

    // Out of its range the lamp lights nothing.
    lamp.range = 1.5f;
    ASSERT_TRUE(device->Clear(true));
    device->Lights().SetLights({lamp});
    ASSERT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0.5f}, 1.5f), false), 1);
    LitQuad();
    EXPECT_EQ(Centre(), 0u);
}

// The lamp that reaches the quad comes after seventy-two lights that shine elsewhere: it lights the quad all the same.
TEST_F(GlPixels, ALampFarDownTheFramesLightsStillLightsWhatItReaches) {
    std::vector<render::SceneLight> lights(72);
    for (size_t i = 0; i < lights.size(); ++i) {
        lights[i].type = LightType::Point;
        lights[i].position = {50.0f + static_cast<float>(i), 0, 0};
        lights[i].red = lights[i].green = lights[i].blue = 0.05f;
        lights[i].range = 1.0f;
        lights[i].attenuation0 = 1.0f;
    }
    render::SceneLight red;
    red.type = LightType::Point;
    red.position = {0, 0, -0.5f};
    red.red = 0.75f;
    red.green = red.blue = 0.0f;
    red.range = 10.0f;
    red.attenuation0 = 0.0f;
    red.attenuation1 = 1.0f;
    lights.push_back(red);
    device->States().SetClearColor(0xFF000000u);
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(0, 0, -1);
    device->Lights().SetLights(lights);
    ASSERT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0.5f}, 1.5f), false), 1);
    LitQuad();
    EXPECT_EQ(Centre(), 0x400000u) << "a third of the lamp's red, as the lamp alone gives";
}

TEST_F(GlPixels, LinearRangeFogAndTheFogSwitch) {
    // Every corner lies 1.5 from the eye: half way into fog from 0 to 3.
    device->States().SetFogRange(0.0f, 3.0f);
    device->States().SetFogColor(0xFFFF0000u);
    device->States().EnableFog(true);
    device->States().SetClearColor(0xFF000000u);
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(LightingOff, 0, -1);
    FullQuad(0xFF0000FFu);
    EXPECT_EQ(Centre(), 0x800080u);

    device->States().AllowFog(false);
    device->States().EnableFog(true);
    ASSERT_TRUE(device->Clear(true));
    FullQuad(0xFF0000FFu);
    EXPECT_EQ(Centre(), 0x0000FFu);
}

TEST_F(GlPixels, TheAlphaTestDropsPixelsOfAlpha128AndBelow) {
    device->States().SetClearColor(0xFF000000u);
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(LightingOff | ZTestOff | ZWriteOff | AlphaTest, 0, -1);
    device->Draws().DrawQuad2D(0, 0, 32, Height, 0, 0, 1, 1, 0x80FFFFFFu, 0);
    device->Draws().DrawQuad2D(32, 0, 32, Height, 0, 0, 1, 1, 0x81FFFFFFu, 0);
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(Rgb(p, 10, 10), 0u);
    EXPECT_EQ(Rgb(p, 40, 10), 0xFFFFFFu);

    // Added colour is never cut away, whatever its alpha.
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(ZTestOff | ZWriteOff | LightingOff | AlphaTest | render::BlendColorAdd, 0, -1);
    device->Draws().DrawQuad2D(0, 0, 32, Height, 0, 0, 1, 1, 0x10404040u, 0);
    p = Read();
    EXPECT_EQ(Rgb(p, 10, 10), 0x404040u);
}

TEST_F(GlPixels, AClipPlaneCutsAwayTheNegativeSide) {
    device->States().SetClearColor(0xFF000000u);
    ASSERT_TRUE(device->Clear(true));
    device->States().SetRenderMode(LightingOff, 0, -1);
    device->States().SetClipPlane(0, math::Plane{1, 0, 0, 0}); // keeps x >= 0
    device->States().SetClipPlaneEnable(1);
    FullQuad(0xFF00FF00u);
    device->States().SetClipPlaneEnable(0);
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(Rgb(p, 5, 20), 0u);
    EXPECT_EQ(Rgb(p, Width / 2 - 1, 20), 0u);
    EXPECT_EQ(Rgb(p, Width / 2, 20), 0x00FF00u);
    EXPECT_EQ(Rgb(p, Width - 5, 20), 0x00FF00u);
}

} // namespace
