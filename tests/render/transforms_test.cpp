// Transforms with their lazily combined matrices, the billboard basis, the frame's lights and their choice per
// object, the vertex-shader constant writers and the shader life, on the null device.
#include <gtest/gtest.h>

#include <cmath>

#include "math/quaternion.h"
#include "math/transform.h"
#include "render/convert.h"
#include "render/renderfixture.h"
#include "render/shaderconstants.h"

namespace {

using namespace platform::gfx;
using math::Mat4;
using math::Vec3;
using render::SceneLight;

// Sets transforms, lights, fog and shaders on the render device and checks what arrives at the
// null graphics device beneath it. Small helpers build matrices and lights with known answers, and
// the fixture reads vertex shader registers back as floats. Matrices follow the row vector
// convention, so a product applies its left factor first, while the registers receive the
// transposed form. Lights take two steps: SetLights stores the frame's records, then a Select call
// turns on those that reach an object, and the point light constants are written from that
// selection.
Mat4 Translation(float x, float y, float z) {
    Mat4 m;
    // A new Mat4 is the identity, so only the translation needs writing. With row vectors it sits
    // in the last row.
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The last diagonal element stays 1, so this scales x, y and z but leaves the translation row and
// w alone.
Mat4 Scale(float s) {
    Mat4 m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

// A quarter turn about y: x goes to -z, z goes to x (row vectors).
Mat4 QuarterTurnY() {
    Mat4 m;
    // Each row is the image of one axis: row 0 sends x to (0, 0, -1) and row 2 sends z to (1, 0,
    // 0). The tests below work out their expected values from these two rows.
    m.m[0][0] = 0;
    m.m[0][2] = -1;
    m.m[2][0] = 1;
    m.m[2][2] = 0;
    return m;
}

SceneLight Directional(float x, float y, float z) {
    SceneLight l;
    l.type = LightType::Directional;
    l.direction = {x, y, z};
    return l;
}

SceneLight Point(float x, float y, float z, float range) {
    SceneLight l;
    l.type = LightType::Point;
    l.position = {x, y, z};
    l.range = range;
    return l;
}

// Compares with a small tolerance, since the products are rounded. A mismatch does not stop the
// loop, so each wrong element is reported with its row and column.
void ExpectMatrix(const Mat4& a, const Mat4& b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
    }
}

class Transforms : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
    }
    // Each register holds four floats, so component k of register r is at (r - first) * 4 + k in
    // the result. A read that fails marks the test as failed, but the vector is still returned.
    std::vector<float> Constants(uint32_t first, uint32_t count) {
        std::vector<float> v(count * 4);
        EXPECT_TRUE(gfx->GetVertexShaderConstant(first, v.data(), count));
        return v;
    }
};

TEST_F(Transforms, CombinedMatricesAreComputedWhenNextNeededAndWrittenTransposed) {
    Mat4 world = Translation(1, 2, 3), view = QuarterTurnY(), projection = Scale(2);
    device->SetWorldTransform(world);
    device->SetViewTransform(view, false);
    device->SetProjectionTransform(projection);
    // Setting a matrix only marks the combined ones as out of date; no product is needed yet.
    EXPECT_TRUE(device->MatricesDirty());
    // The single matrices do not wait: the world matrix is already on the graphics device.
    EXPECT_EQ(render::FromGfx(gfx->GetTransform(TransformType::World)).m[3][2], 3.0f);

    // Writing this constant needs the full product, so the pending multiplications happen here and
    // the mark is cleared.
    device->SetVSConstWorldViewProj(render::vsconst::WorldViewProj);
    EXPECT_FALSE(device->MatricesDirty());
    Mat4 worldView, worldViewProj;
    math::MatrixMultiply(worldView, world, view);
    math::MatrixMultiply(worldViewProj, worldView, projection);
    ExpectMatrix(device->GetWorldView(), worldView);
    // c0..c3 hold the columns: c0.w is the x translation of world x view x projection.
    std::vector<float> c = Constants(0, 4);
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(c[static_cast<size_t>(r * 4 + col)], worldViewProj.m[col][r], 1e-5f);
    }
    device->SetVSConstWorldView(render::vsconst::WorldView);
    // The view turns the translation (1, 2, 3) so that x becomes the old z: c4.w holds 3.
    EXPECT_FLOAT_EQ(Constants(4, 4)[3], worldView.m[3][0]);
    device->SetVSConstWorld(render::vsconst::World);
    // Element 11 is the w of the third register, c92, which holds the z translation of the world
    // matrix.
    EXPECT_FLOAT_EQ(Constants(90, 4)[11], 3.0f);

    // world x matrix: the old world first.
    device->MultiplyWorldTransform(Scale(10));
    EXPECT_TRUE(device->MatricesDirty());
    // The translation is scaled as well, 1 x 10 = 10. In the opposite order it would have stayed
    // 1.
    EXPECT_FLOAT_EQ(device->GetWorldTransform().m[3][0], 10.0f);
    EXPECT_EQ(gfx->GetTransform(TransformType::World), render::ToGfx(device->GetWorldTransform()));
}

// The world moves by 5 and the view doubles, so the inverse halves and moves back by 5. The
// registers hold only the halving: the fourth component of each row is 0, not the -5 of the full
// inverse.
TEST_F(Transforms, TheInverseRowsOfWorldView) {
    device->SetWorldTransform(Translation(5, 0, 0));
    device->SetViewTransform(Scale(2), false);
    device->SetVSConstWorldViewInverse(render::vsconst::WorldViewInverse);
    std::vector<float> c = Constants(8, 3);
    const float expected[12] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(c[static_cast<size_t>(i)], expected[i], 1e-6f) << i;
    // Each of the three rows is sent by a call of its own.
    EXPECT_EQ(gfx->CountCalls("SetVertexShaderConstant"), 3u);
}

TEST_F(Transforms, TheBillboardFollowsTheViewOnlyWhenAsked) {
    Mat4 view = QuarterTurnY();
    view.m[3][0] = 7;
    device->SetViewTransform(view, false);
    // Without the flag the view's turn does not reach the billboard, which is still the identity.
    ExpectMatrix(device->GetBillboardMatrix(), Mat4{});
    device->SetViewTransform(view, true);
    Mat4 expected;
    Mat4 rotation = QuarterTurnY();
    // The transpose of a pure rotation is its inverse, so the billboard undoes the view's turn.
    // The view's translation of 7 must not appear in it.
    math::MatrixTranspose(expected, rotation);
    ExpectMatrix(device->GetBillboardMatrix(), expected);
    device->SetViewTransformNoBillboard(Scale(3));
    ExpectMatrix(device->GetBillboardMatrix(), expected);
    EXPECT_FLOAT_EQ(device->GetViewTransform().m[0][0], 3.0f);
}

TEST_F(Transforms, LightSelectionForASphere) {
    // Indices matter here, as the expected lists name lights by position. Several points sit
    // exactly at the limit: light 3 is 10 away with range 5, so it just touches a sphere of radius
    // 5 at the origin, while light 9, 9 away with range 3, misses it by 1.
    std::vector<SceneLight> lights = {Directional(0, -1, 0), Directional(1, 0, 0), Directional(0, 0, 1),
                                      Point(0, 0, 10, 5),    Point(0, 0, 20, 5),   Point(100, 0, 0, 50),
                                      Point(0, 30, 0, 25),   Point(1, 1, 1, 1),    Point(-8, 0, 0, 3),
                                      Point(0, -9, 0, 3),    Point(0, 0, -7, 4),   Point(0, 0, 0, 0)};
    device->SetLights(lights);
    EXPECT_EQ(gfx->CountCalls("SetLight"), lights.size());
    EXPECT_TRUE(gfx->EnabledLights().empty()) << "SetLights enables nothing";
    Light record;
    // Record 5 comes from the sixth light, the point at (100, 0, 0) with range 50, so records keep
    // the order of the list.
    ASSERT_TRUE(gfx->GetLight(5, record));
    EXPECT_EQ(record.range, 50.0f);
    EXPECT_EQ(record.diffuse.a, 0.0f);

    // With skip set, directional lights are left out, which frees their places for point lights:
    // light 11 gets in only then.
    struct Case {
        Vec3 centre;
        float radius;
        bool skip;
        std::vector<int> selected;
    };
    const Case cases[] = {
        // Three directional lights, then lights whose spheres touch (distance <= sum of radii) until there are
        // eight: the last one that touches is left out.
        {{0, 0, 0}, 5, false, {0, 1, 2, 3, 6, 7, 8, 10}},
        {{0, 0, 0}, 5, true, {3, 6, 7, 8, 10, 11}},
        {{0, 0, 0}, 0.5f, true, {11}},
        {{0, 0, 30}, 5, true, {4}},
        {{100, 0, 0}, 0, false, {0, 1, 2, 5}},
        {{500, 500, 500}, 1, true, {}},
    };
    for (const Case& c : cases) {
        // The cases run one after another on the same device, so each selection must also turn off
        // the lights of the one before.
        int n = device->SelectLights(math::BoundingSphere(c.centre, c.radius), c.skip);
        EXPECT_EQ(device->GetSelectedLights(), c.selected) << c.centre.x << " " << c.radius << " " << c.skip;
        EXPECT_EQ(n, static_cast<int>(c.selected.size()));
        std::vector<int> enabled(gfx->EnabledLights().begin(), gfx->EnabledLights().end());
        // The order in which the device lists its enabled lights does not matter here. The
        // selected list is compared unsorted, so its ascending order is part of the check.
        std::sort(enabled.begin(), enabled.end());
        EXPECT_EQ(enabled, c.selected) << "exactly the selected lights are on";
    }
    device->DisableSelectedLights();
    EXPECT_TRUE(gfx->EnabledLights().empty());
}

TEST_F(Transforms, LightSelectionForABoxAndForDirectionalLightsAlone) {
    // Two pairs share a position and differ only in range, one just long enough and one too short:
    // 2.5 against 1 for a distance of 2, and 3 against 2 for a distance of about 2.83.
    std::vector<SceneLight> lights = {Directional(0, -1, 0), Point(5, 0, 0, 2.5f), Point(5, 0, 0, 1),
                                      Point(-3, -3, 0, 3),   Point(-3, -3, 0, 2),  Point(0.5f, 0.5f, 0.5f, 0)};
    device->SetLights(lights);
    // Box from (-1, -1, -1) to (3, 1, 1): (5, 0, 0) is 2 away; (-3, -3, 0) is sqrt(8) away.
    EXPECT_EQ(device->SelectLightsForBox({-1, -1, -1}, {3, 1, 1}, false), 4);
    // Light 5 has range 0 but lies inside the box, so its distance is 0 and it still counts as
    // touching.
    EXPECT_EQ(device->GetSelectedLights(), (std::vector<int>{0, 1, 3, 5}));
    EXPECT_EQ(device->SelectLightsForBox({-1, -1, -1}, {3, 1, 1}, true), 3);
    EXPECT_EQ(device->SelectDirectionalLights(), 1);
    EXPECT_EQ(gfx->EnabledLights(), (std::vector<uint32_t>{0}));

    // Directional lights come first and fill all eight places, so the ninth of them and the point
    // light are left out although the point reaches the sphere.
    std::vector<SceneLight> nine(9, Directional(0, 0, 1));
    nine.push_back(Point(0, 0, 0, 100));
    device->SetLights(nine);
    EXPECT_EQ(device->SelectLights(math::BoundingSphere({0, 0, 0}, 1), false), 8);
    EXPECT_EQ(device->GetSelectedLights().back(), 7);
    EXPECT_EQ(device->SelectDirectionalLights(), 8);
}

TEST_F(Transforms, WithoutLightsNothingIsSelectedAndTheLightConstantsAreZero) {
    device->SetLights({});
    EXPECT_EQ(device->SelectLights(math::BoundingSphere({0, 0, 0}, 100), false), 0);
    EXPECT_EQ(device->SelectLightsForBox({0, 0, 0}, {1, 1, 1}, false), 0);
    EXPECT_EQ(device->SelectDirectionalLights(), 0);
    const float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Fill both registers with ones first, so that the zeros found below can only have been
    // written by the call under test.
    gfx->SetVertexShaderConstant(14, ones, 2);
    device->SetVSConstDirectionalLight(render::vsconst::DirectionalLight, true);
    for (float v : Constants(14, 2))
        EXPECT_EQ(v, 0.0f);
}

TEST_F(Transforms, AtMostSixtyFourLightRecords) {
    std::vector<SceneLight> lights(70, Point(0, 0, 0, 1));
    // Lights beyond the limit are dropped without an error, so a longer list can be passed.
    device->SetLights(lights);
    EXPECT_EQ(device->GetLightRecords().size(), render::CRenderDevice::MaxLightRecords);
}

TEST_F(Transforms, LightsInAnObjectsFrame) {
    SceneLight sun = Directional(1, 0, 0);
    SceneLight lamp = Point(10, 0, 5, 3);
    math::Quat quarter; // a quarter turn about y
    math::QuatFromAxisAngle(quarter, Vec3{0, 1, 0}, 1.5707964f);
    // The records are stored relative to the object at (10, 0, 0) with its quarter turn. The test
    // carries them back through the object's own matrix and expects the world values it began
    // with.
    device->SetLightsInFrame({sun, lamp}, Vec3{10, 0, 0}, quarter);
    const auto& r = device->GetLightRecords();
    ASSERT_EQ(r.size(), 2u);
    // Back into the object's frame: the point lies 5 ahead along world z, which the object's turn maps from x.
    Mat4 frame;
    math::MatrixAffineTransformation(frame, 1.0f, quarter, Vec3{10, 0, 0});
    Vec3 local{r[1].position.x, r[1].position.y, r[1].position.z}, world;
    math::Vec3TransformCoord(world, local, frame);
    EXPECT_NEAR(world.x, 10.0f, 1e-5f);
    EXPECT_NEAR(world.z, 5.0f, 1e-5f);
    Vec3 direction{r[0].direction.x, r[0].direction.y, r[0].direction.z}, turned;
    // A direction is turned but not moved, so it goes through the normal transform, which ignores
    // the object's position.
    math::Vec3TransformNormal(turned, direction, frame);
    EXPECT_NEAR(turned.x, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
    // The frame has scale 1, so distances stay the same and the range needs no change.
    EXPECT_EQ(r[1].range, 3.0f);
}

TEST_F(Transforms, FogAmbientAndTextureScrollConstants) {
    device->SetFogRange(10.0f, 110.0f);
    device->SetFarFadeRange(900.0f, 1000.0f);
    device->SetVSConstFog(render::vsconst::Fog);
    std::vector<float> c = Constants(12, 1);
    // The register holds two pairs of slope and offset, each giving 1 at the start of its range
    // and 0 at the end. From 10 to 110 the slope is -0.01 and the offset 1.1: 10 gives 1 and 110
    // gives 0.
    EXPECT_FLOAT_EQ(c[0] * 10.0f + c[1], 1.0f);
    EXPECT_FLOAT_EQ(c[0] * 110.0f + c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2] * 900.0f + c[3], 1.0f);
    EXPECT_NEAR(c[2] * 1000.0f + c[3], 0.0f, 1e-5f);

    // An empty range (the state before any fog is set) must not divide by zero: no fog, no fade.
    device->SetFogRange(50.0f, 50.0f);
    device->SetFarFadeRange(0.0f, 0.0f);
    device->SetVSConstFog(render::vsconst::Fog);
    c = Constants(12, 1);
    // Slope 0 and offset 1 give the factor 1 at whatever distance.
    EXPECT_EQ(c, (std::vector<float>{0, 1, 0, 1}));

    // The colour is packed with alpha in the top byte, but the register takes red, green, blue,
    // alpha: FF, 40, 00 and then 80, each divided by 255.
    device->SetAmbient(0x80FF4000u);
    device->SetVSConstAmbient(render::vsconst::Ambient);
    c = Constants(13, 1);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);

    int slot = device->AddTextureAnimSlot();
    *device->GetTextureAnimSlot(slot) = {0.5f, -1.0f, 4.0f, 1.0f};
    device->SetVSConstTextureAnim(render::vsconst::TextureScroll, slot);
    // The first two numbers of the slot are divided by the third: 0.5 / 4 = 0.125 and -1 / 4 =
    // -0.25.
    EXPECT_EQ(Constants(16, 1), (std::vector<float>{0.125f, -0.25f, 0, 0}));
    // Slot -1 stands for no animation. It writes zeros, so the scroll of an earlier draw does not
    // stay in the register.
    device->SetVSConstTextureAnim(render::vsconst::TextureScroll, -1);
    EXPECT_EQ(Constants(16, 1), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(Transforms, LightConstantsInViewSpace) {
    SceneLight sun = Directional(0, 0, 1);
    sun.red = 0.5f;
    sun.green = 0.25f;
    sun.blue = 1.0f;
    SceneLight lamp = Point(1, 2, 3, 10);
    lamp.attenuation0 = 1;
    lamp.attenuation1 = 0.5f;
    lamp.attenuation2 = 0.25f;
    device->SetLights({sun, lamp, Point(0, 0, 0, 10)});
    Mat4 view = QuarterTurnY();
    // Lifts the view by 100, which has to show up in the lamp's position further down.
    view.m[3][1] = 100;
    device->SetViewTransform(view, true);

    device->SetVSConstDirectionalLight(render::vsconst::DirectionalLight, true);
    // Direction (0, 0, 1) turns to (1, 0, 0); the register points towards the light.
    std::vector<float> c = Constants(14, 2);
    EXPECT_NEAR(c[0], -1.0f, 1e-6f);
    EXPECT_NEAR(c[2], 0.0f, 1e-6f);
    EXPECT_EQ(c[3], 1.0f);
    // The second register holds the light's colour, with 1 in its fourth component.
    EXPECT_EQ((std::vector<float>(c.begin() + 4, c.end())), (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    // With false the direction is written just as it was set, (0, 0, 1), neither turned nor
    // negated.
    device->SetVSConstDirectionalLight(render::vsconst::DirectionalLight, false);
    EXPECT_EQ(Constants(14, 1), (std::vector<float>{0, 0, 1, 1}));

    // The positions are written for the selected lights, so a selection has to come first. Leaving
    // out the sun makes the lamp the first of them.
    ASSERT_EQ(device->SelectLights(math::BoundingSphere({0, 0, 0}, 1), true), 2);
    gfx->ClearCalls();
    device->SetVSConstLightPositions(render::vsconst::PointLights, 4, true);
    // One call writes all 12 registers from c20 on: three for each of the four places, whether a
    // light fills them or not.
    EXPECT_EQ(gfx->LastArgs("SetVertexShaderConstant"), "20 12");
    c = Constants(20, 12);
    // (1, 2, 3) turned: x' = z = 3, z' = -x = -1, and lifted by 100.
    EXPECT_NEAR(c[0], 3.0f, 1e-5f);
    EXPECT_NEAR(c[1], 102.0f, 1e-5f);
    EXPECT_NEAR(c[2], -1.0f, 1e-5f);
    EXPECT_EQ(c[3], 1.0f);
    // After the position come the colour, white by default, and then the three attenuation factors
    // with a 0 to fill the register.
    EXPECT_EQ((std::vector<float>(c.begin() + 4, c.begin() + 12)), (std::vector<float>{1, 1, 1, 1, 1, 0.5f, 0.25f, 0}));
    // Only two points are selected, so places three and four, c26 to c31, must be cleared, or
    // lights of an earlier object would still shine.
    for (size_t i = 24; i < 48; ++i)
        EXPECT_EQ(c[i], 0.0f) << "register " << 20 + i / 4;
    device->SetVSConstLightPositions(render::vsconst::PointLights, 1, false);
    EXPECT_EQ(Constants(20, 1), (std::vector<float>{1, 2, 3, 1}));
}

TEST_F(Transforms, ShadersAndTheCachedVertexShader) {
    VertexDeclaration decl = {{0, 0, DeclType::Float3, 0}, {0, 12, DeclType::Float3, 3}};
    uint32_t vs = device->CreateVertexShader(decl, "void VertexMain() { oPos = v0; }");
    ASSERT_NE(vs, 0u);
    // The low bit marks the handle of a created shader and tells it from a plain vertex format
    // such as 0x2.
    EXPECT_EQ(vs & 1, 1u);
    device->SetVertexShader(vs);
    gfx->ClearCalls();
    // The handle is the current one already, so the device is not called again.
    device->SetVertexShader(vs);
    EXPECT_EQ(gfx->CountCalls("SetVertexShader"), 0u);

    // A new mode resets the device; the cached shader is made current again.
    ASSERT_TRUE(device->Resize(320, 240, 0));
    EXPECT_FALSE(device->Present());
    EXPECT_EQ(gfx->GetVertexShader(), vs);

    gfx->ClearCalls();
    // The shader is still current, so the plain position format 0x2 is set in its place and no
    // deleted handle stays in use.
    device->DeleteVertexShader(vs);
    EXPECT_EQ(gfx->LastArgs("SetVertexShader"), "0x2");
    EXPECT_EQ(device->GetCurrentVertexShader(), 0x002u);
    EXPECT_EQ(gfx->CountCalls("DeleteVertexShader"), 1u);
    gfx->ClearCalls();
    uint32_t other = device->CreateVertexShader(decl, nullptr);
    device->DeleteVertexShader(other);
    EXPECT_EQ(gfx->CountCalls("SetVertexShader"), 0u) << "the position format was current already";

    // An empty declaration yields handle 0, and the reason can be read from the error text.
    EXPECT_EQ(device->CreateVertexShader({}, nullptr), 0u);
    EXPECT_FALSE(device->GetErrorText().empty());
}

TEST_F(Transforms, PixelShadersNeedTheSettingAndTheDevice) {
    // The major version is in the high byte and the minor in the low one: 0x0101 is 1.1.
    EXPECT_EQ(device->GetPixelShaderVersion(), 0x0101u);
    uint32_t ps = device->CreatePixelShader("vec4 PixelMain() { return v0; }");
    ASSERT_NE(ps, 0u);
    device->SetPixelShader(ps);
    EXPECT_EQ(gfx->GetPixelShader(), ps);
    // Deleting the current pixel shader also unsets it, leaving 0, which means none.
    device->DeletePixelShader(ps);
    EXPECT_EQ(gfx->GetPixelShader(), 0u);
    // The setting is looked at when a shader is created, so turning it off takes effect without a
    // new device.
    config->SetInt(app::CFG_GFX_USEPS, 0);
    EXPECT_EQ(device->CreatePixelShader("vec4 PixelMain() { return v0; }"), 0u);
}

TEST_F(Transforms, AResetDiscardsTheFramesLights) {
    device->SetLights({Directional(0, 0, 1), Point(0, 0, 0, 5)});
    ASSERT_EQ(device->SelectLights(math::BoundingSphere({0, 0, 0}, 1), false), 2);
    // A second Init on the same device drops the records and the selection together, as the
    // selected indices would point at records that are gone.
    ASSERT_TRUE(device->Init(nullptr, 0, 0, 0));
    EXPECT_TRUE(device->GetLightRecords().empty());
    EXPECT_TRUE(device->GetSelectedLights().empty());
    // Even the directional light, which reaches any object, is no longer found: lights have to be
    // set again after a reset.
    EXPECT_EQ(device->SelectLights(math::BoundingSphere({0, 0, 0}, 1), false), 0);
}

} // namespace
