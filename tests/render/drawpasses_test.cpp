// The draw passes over the collected lists, on the null device: the sort, the far-fade split, the sweeps and
// their order, the colour sources, the shadow pass and its gate, and the shadow projection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/interfaces.h"
#include "render/drawpasses.h"
#include "render/frameobject.h"
#include "render/framepasses.h"
#include "render/renderfixture.h"
#include "render/shadowbuffer.h"

namespace {

using namespace platform::gfx;

// Runs the draw passes over frame lists filled by hand and checks them through a shared text log
// and the state left on gfx, the null graphics device. Fake meshes append a line for each draw
// they receive, so one comparison covers the order and the flags together. The log is a
// function-local static that outlives a single test, which is why SetUp empties it. The fixture
// owns the fakes, while the lists in the context hold plain pointers to them.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// A collected mesh that writes its draws into the log.
class FakeMeshObject : public core::CBase, public render::IFrameObject, public render::IMeshObject {
public:
    explicit FakeMeshObject(std::string name, bool staticShaded = false, bool receives = false)
        : name_(std::move(name)), staticShaded_(staticShaded), receives_(receives) {}
    bool Draw(render::FrameVisitContext&) override {
        Log().push_back("draw " + name_);
        return true;
    }
    const math::BoundingSphere& GetWorldSphere() const override { return sphere_; }
    // Logs the name followed by o, t and s for the opaque, translucent and useShader flags, so
    // "far o s" is an opaque draw by shader.
    bool DrawMesh(render::FrameVisitContext&, bool opaque, bool translucent, bool useShader) override {
        Log().push_back(name_ + (opaque ? " o" : "") + (translucent ? " t" : "") + (useShader ? " s" : ""));
        if (render::CRenderDevice* device = render::GetRenderDevice()) {
            // Read at the moment of the draw, because the pass changes this state between meshes
            // and puts it back at the end.
            emissive = device->Gfx()->GetRenderState(RenderState::EmissiveMaterialSource);
        }
        return true;
    }
    bool DrawShadow(uint32_t colour) override {
        Log().push_back(name_ + " shadow " + std::to_string(colour));
        return true;
    }
    bool IsStaticShaded() const override { return staticShaded_; }
    bool ReceivesShadow() const override { return receives_; }

    // Stays 99 until DrawMesh has run with a render device present.
    uint32_t emissive = 99;

private:
    std::string name_;
    bool staticShaded_;
    bool receives_;
    math::BoundingSphere sphere_;
};

class DrawPasses : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        // The null device exists by now and the render device does not, so an override can still
        // change what the latter finds when it is created.
        BeforeCreate();
        Create();
        Log().clear();
        ASSERT_TRUE(device->BeginScene(0.0f));
        device->Transforms().SetViewTransform(math::Mat4{}, true); // the camera at the origin
        // Starts behind the meshes of the tests that keep this range, so the far-fade split does
        // not touch them.
        device->States().SetFarFadeRange(1000.0f, 2000.0f);
    }
    void TearDown() override {
        device->EndScene();
        RenderDeviceTest::TearDown();
    }

    // Capabilities and the like, set on the null device before the render device is made.
    virtual void BeforeCreate() {}

    // The stored distance is squared, z * z, which is right for the camera at the origin that
    // SetUp places. The returned pointer stays valid as more meshes are added, since a growing
    // vector moves the owning pointers and not the objects.
    FakeMeshObject* Add(const std::string& name, float z, float radius, bool staticShaded = false) {
        objects_.push_back(std::make_unique<FakeMeshObject>(name, staticShaded));
        context.meshes.push_back(
            render::MeshListEntry{math::BoundingSphere{{0, 0, z}, radius}, objects_.back().get(), z * z});
        return objects_.back().get();
    }

    render::FrameVisitContext context;
    std::vector<std::unique_ptr<FakeMeshObject>> objects_;
};

TEST_F(DrawPasses, OpaqueSweepsRunFrontToBackAndTranslucentOnesBackToFrontWithTheFarMeshesByShader) {
    device->States().SetFarFadeRange(100.0f, 200.0f);
    // Spans 140 to 160, past the fade start of 100, so it moves to farFadeMeshes and is drawn by
    // shader.
    Add("far", 150, 10);
    Add("b", 50, 5);
    Add("edge", 90, 10); // reaches exactly to the fade start: stays near
    Add("a", 50, 5);     // equal distance: keeps its order behind "b"
    render::DrawMeshes(*device, context, true, false);
    // The squared distances are 2500 for "b" and "a" and 8100 for "edge". The far mesh follows
    // after the near list.
    EXPECT_EQ(Log(), (std::vector<std::string>{"b o", "a o", "edge o", "far o s"}));
    ASSERT_EQ(context.farFadeMeshes.size(), 1u);

    Log().clear();
    Add("late", 1, 1); // the translucent call neither sorts nor splits
    render::DrawMeshes(*device, context, false, true);
    // The near list is walked in reverse: "late" was appended last and so comes first, although at
    // distance 1 it is the nearest. A fresh sort would have put it at the end.
    EXPECT_EQ(Log(), (std::vector<std::string>{"far t s", "late t", "edge t", "a t", "b t"}));
}

// Both meshes note the emissive source they were drawn with: the material for the ordinary one,
// the vertex colour for the static shaded one. They share a list, so the pass has to switch the
// source between them.
TEST_F(DrawPasses, TheColourSourcesFollowTheStaticShading) {
    FakeMeshObject* lit = Add("lit", 10, 1);
    FakeMeshObject* shaded = Add("shaded", 20, 1, true);
    render::DrawMeshes(*device, context, true, false);
    EXPECT_EQ(lit->emissive, static_cast<uint32_t>(MaterialSource::Material));
    EXPECT_EQ(shaded->emissive, static_cast<uint32_t>(MaterialSource::Color1));
    render::DrawMeshes(*device, context, false, true);
    // Afterwards the plain sources again.
    EXPECT_EQ(gfx->GetRenderState(RenderState::EmissiveMaterialSource),
              static_cast<uint32_t>(MaterialSource::Material));
    EXPECT_EQ(gfx->GetRenderState(RenderState::AmbientMaterialSource), static_cast<uint32_t>(MaterialSource::Color1));
}

TEST_F(DrawPasses, AnEmptyCasterListStillClearsTheMapAndBlursIt) {
    render::CShadowBuffer* shadow = device->GetShadowBuffer();
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(shadow->blurShader, 0u);
    context.shadowBuffer = shadow;
    gfx->ClearDraws();
    // With no casters the pass still does its work and reports success. Skipping it would leave in
    // the map whatever it held before.
    EXPECT_TRUE(render::DrawShadowCasters(*device, context));
    // One blur, from the silhouettes in the intermediate into the map.
    ASSERT_EQ(gfx->Draws().size(), 1u);
    EXPECT_EQ(gfx->Draws()[0].renderTarget, shadow->shadowTexture.GetTexture()->GetSurfaceLevel(0));
    for (int stage = 0; stage < 4; ++stage)
        EXPECT_EQ(gfx->Draws()[0].textures[stage], shadow->blurTexture.GetTexture());
    EXPECT_TRUE(shadow->HasFrameMap());
    // The device renders into its own target again, with the states the passes expect.
    EXPECT_EQ(gfx->GetRenderTarget(), gfx->GetBackBuffer());
    EXPECT_EQ(gfx->GetPixelShader(), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::CullMode), static_cast<uint32_t>(CullMode::CounterClockwise));
}

TEST_F(DrawPasses, CastersDrawTheirSilhouetteInTheShadowColour) {
    context.shadowBuffer = device->GetShadowBuffer();
    objects_.push_back(std::make_unique<FakeMeshObject>("caster"));
    context.shadowCasters.push_back(objects_.back().get());
    device->States().SetShadowColor(0xFF102030u);
    EXPECT_TRUE(render::DrawShadowCasters(*device, context));
    // The log has the colour in decimal, so 0xFF102030 appears as 4279246896, alpha included.
    EXPECT_EQ(Log(), (std::vector<std::string>{"caster shadow " + std::to_string(0xFF102030u)}));
}

// Takes the conditions in turn: a mesh that receives shadows, the shadow switch and a shadow
// buffer. The switch is turned on again before the buffer is removed, so the last check depends on
// the buffer alone.
TEST_F(DrawPasses, TheShadowPassRunsOnlyWhenSomethingShowsTheMap) {
    context.shadowBuffer = device->GetShadowBuffer();
    Add("plain", 10, 1);
    EXPECT_FALSE(render::WantsShadowPass(*device, context));
    objects_.push_back(std::make_unique<FakeMeshObject>("ground", false, true));
    context.meshes.push_back(render::MeshListEntry{math::BoundingSphere{{0, 0, 5}, 1}, objects_.back().get(), 25});
    EXPECT_TRUE(render::WantsShadowPass(*device, context));
    device->States().SetShadowsEnabled(false);
    EXPECT_FALSE(render::WantsShadowPass(*device, context));
    device->States().SetShadowsEnabled(true);
    context.shadowBuffer = nullptr;
    EXPECT_FALSE(render::WantsShadowPass(*device, context));
}

TEST_F(DrawPasses, TheLightCameraLooksDownTheSunEvenWhenItIsVertical) {
    render::CShadowBuffer* shadow = device->GetShadowBuffer();
    ASSERT_NE(shadow, nullptr);
    // The far distance of 2000 gives a default shadow distance of 1000, and half of that puts the
    // look-at point at z = 500.
    const render::ShadowView view{{0, 100, 0}, {0, 0, 1}, 2000.0f};
    // Two vertical suns in opposite directions, one of them not of unit length, and a slanted one.
    // A camera looking along its own up vector gets a cross product of length zero, and dividing
    // by that length gives values that are not finite.
    for (const math::Vec3& sun : {math::Vec3{0, 1, 0}, math::Vec3{0, -3, 0}, math::Vec3{1, 1, 0}}) {
        shadow->UpdateProjection(view, sun, nullptr);
        for (const math::Plane& p : shadow->planes) {
            EXPECT_TRUE(std::isfinite(p.a) && std::isfinite(p.b) && std::isfinite(p.c) && std::isfinite(p.d));
            // The normals must have unit length, or the plane equation would not give a distance
            // that can be compared with a sphere's radius.
            EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-3f);
        }
        // The look-at point, half way to the shadow distance in front of the camera on the ground, is inside.
        EXPECT_FALSE(shadow->IsSphereOutside({0, 0, 500}, 1.0f)) << sun.x << " " << sun.y;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(std::isfinite(shadow->textureMatrix.m[r][c]));
    }
    // The last sun was (1, 1, 0). The entry is 1.0, where a unit vector would have about 0.707.
    EXPECT_EQ(shadow->sunDirection[1], 1.0f);
    EXPECT_EQ(shadow->sunDirection[3], -0.02f);
    // UpdateProjection sets up matrices and planes but does not count as having drawn the map.
    EXPECT_FALSE(shadow->HasFrameMap());

    // A set shadow distance replaces half the far distance: the look-at point moves with it.
    shadow->shadowDistance = 200.0f;
    // With a shadow distance of 200 the look-at point is at z = 100, and the point at 500, inside
    // before, now lies outside.
    shadow->UpdateProjection(view, {1, 1, 0}, nullptr);
    EXPECT_FALSE(shadow->IsSphereOutside({0, 0, 100}, 1.0f));
    EXPECT_TRUE(shadow->IsSphereOutside({0, 0, 500}, 1.0f));
}

class FlatTerrain : public render::IShadowTerrain {
public:
    float GetCellMaxHeight(const math::Vec3&) const override { return height; }
    // Reports a hit right where the ray starts, so a camera's distance to the ground comes out as
    // zero.
    math::Vec3 RayHit(const math::Vec3& start, const math::Vec3&, float) const override { return start; }
    float height = 0;
};

TEST_F(DrawPasses, ACameraOnTheTerrainShrinksTheMapToItsSmallestBox) {
    render::CShadowBuffer* shadow = device->GetShadowBuffer();
    FlatTerrain terrain;
    // Camera and ground are both at height 0, so the box would collapse to nothing if its size had
    // no lower limit.
    shadow->UpdateProjection(render::ShadowView{{0, 0, 0}, {0, 0, 1}, 2000.0f}, {0, 1, 0}, &terrain);
    // D = 0.01: an orthographic box of 0.02 by 0.015.
    EXPECT_NEAR(shadow->lightProjection.m[0][0], 2.0f / 0.02f, 1.0f);
    // An orthographic axis is scaled by 2 / size: 2 / 0.02 = 100 across and 2 / 0.015, about
    // 133.3, upwards.
    EXPECT_NEAR(shadow->lightProjection.m[1][1], 2.0f / 0.015f, 1.0f);
}

class DrawPassesWithoutVertexShaders : public DrawPasses {
protected:
    void BeforeCreate() override {
        Caps caps;
        // Version 0 stands for a device without vertex shaders.
        caps.vertexShaderVersion = 0;
        gfx->SetCaps(caps);
    }
};

TEST_F(DrawPassesWithoutVertexShaders, EveryMeshTakesTheFixedFunctionPath) {
    // The mesh at 500 lies far beyond this range and would be split off if shaders were there.
    // Here the far list stays empty and the log lines lack the "s".
    device->States().SetFarFadeRange(10.0f, 20.0f);
    Add("far", 500, 10);
    render::DrawMeshes(*device, context, true, false);
    render::DrawMeshes(*device, context, false, true);
    EXPECT_TRUE(context.farFadeMeshes.empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"far o", "far t"}));
}

TEST_F(DrawPasses, TheCockpitDrawsInTheNearDepthRange) {
    objects_.push_back(std::make_unique<FakeMeshObject>("cockpit"));
    context.cockpit = objects_.back().get();
    render::DrawFrameCockpit(*device, context, 0.016f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"draw cockpit"}));
    // Read after the pass has returned: the range 0 to 0.05 is still set, so whatever draws next
    // must set its own viewport.
    const Viewport viewport = gfx->GetViewport();
    EXPECT_EQ(viewport.minZ, 0.0f);
    EXPECT_EQ(viewport.maxZ, 0.05f);
}

TEST_F(DrawPasses, TheDebugDisplaysRunOnlyWhenTheFramesSwitchesAskForThem) {
    for (const char* name : {"trigger", "feeler", "sound"})
        objects_.push_back(std::make_unique<FakeMeshObject>(name));
    context.debugVolumes.push_back(objects_[0].get());
    context.feelers.push_back(objects_[1].get());
    context.soundSources.push_back(render::DistanceEntry{objects_[2].get(), 1.0f});
    // The three lists are filled, but the default switches leave these displays off.
    render::DrawFramePasses(*device, context, game::PassSwitches{});
    EXPECT_TRUE(Log().empty());
    game::PassSwitches switches;
    switches.showTriggers = switches.showFeelers = switches.showSoundSources = true;
    render::DrawFramePasses(*device, context, switches);
    EXPECT_EQ(Log(), (std::vector<std::string>{"draw trigger", "draw feeler", "draw sound"}));
}

TEST_F(DrawPasses, TheMeshPassEndsTheReflectionClipAndTheShadowSwitchIsTheDevices) {
    device->States().SetReflectionClip(true);
    Add("m", 10, 1);
    render::DrawMeshes(*device, context, true, false);
    // The pass itself switches the clip off, so a caller that needs it for later draws has to set
    // it again.
    EXPECT_FALSE(device->States().ReflectionClip());
    EXPECT_TRUE(device->States().ShadowsEnabled()) << "on for every new device";
}

} // namespace
