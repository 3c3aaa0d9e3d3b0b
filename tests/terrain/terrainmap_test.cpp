// The terrain's queries, height trees and play-area potential over small maps written as QLM and read back, with
// the expected values worked out by hand.
#include "terrain/terrainmap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "support/qlmwriter.h"
#include "terrain/gamepotential.h"
#include "terrain/qlmfile.h"

namespace {

using testsupport::QlmFromWords;
using testsupport::QlmWord;
using testsupport::QlmWriterMap;
using world::TerrainMap;

TerrainMap Read(const QlmWriterMap& written) {
    const std::vector<uint8_t> bytes = testsupport::WriteQlm(written);
    world::QlmFile file;
    std::string error;
    EXPECT_TRUE(world::ParseQlm(bytes, file, error)) << error;
    file.map.BuildHeightQuadtrees();
    return file.map;
}

// One tile, cell size 10, height scale 1: flat at 0 but for the cell (2, 3) with corners 0, 10, 20 and 30, the
// vertex line i = 15 at 5 and the grid's unread 17th column at 2000.
TerrainMap OneCell() {
    QlmWriterMap m = QlmFromWords(1, 1, 10, 1, [](int i, int k) -> uint32_t {
        if (i == 16)
            return QlmWord(2000);
        if (i == 15)
            return QlmWord(5);
        const uint32_t corners[2][2] = {{0, 20}, {10, 30}}; // [i - 2][k - 3]
        if (i >= 2 && i <= 3 && k >= 3 && k <= 4)
            return QlmWord(corners[i - 2][k - 3]);
        return QlmWord(0);
    });
    return Read(m);
}

struct HeightCase {
    float x, z;
    float height;
    float cellMax;
};

TEST(TerrainQueries, HeightsOverTheCellsTwoTriangles) {
    const TerrainMap map = OneCell();
    const HeightCase cases[] = {
        {22.5f, 32.5f, 7.5f, 30.0f},  // fx = fz = 0.25: the triangle of vertex (2, 3)
        {27.5f, 37.5f, 22.5f, 30.0f}, // fx = fz = 0.75: the triangle of vertex (3, 4)
        {25.0f, 35.0f, 15.0f, 30.0f}, // on the diagonal both planes give 15
        {30.0f, 30.0f, 10.0f, 30.0f}, // vertex (3, 3) exactly (its cell is (3, 3), whose highest corner is 30)
        {20.0f, 40.0f, 20.0f, 30.0f}, // vertex (2, 4)
        {-0.5f, 5.0f, 0.0f, 0.0f},    // outside on every side
        {5.0f, -0.001f, 0.0f, 0.0f},  //
        {160.5f, 5.0f, 0.0f, 0.0f},   //
        {5.0f, 160.5f, 0.0f, 0.0f},   //
        {160.0f, 75.0f, 5.0f, 5.0f},  // the border is inside: the last vertex line, never the 17th column
        {155.0f, 75.0f, 7.5f, 5.0f},  // the last cells extend the plane of the cell before them (fx = 1.5)
        {NAN, 5.0f, 0.0f, 0.0f},      // no number: outside
    };
    for (const HeightCase& c : cases) {
        const math::Vec3 p{c.x, 1234.0f, c.z};
        EXPECT_FLOAT_EQ(map.GetHeight(p), c.height) << c.x << " " << c.z;
        EXPECT_FLOAT_EQ(map.GetCellMaxHeight(p), c.cellMax) << c.x << " " << c.z;
    }
}

TEST(TerrainQueries, GridCoordinatesAreClampedToTheVertices) {
    const TerrainMap map = OneCell();
    const world::GridPoint inside = map.WorldToGrid({22.5f, 0, 37.5f});
    EXPECT_FLOAT_EQ(inside.x, 2.25f);
    EXPECT_FLOAT_EQ(inside.z, 3.75f);
    const world::GridPoint beyond = map.WorldToGrid({500.0f, 0, -20.0f});
    EXPECT_FLOAT_EQ(beyond.x, 15.0f);
    EXPECT_FLOAT_EQ(beyond.z, 0.0f);
    const world::GridPoint nearest = map.NearestVertex({22.5f, 0, 37.5f});
    EXPECT_FLOAT_EQ(nearest.x, 2.0f);
    EXPECT_FLOAT_EQ(nearest.z, 4.0f);
}

TEST(TerrainQueries, AFlatTileGivesItsLowHeightUnscaled) {
    QlmWriterMap m = QlmFromWords(2, 1, 8, 3, [](int, int) { return QlmWord(4); });
    m.offsets[1] = -1;
    m.low[1] = 37;
    const TerrainMap map = Read(m);
    EXPECT_FLOAT_EQ(map.GetHeight({20.0f, 0, 20.0f}), 12.0f); // 4 steps of 3
    EXPECT_FLOAT_EQ(map.GetHeight({200.0f, 0, 20.0f}), 37.0f);
    EXPECT_FLOAT_EQ(map.VertexHeight(16, 0), 37.0f);
    EXPECT_EQ(map.TileGrid(1), nullptr);
}

TEST(TerrainQueries, WithoutAMapEveryQueryIsFlat) {
    const TerrainMap map;
    const math::Vec3 p{0, 50, 0};
    EXPECT_EQ(map.GetHeight(p), 0.0f);
    EXPECT_EQ(map.GetCellMaxHeight(p), 0.0f);
    EXPECT_EQ(map.MaxHeightInRadius(p, 100.0f), 0.0f);
    const math::Vec3 n = map.AverageNormal(p, 100.0f);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 1.0f);
    EXPECT_EQ(n.z, 0.0f);
}

TEST(TerrainQueries, MaxHeightInRadiusTakesASquareOfVertices) {
    const TerrainMap map = OneCell();
    // radius 5 of cell size 10: one vertex either side of (2, 3), so (3, 4) at 30 is in.
    EXPECT_FLOAT_EQ(map.MaxHeightInRadius({22.5f, 0, 32.5f}, 5.0f), 30.0f);
    // From (0, 0) the square reaches vertex (1, 1) only, and past the edge, where vertices count as 0.
    EXPECT_FLOAT_EQ(map.MaxHeightInRadius({0, 0, 0}, 0.0f), 0.0f);
    // A square reaching the last vertex line finds it, not the unread 17th column.
    EXPECT_FLOAT_EQ(map.MaxHeightInRadius({140.0f, 0, 70.0f}, 10.0f), 5.0f);
    // However large the radius, the square stays inside the grid.
    EXPECT_FLOAT_EQ(map.MaxHeightInRadius({80.0f, 0, 80.0f}, 1e30f), 30.0f);
}

TEST(TerrainQueries, AverageNormalStartsUpAndCountsOutsideVerticesAsNothing) {
    QlmWriterMap m = QlmFromWords(1, 1, 10, 1, [](int i, int k) { return QlmWord(0, 0, 0, 0, i == 5 && k == 5); });
    m.normals[1] = {1, 0, 0};
    const TerrainMap inside = Read(m);
    // Nine vertices around (5, 5): eight up, one along x, and the starting (0, 1, 0): (1, 9, 0).
    math::Vec3 n = inside.AverageNormal({50, 0, 50}, 0.0f);
    EXPECT_NEAR(n.x, 1.0f / std::sqrt(82.0f), 1e-6f);
    EXPECT_NEAR(n.y, 9.0f / std::sqrt(82.0f), 1e-6f);
    EXPECT_EQ(n.z, 0.0f);
    // At the corner only four of the nine vertices lie on the grid: (0, 1, 0) + 4 (1, 0, 0).
    m = QlmFromWords(1, 1, 10, 1, [](int, int) { return QlmWord(0, 0, 0, 0, 1); });
    m.normals[1] = {1, 0, 0};
    n = Read(m).AverageNormal({0, 0, 0}, 0.0f);
    EXPECT_NEAR(n.x, 4.0f / std::sqrt(17.0f), 1e-6f);
    EXPECT_NEAR(n.y, 1.0f / std::sqrt(17.0f), 1e-6f);
}

// Flat ground at 0, 2 x 2 tiles of 10 units.
TerrainMap Flat() {
    return Read(QlmFromWords(2, 2, 10, 1, [](int, int) { return QlmWord(0); }));
}

TEST(TerrainRays, MarchDownHalvesBackToTheSurface) {
    const TerrainMap map = Flat();
    // 100, 50, 0 (on the ground counts as above), -50, then back up by 25, 12.5, ... until a step is below 0.1:
    // -50 + 25 + 12.5 + 6.25 + 3.125 + 1.5625 + 0.78125 + 0.390625 + 0.1953125.
    const math::Vec3 hit = map.RayHit({80, 100, 80}, {0, -1, 0}, 1000.0f);
    EXPECT_EQ(hit.x, 80.0f);
    EXPECT_EQ(hit.y, -0.1953125f);
    EXPECT_EQ(hit.z, 80.0f);
}

TEST(TerrainRays, RaysThatCannotMarchReturnTheirStart) {
    const TerrainMap map = OneCell();
    const math::Vec3 under{25, 10, 35}; // ground at 15 there
    math::Vec3 r = map.RayHit(under, {0, 1, 0}, 1000.0f);
    EXPECT_EQ(r.y, 10.0f);
    const math::Vec3 above{25, 100, 35};
    r = map.RayHit(above, {0, -1, 0}, 0.0f);
    EXPECT_EQ(r.y, 100.0f);
    r = map.RayHit(above, {0, -1, 0}, NAN);
    EXPECT_EQ(r.y, 100.0f);
}

TEST(TerrainRays, TheBudgetCountsStepsOfFifty) {
    const TerrainMap map = Flat();
    // Length 100 away from the ground: two steps.
    math::Vec3 r = map.RayHit({50, 10, 50}, {0, 1, 0}, 100.0f);
    EXPECT_EQ(r.y, 110.0f);
    // The coarse march: length 2500 takes 500 steps of 5; 2501 takes steps of 50 until its 50.02 are spent (51).
    r = map.RayHitCoarse({50, 10, 50}, {0, 1, 0}, 2500.0f);
    EXPECT_EQ(r.y, 2510.0f);
    r = map.RayHitCoarse({50, 10, 50}, {0, 1, 0}, 2501.0f);
    EXPECT_EQ(r.y, 2560.0f);
    // A ray into the open sky of any length ends.
    r = map.RayHit({50, 10, 50}, {0, 1, 0}, 1e30f);
    EXPECT_GT(r.y, 1e7f);
}

TEST(TerrainRays, TheCoarseMarchStopsOnTheHighestCorner) {
    const TerrainMap map = OneCell();
    // Over cell (2, 3) the coarse ground is 30 everywhere: 100 -> 50 -> 0 (under) -> back 25 -> 25 (under) ...
    const math::Vec3 r = map.RayHitCoarse({25, 100, 35}, {0, -1, 0}, 100.0f);
    EXPECT_NEAR(r.y, 30.0f, 0.2f);
}

TEST(HeightQuadtree, NodesCoverTheirQuartersEdgesIncluded) {
    int x = 0, z = 0, side = 0;
    world::HeightQuadtree::NodeSquare(0, x, z, side);
    EXPECT_EQ(side, 16);
    world::HeightQuadtree::NodeSquare(2, x, z, side);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(z, 8);
    EXPECT_EQ(side, 8);
    world::HeightQuadtree::NodeSquare(3, x, z, side);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(z, 0);
    world::HeightQuadtree::NodeSquare(84, x, z, side); // the last leaf
    EXPECT_EQ(x, 14);
    EXPECT_EQ(z, 14);
    EXPECT_EQ(side, 2);

    // Vertex (2, 2) at 80 steps is a corner of the four leaves 21 to 24 and of no other leaf.
    testsupport::QlmGrid grid{};
    grid[2 * 17 + 2] = QlmWord(80);
    world::HeightQuadtree tree;
    world::BuildHeightQuadtree(grid.data(), tree, world::HeightQuadtree::Depth, 0);
    for (int leaf = 21; leaf <= 24; ++leaf)
        EXPECT_EQ(tree.nodes[static_cast<size_t>(leaf)], 10) << leaf;
    EXPECT_EQ(tree.nodes[25], 0);
    EXPECT_EQ(tree.nodes[5], 10);
    EXPECT_EQ(tree.nodes[1], 10);
    EXPECT_EQ(tree.nodes[2], 0);
    EXPECT_EQ(tree.nodes[0], 10);
    // The root reads the 17th row and column too.
    grid[16 * 17 + 16] = QlmWord(1000);
    world::BuildHeightQuadtree(grid.data(), tree, world::HeightQuadtree::Depth, 0);
    EXPECT_EQ(tree.nodes[0], 125);
    EXPECT_EQ(tree.nodes[84], 125);
}

TEST(HeightQuadtree, BytesAreAnUpperBoundInStepsOfEight) {
    const struct {
        uint32_t largest;
        uint8_t root;
    } cases[] = {{2047, 255}, {9, 2}, {8, 1}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        testsupport::QlmGrid grid{};
        grid[100] = QlmWord(c.largest, 3, 1);
        world::HeightQuadtree tree;
        world::BuildHeightQuadtree(grid.data(), tree, world::HeightQuadtree::Depth, 0);
        EXPECT_EQ(tree.nodes[0], c.root) << c.largest;
    }
    world::HeightQuadtree flat;
    flat.nodes.fill(7);
    world::BuildHeightQuadtree(nullptr, flat, world::HeightQuadtree::Depth, 0);
    for (uint8_t b : flat.nodes)
        EXPECT_EQ(b, 0);
}

TEST(HeightQuadtree, OneTreePerTileFollowsTheGrids) {
    QlmWriterMap m = QlmFromWords(3, 2, 64, 1, [](int i, int k) { return QlmWord(static_cast<uint32_t>(i + k)); });
    m.offsets[4] = -1;
    const TerrainMap map = Read(m);
    ASSERT_EQ(map.heightTrees.size(), 6u);
    EXPECT_EQ(map.heightTrees[0].nodes[0], 4);  // largest 32 at (16, 16)
    EXPECT_EQ(map.heightTrees[5].nodes[0], 10); // tile (2, 1): largest 48 + 32 at (48, 32)
    EXPECT_EQ(map.heightTrees[4].nodes[0], 0);
}

TEST(PackedNormals, ChannelsAreTruncatedAndYIsClampedAtZero) {
    EXPECT_EQ(world::PackNormal({0, 1, 0}), 0x7FFF7Fu);
    EXPECT_EQ(world::PackNormal({0, -1, 0}), 0x7F007Fu);
    EXPECT_EQ(world::PackNormal({1, 0, -1}), 0xFF0000u);
    EXPECT_EQ(world::PackNormal({5, 2, -7}), 0xFFFF00u);
    // Unpacked as the programs do: (2r - 1, g, 2b - 1).
    const uint32_t up = world::PackNormal({0, 1, 0});
    EXPECT_NEAR(2.0f * static_cast<float>((up >> 16) & 0xFF) / 255.0f - 1.0f, -0.0039f, 1e-4f);
}

TEST(GamePotential, ASourceFallsOffWithTheSquareOfTheDistance) {
    const std::vector<world::GamePotential> one{{0, 0, 1}};
    EXPECT_FLOAT_EQ(world::SumGamePotential(one, {10, 99, 0}), 0.01f);
    EXPECT_EQ(world::SumGamePotential(one, {0, 5, 0}), FLT_MAX);
    const math::Vec3 g = world::GamePotentialGradient(one, {10, 0, 0});
    EXPECT_NEAR(g.x, -0.00197f, 1e-5f);
    EXPECT_EQ(g.y, 0.0f);
    EXPECT_NEAR(g.z, 0.0f, 2e-5f);
}

TEST(GamePotential, SourcesAddUpAndCancel) {
    const std::vector<world::GamePotential> pair{{3, 4, 1}, {3, 4, -1}};
    EXPECT_EQ(world::SumGamePotential(pair, {0, 0, 0}), 0.0f);
    EXPECT_EQ(world::SumGamePotential(pair, {3, 0, 4}), 0.0f); // FLT_MAX and -FLT_MAX
    const std::vector<world::GamePotential> none;
    EXPECT_EQ(world::SumGamePotential(none, {0, 0, 0}), FLT_MAX);
    const math::Vec3 g = world::GamePotentialGradient(none, {0, 0, 0});
    EXPECT_EQ(g.x, 0.0f);
    EXPECT_EQ(g.z, 0.0f);
    EXPECT_EQ((world::GamePotential{1, 1, 0}).ValueAt({1, 0, 1}), -FLT_MAX);
    // Band edges of a source of strength s lie at sqrt(s / reference): 1e-6 -> 1000 units for s = 1.
    const std::vector<world::GamePotential> edge{{0, 0, 1}};
    EXPECT_NEAR(world::SumGamePotential(edge, {1000, 0, 0}), 1e-6f, 1e-12f);
}

} // namespace
