// The frame's lights and their choice per object (lightset.h) and the light constants of the shaders, through
// the render device on the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/log.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "platform/gfx/nulldevice.h"
#include "render/lightset.h"
#include "render/renderfixture.h"
#include "render/shaderconstants.h"
#include "render/transformhelpers.h"

namespace {

using namespace platform::gfx;
using math::Mat4;
using math::Vec3;
using render::SceneLight;
using testsupport::Directional;
using testsupport::Point;
using testsupport::QuarterTurnY;

using Lights = testsupport::CreatedRenderDeviceTest;

// A light is chosen when the gap between its position and the sphere's centre is no more than the
// sum of both radii; equality counts. Against a sphere of radius 5 at the origin, light 3
// (distance 10, range 5) just touches, while light 9 (distance 9, range 3) misses by 1.
TEST_F(Lights, LightSelectionForASphere) {
    std::vector<SceneLight> lights = {Directional(0, -1, 0), Directional(1, 0, 0), Directional(0, 0, 1),
                                      Point(0, 0, 10, 5),    Point(0, 0, 20, 5),   Point(100, 0, 0, 50),
                                      Point(0, 30, 0, 25),   Point(1, 1, 1, 1),    Point(-8, 0, 0, 3),
                                      Point(0, -9, 0, 3),    Point(0, 0, -7, 4),   Point(0, 0, 0, 0)};
    device->Lights().SetLights(lights);
    // SetLights hands each light to the device once, in list order, so a light's index in the list
    // is also its device slot. That is why slot 5 read back below has the range 50 of the sixth
    // light.
    EXPECT_EQ(gfx->CountCalls("SetLight"), lights.size());
    EXPECT_TRUE(gfx->EnabledLights().empty()) << "SetLights enables nothing";
    Light record;
    ASSERT_TRUE(gfx->GetLight(5, record));
    EXPECT_EQ(record.range, 50.0f);
    EXPECT_EQ(record.diffuse.a, 0.0f);

    struct Case {
        Vec3 centre;
        float radius;
        bool skip;
        std::vector<int> selected;
    };
    // With radius 0.5 light 7 drops out because it is sqrt(3), about 1.73, away and the radii add
    // up to 1.5; light 11 has range 0 but sits at the centre, so its distance of 0 still passes. A
    // sphere of radius 0 is valid too.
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
        // The skip flag leaves out the directional lights, which otherwise come first and use up
        // places among the eight.
        int n = device->Lights().SelectLights(math::BoundingSphere(c.centre, c.radius), c.skip);
        EXPECT_EQ(device->Lights().GetSelectedLights(), c.selected) << c.centre.x << " " << c.radius << " " << c.skip;
        EXPECT_EQ(n, static_cast<int>(c.selected.size()));
        // The enabled slots are copied to signed numbers and sorted, so that the comparison does
        // not depend on the order in which they were switched on. Nothing is disabled between
        // cases, so this also shows that each selection switches off what the one before had left
        // on.
        std::vector<int> enabled(gfx->EnabledLights().begin(), gfx->EnabledLights().end());
        std::sort(enabled.begin(), enabled.end());
        EXPECT_EQ(enabled, c.selected) << "exactly the selected lights are on";
    }
    device->Lights().DisableSelectedLights();
    EXPECT_TRUE(gfx->EnabledLights().empty());
}

// The distance to a box is measured from its nearest point and is 0 inside it. Light 1 (2 away,
// range 2.5) and light 3 (2.83 away, range 3) reach the box, lights 2 and 4 with their shorter
// ranges do not, and light 5 with range 0 lies inside.
TEST_F(Lights, LightSelectionForABoxAndForDirectionalLightsAlone) {
    std::vector<SceneLight> lights = {Directional(0, -1, 0), Point(5, 0, 0, 2.5f), Point(5, 0, 0, 1),
                                      Point(-3, -3, 0, 3),   Point(-3, -3, 0, 2),  Point(0.5f, 0.5f, 0.5f, 0)};
    device->Lights().SetLights(lights);
    // Box from (-1, -1, -1) to (3, 1, 1): (5, 0, 0) is 2 away; (-3, -3, 0) is sqrt(8) away.
    EXPECT_EQ(device->Lights().SelectLightsForBox({-1, -1, -1}, {3, 1, 1}, false), 4);
    EXPECT_EQ(device->Lights().GetSelectedLights(), (std::vector<int>{0, 1, 3, 5}));
    EXPECT_EQ(device->Lights().SelectLightsForBox({-1, -1, -1}, {3, 1, 1}, true), 3);
    EXPECT_EQ(device->Lights().SelectDirectionalLights(), 1);
    // Selecting the directional lights replaces the box's selection instead of adding to it: slots
    // 1, 3 and 5 must be off again.
    EXPECT_EQ(gfx->EnabledLights(), (std::vector<uint32_t>{0}));

    // Nine directional lights are one more than a selection holds. The first eight win, so the
    // last index is 7, and the point light at index 9 finds no place although it reaches the
    // sphere.
    std::vector<SceneLight> nine(9, Directional(0, 0, 1));
    nine.push_back(Point(0, 0, 0, 100));
    device->Lights().SetLights(nine);
    EXPECT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0}, 1), false), 8);
    EXPECT_EQ(device->Lights().GetSelectedLights().back(), 7);
    EXPECT_EQ(device->Lights().SelectDirectionalLights(), 8);
}

TEST_F(Lights, WithoutLightsNothingIsSelectedAndTheLightConstantsAreZero) {
    device->Lights().SetLights({});
    EXPECT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0}, 100), false), 0);
    EXPECT_EQ(device->Lights().SelectLightsForBox({0, 0, 0}, {1, 1, 1}, false), 0);
    EXPECT_EQ(device->Lights().SelectDirectionalLights(), 0);
    // The two registers are filled with ones first, so the zeros read back must have been written
    // by the call and cannot be what was there from the start.
    const float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    gfx->SetVertexShaderConstant(14, ones, 2);
    device->Shaders().SetVSConstDirectionalLight(render::vsconst::DirectionalLight, true);
    for (float v : VertexConstants(14, 2))
        EXPECT_EQ(v, 0.0f);
}

// Sixty-four records are only what is reserved: a lamp after seventy others that light elsewhere still lights what it
// reaches, frame after frame, without a word in the log.
TEST_F(Lights, EveryLightOfTheFrameHasARecordHoweverManyThereAre) {
    // Two directional lights and seventy distant lamps put the last lamp at index 72. The distant
    // ones start 100 away and reach 1, so the unit sphere at the origin touches only the lamp at
    // distance 3 with range 5.
    std::vector<SceneLight> lights = {Directional(0, -1, 0), Directional(1, 0, 0)};
    for (int i = 0; i < 70; ++i)
        lights.push_back(Point(100.0f + static_cast<float>(i), 0, 0, 1));
    lights.push_back(Point(0, 0, 3, 5));
    std::vector<std::string> logged;
    // The sink writes into a local vector by reference, so it has to be removed before that vector
    // goes away.
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    for (int frame = 0; frame < 3; ++frame) {
        device->Lights().SetLights(lights);
        ASSERT_EQ(device->Lights().GetLightRecords().size(), 73u);
        EXPECT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0}, 1), true), 1);
        EXPECT_EQ(device->Lights().GetSelectedLights(), std::vector<int>{72});
        EXPECT_EQ(gfx->EnabledLights(), std::vector<uint32_t>{72});
    }
    core::RemoveLogSink(sink);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(logged.empty()) << logged.front();

    // Only what the device cannot hold is left out, and that is said once.
    std::vector<SceneLight> crowd(platform::gfx::MaxLightSlots, Point(100, 0, 0, 1));
    // This lamp's index equals MaxLightSlots, one past the last slot. It would reach the sphere,
    // and the others are too far away, so a selection of 0 shows that it was left out.
    crowd.push_back(Point(0, 0, 0, 5));
    const int crowdSink = core::AddLogSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    // The second frame drops the same lamp again, yet the log must still hold a single line at the
    // end.
    for (int frame = 0; frame < 2; ++frame) {
        device->Lights().SetLights(crowd);
        EXPECT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0}, 1), true), 0);
    }
    core::RemoveLogSink(crowdSink);
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(Lights, LightsInAnObjectsFrame) {
    SceneLight sun = Directional(1, 0, 0);
    SceneLight lamp = Point(10, 0, 5, 3);
    math::Quat quarter; // a quarter turn about y
    math::QuatFromAxisAngle(quarter, Vec3{0, 1, 0}, 1.5707964f);
    // The records now hold the lights relative to an object at (10, 0, 0) with the quarter turn.
    // The test turns them back to world space with the object's own matrix, so it need not spell
    // out the local values.
    device->Lights().SetLightsInFrame({sun, lamp}, Vec3{10, 0, 0}, quarter);
    const auto& r = device->Lights().GetLightRecords();
    ASSERT_EQ(r.size(), 2u);
    // Back into the object's frame: the point lies 5 ahead along world z, which the object's turn maps from x.
    Mat4 frame;
    math::MatrixAffineTransformation(frame, 1.0f, quarter, Vec3{10, 0, 0});
    Vec3 local{r[1].position.x, r[1].position.y, r[1].position.z}, world;
    math::Vec3TransformCoord(world, local, frame);
    EXPECT_NEAR(world.x, 10.0f, 1e-5f);
    EXPECT_NEAR(world.z, 5.0f, 1e-5f);
    Vec3 direction{r[0].direction.x, r[0].direction.y, r[0].direction.z}, turned;
    // A direction is transformed without the translation, so the object's position must not show
    // up in it.
    math::Vec3TransformNormal(turned, direction, frame);
    EXPECT_NEAR(turned.x, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
    EXPECT_EQ(r[1].range, 3.0f);
}

TEST_F(Lights, LightConstantsInViewSpace) {
    SceneLight sun = Directional(0, 0, 1);
    sun.red = 0.5f;
    sun.green = 0.25f;
    sun.blue = 1.0f;
    SceneLight lamp = Point(1, 2, 3, 10);
    lamp.attenuation0 = 1;
    lamp.attenuation1 = 0.5f;
    lamp.attenuation2 = 0.25f;
    device->Lights().SetLights({sun, lamp, Point(0, 0, 0, 10)});
    Mat4 view = QuarterTurnY();
    // The lift by 100 tells positions and directions apart: it has to appear in a light's position
    // and must not affect the sun's direction.
    view.m[3][1] = 100;
    device->Transforms().SetViewTransform(view, true);

    device->Shaders().SetVSConstDirectionalLight(render::vsconst::DirectionalLight, true);
    // Direction (0, 0, 1) turns to (1, 0, 0); the register points towards the light.
    std::vector<float> c = VertexConstants(14, 2);
    EXPECT_NEAR(c[0], -1.0f, 1e-6f);
    EXPECT_NEAR(c[2], 0.0f, 1e-6f);
    EXPECT_EQ(c[3], 1.0f);
    EXPECT_EQ((std::vector<float>(c.begin() + 4, c.end())), (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    // With false the direction goes out as it was set, neither turned into view space nor negated.
    device->Shaders().SetVSConstDirectionalLight(render::vsconst::DirectionalLight, false);
    EXPECT_EQ(VertexConstants(14, 1), (std::vector<float>{0, 0, 1, 1}));

    // The sun is skipped, so the two selected lights are the lamp, sqrt(14) or about 3.7 away with
    // range 10, and the point light at the origin. The position constants below are filled from
    // this selection.
    ASSERT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0}, 1), true), 2);
    gfx->ClearCalls();
    device->Shaders().SetVSConstLightPositions(render::vsconst::PointLights, 4, true);
    // Each light takes three registers: position, colour, and the three attenuation factors. Room
    // for four lights makes 12 registers from 20 on, sent in one call.
    EXPECT_EQ(gfx->LastArgs("SetVertexShaderConstant"), "20 12");
    c = VertexConstants(20, 12);
    // (1, 2, 3) turned: x' = z = 3, z' = -x = -1, and lifted by 100.
    EXPECT_NEAR(c[0], 3.0f, 1e-5f);
    EXPECT_NEAR(c[1], 102.0f, 1e-5f);
    EXPECT_NEAR(c[2], -1.0f, 1e-5f);
    EXPECT_EQ(c[3], 1.0f);
    EXPECT_EQ((std::vector<float>(c.begin() + 4, c.begin() + 12)), (std::vector<float>{1, 1, 1, 1, 1, 0.5f, 0.25f, 0}));
    // Two lights fill floats 0 to 23. The registers of the two unused places must be written as
    // zero, or a shader that adds up all four would use stale values.
    for (size_t i = 24; i < 48; ++i)
        EXPECT_EQ(c[i], 0.0f) << "register " << 20 + i / 4;
    device->Shaders().SetVSConstLightPositions(render::vsconst::PointLights, 1, false);
    EXPECT_EQ(VertexConstants(20, 1), (std::vector<float>{1, 2, 3, 1}));
}

TEST_F(Lights, AResetDiscardsTheFramesLights) {
    device->Lights().SetLights({Directional(0, 0, 1), Point(0, 0, 0, 5)});
    // Both lights reach the sphere here, so the empty results after Init come from the reset and
    // not from the choice of sphere.
    ASSERT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0}, 1), false), 2);
    ASSERT_TRUE(device->Init(nullptr, 0, 0, 0));
    EXPECT_TRUE(device->Lights().GetLightRecords().empty());
    EXPECT_TRUE(device->Lights().GetSelectedLights().empty());
    EXPECT_EQ(device->Lights().SelectLights(math::BoundingSphere({0, 0, 0}, 1), false), 0);
}

TEST(LightSetAlone, ChoosesLightsWithoutAGraphicsDeviceAndHandsThemToOneOnceThereIs) {
    render::RenderCore core;
    render::CLightSet lights(core);
    lights.SetLights({Directional(0, -1, 0), Point(0, 0, 10, 5), Point(0, 0, 50, 5)});
    // Choosing needs only the records, not a device. The second light touches at exactly 10 = 5 +
    // 5; the third is 50 away.
    EXPECT_EQ(lights.SelectLights(math::BoundingSphere({0, 0, 0}, 5), false), 2);
    EXPECT_EQ(lights.GetSelectedLights(), (std::vector<int>{0, 1}));

    auto null = std::make_unique<NullGfxDevice>(NullGfxDevice::Recording::On);
    // The raw pointer is taken before ownership moves into the core, since the test still has to
    // look at the device's calls.
    NullGfxDevice* g = null.get();
    core.gfx = std::move(null);
    ASSERT_TRUE(g->CreateDevice(nullptr, PresentParams{}));
    // The earlier SetLights had no device to write to, so the lights are set again; exactly three
    // SetLight calls show that nothing was handed over twice.
    lights.SetLights({Directional(0, -1, 0), Point(0, 0, 10, 5), Point(0, 0, 50, 5)});
    EXPECT_EQ(g->CountCalls("SetLight"), 3u);
    EXPECT_EQ(lights.SelectLights(math::BoundingSphere({0, 0, 50}, 1), true), 1);
    EXPECT_EQ(g->EnabledLights(), (std::vector<uint32_t>{2}));
    lights.Clear();
    EXPECT_TRUE(lights.GetLightRecords().empty());
    EXPECT_TRUE(lights.GetSelectedLights().empty());
}

} // namespace
