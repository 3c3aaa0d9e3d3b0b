// Lights: which reach the frame's light list and where, their commands and their debug icon.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/classes.h"
#include "mesh/classes.h"
#include "mesh/qodmgr.h"
#include "platform/gfx/nulldevice.h"
#include "render/classes.h"
#include "render/renderdevice.h"
#include "support/scenefixture.h"
#include "world/light.h"
#include "world/objflags.h"
#include "world/scene.h"

namespace {

using world::CLight;

// A corner of the icon as the null device kept it: position and ARGB colour.
struct Corner {
    // The layout has to match the icon's vertices byte for byte, 16 bytes each, because Corners
    // copies raw vertex memory into it.
    float x, y, z;
    uint32_t colour;
};

// The number of corners follows from the size of the vertex data: 64 bytes give 4. This makes
// sense only for draws whose vertices hold just a position and a colour.
std::vector<Corner> Corners(const platform::gfx::DrawRecord& draw) {
    std::vector<Corner> corners(draw.vertexBytes.size() / sizeof(Corner));
    std::memcpy(corners.data(), draw.vertexBytes.data(), corners.size() * sizeof(Corner));
    return corners;
}

// Builds a scene with a viewer, through which the lights are collected, and adds the app, render
// and mesh classes to those of the base fixture. No render device is started here; the test that
// draws the icon starts one itself.
class LightTest : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
    }
    void SetUp() override {
        SceneTest::SetUp();
        // The scene has to come first, since the viewer is created below it.
        Make<world::CScene>("cscene", "/gfx/scene");
        Make("cviewer", "/gfx/scene/viewer_000");
    }

    CLight* Light(const std::string& name, const std::string& setup) {
        CLight* light = Make<CLight>("clight", "/gfx/scene/" + name);
        // "with" selects the light for the commands that follow in the same script, so a setup
        // string can list them without repeating the path.
        Ok("with /gfx/scene/" + name + "; " + setup);
        return light;
    }

    // Runs one frame and returns the names of the lights it collected, in list order and separated
    // by spaces, so that one comparison checks both choice and order.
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
    // The lights were made in the order p1, sun, p2, behind, moon. Directional ones move to the
    // front and each group keeps its order. The sun counts although it stands far behind the
    // camera, while "behind" reaches only from z = -500 to -400 and is left out.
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
        // The scene must hold one light at a time, or the next case would collect this one too.
        Ok("delete /gfx/scene/" + name);
    }
}

TEST_F(LightTest, AnInactiveLightIsNoLongerVisitedBelowInvisibleParents) {
    world::CObj* parent = Make("cobj", "/gfx/scene/far");
    Make("cobj", "/gfx/scene/far/leaf"); // gives the parent a radius it can be culled by
    // Both the parent and its leaf now lie behind the camera, so the parent is invisible and its
    // children are visited only if something below asks for it.
    Ok("/gfx/scene/far/leaf.setpos 100 0 -1000; /gfx/scene/far.setpos 0 0 -1000");
    Make<CLight>("clight", "/gfx/scene/far/lamp");
    EXPECT_EQ(Collected(), "lamp");
    // The lamp is directional by default and matters wherever it stands, so its wish to be visited
    // is passed up to the parent.
    EXPECT_TRUE(parent->objectFlags & world::objflag::WantsVisit);
    Ok("/gfx/scene/far/lamp.activate 0");
    // Switching the lamp off must clear the flag on the parent as well, or the frame would go on
    // walking an invisible branch for nothing.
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
    // The range is capped at 5000, but the attenuation is worked out from the 8000 that was asked
    // for: 1 / 8000 = 0.000125. From the capped value it would be 0.0002.
    EXPECT_EQ(light->range, 5000.0f);
    EXPECT_FLOAT_EQ(light->attenuation.y, 0.000125f);
    EXPECT_FLOAT_EQ(light->attenuation.z, 1.0f / (0.1f * 8000 * 8000));

    EXPECT_EQ(Err("/gfx/scene/l.settype spot"), "TCLScript: l.settype - command execution error.");
    // Type names are compared with case. A rejected name leaves the type as it was.
    EXPECT_EQ(Err("/gfx/scene/l.settype Point"), "TCLScript: l.settype - command execution error.");
    EXPECT_EQ(light->type, render::LightType::Point);
}

TEST_F(LightTest, WithoutARenderDeviceTheIconDrawsNothing) {
    CLight* light = Light("l", "settype point");
    // Having no device is not a failure: the call still returns true.
    EXPECT_TRUE(light->DrawIcon(math::Mat4{}));
}

TEST_F(LightTest, TheIconIsASquareInTheLightsColourAndAPointLightShowsItsRange) {
    render::CRenderDevice* device = StartNullDevice();
    mesh::CQOD* sphere = mesh::GetQODManager()->GetSphere();
    ASSERT_NE(sphere, nullptr);
    // The diffuse values lie on purpose above 1, inside the range and below 0, to exercise the
    // clamping checked further down.
    CLight* light = Light("l", "setdiffuse 2 0.5 -1; settype point; setrange 300; setpos 10 20 30");
    light->alpha = 1.0f;
    math::Mat4 camera; // the device's view while the passes draw
    // A recognisable 5 in the device's view, which DrawIcon replaces while it draws; the value
    // must be there again afterwards.
    camera.m[3][0] = 5;
    device->Transforms().SetViewTransform(camera, true);
    math::Mat4 view; // identity: view space is world space
    // Moves everything 100 units along z, so the light at z = 30 has its icon at 130 in view
    // space.
    view.m[3][2] = 100;
    gfx->ClearDraws();
    EXPECT_TRUE(light->DrawIcon(view));

    ASSERT_EQ(gfx->Draws().size(), 2u);
    const platform::gfx::DrawRecord& quad = gfx->Draws()[0];
    EXPECT_TRUE(quad.call.indexed);
    EXPECT_EQ(quad.call.primitiveCount, 2u) << "two triangles";
    EXPECT_EQ(quad.call.type, platform::gfx::PrimitiveType::TriangleList);
    EXPECT_EQ(quad.vertexShader, 0x042u) << "position and colour";
    EXPECT_EQ(quad.textures[0], nullptr);
    // Two triangles that share the edge between corners 1 and 2.
    const uint16_t strip[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(quad.indexBytes.size(), sizeof strip);
    EXPECT_EQ(std::memcmp(quad.indexBytes.data(), strip, sizeof strip), 0);
    const uint32_t argb = 0xFFFF8000u; // clamped and rounded: 1, 0.5 -> 128, 0
    const std::vector<Corner> corners = Corners(quad);
    ASSERT_EQ(corners.size(), 4u);
    for (const Corner& v : corners) {
        EXPECT_EQ(v.colour, argb);
        EXPECT_EQ(v.z, 130.0f);
        // The corners lie 7.5 units to either side of the light's centre, which makes a square
        // with sides of 15 that faces the view, as z is the same for all four.
        EXPECT_EQ(std::abs(v.x - 10.0f), 7.5f);
        EXPECT_EQ(std::abs(v.y - 20.0f), 7.5f);
    }
    EXPECT_EQ(gfx->GetRenderState(platform::gfx::RenderState::Lighting), 0u) << "render mode 0x80000000";
    EXPECT_EQ(device->Transforms().GetViewTransform().m[3][0], 5.0f) << "the view is set back";

    // The range sphere: the mesh manager's unit sphere, scaled and moved onto the light, in wireframe, with the
    // colour's alpha cut to at most 0x1F.
    const platform::gfx::DrawRecord& range = gfx->Draws()[1];
    EXPECT_FALSE(range.call.fromMemory);
    EXPECT_EQ(range.call.primitiveCount, sphere->attributeRanges[0].triangleCount);
    EXPECT_EQ(gfx->GetRenderState(platform::gfx::RenderState::TextureFactor), 0x1FFF8000u);
    // The sphere has radius 1, so the scale is the light's range itself, and the translation is
    // its position.
    EXPECT_EQ(device->Transforms().GetWorldTransform().m[0][0], 300.0f);
    EXPECT_EQ(device->Transforms().GetWorldTransform().m[3][1], 20.0f);
    EXPECT_EQ(device->States().GetFillMode(), platform::gfx::FillMode::Solid) << "solid again afterwards";

    Ok("/gfx/scene/l.settype directional");
    gfx->ClearDraws();
    light->DrawIcon(view);
    EXPECT_EQ(gfx->Draws().size(), 1u) << "no sphere for a directional light";

    // Drawn through the frame, the icon is placed by the camera's view: 30 units ahead of it.
    frame.Run(0);
    gfx->ClearDraws();
    light->Draw(frame.context);
    ASSERT_EQ(gfx->Draws().size(), 1u);
    // The viewer stands at the origin, so the depth is now just the light's own z. The 100 from
    // the hand-made view above must have no effect here.
    EXPECT_EQ(Corners(gfx->Draws()[0])[0].z, 30.0f);
    device->EndScene();
}

} // namespace
