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

TEST(VertexFormat, MeshFileCodesTakeTheSameSizesButAModelHasNoPositionOnScreen) {
    const struct {
        uint32_t fvf;
        uint32_t size;      // any vertex
        uint32_t modelSize; // a vertex of a mesh file
    } cases[] = {
        {0x12, 24, 24},    {0x52, 28, 28},  {0x112, 32, 32},
        {0x152, 36, 36},   {0x142, 24, 24}, // position, diffuse, one texture set
        {0x1E2, 32, 32},                    // position, point size, diffuse, specular, one set
        {0x016, 28, 28},                    // one blend weight and a normal
        {0x00E, 32, 32},                    // five blend weights
        {0x1008, 20, 20},                   // two weights, the last holding bone indices
        {0x812, 88, 88},                    // eight texture sets
        {0x10112, 36, 36},                  // set 0 of three floats
        {0x30112, 28, 28},                  // set 0 of one float
        {0xC0112, 32, 32},                  // bits of sets not present do not count
        {0x1002, 0, 0},                     // bone indices without weights
        {0x004, 16, 0},                     // a position already on screen
        {0x144, 28, 0},                     // the 2D quad
        {0x1004, 0, 0},                     // bone indices beside a position on screen
        {0x010, 0, 0},                      // no position
        {0x2012, 0, 0},                     // reserved bits
        {0x013, 0, 0},                      // reserved bit 0
        {0x912, 0, 0},                      // nine texture sets
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
        EXPECT_EQ(FvfModelVertexSize(c.fvf), c.modelSize) << std::hex << c.fvf;
    }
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
