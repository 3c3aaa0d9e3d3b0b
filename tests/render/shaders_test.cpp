// The shader life, the cached vertex shader and the constant writers of fog, ambient and texture scroll
// (shaders.h), through the render device on the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/renderfixture.h"
#include "render/shaderconstants.h"
#include "render/transformhelpers.h"

namespace {

using namespace platform::gfx;

using Shaders = testsupport::CreatedRenderDeviceTest;

// Settings are made through the device's parts and the effect is checked from the other side, on
// the null graphics device. Constants written by the SetVSConst calls are read back with
// VertexConstants, and shader changes are checked through the recorded calls and the current
// handles. ClearCalls has to come just before the step under test, or earlier calls would be
// counted with it.
TEST_F(Shaders, FogAmbientAndTextureScrollConstants) {
    device->States().SetFogRange(10.0f, 110.0f);
    device->States().SetFarFadeRange(900.0f, 1000.0f);
    device->Shaders().SetVSConstFog(render::vsconst::Fog);
    // The pair is a scale and an offset for distance: the range 10 to 110 gives -0.01 and 1.1, so
    // the factor is 1 at 10 and 0 at 110.
    std::vector<float> c = VertexConstants(12, 1);
    EXPECT_FLOAT_EQ(c[0] * 10.0f + c[1], 1.0f);
    EXPECT_FLOAT_EQ(c[0] * 110.0f + c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2] * 900.0f + c[3], 1.0f);
    // The two terms are about -10 and 10, so rounding may leave a tiny remainder that a relative
    // comparison with 0 would reject.
    EXPECT_NEAR(c[2] * 1000.0f + c[3], 0.0f, 1e-5f);

    // An empty range (the state before any fog is set) must not divide by zero: no fog, no fade.
    device->States().SetFogRange(50.0f, 50.0f);
    device->States().SetFarFadeRange(0.0f, 0.0f);
    device->Shaders().SetVSConstFog(render::vsconst::Fog);
    c = VertexConstants(12, 1);
    // Scale 0 with offset 1 keeps the factor at 1 for every distance.
    EXPECT_EQ(c, (std::vector<float>{0, 1, 0, 1}));

    device->States().SetAmbient(0x80FF4000u);
    device->Shaders().SetVSConstAmbient(render::vsconst::Ambient);
    // The ARGB colour arrives as red, green, blue, alpha, each divided by 255.
    c = VertexConstants(13, 1);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);

    int slot = device->Textures().AddTextureAnimSlot();
    *device->Textures().GetTextureAnimSlot(slot) = {0.5f, -1.0f, 4.0f, 1.0f};
    device->Shaders().SetVSConstTextureAnim(render::vsconst::TextureScroll, slot);
    // The phase is 1 / 4 = 0.25, so shifts of 0.5 and -1 become 0.125 and -0.25.
    EXPECT_EQ(VertexConstants(16, 1), (std::vector<float>{0.125f, -0.25f, 0, 0}));
    // Slot -1 means no animation and writes zeros, so the scroll of an earlier draw does not
    // linger.
    device->Shaders().SetVSConstTextureAnim(render::vsconst::TextureScroll, -1);
    EXPECT_EQ(VertexConstants(16, 1), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(Shaders, ShadersAndTheCachedVertexShader) {
    VertexDeclaration decl = {{0, 0, DeclType::Float3, 0}, {0, 12, DeclType::Float3, 3}};
    uint32_t vs = device->Shaders().CreateVertexShader(decl, "void VertexMain() { oPos = v0; }");
    ASSERT_NE(vs, 0u);
    EXPECT_EQ(vs & 1, 1u);
    device->Shaders().SetVertexShader(vs);
    gfx->ClearCalls();
    device->Shaders().SetVertexShader(vs);
    EXPECT_EQ(gfx->CountCalls("SetVertexShader"), 0u);

    // A new mode resets the device; the cached shader is made current again.
    ASSERT_TRUE(device->Resize(320, 240, 0));
    EXPECT_FALSE(device->Present());
    EXPECT_EQ(gfx->GetVertexShader(), vs);

    gfx->ClearCalls();
    // Deleting the current shader first switches to the format 0x2, so the device is not left with
    // a deleted handle.
    device->Shaders().DeleteVertexShader(vs);
    EXPECT_EQ(gfx->LastArgs("SetVertexShader"), "0x2");
    EXPECT_EQ(device->Shaders().GetCurrentVertexShader(), 0x002u);
    EXPECT_EQ(gfx->CountCalls("DeleteVertexShader"), 1u);
    gfx->ClearCalls();
    uint32_t other = device->Shaders().CreateVertexShader(decl, nullptr);
    device->Shaders().DeleteVertexShader(other);
    EXPECT_EQ(gfx->CountCalls("SetVertexShader"), 0u) << "the position format was current already";

    // A null source was accepted above, but an empty declaration is an error and yields handle 0.
    EXPECT_EQ(device->Shaders().CreateVertexShader({}, nullptr), 0u);
    EXPECT_FALSE(device->GetErrorText().empty());
}

TEST_F(Shaders, PixelShadersNeedTheSettingAndTheDevice) {
    EXPECT_EQ(device->GetPixelShaderVersion(), 0x0101u);
    uint32_t ps = device->Shaders().CreatePixelShader("vec4 PixelMain() { return v0; }");
    ASSERT_NE(ps, 0u);
    device->Shaders().SetPixelShader(ps);
    EXPECT_EQ(gfx->GetPixelShader(), ps);
    device->Shaders().DeletePixelShader(ps);
    EXPECT_EQ(gfx->GetPixelShader(), 0u);
    // The setting is read when a shader is created, so it takes effect without a new device.
    config->SetInt(app::CFG_GFX_USEPS, 0);
    EXPECT_EQ(device->Shaders().CreatePixelShader("vec4 PixelMain() { return v0; }"), 0u);
}

} // namespace
