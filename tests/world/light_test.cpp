// Lights: which reach the frame's light list and where, their commands and their debug icon.
#include <gtest/gtest.h>

#include <vector>

#include "render/drawseam.h"
#include "support/scenefixture.h"
#include "world/light.h"
#include "world/objflags.h"
#include "world/scene.h"

namespace {

using world::CLight;

class RecordingSeam : public render::IDrawSeam {
public:
    uint32_t GetWidth() const override { return 800; }
    uint32_t GetHeight() const override { return 600; }
    void DrawViewQuad(const render::ColourVertex (&corners)[4], uint32_t renderMode) override {
        quads.push_back({corners[0], corners[1], corners[2], corners[3]});
        modes.push_back(renderMode);
    }
    void DrawDebugSphere(const math::BoundingSphere& sphere, uint32_t argb) override {
        spheres.push_back(sphere);
        sphereColours.push_back(argb);
    }

    std::vector<std::vector<render::ColourVertex>> quads;
    std::vector<uint32_t> modes;
    std::vector<math::BoundingSphere> spheres;
    std::vector<uint32_t> sphereColours;
};

class LightTest : public testsupport::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Make<world::CScene>("cscene", "/gfx/scene");
        Make("cviewer", "/gfx/scene/viewer_000");
    }
    void TearDown() override {
        render::SetDrawSeam(nullptr);
        SceneTest::TearDown();
    }

    CLight* Light(const std::string& name, const std::string& setup) {
        CLight* light = Make<CLight>("clight", "/gfx/scene/" + name);
        Ok("with /gfx/scene/" + name + "; " + setup);
        return light;
    }

    std::string Collected() {
        frame.Load();
        frame.Run(0);
        return frame.LightNames();
    }
};

TEST_F(LightTest, NewLightsAreWhiteDirectionalAndFarReaching) {
    CLight* light = Make<CLight>("clight", "/gfx/scene/l");
    EXPECT_EQ(light->type, render::LightType::Directional);
    EXPECT_EQ(light->direction.z, 1.0f);
    EXPECT_EQ(light->colour.x, 1.0f);
    EXPECT_EQ(light->range, 5000.0f);
    EXPECT_TRUE(light->objectFlags & world::objflag::WantsVisit);
}

TEST_F(LightTest, DirectionalLightsLeadAndPointLightsInsideTheViewFollow) {
    Light("p1", "settype point; setrange 100; setpos 0 0 500");
    Light("sun", "settype directional; setpos 0 0 -90000");
    Light("p2", "settype point; setrange 100; setpos 50 0 800");
    Light("behind", "settype point; setrange 100; setpos 0 0 -500");
    Light("moon", "settype directional");
    EXPECT_EQ(Collected(), "sun moon p1 p2");
}

TEST_F(LightTest, APointLightCountsWhileItsRangeReachesIntoTheView) {
    // The camera looks along +z from the origin; the near plane lies at z = 5.
    Light("grazing", "settype point; setrange 100; setpos 0 0 -90");
    Light("short", "settype point; setrange 100; setpos 0 0 -200");
    EXPECT_EQ(Collected(), "grazing");
}

TEST_F(LightTest, DarkAndInactiveLightsAreLeftOut) {
    struct Case {
        const char* setup;
        bool collected;
    } cases[] = {
        {"setdiffuse 0.01 0.01 0.01", false},
        {"setdiffuse 0.011 0 0", true},
        {"setdiffuse 0 0 0.02", true},
        {"activate 0", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "l" + std::to_string(n++);
        Light(name, c.setup);
        EXPECT_EQ(Collected(), c.collected ? name : "") << c.setup;
        Ok("delete /gfx/scene/" + name);
    }
}

TEST_F(LightTest, AnInactiveLightIsNoLongerVisitedBelowInvisibleParents) {
    world::CObj* parent = Make("cobj", "/gfx/scene/far");
    Make("cobj", "/gfx/scene/far/leaf"); // gives the parent a radius it can be culled by
    Ok("/gfx/scene/far/leaf.setpos 100 0 -1000; /gfx/scene/far.setpos 0 0 -1000");
    Make<CLight>("clight", "/gfx/scene/far/lamp");
    EXPECT_EQ(Collected(), "lamp");
    EXPECT_TRUE(parent->objectFlags & world::objflag::WantsVisit);
    Ok("/gfx/scene/far/lamp.activate 0");
    EXPECT_FALSE(parent->objectFlags & world::objflag::WantsVisit);
    EXPECT_EQ(Collected(), "");
}

TEST_F(LightTest, CommandsSetTheLight) {
    CLight* light = Light("l", "setdiffuse 0.5 0.25 2; setdirection 0 -2 0; setattenuation 9 9 9; settype point");
    EXPECT_EQ(light->colour.y, 0.25f);
    EXPECT_EQ(light->direction.y, -2.0f); // not normalised
    EXPECT_EQ(light->type, render::LightType::Point);
    EXPECT_EQ(light->attenuation.x, 1.0f); // "setattenuation" is ignored

    Ok("/gfx/scene/l.setrange 8000");
    EXPECT_EQ(light->range, 5000.0f);
    EXPECT_FLOAT_EQ(light->attenuation.y, 0.000125f);
    EXPECT_FLOAT_EQ(light->attenuation.z, 1.0f / (0.1f * 8000 * 8000));

    EXPECT_EQ(Err("/gfx/scene/l.settype spot"), "TCLScript: l.settype - command execution error.");
    EXPECT_EQ(Err("/gfx/scene/l.settype Point"), "TCLScript: l.settype - command execution error.");
    EXPECT_EQ(light->type, render::LightType::Point);
}

TEST_F(LightTest, TheIconIsASquareInTheLightsColourAndAPointLightShowsItsRange) {
    RecordingSeam seam;
    render::SetDrawSeam(&seam);
    CLight* light = Light("l", "setdiffuse 2 0.5 -1; settype point; setrange 300; setpos 10 20 30");
    light->alpha = 1.0f;
    math::Mat4 view; // identity: view space is world space
    view.m[3][2] = 100;
    EXPECT_TRUE(light->DrawIcon(view));

    ASSERT_EQ(seam.quads.size(), 1u);
    EXPECT_EQ(seam.modes[0], 0x80000000u);
    const uint32_t argb = 0xFFFF8000u; // clamped and rounded: 1, 0.5 -> 128, 0
    for (const render::ColourVertex& v : seam.quads[0]) {
        EXPECT_EQ(v.colour, argb);
        EXPECT_EQ(v.z, 130.0f);
        EXPECT_EQ(std::abs(v.x - 10.0f), 7.5f);
        EXPECT_EQ(std::abs(v.y - 20.0f), 7.5f);
    }
    ASSERT_EQ(seam.spheres.size(), 1u);
    EXPECT_EQ(seam.spheres[0].radius, 300.0f);
    EXPECT_EQ(seam.sphereColours[0], 0x1FFF8000u);

    Ok("/gfx/scene/l.settype directional");
    light->DrawIcon(view);
    EXPECT_EQ(seam.quads.size(), 2u);
    EXPECT_EQ(seam.spheres.size(), 1u);

    // Drawn through the frame, the icon is placed by the camera's view: 30 units ahead of it.
    frame.Run(0);
    light->Draw(frame.context);
    ASSERT_EQ(seam.quads.size(), 3u);
    EXPECT_EQ(seam.quads[2][0].z, 30.0f);
}

} // namespace
