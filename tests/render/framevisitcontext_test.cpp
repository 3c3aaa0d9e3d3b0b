// The frame collector's reset.
#include <gtest/gtest.h>

#include "core/base.h"
#include "render/framevisitcontext.h"

namespace {

// Fills the collector with a placeholder object, resets it and checks that what was gathered for
// one frame is gone while the water height and the matrices stay. The placeholder is the address
// of an int, so nothing called here may dereference it.
TEST(FrameVisitContext, ResetEmptiesTheListsAndSlotsButKeepsWaterHeightAndMatrices) {
    render::FrameVisitContext context;
    int marker = 0;
    auto* fake = reinterpret_cast<core::CBase*>(&marker); // only stored, never used
    context.terrain = fake;
    context.sky = fake;
    context.water = fake;
    context.cockpit = fake;
    context.coronas.push_back(fake);
    context.glows.push_back(fake);
    context.meshes.push_back(render::MeshListEntry{math::BoundingSphere{math::Vec3{1, 2, 3}, 4}, fake, 9});
    context.particles.push_back(render::DistanceEntry{fake, 1});
    context.waterHeight = 12.5f;
    // 7 and 2 are neither the zero nor the identity value of their places, so a reset that cleared
    // either matrix would show.
    context.viewMatrix.m[3][0] = 7;
    context.projectionMatrix.m[0][0] = 2;

    context.Reset();
    EXPECT_EQ(context.terrain, nullptr);
    EXPECT_EQ(context.sky, nullptr);
    EXPECT_EQ(context.water, nullptr);
    EXPECT_EQ(context.cockpit, nullptr);
    EXPECT_EQ(context.viewer, nullptr);
    EXPECT_TRUE(context.coronas.empty());
    EXPECT_TRUE(context.glows.empty());
    EXPECT_TRUE(context.meshes.empty());
    EXPECT_TRUE(context.particles.empty());
    EXPECT_EQ(context.waterHeight, 12.5f);
    EXPECT_EQ(context.viewMatrix.m[3][0], 7.0f);
    EXPECT_EQ(context.projectionMatrix.m[0][0], 2.0f);
}

} // namespace
