#include <gtest/gtest.h>

#include "mesh/vertexformat.h"

namespace {

TEST(VertexFormat, SizesFollowTheComponentBits) {
    const struct {
        uint32_t fvf;
        uint32_t size;
    } cases[] = {
        {0x12, 24},    {0x52, 28}, {0x112, 32}, {0x152, 36}, {0x142, 24}, // position, diffuse, one texture set
        {0x1E2, 32},               // position, point size, diffuse, specular, one set
        {0x016, 28},               // one blend weight and a normal
        {0x00E, 32},               // five blend weights
        {0x1008, 20},              // two weights, the last holding bone indices
        {0x812, 88},               // eight texture sets
        {0x10112, 36},             // set 0 of three floats
        {0x30112, 28},             // set 0 of one float
        {0xC0112, 32},             // bits of sets not present do not count
        {0x1002, 0},               // bone indices without weights
        {0x004, 0},                // a position already on screen
        {0x010, 0},                // no position
        {0x2012, 0},               // reserved bits
        {0x013, 0},    {0x912, 0}, // nine texture sets
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mesh::FvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    }
    EXPECT_TRUE(mesh::IsStaticMeshFvf(0x152));
    EXPECT_FALSE(mesh::IsStaticMeshFvf(0x142));
}

} // namespace
