// Draw wrappers and their counters, screen quads, the viewport, clearing and the vertex formats the rendering
// draws with, on the null device.
#include <gtest/gtest.h>

#include <vector>

#include "render/renderfixture.h"

namespace {

using namespace platform::gfx;

// Draws through the render device and compares two records of the result: the device's own
// counters, and the calls and draws logged by gfx, the null graphics device. SetUp creates the
// device and opens a scene, and TearDown closes it, so a test that ends the scene itself has to
// begin another. The counters go back to zero at EndScene, while the log keeps growing until it is
// cleared, which tests do just before the part they measure.
class Drawing : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
        ASSERT_TRUE(device->BeginScene(0.0f));
    }
    void TearDown() override {
        device->EndScene();
        RenderDeviceTest::TearDown();
    }
};

TEST_F(Drawing, EachWrapperCountsItsCallAndTrianglesOfTriangleTypes) {
    // Three floats for each of 30 vertices make 12 bytes a vertex, enough for 10 separate
    // triangles.
    std::vector<float> vertices(3 * 30, 0.0f); // 30 plain positions
    const std::vector<uint16_t> indices(30, 0);
    device->Shaders().SetVertexShader(fvf::Xyz);
    for (int i = 0; i < 3; ++i)
        device->Draws().DrawPrimitiveUP(vertices.data(), 12, 10);
    device->Draws().SetPrimitiveType(PrimitiveType::LineList);
    device->Draws().DrawPrimitiveUP(vertices.data(), 12, 5);
    EXPECT_EQ(device->Draws().GetDrawCalls(), 4u);
    // Three draws of 10 triangles give 30. The 5 lines raise the draw calls to 4 but add no
    // triangles.
    EXPECT_EQ(device->Draws().GetTriangles(), 30u);

    device->Draws().SetPrimitiveType(PrimitiveType::TriangleStrip);
    device->Draws().DrawIndexedPrimitiveUP(vertices.data(), 12, indices.data(), 0, 3, 6);
    device->Draws().SetPrimitiveType(PrimitiveType::TriangleFan);
    device->Draws().DrawIndexedPrimitiveUP(vertices.data(), 12, indices.data(), 0, 3, 2);
    device->Draws().SetPrimitiveType(PrimitiveType::PointList);
    device->Draws().DrawPrimitiveUP(vertices.data(), 12, 7);
    EXPECT_EQ(device->Draws().GetIndexedDrawCalls(), 2u);
    EXPECT_EQ(device->Draws().GetDrawCalls(), 5u);
    // The strip adds 6 and the fan 2 to the earlier 30. The 7 points count just as a draw call,
    // the fifth without indices.
    EXPECT_EQ(device->Draws().GetTriangles(), 38u);

    const auto& draws = gfx->Draws();
    // The log holds both kinds in call order, 5 plain and 2 indexed, so entry 3 is the line list
    // and entry 4 the strip.
    ASSERT_EQ(draws.size(), 7u);
    EXPECT_EQ(draws[3].call.type, PrimitiveType::LineList);
    EXPECT_EQ(draws[4].call.type, PrimitiveType::TriangleStrip);
    EXPECT_TRUE(draws[4].call.indexed);
    EXPECT_EQ(draws[4].call.indexFormat, Format::Index16);

    device->EndScene();
    EXPECT_EQ(device->Draws().GetDrawCalls(), 0u);
    EXPECT_EQ(device->Draws().GetIndexedDrawCalls(), 0u);
    EXPECT_EQ(device->Draws().GetTriangles(), 0u);
    // Opened for TearDown, which ends a scene.
    ASSERT_TRUE(device->BeginScene(0.0f));
}

TEST_F(Drawing, AScreenQuadIsOneStripDrawWithTheScreenFormatSetOnce) {
    // Differs from the strip a quad is drawn with, so the check further down shows that DrawQuad2D
    // puts the caller's type back.
    device->Draws().SetPrimitiveType(PrimitiveType::TriangleList);
    gfx->ClearCalls();
    device->Draws().DrawQuad2D(0, 0, 640, 480, 0, 0, 1, 1, 0xFFFFFFFFu, 0);
    device->Draws().DrawQuad2D(10, 10, 20, 20, 0, 0, 1, 1, 0x80FFFFFFu, 0);
    // The second quad finds its format already current and sends no second call.
    EXPECT_EQ(gfx->CountCalls("SetVertexShader"), 1u);
    EXPECT_EQ(gfx->LastArgs("SetVertexShader"), "0x144");
    EXPECT_EQ(device->Shaders().GetCurrentVertexShader(), 0x144u);
    ASSERT_EQ(gfx->Draws().size(), 2u);
    const DrawCall& call = gfx->Draws()[0].call;
    EXPECT_EQ(call.type, PrimitiveType::TriangleStrip);
    EXPECT_EQ(call.primitiveCount, 2u);
    EXPECT_EQ(call.stride, 28u);
    EXPECT_TRUE(call.fromMemory);
    EXPECT_EQ(device->Draws().GetPrimitiveType(), PrimitiveType::TriangleList);
    EXPECT_EQ(device->Draws().GetDrawCalls(), 2u);
    EXPECT_EQ(device->Draws().GetTriangles(), 4u);
    EXPECT_EQ(device->Draws().GetQuads(), 2u);
}

TEST_F(Drawing, TheViewportIsTheScreenSize) {
    EXPECT_EQ(device->GetWidth(), 640);
    device->Transforms().SetViewport({0, 0, 320, 200, 0.0f, 0.5f});
    EXPECT_EQ(device->GetWidth(), 320);
    EXPECT_EQ(device->GetHeight(), 200);
    EXPECT_EQ(gfx->GetViewport(), (Viewport{0, 0, 320, 200, 0.0f, 0.5f}));
    // Goes past the render device straight to gfx. The device answers from its remembered size
    // until GetViewport reads the real one and refreshes both width and height.
    gfx->SetViewport({0, 0, 100, 50, 0, 1});
    EXPECT_EQ(device->GetWidth(), 320) << "until read back";
    Viewport v;
    device->Transforms().GetViewport(v);
    EXPECT_EQ(v.width, 100u);
    EXPECT_EQ(device->GetHeight(), 50);
    EXPECT_EQ(device->GetVideoStandard(), 0);
}

TEST_F(Drawing, ClearingUsesTheStoredValuesAndStencilOnlyWhereThereIsOne) {
    device->States().SetClearColor(0xFF102030u);
    device->States().SetClearDepth(0.5f);
    device->States().SetClearStencil(3);
    gfx->ClearCalls();
    EXPECT_TRUE(device->Clear(true));
    // Clear(true) gives 7 and Clear(false) 3, so the stencil accounts for the 4. The stored
    // colour, depth and stencil are passed on in full even when the flags leave some of them out.
    EXPECT_EQ(gfx->LastArgs("Clear"), "flags=7 color=ff102030 z=0.5 stencil=3");
    EXPECT_TRUE(device->Clear(false));
    EXPECT_EQ(gfx->LastArgs("Clear"), "flags=3 color=ff102030 z=0.5 stencil=3");
    EXPECT_TRUE(device->ClearTarget());
    EXPECT_EQ(gfx->LastArgs("Clear"), "flags=1 color=ff102030 z=0.5 stencil=3");
    device->EndScene();

    ASSERT_TRUE(device->Resize(640, 480, 16));
    // Present is expected to return false after the resize, and the new depth format is looked up
    // after that call. D16 has no stencil, so Clear(true) below yields 3 instead of 7.
    ASSERT_FALSE(device->Present());
    ASSERT_EQ(gfx->GetPresentParams().depthStencilFormat, Format::D16);
    EXPECT_TRUE(device->Clear(true));
    EXPECT_EQ(gfx->LastArgs("Clear"), "flags=3 color=ff102030 z=0.5 stencil=3");
    ASSERT_TRUE(device->BeginScene(0.0f));
}

TEST_F(Drawing, TheVertexFormatsOfTheRenderingAndOfMeshFilesDraw) {
    const uint32_t formats[] = {0x002, 0x012, 0x042, 0x052, 0x112, 0x142, 0x144, 0x152, 0x404,
                                // what older mesh files may declare besides: more sets, specular, blend weights
                                0x0C2, 0x212, 0x116, 0x11A | fvf::LastBetaUByte4};
    for (uint32_t code : formats) {
        const uint32_t size = FvfVertexSize(code);
        ASSERT_GT(size, 0u) << std::hex << code;
        std::vector<uint8_t> vertices(size * 3, 0);
        // Emptied on each round, so the one draw expected below belongs to this format.
        gfx->ClearDraws();
        device->Shaders().SetVertexShader(code);
        EXPECT_EQ(gfx->GetVertexShader(), code);
        device->Draws().DrawPrimitiveUP(vertices.data(), size, 1);
        EXPECT_EQ(gfx->Draws().size(), 1u) << std::hex << code << ": " << gfx->LastError();
    }
}

} // namespace
