// The view-ray and rain meshes: drawn in the translucent sweep only, their shared programs and the rain's phase
// buffer living from the first instance to the last, and the rain's commands.
#include <gtest/gtest.h>

#include "effects/effectmesh.h"
#include "meshfixture.h"
#include "render/framevisitcontext.h"
#include "support/qodwriter.h"

namespace {

using testsupport::MakeQuadMesh;
using testsupport::WriteQod;

class EffectMeshes : public meshtest::MeshSceneTest {
protected:
    // Reads the caps, changes the vertex shader version alone and writes them back, so the other
    // capabilities stay as reported.
    void BeforeCreate() override {
        platform::gfx::Caps caps = gfx->GetCaps();
        caps.vertexShaderVersion = 0x101;
        gfx->SetCaps(caps);
    }
    void SetUp() override {
        MeshSceneTest::SetUp();
        // The mesh is addressed as t_quad below: the prefix t given here, joined to the mesh name.
        ASSERT_TRUE(Load(WriteQod(0x303, "t", {MakeQuadMesh("quad")})));
    }
    render::FrameVisitContext context;
};

TEST_F(EffectMeshes, NeitherIsDrawnByTheOpaqueSweep) {
    auto* vr = dynamic_cast<world::CVrMesh*>(objects().CreateByClassName("cvrmesh", "/vr"));
    auto* rain = dynamic_cast<world::CRainMesh*>(objects().CreateByClassName("crainmesh", "/rain"));
    ASSERT_NE(vr, nullptr);
    ASSERT_NE(rain, nullptr);
    Ok("/vr.setqod t_quad");
    Ok("/rain.setqod t_quad");
    // Draws and calls are recorded separately, so both are cleared; otherwise anything recorded
    // while the meshes were set up would count against the opaque sweep.
    gfx->ClearDraws();
    gfx->ClearCalls();
    vr->DrawMesh(context, true, false, false);
    rain->DrawMesh(context, true, false, false);
    EXPECT_TRUE(gfx->Draws().empty());
    EXPECT_EQ(gfx->CountCalls("SetStreamSource"), 0u);
    vr->DrawMesh(context, false, true, false); // binds its record (the quad has no material to draw)
    EXPECT_GT(gfx->CountCalls("SetStreamSource"), 0u);
    // Drops the calls of the view-ray mesh, so the DrawPrimitive arguments read next can only come
    // from the rain.
    gfx->ClearCalls();
    rain->DrawMesh(context, false, true, false);
    EXPECT_NE(gfx->LastArgs("DrawPrimitive").find("type=1"), std::string::npos) << gfx->LastArgs("DrawPrimitive");
    // The primitive type is device state that outlives the draw, so it must read TriangleList
    // afterwards, whatever the rain drew with.
    EXPECT_EQ(device->Draws().GetPrimitiveType(), platform::gfx::PrimitiveType::TriangleList);
}

TEST_F(EffectMeshes, SharedProgramsAndPhasesLiveFromTheFirstInstanceToTheLast) {
    // Needs a start with no effect mesh alive: one left over from elsewhere would keep the shared
    // object in existence.
    EXPECT_EQ(world::CEffectMeshShared::Get(), nullptr);
    Ok("create crainmesh /a");
    Ok("create crainmesh /b");
    Ok("create cvrmesh /v");
    world::CEffectMeshShared* shared = world::CEffectMeshShared::Get();
    ASSERT_NE(shared, nullptr);
    const uint32_t rainShader = shared->Shader(world::CEffectMeshShared::Rain);
    EXPECT_NE(rainShader, 0u);
    EXPECT_NE(shared->Shader(world::CEffectMeshShared::ViewRay), 0u);
    // Creating rain meshes makes the shader but no phases; the buffer appears once a rain mesh is
    // given a mesh it can find.
    EXPECT_EQ(shared->Phases(), nullptr);
    Ok("/a.setqod t_quad");
    ASSERT_NE(shared->Phases(), nullptr);
    EXPECT_EQ(shared->PhaseCount(), 4u);
    Ok("/b.setqod no_such_mesh"); // unknown: no mesh, nothing rebuilt
    EXPECT_EQ(shared->PhaseCount(), 4u);
    Ok("delete /a");
    // Rain mesh /b is still alive, so the shader must be the very same handle, not one released
    // and made again.
    EXPECT_EQ(shared->Shader(world::CEffectMeshShared::Rain), rainShader);
    Ok("delete /b");
    // The last rain mesh takes the rain shader and the phases with it, but /v still holds the
    // shared object, so the pointer may be read here.
    EXPECT_EQ(shared->Shader(world::CEffectMeshShared::Rain), 0u);
    EXPECT_EQ(shared->Phases(), nullptr);
    Ok("delete /v");
    // With the last instance gone the saved pointer must not be used any more, so the test asks
    // Get again.
    EXPECT_EQ(world::CEffectMeshShared::Get(), nullptr);
}

TEST_F(EffectMeshes, RainCommandsStoreTheirValuesAndAMissingTextureFails) {
    auto* rain = dynamic_cast<world::CRainMesh*>(objects().CreateByClassName("crainmesh", "/rain"));
    ASSERT_NE(rain, nullptr);
    // The three values land in dropSize, frequency and pause, in that order.
    Ok("/rain.setparams 16 2 0.5");
    // The second value is the one that ends up in alphaEnd.
    Ok("/rain.setalphas 0.2 0.9");
    Ok("/rain.reverse 1");
    Ok("/rain.rainmode 0");
    Ok("/rain.fullsize 1");
    EXPECT_FLOAT_EQ(rain->dropSize, 16.0f);
    EXPECT_FLOAT_EQ(rain->frequency, 2.0f);
    EXPECT_FLOAT_EQ(rain->pause, 0.5f);
    EXPECT_FLOAT_EQ(rain->alphaEnd, 0.9f);
    EXPECT_TRUE(rain->reverse);
    EXPECT_FALSE(rain->rainMode);
    EXPECT_TRUE(rain->fullSize);
    EXPECT_NE(Err("/rain.settexture no_such_drop.tga").find("Texture loading failed!"), std::string::npos);
    rain->Update(0.25f);
    // Update adds its step to the time: from zero, one step of 0.25 gives 0.25.
    EXPECT_FLOAT_EQ(rain->time, 0.25f);
    EXPECT_TRUE(rain->WantsUpdate());
}

} // namespace
