#include "platform/gfx/vertexformat.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::gfx;

TEST(VertexFormat, SizesOfTheFormatsTheEngineDrawsWith) {
    struct Case {
        uint32_t fvf;
        uint32_t size;
    };
    const Case cases[] = {
        {fvf::Xyz, 12},                               // plain position
        {fvf::Xyz | fvf::Diffuse, 16},                // 0x42
        {fvf::Xyz | fvf::Diffuse | fvf::Tex1, 24},    // 0x142
        {fvf::XyzRhw | fvf::Diffuse | fvf::Tex1, 28}, // 0x144, the 2D quad
        {fvf::XyzRhw | fvf::Tex4, 48},                // 0x404, the blur quad
        {fvf::Xyz | fvf::Normal, 24},                 // mesh formats
        {fvf::Xyz | fvf::Normal | fvf::Diffuse, 28},
        {fvf::Xyz | fvf::Normal | fvf::Tex1, 32},
        {fvf::Xyz | fvf::Normal | fvf::Diffuse | fvf::Tex1, 36},
        {fvf::Xyz | fvf::PSize | fvf::Specular, 20},
        {fvf::Xyz | fvf::Tex2 | fvf::TexCoordSize3(0) | fvf::TexCoordSize1(1), 28},
        {fvf::Xyz | fvf::Tex1 | fvf::TexCoordSize4(0), 28},
        // Blend weights, as mesh files may declare them: carried, not used for drawing.
        {fvf::XyzB1 | fvf::Normal | fvf::Tex1, 36},
        {fvf::XyzB3 | fvf::Normal, 36},
        {fvf::XyzB5 | fvf::Diffuse, 36},
        {fvf::XyzB4 | fvf::LastBetaUByte4 | fvf::Normal | fvf::Tex1, 48},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    }
}

TEST(VertexFormat, RefusesCodesItCannotDraw) {
    EXPECT_EQ(FvfVertexSize(0), 0u);                              // no position
    EXPECT_EQ(FvfVertexSize(fvf::Normal), 0u);                    // no position either
    EXPECT_EQ(FvfVertexSize(fvf::Xyz | 0x900), 0u);               // nine coordinate sets
    EXPECT_EQ(FvfVertexSize(fvf::Xyz | fvf::LastBetaUByte4), 0u); // matrix indices without blend weights
    EXPECT_EQ(FvfVertexSize(fvf::Xyz | 0x2000), 0u);              // an unknown bit
}

TEST(VertexFormat, FvfFieldsLandInTheFixedRegistersInFileOrder) {
    VertexLayout layout;
    std::string error;
    ASSERT_TRUE(VertexLayout::FromFvf(fvf::XyzRhw | fvf::Diffuse | fvf::Tex1, layout, error));
    EXPECT_TRUE(layout.rhw);
    EXPECT_EQ(layout.inputs[reg::Position].offset, 0);
    EXPECT_EQ(layout.inputs[reg::Diffuse].offset, 16);
    EXPECT_EQ(layout.inputs[reg::Diffuse].type, DeclType::Color);
    EXPECT_EQ(layout.inputs[reg::TexCoord0].offset, 20);
    EXPECT_EQ(layout.TexCoordDimension(0), 2);
    EXPECT_FALSE(layout.Has(reg::Normal));
}

TEST(VertexFormat, BlendWeightsComeBetweenPositionAndNormal) {
    VertexLayout layout;
    std::string error;
    ASSERT_TRUE(VertexLayout::FromFvf(fvf::XyzB3 | fvf::LastBetaUByte4 | fvf::Normal | fvf::Tex1, layout, error));
    EXPECT_FALSE(layout.rhw);
    EXPECT_EQ(layout.inputs[reg::BlendWeight].offset, 12);
    EXPECT_EQ(layout.inputs[reg::BlendWeight].type, DeclType::Float2);
    EXPECT_EQ(layout.inputs[reg::BlendIndices].offset, 20);
    EXPECT_EQ(layout.inputs[reg::BlendIndices].type, DeclType::UByte4);
    EXPECT_EQ(layout.inputs[reg::Normal].offset, 24);
    EXPECT_EQ(layout.inputs[reg::TexCoord0].offset, 36);
}

TEST(VertexDeclaration, ChecksRegistersStreamsAndDuplicates) {
    VertexLayout layout;
    std::string error;
    // The rain shader's layout: stream 0 carries the mesh vertex, stream 1 one float per vertex.
    VertexDeclaration rain = {{0, 0, DeclType::Float3, 0},
                              {0, 12, DeclType::Float3, 2},
                              {0, 24, DeclType::Color, 3},
                              {0, 28, DeclType::Float2, 4},
                              {1, 0, DeclType::Float1, 10}};
    ASSERT_TRUE(VertexLayout::FromDeclaration(rain, layout, error)) << error;
    EXPECT_EQ(layout.streamMask, 3u);
    EXPECT_EQ(layout.inputs[10].stream, 1);

    EXPECT_FALSE(VertexLayout::FromDeclaration({{0, 0, DeclType::Float3, 16}}, layout, error));
    EXPECT_FALSE(VertexLayout::FromDeclaration({{4, 0, DeclType::Float3, 0}}, layout, error));
    EXPECT_FALSE(
        VertexLayout::FromDeclaration({{0, 0, DeclType::Float3, 0}, {0, 12, DeclType::Float3, 0}}, layout, error));
    EXPECT_FALSE(VertexLayout::FromDeclaration({}, layout, error));
}

} // namespace
