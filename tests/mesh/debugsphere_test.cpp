// The wireframe sphere of the debug displays (debugsphere.h), drawn from the mesh manager's unit sphere on the
// null graphics device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mesh/debugsphere.h"
#include "meshfixture.h"

namespace {

using namespace platform::gfx;

class DebugSphere : public meshtest::MeshSceneTest {
protected:
    // The names of the calls in order, from the first of that name on.
    std::vector<std::string> CallsFrom(const std::string& first) {
        std::vector<std::string> names;
        for (const CallRecord& call : gfx->Calls())
            if (!names.empty() || call.name == first)
                names.push_back(call.name + " " + call.args);
        return names;
    }
};

TEST_F(DebugSphere, TheUnitSphereIsPlacedOnTheSphereAndDrawnAsAWireframeInTheColour) {
    mesh::CQOD* unit = manager->GetSphere();
    ASSERT_NE(unit, nullptr);
    math::Mat4 parent;
    parent.m[3][0] = 1000; // the sphere is placed on top of the world transform
    device->Transforms().SetWorldTransform(parent);
    gfx->ClearCalls();
    gfx->ClearDraws();
    mesh::DrawDebugSphere(math::BoundingSphere{{10, 20, 30}, 4}, *device, 0x1FFF0000u);

    ASSERT_EQ(gfx->Draws().size(), 1u);
    const DrawRecord& draw = gfx->Draws()[0];
    EXPECT_FALSE(draw.call.fromMemory);
    EXPECT_EQ(draw.call.primitiveCount, unit->attributeRanges[0].triangleCount);
    EXPECT_EQ(draw.textures[0], nullptr);
    // world x placement: the old world first, then the scale by the radius and the move to the centre.
    EXPECT_EQ(device->Transforms().GetWorldTransform().m[0][0], 4.0f);
    EXPECT_EQ(device->Transforms().GetWorldTransform().m[3][0], 1000.0f * 4 + 10);
    EXPECT_EQ(device->Transforms().GetWorldTransform().m[3][2], 30.0f);
    EXPECT_EQ(gfx->GetRenderState(RenderState::TextureFactor), 0x1FFF0000u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::Lighting), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::ZWriteEnable), 0u);
    EXPECT_EQ(gfx->GetStageState(0, StageState::ColorArg1), texarg::TFactor) << "preset 2: the factor's colour";
    // Wireframe for the draw only.
    const std::vector<std::string> calls = CallsFrom("DrawIndexedPrimitive");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(gfx->GetRenderState(RenderState::FillMode), static_cast<uint32_t>(FillMode::Solid));
    EXPECT_EQ(device->States().GetFillMode(), FillMode::Solid);
    bool wireBefore = false;
    for (const CallRecord& call : gfx->Calls()) {
        if (call.name == "DrawIndexedPrimitive")
            break;
        if (call.name == "SetRenderState" && call.args == "FillMode 2")
            wireBefore = true;
    }
    EXPECT_TRUE(wireBefore);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState FillMode 3"), calls.end());
}

TEST_F(DebugSphere, WithoutAMeshManagerNothingIsDrawn) {
    objects().DeleteObject("/sys/qodmgr");
    gfx->ClearDraws();
    mesh::DrawDebugSphere(math::BoundingSphere{{0, 0, 0}, 1}, *device, 0xFFFFFFFFu);
    EXPECT_TRUE(gfx->Draws().empty());
}

} // namespace
