// The terrain's geometry: the cell quads of a tile in each vertex layout, the atlas squares and their orientations,
// the tile's matrix and box, the visible tile range and the box test.
#include "terrain/terrainvertices.h"

#include <gtest/gtest.h>

#include "render/viewfrustum.h"
#include "support/qlmwriter.h"

namespace {

using testsupport::QlmGrid;
using testsupport::QlmWord;

world::TerrainMap Palette() {
    world::TerrainMap map;
    map.tilesX = map.tilesZ = 4;
    map.cellsX = map.cellsZ = 64;
    map.cellSize = 8;
    map.heightScale = 2;
    map.lowHeights.assign(16, 3);
    map.highHeights.assign(16, 40);
    map.normals[7] = {0.6f, 0.8f, 0.0f};
    map.packedNormals[7] = world::PackNormal(map.normals[7]);
    return map;
}

// Only cell (3, 5) has a surface: atlas row 2, column 5, the given orientation; its corners have heights 10, 11,
// 12 and 13 (A to D), D with normal 7.
QlmGrid OneCell(uint32_t orientation) {
    QlmGrid grid{};
    grid[5 * 17 + 3] = QlmWord(10, 2, 5, orientation);
    grid[6 * 17 + 3] = QlmWord(11);
    grid[6 * 17 + 4] = QlmWord(12);
    grid[5 * 17 + 4] = QlmWord(13, 0, 0, 0, 7);
    return grid;
}

TEST(TerrainCells, AtlasSquaresAre64NominalTexels) {
    const auto c = world::AtlasCorners(QlmWord(0, 0, 1), 1024, 1024);
    EXPECT_FLOAT_EQ(c[0].u, 0.0625f); // (ul, vb)
    EXPECT_FLOAT_EQ(c[0].v, 0.0625f);
    EXPECT_FLOAT_EQ(c[1].u, 0.0625f); // (ul, vt)
    EXPECT_FLOAT_EQ(c[1].v, 0.0f);
    EXPECT_FLOAT_EQ(c[2].u, 0.125f); // (ur, vt)
    EXPECT_FLOAT_EQ(c[3].v, 0.0625f);
    // A 256-texel atlas holds four squares a row.
    const auto small = world::AtlasCorners(QlmWord(0, 3, 2), 256, 512);
    EXPECT_FLOAT_EQ(small[1].u, 0.5f);
    EXPECT_FLOAT_EQ(small[1].v, 0.375f);
    EXPECT_FLOAT_EQ(small[3].u, 0.75f);
    EXPECT_FLOAT_EQ(small[3].v, 0.5f);
}

TEST(TerrainCells, AShadedQuadTakesEachCornersOwnWord) {
    const world::TerrainMap map = Palette();
    const QlmGrid grid = OneCell(0);
    world::TerrainVertexShaded v[world::TileRingVertices];
    ASSERT_EQ(world::EmitTileShaded(map, grid.data(), 1024, 1024, v), 4u);
    const int expected[4][3] = {{3, 10, 5}, {3, 11, 6}, {4, 12, 6}, {4, 13, 5}}; // A, B, C, D
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(v[n].x, expected[n][0]) << n;
        EXPECT_EQ(v[n].y, expected[n][1]) << n;
        EXPECT_EQ(v[n].z, expected[n][2]) << n;
        EXPECT_EQ(v[n].w, 1) << n;
    }
    EXPECT_EQ(v[0].normal, map.packedNormals[0]);
    EXPECT_EQ(v[3].normal, world::PackNormal({0.6f, 0.8f, 0.0f}));
    // Orientation 0: A (ul, vb), B (ul, vt), C (ur, vt), D (ur, vb) of the square at column 5, row 2.
    EXPECT_FLOAT_EQ(v[0].au, 0.3125f);
    EXPECT_FLOAT_EQ(v[0].av, 0.1875f);
    EXPECT_FLOAT_EQ(v[1].av, 0.125f);
    EXPECT_FLOAT_EQ(v[2].au, 0.375f);
}

TEST(TerrainCells, OrientationsTurnAndMirrorTheSquare) {
    const world::TerrainMap map = Palette();
    const auto corners = world::AtlasCorners(QlmWord(0, 2, 5), 1024, 1024);
    for (uint32_t o = 0; o < 8; ++o) {
        const QlmGrid grid = OneCell(o);
        world::TerrainVertexShaded v[world::TileRingVertices];
        ASSERT_EQ(world::EmitTileShaded(map, grid.data(), 1024, 1024, v), 4u);
        for (int n = 0; n < 4; ++n) {
            const auto& c = corners[static_cast<size_t>(world::TerrainOrientationTable[o][n])];
            EXPECT_FLOAT_EQ(v[n].au, c.u) << o << " " << n;
            EXPECT_FLOAT_EQ(v[n].av, c.v) << o << " " << n;
        }
    }
    // Orientation 2 is the half turn: A takes corner 3 (ur, vb).
    EXPECT_EQ(world::TerrainOrientationTable[2][0], 3);
}

TEST(TerrainCells, FixedAndDetailVerticesCarryTheirExtraCoordinates) {
    const world::TerrainMap map = Palette();
    const QlmGrid grid = OneCell(0);
    world::TerrainVertexFixed f[world::TileRingVertices];
    ASSERT_EQ(world::EmitTileFixed(map, grid.data(), 1024, 1024, f), 4u);
    EXPECT_FLOAT_EQ(f[2].x, 4.0f);
    EXPECT_FLOAT_EQ(f[2].y, 12.0f); // the raw step: the tile's matrix scales it
    EXPECT_FLOAT_EQ(f[2].cu, 0.25f);
    EXPECT_FLOAT_EQ(f[2].cv, 0.375f);
    EXPECT_FLOAT_EQ(f[3].nx, 0.6f);
    EXPECT_FLOAT_EQ(f[0].ny, 0.0f); // palette entry 0 of this map is (0, 0, 0)
    world::TerrainVertexDetail d[world::TileRingVertices];
    ASSERT_EQ(world::EmitTileDetail(map, grid.data(), 1024, 1024, d), 4u);
    const int16_t uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(d[n].du, uv[n][0]);
        EXPECT_EQ(d[n].dv, uv[n][1]);
    }
    EXPECT_EQ(d[1].base.y, 11);
}

TEST(TerrainCells, HolesAndCellsUnderTheWaterAreLeftOut) {
    const world::TerrainMap map = Palette();
    QlmGrid holes{};
    for (uint32_t& w : holes)
        w = QlmWord(900, 0, 0, 5, 9);
    world::TerrainVertexShaded v[world::TileRingVertices];
    EXPECT_EQ(world::EmitTileShaded(map, holes.data(), 1024, 1024, v), 0u);
    QlmGrid all{};
    for (uint32_t& w : all)
        w = QlmWord(5, 1, 1);
    all[0] = QlmWord(6, 1, 1); // a corner of cell (0, 0) only
    EXPECT_EQ(world::EmitTileShaded(map, all.data(), 1024, 1024, v), 1024u);
    EXPECT_EQ(world::EmitTileShaded(map, all.data(), 1024, 1024, v, 5), 4u);
    EXPECT_EQ(v[0].y, 6);
    EXPECT_EQ(world::EmitTileShaded(map, all.data(), 1024, 1024, v, 6), 0u);
}

TEST(TerrainTiles, MatrixAndBoxPlaceTheTile) {
    const world::TerrainMap map = Palette();
    const math::Mat4 m = world::TileWorldMatrix(map, 2, 1);
    EXPECT_EQ(m.m[0][0], 8.0f);
    EXPECT_EQ(m.m[1][1], 2.0f);
    EXPECT_EQ(m.m[2][2], 8.0f);
    EXPECT_EQ(m.m[3][0], 256.0f);
    EXPECT_EQ(m.m[3][1], 0.0f);
    EXPECT_EQ(m.m[3][2], 128.0f);
    math::Vec3 min, max;
    world::TileBox(map, 2, 1, min, max);
    EXPECT_EQ(min.x, 256.0f);
    EXPECT_EQ(min.y, 6.0f);
    EXPECT_EQ(min.z, 128.0f);
    EXPECT_EQ(max.x, 384.0f);
    EXPECT_EQ(max.y, 80.0f);
    EXPECT_EQ(max.z, 256.0f);
}

TEST(TerrainTiles, TheVisibleRangeReachesTwoTilesBeyondTheViewDistance) {
    world::TerrainMap map = Palette();
    map.tilesX = map.tilesZ = 10;
    map.cellsX = map.cellsZ = 160;
    // At the corner with view distance 0: tiles 0 to 2 both ways.
    world::TileRange r = world::VisibleTileRange(map, {0, 0, 0}, 0.0f, 1.0f);
    EXPECT_EQ(r.firstX, 0);
    EXPECT_EQ(r.lastX, 2);
    EXPECT_EQ(r.firstZ, 0);
    EXPECT_EQ(r.lastZ, 2);
    // Nearest vertex (80, 40), 48 cells: x from t(32/16 - 2) = 0 to t(128/16 + 2) = 10 -> 9; z from t(-8/16 - 2)
    // (towards zero: -2) -> 0 to t(88/16 + 2) = 7.
    r = world::VisibleTileRange(map, {640, 0, 320}, 48.0f, 1.0f);
    EXPECT_EQ(r.firstX, 0);
    EXPECT_EQ(r.lastX, 9);
    EXPECT_EQ(r.firstZ, 0);
    EXPECT_EQ(r.lastZ, 7);
    // Three quarters of it for the reflection: 36 cells.
    r = world::VisibleTileRange(map, {640, 0, 640}, 48.0f, 0.75f);
    EXPECT_EQ(r.firstX, 0); // t(44/16 - 2) = 0
    EXPECT_EQ(r.lastX, 9);  // t(116/16 + 2) = 9
    r = world::VisibleTileRange(world::TerrainMap{}, {0, 0, 0}, 1e30f, 1.0f);
    EXPECT_GT(r.firstX, r.lastX);
}

TEST(TerrainTiles, ABoxTouchingAPlaneFromOutsideIsOutside) {
    render::ViewFrustum frustum;
    for (math::Plane& p : frustum.planes)
        p = {0, 0, 0, -1};                                       // nothing outside
    frustum.planes[render::ViewFrustum::Right] = {1, 0, 0, -10}; // outside where x > 10
    EXPECT_FALSE(world::BoxOutsideFrustum(frustum, {0, 0, 0}, {20, 5, 5}));
    EXPECT_TRUE(world::BoxOutsideFrustum(frustum, {10, 0, 0}, {20, 5, 5})); // +0 counts as outside
    EXPECT_FALSE(world::BoxOutsideFrustum(frustum, {9.5f, 0, 0}, {20, 5, 5}));
    frustum.planes[render::ViewFrustum::Left] = {-1, 0, 0, 0}; // outside where x < 0: tested at the box's max x
    EXPECT_TRUE(world::BoxOutsideFrustum(frustum, {-20, 0, 0}, {-1, 5, 5}));
    EXPECT_FALSE(world::BoxOutsideFrustum(frustum, {-20, 0, 0}, {1, 5, 5}));
}

} // namespace
