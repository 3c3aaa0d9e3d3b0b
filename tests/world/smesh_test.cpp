// The mesh objects' visits and draws: which lists they enter, and what the sky and a mesh without a record draw.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/services.h"
#include "meshfixture.h"
#include "render/framevisitcontext.h"
#include "render/services.h"
#include "render/shadowbuffer.h"
#include "support/qodwriter.h"
#include "world/levelworld.h"
#include "world/viewer.h"

namespace {

using testsupport::MakeQuadMesh;
using testsupport::WriteQod;

class FlatTerrain : public render::IShadowTerrain {
public:
    float GetCellMaxHeight(const math::Vec3&) const override { return height; }
    // The ray meets nothing within its length.
    math::Vec3 RayHit(const math::Vec3& start, const math::Vec3& d, float length) const override {
        return {start.x + d.x * length, start.y + d.y * length, start.z + d.z * length};
    }
    float height = 0;
};

class MeshObjects : public meshtest::MeshTest {
protected:
    void SetUp() override {
        MeshTest::SetUp();
        // A unit quad whose sphere has radius 0.7 about (0.5, 0.5, 0).
        ASSERT_TRUE(Load(WriteQod(0x303, "t", {MakeQuadMesh("quad")})));
        Ok("create cviewer /cam");
        viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/cam"));
        ASSERT_NE(viewer, nullptr);
        viewer->SetPosition({0, 0, -100}); // looking along +z
        viewer->UpdateCamera(0.0f);
        context.viewer = viewer;
    }
    world::CSMesh* Make(const std::string& className, const std::string& path, const math::Vec3& at) {
        auto* m = dynamic_cast<world::CSMesh*>(objects().CreateByClassName(className, path));
        EXPECT_NE(m, nullptr) << className;
        Ok(path + ".setqod t_quad");
        m->SetPosition(at);
        m->UpdateBoundingSphere();
        return m;
    }

    // A light camera straight above the ground 100 units in front of the point, along +z: its map covers x in
    // -111..111 and z in -84..84 about that centre.
    void WithShadow(float z) {
        context.shadowBuffer = device->GetShadowBuffer();
        ASSERT_NE(context.shadowBuffer, nullptr);
        context.shadowBuffer->UpdateProjection(render::ShadowView{{0, 50, z - 100}, {0, 0, 1}, 400.0f}, {0, 1, 0},
                                               context.shadowTerrain);
    }

    world::CViewer* viewer = nullptr;
    render::FrameVisitContext context;
};

TEST_F(MeshObjects, AVisibleMeshEntersTheMeshListWithTheDistanceOfItsPosition) {
    world::CSMesh* m = Make("csmesh", "/m", {0, 0, 20});
    m->Visit(context, true);
    ASSERT_EQ(context.meshes.size(), 1u);
    const render::MeshListEntry& entry = context.meshes.front();
    EXPECT_EQ(entry.mesh, m);
    EXPECT_FLOAT_EQ(entry.distanceSq, 120.0f * 120.0f); // the position, not the sphere's centre
    EXPECT_FLOAT_EQ(entry.sphere.centre.x, 0.5f);
    EXPECT_TRUE(context.shadowCasters.empty());
}

TEST_F(MeshObjects, AMeshOutsideTheViewButInsideTheLightsViewStillCasts) {
    WithShadow(-150);
    world::CSMesh* m = Make("csmesh", "/m", {0, 0, -150}); // behind the camera
    Ok("/m.setshdcast 1");
    m->Visit(context, true);
    EXPECT_TRUE(context.meshes.empty());
    ASSERT_EQ(context.shadowCasters.size(), 1u);

    // Hidden, it is on no list at all.
    context.Reset();
    context.viewer = viewer;
    WithShadow(20);
    m->SetPosition({0, 0, 20});
    m->SetVisible(false);
    m->Visit(context, true);
    EXPECT_TRUE(context.meshes.empty());
    EXPECT_TRUE(context.shadowCasters.empty());
}

TEST_F(MeshObjects, ACasterSunkDeeperThanItsRadiusThrowsNoShadow) {
    FlatTerrain terrain;
    terrain.height = 5;
    context.shadowTerrain = &terrain;
    WithShadow(20);
    Ok("create csmesh /m; /m.setqod t_quad; /m.setshdcast 1");
    auto* m = dynamic_cast<world::CSMesh*>(objects().Lookup("/m"));
    m->SetPosition({0, 4.5f, 20});
    m->Visit(context, true);
    EXPECT_EQ(context.shadowCasters.size(), 1u);
    context.shadowCasters.clear();
    m->SetPosition({0, 4.0f, 20});
    m->Visit(context, true);
    EXPECT_TRUE(context.shadowCasters.empty());
}

TEST_F(MeshObjects, OnlyMeshesReachingAboveTheWaterAreReflectedButGhostsAlways) {
    context.waterHeight = 10;
    world::CSMesh* below = Make("csmesh", "/below", {0, 5, 20});
    Ok("/below.setreflected 1");
    below->Visit(context, true);
    EXPECT_TRUE(context.reflected.empty());
    world::CSMesh* above = Make("csmesh", "/above", {0, 9.5f, 20});
    Ok("/above.setreflected 1");
    above->Visit(context, true);
    EXPECT_EQ(context.reflected.size(), 1u);

    // A ghost mesh never enters the mesh list, and its mirrored sphere alone decides.
    context.Reset();
    context.viewer = viewer;
    context.waterHeight = 10;
    world::CSMesh* ghost = Make("cgstmesh", "/ghost", {0, 5, 20});
    Ok("/ghost.setreflected 1");
    ghost->Visit(context, true);
    EXPECT_TRUE(context.meshes.empty());
    EXPECT_EQ(context.reflected.size(), 1u);
}

TEST_F(MeshObjects, AnUnknownRecordLeavesTheObjectEmpty) {
    world::CSMesh* m = Make("csmesh", "/m", {0, 0, 20});
    Ok("/m.setqod nothing_here");
    EXPECT_EQ(m->mesh, nullptr);
    EXPECT_EQ(m->GetLocalBoundingSphere().radius, 0.0f);
    EXPECT_EQ(m->GetCollisionTree(), nullptr);
    ASSERT_TRUE(device->BeginScene(0.0f));
    EXPECT_TRUE(m->DrawMesh(context, true, true, false));
    EXPECT_TRUE(m->DrawShadow(0xFF000000u));
    device->EndScene();
    EXPECT_TRUE(gfx->Draws().empty());
}

TEST_F(MeshObjects, TheSkyIsTheFramesSkyAndDrawsItsFirstRangeUnderTheFarProjection) {
    testsupport::QodWriterMesh dome = MakeQuadMesh("dome");
    dome.indices.insert(dome.indices.end(), {0, 2, 1});
    dome.ranges.push_back(testsupport::QodWriterRange{1, 2, 1, 0, 3});
    dome.materials.push_back(dome.materials[0]);
    ASSERT_TRUE(Load(WriteQod(0x303, "s", {dome})));
    Ok("create csky /sky; /sky.setqod s_dome");
    auto* sky = dynamic_cast<world::CSky*>(objects().Lookup("/sky"));
    ASSERT_NE(sky, nullptr);
    sky->UpdateBoundingSphere();
    sky->Visit(context, true);
    EXPECT_EQ(context.sky, sky);
    EXPECT_TRUE(context.meshes.empty());

    const math::Mat4 projection = viewer->projection;
    device->Transforms().SetProjectionTransform(projection);
    ASSERT_TRUE(device->BeginScene(0.0f));
    sky->Draw(context);
    device->EndScene();
    ASSERT_EQ(gfx->Draws().size(), 1u);
    EXPECT_EQ(gfx->Draws()[0].call.primitiveCount, 2u);
    EXPECT_EQ(gfx->GetRenderState(platform::gfx::RenderState::ZEnable), 0u);
    EXPECT_EQ(device->Transforms().GetProjectionTransform().m[2][2], projection.m[2][2]);

    // Without the visible flag neither the sky nor its children are visited.
    context.sky = nullptr;
    sky->SetVisible(false);
    sky->Visit(context, true);
    EXPECT_EQ(context.sky, nullptr);
}

TEST_F(MeshObjects, TheFrameTakesTheLevelMapsTerrainFromItsSlot) {
    world::InstallLevelWorld();
    game::ILevelWorld* world = game::GetLevelWorld();
    ASSERT_NE(world, nullptr);
    std::unique_ptr<game::IFrameContext> frame = world->CreateFrameContext();
    FlatTerrain terrain;
    {
        core::ServiceAttachment<const render::IShadowTerrain> map(render::shadowTerrainSlot, &terrain);
        world->Collect(*frame, nullptr, viewer);
        EXPECT_EQ(static_cast<render::FrameVisitContext&>(*frame).shadowTerrain, &terrain);
    }
    world->Collect(*frame, nullptr, viewer);
    EXPECT_EQ(static_cast<render::FrameVisitContext&>(*frame).shadowTerrain, nullptr) << "none without a level map";
}

// The sun's projection squares half the camera's far plane when no shadow distance is set: a camera that sees as far
// as the floats reach still gets a light camera that covers something, placed no farther out than a shadow distance
// can be.
TEST_F(MeshObjects, AFarPlaneAsFarAsTheFloatsReachLeavesTheSunsProjectionNumbers) {
    world::InstallLevelWorld();
    game::ILevelWorld* world = game::GetLevelWorld();
    std::unique_ptr<game::IFrameContext> frame = world->CreateFrameContext();
    device->States().SetShadowsEnabled(true);
    render::CShadowBuffer* shadow = device->GetShadowBuffer();
    ASSERT_NE(shadow, nullptr);
    FlatTerrain terrain;
    core::ServiceAttachment<const render::IShadowTerrain> map(render::shadowTerrainSlot, &terrain);
    for (const char* distance : {"120", "1e16", "1e30", "5.3e36"}) {
        SCOPED_TRACE(distance);
        Ok(std::string("/cam.setviewdist ") + distance);
        world->Collect(*frame, nullptr, viewer);
        ASSERT_EQ(static_cast<render::FrameVisitContext&>(*frame).shadowBuffer, shadow);
        for (const math::Mat4* m : {&shadow->lightView, &shadow->lightProjection, &shadow->textureMatrix})
            for (const auto& row : m->m)
                for (const float v : row)
                    EXPECT_TRUE(std::isfinite(v));
        for (const math::Plane& p : shadow->planes)
            EXPECT_TRUE(std::isfinite(p.a) && std::isfinite(p.b) && std::isfinite(p.c) && std::isfinite(p.d));
        // A map that covers something: a width the projection could not square would scale everything to nothing.
        EXPECT_GT(shadow->lightProjection.m[0][0], 0.0f);
        EXPECT_GT(shadow->lightProjection.m[2][2], 0.0f);
    }
}

} // namespace
