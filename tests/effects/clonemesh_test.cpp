// The clone mesh: the union sphere of its clones, which clones its visit marks, and what its draw places.
#include <gtest/gtest.h>

#include <string>

#include "effects/clonemesh.h"
#include "meshfixture.h"
#include "render/framevisitcontext.h"
#include "support/qodwriter.h"
#include "world/viewer.h"

namespace {

using testsupport::MakeQuadMesh;
using testsupport::WriteQod;

class CloneMeshes : public meshtest::MeshSceneTest {
protected:
    void SetUp() override {
        MeshSceneTest::SetUp();
        // A unit quad whose sphere has radius 0.7 about (0.5, 0.5, 0).
        ASSERT_TRUE(Load(WriteQod(0x303, "t", {MakeQuadMesh("quad")})));
        Ok("create cviewer /cam");
        viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/cam"));
        ASSERT_NE(viewer, nullptr);
        viewer->SetPosition({0, 0, -100}); // looking along +z, far plane 7680
        viewer->UpdateCamera(0.0f);
        context.viewer = viewer;
        clones = dynamic_cast<world::CClMesh*>(objects().CreateByClassName("cclmesh", "/field"));
        ASSERT_NE(clones, nullptr);
        Ok("/field.setqod t_quad");
    }

    world::CViewer* viewer = nullptr;
    world::CClMesh* clones = nullptr;
    render::FrameVisitContext context;
};

TEST_F(CloneMeshes, AddCloneSetsTheUnionSphereAndCentresTheObjectOnIt) {
    Ok("/field.addclone 0 0 0 1 0 0 0 1");
    Ok("/field.ac 10 0 0 2 0 0 0 1");
    const math::BoundingSphere& s = clones->worldSphere;
    // Spheres (0.5, 0.5, 0) r 0.707 and (11, 1, 0) r 1.414.
    EXPECT_NEAR(s.centre.x, clones->position.x, 1e-5f);
    EXPECT_NEAR(s.centre.y, clones->position.y, 1e-5f);
    EXPECT_GT(s.radius, 5.9f);
    EXPECT_FLOAT_EQ(clones->GetLocalBoundingSphere().centre.x, 0.0f);
    EXPECT_FLOAT_EQ(clones->GetLocalBoundingSphere().radius, s.radius);
    // Moving the object afterwards leaves the clones where they were placed.
    clones->SetPosition({100, 0, 0});
    EXPECT_FLOAT_EQ(clones->clones[1].position.x, 10.0f);
}

// The union is kept as the clones are added (a field of thousands is added in linear time), and it is the union of
// every clone's sphere as the object's mesh makes it, also once the mesh has changed.
TEST_F(CloneMeshes, TheUnionHoldsEveryCloneWhateverTheirNumberAndTheMeshTheyShow) {
    ASSERT_TRUE(Load(WriteQod(0x303, "u", {MakeQuadMesh("far", 50)})));
    const auto expectEveryClone = [&] {
        math::BoundingSphere u = clones->CloneSphere(clones->clones.front());
        for (size_t i = 1; i < clones->clones.size(); ++i)
            u.Merge(clones->CloneSphere(clones->clones[i]));
        EXPECT_FLOAT_EQ(clones->worldSphere.centre.x, u.centre.x);
        EXPECT_FLOAT_EQ(clones->worldSphere.centre.y, u.centre.y);
        EXPECT_FLOAT_EQ(clones->worldSphere.centre.z, u.centre.z);
        EXPECT_FLOAT_EQ(clones->worldSphere.radius, u.radius);
    };
    for (int i = 0; i < 300; ++i)
        Ok("/field.addclone " + std::to_string(i * 7 % 101) + " " + std::to_string(i % 13) + " " +
           std::to_string(i * 3 % 37) + " " + std::to_string(0.5 + i % 5) + " 0 0.6 0 0.8");
    ASSERT_EQ(clones->clones.size(), 300u);
    expectEveryClone();
    Ok("/field.setqod u_far");
    Ok("/field.addclone -20 0 0 1 0 0 0 1");
    expectEveryClone();
    EXPECT_GT(clones->worldSphere.centre.z, 40.0f) << "the clones' spheres are the new mesh's, 50 units along z";
}

TEST_F(CloneMeshes, VisitMarksClonesInsideTheViewAndTheScaledFarDistance) {
    // far 7680, view factor 0.5: clones are drawn up to 3840 from the camera.
    Ok("/field.addclone 0 0 0 1 0 0 0 1");      // in view
    Ok("/field.addclone 0 0 -300 1 0 0 0 1");   // behind the camera
    Ok("/field.addclone 0 0 4000 1 0 0 0 1");   // beyond the scaled distance
    Ok("/field.addclone 0 0 3741 100 0 0 0 1"); // beyond it by less than twice its radius: still tested
    clones->UpdateBoundingSphere();
    clones->Visit(context, true);
    ASSERT_EQ(clones->clones.size(), 4u);
    EXPECT_TRUE(clones->clones[0].visible);
    EXPECT_FALSE(clones->clones[1].visible);
    EXPECT_FALSE(clones->clones[2].visible);
    EXPECT_TRUE(clones->clones[3].visible);
    ASSERT_EQ(context.cloneMeshes.size(), 1u);
    EXPECT_EQ(context.cloneMeshes.front().mesh, clones);
    EXPECT_TRUE(context.meshes.empty());
    EXPECT_FLOAT_EQ(clones->FarFadeFactor(), 0.5f);
}

TEST_F(CloneMeshes, DrawPlacesEachVisibleCloneAndRestoresTheFarFade) {
    Ok("/field.addclone 0 0 0 1 0 0 0 1");
    Ok("/field.addclone 5 0 0 1 0 0 0 1");
    Ok("/field.addclone 0 0 -300 1 0 0 0 1");
    clones->Visit(context, true);
    device->States().SetFarFadeRange(1000, 2000);
    gfx->ClearDraws();
    clones->DrawMesh(context, true, true, true);
    EXPECT_EQ(gfx->Draws().size(), 2u);
    EXPECT_FLOAT_EQ(device->States().GetFarFadeStart(), 1000.0f);
    EXPECT_FLOAT_EQ(device->States().GetFarFadeEnd(), 2000.0f);
}

} // namespace
