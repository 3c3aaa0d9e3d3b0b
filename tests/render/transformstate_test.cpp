// The transforms with their lazily combined matrices and the billboard basis (transformstate.h), through the
// render device on the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/transform.h"
#include "render/convert.h"
#include "render/renderfixture.h"
#include "render/shaderconstants.h"
#include "render/transformhelpers.h"

namespace {

using namespace platform::gfx;
using math::Mat4;
using testsupport::ExpectMatrix;
using testsupport::QuarterTurnY;
using testsupport::Scale;
using testsupport::Translation;

using Transforms = testsupport::CreatedRenderDeviceTest;

// Checks when matrices are combined and what form they take in the shader registers. The transform
// state takes the world, view and projection matrices and marks their products as out of date; the
// shader side asks for a product when it writes a constant, and that request brings it up to date.
// The tests set matrices through the first, write constants through the second, then read the
// registers back. The billboard matrix is kept apart and changes only when a view is set with its
// flag on.
TEST_F(Transforms, CombinedMatricesAreComputedWhenNextNeededAndWrittenTransposed) {
    Mat4 world = Translation(1, 2, 3), view = QuarterTurnY(), projection = Scale(2);
    device->Transforms().SetWorldTransform(world);
    device->Transforms().SetViewTransform(view, false);
    device->Transforms().SetProjectionTransform(projection);
    // Three matrices were set and nothing has asked for a product yet, so one multiplication can
    // serve all three changes.
    EXPECT_TRUE(device->Transforms().MatricesDirty());
    EXPECT_EQ(render::FromGfx(gfx->GetTransform(TransformType::World)).m[3][2], 3.0f);

    device->Shaders().SetVSConstWorldViewProj(render::vsconst::WorldViewProj);
    // The write came from the shader side, yet it cleared the mark here: both work on the same
    // transform state.
    EXPECT_FALSE(device->Transforms().MatricesDirty());
    Mat4 worldView, worldViewProj;
    math::MatrixMultiply(worldView, world, view);
    math::MatrixMultiply(worldViewProj, worldView, projection);
    ExpectMatrix(device->Transforms().GetWorldView(), worldView);
    // c0..c3 hold the columns: c0.w is the x translation of world x view x projection.
    std::vector<float> c = VertexConstants(0, 4);
    for (int r = 0; r < 4; ++r) {
        // The register index runs along the matrix columns, hence the swapped indices on the
        // right.
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(c[static_cast<size_t>(r * 4 + col)], worldViewProj.m[col][r], 1e-5f);
    }
    device->Shaders().SetVSConstWorldView(render::vsconst::WorldView);
    EXPECT_FLOAT_EQ(VertexConstants(4, 4)[3], worldView.m[3][0]);
    device->Shaders().SetVSConstWorld(render::vsconst::World);
    EXPECT_FLOAT_EQ(VertexConstants(90, 4)[11], 3.0f);

    // world x matrix: the old world first.
    device->Transforms().MultiplyWorldTransform(Scale(10));
    EXPECT_TRUE(device->Transforms().MatricesDirty());
    // Scaling after the move takes the x translation from 1 to 10; scaling before it would leave
    // 1.
    EXPECT_FLOAT_EQ(device->Transforms().GetWorldTransform().m[3][0], 10.0f);
    EXPECT_EQ(gfx->GetTransform(TransformType::World), render::ToGfx(device->Transforms().GetWorldTransform()));
}

TEST_F(Transforms, TheInverseRowsOfWorldView) {
    device->Transforms().SetWorldTransform(Translation(5, 0, 0));
    device->Transforms().SetViewTransform(Scale(2), false);
    device->Shaders().SetVSConstWorldViewInverse(render::vsconst::WorldViewInverse);
    std::vector<float> c = VertexConstants(8, 3);
    // Only the 3 x 3 part of the inverse is expected. Its translation of -5 is left out, so the
    // fourth component of each row is 0.
    const float expected[12] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(c[static_cast<size_t>(i)], expected[i], 1e-6f) << i;
    EXPECT_EQ(gfx->CountCalls("SetVertexShaderConstant"), 3u);
}

TEST_F(Transforms, TheBillboardFollowsTheViewOnlyWhenAsked) {
    Mat4 view = QuarterTurnY();
    // A translation in the view, to show that the billboard takes over the turn alone.
    view.m[3][0] = 7;
    device->Transforms().SetViewTransform(view, false);
    ExpectMatrix(device->Transforms().GetBillboardMatrix(), Mat4{});
    device->Transforms().SetViewTransform(view, true);
    Mat4 expected;
    Mat4 rotation = QuarterTurnY();
    math::MatrixTranspose(expected, rotation);
    ExpectMatrix(device->Transforms().GetBillboardMatrix(), expected);
    // Replaces the view but keeps the billboard of the last flagged call.
    device->Transforms().SetViewTransformNoBillboard(Scale(3));
    ExpectMatrix(device->Transforms().GetBillboardMatrix(), expected);
    EXPECT_FLOAT_EQ(device->Transforms().GetViewTransform().m[0][0], 3.0f);
}

} // namespace
