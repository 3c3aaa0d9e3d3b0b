// The ray against the terrain's height field and the water on it: tiles walked in order, quadtree descents for
// general, one-axis and vertical rays, the leaf triangles, origins outside the terrain and the water's cells.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/heightfieldray.h"
#include "support/qlmwriter.h"
#include "terrain/qlmfile.h"
#include "terrain/terrainmap.h"
#include "water/watermap.h"
#include "world/interfaces.h"
#include "world/obj.h"

namespace {

using testsupport::QlmWord;

// 2 x 2 tiles of 16 cells of 64 units: the terrain spans 0..2048 on x and z.
world::TerrainMap MakeMap(const std::function<uint32_t(int i, int k)>& word) {
    const auto bytes = testsupport::WriteQlm(testsupport::QlmFromWords(2, 2, 64, 1, word));
    world::QlmFile file;
    std::string error;
    EXPECT_TRUE(world::ParseQlm(bytes, file, error)) << error;
    file.map.BuildHeightQuadtrees();
    return std::move(file.map);
}

// Flat at height 100, every cell solid.
world::TerrainMap Flat() {
    return MakeMap([](int, int) { return QlmWord(100, 1, 1); });
}

// Patches of `side` units, every one at the same height with the same presence bits, or only the one at
// (wetColumn, wetRow) when that is set.
class FakeWater : public world::IWaterSurface {
public:
    float GetHeightAt(float, float) const override { return height; }
    float GetSurfaceHeightAt(float, float) const override { return height; }
    float WaveHeight(const math::Vec3&) const override { return 0; }
    void AddWaveHeight(math::Vec3&) const override {}
    PatchGrid GetPatchGrid() const override { return {side, columns, rows}; }
    bool GetPatchWater(uint32_t column, uint32_t row, float& h, const uint8_t*& bits) const override {
        if (column >= columns || row >= rows || (wetColumn >= 0 && (int(column) != wetColumn || int(row) != wetRow)))
            return false;
        h = height;
        bits = presence.data();
        return true;
    }

    float height = 150;
    std::array<uint8_t, 37> presence{};
    float side = 1024;
    uint32_t columns = 2, rows = 2;
    int wetColumn = -1, wetRow = -1;
};

struct RayTest : ::testing::Test {
    bool Cast(const world::TerrainMap& map, math::Vec3 origin, math::Vec3 displacement,
              const world::IWaterSurface* water = nullptr) {
        query.Begin(origin, displacement, &map, &terrain, water);
        query.Run();
        return query.hit;
    }
    static void ExpectPoint(const math::Vec3& p, float x, float y, float z) {
        EXPECT_NEAR(p.x, x, 1e-2f);
        EXPECT_NEAR(p.y, y, 1e-2f);
        EXPECT_NEAR(p.z, z, 1e-2f);
    }

    world::CObj terrain;
    sim::HeightFieldRayQuery query;
};

TEST_F(RayTest, GeneralAndVerticalRaysMeetTheGround) {
    const world::TerrainMap map = Flat();
    ASSERT_TRUE(Cast(map, {100, 300, 100}, {400, -400, 300}));
    ExpectPoint(query.point, 300, 100, 250);
    ExpectPoint(query.normal, 0, 1, 0);
    EXPECT_EQ(query.hitObject, &terrain);
    // Vertical: only the origin's tile, through the point descent.
    ASSERT_TRUE(Cast(map, {1500, 500, 700}, {0, -1000, 0}));
    ExpectPoint(query.point, 1500, 100, 700);
    // Across tiles before it lands (off the cells' diagonals, which a float test may miss by a hair).
    ASSERT_TRUE(Cast(map, {10, 1900, 40}, {2000, -1900, 1900}));
    EXPECT_NEAR(query.point.y, 100, 1e-2f);
    // Short of the ground, and upward.
    EXPECT_FALSE(Cast(map, {100, 300, 100}, {100, -100, 100}));
    EXPECT_FALSE(Cast(map, {100, 300, 100}, {100, 100, 100}));
}

TEST_F(RayTest, OriginsOutsideTheTerrainAreNeverTested) {
    const world::TerrainMap map = Flat();
    // West and north of the origin: truncation would have put them in the first tile.
    EXPECT_FALSE(Cast(map, {-1, 150, 500}, {500, -100, 0}));
    EXPECT_FALSE(Cast(map, {500, 150, -1}, {0, -100, 500}));
    EXPECT_FALSE(Cast(map, {-0.5f, 150, -0.5f}, {500, -100, 500}));
    // East and south, and not numbers.
    EXPECT_FALSE(Cast(map, {2049, 150, 500}, {-500, -100, 0}));
    EXPECT_FALSE(Cast(map, {500, 150, 3000}, {0, -100, -1500}));
    EXPECT_FALSE(Cast(map, {std::nanf(""), 150, 500}, {0, -100, 0}));
    EXPECT_FALSE(Cast(map, {500, 150, 500}, {INFINITY, -100, 0}));
    // Just inside it is.
    EXPECT_TRUE(Cast(map, {0, 150, 500}, {500, -100, 0}));
}

TEST_F(RayTest, ARayAlongXFindsTheGroundInTheSecondTile) {
    // Flat at 0 with a ridge of 200 on vertex columns 17 and 18 (x = 1088 and 1152).
    const world::TerrainMap map = MakeMap([](int i, int) { return QlmWord(i == 17 || i == 18 ? 200 : 0, 1, 1); });
    ASSERT_TRUE(Cast(map, {900, 50, 500}, {400, 0, 0}));
    ExpectPoint(query.point, 1040, 50, 500);
    EXPECT_LT(query.normal.x, 0);
    // A segment ending before the slope finds nothing; one ending on it does.
    EXPECT_FALSE(Cast(map, {900, 50, 500}, {139, 0, 0}));
    EXPECT_TRUE(Cast(map, {900, 50, 500}, {141, 0, 0}));
    // Along z, the one-axis descent.
    const world::TerrainMap wall = MakeMap([](int, int k) { return QlmWord(k == 17 || k == 18 ? 200 : 0, 1, 1); });
    ASSERT_TRUE(Cast(wall, {500, 50, 900}, {0, 0, 400}));
    ExpectPoint(query.point, 500, 50, 1040);
}

TEST_F(RayTest, CellsWhoseLowCornerHasNoSurfaceAreNotHit) {
    // Vertex (4, 4) has atlas row and column 0: the cell from x 256 and z 256 is a hole.
    const world::TerrainMap map =
        MakeMap([](int i, int k) { return i == 4 && k == 4 ? QlmWord(100) : QlmWord(100, 1, 1); });
    EXPECT_FALSE(Cast(map, {280, 500, 290}, {0, -1000, 0}));
    EXPECT_TRUE(Cast(map, {250, 500, 290}, {0, -1000, 0}));
}

TEST_F(RayTest, WaterStopsTheRayOnlyOverACellHoldingWater) {
    const world::TerrainMap map = Flat();
    FakeWater water;
    // All four corners transparent: through to the terrain.
    ASSERT_TRUE(Cast(map, {100, 300, 100}, {0, -400, 0}, &water));
    EXPECT_FALSE(query.hitWater);
    ExpectPoint(query.point, 100, 100, 100);
    // One corner of that cell (column 1, row 1: vertex 18) holds water.
    water.presence[18 / 8] |= 1 << (18 % 8);
    ASSERT_TRUE(Cast(map, {100, 300, 100}, {0, -400, 0}, &water));
    EXPECT_TRUE(query.hitWater);
    ExpectPoint(query.point, 100, 150, 100);
    ExpectPoint(query.normal, 0, 1, 0);
    EXPECT_EQ(query.hitObject, &terrain); // the fake water is no scene object
    // From under the surface, the water is not there.
    ASSERT_TRUE(Cast(map, {100, 120, 100}, {0, -400, 0}, &water));
    EXPECT_FALSE(query.hitWater);
    // At the tile's far corner the cell index stays inside the patch's bits.
    water.presence.fill(0);
    water.presence[36] = 0x01; // vertex 288, the last one
    ASSERT_TRUE(Cast(map, {1023.9f, 300, 1023.9f}, {0, -400, 0}, &water));
    EXPECT_TRUE(query.hitWater);
    // Patches smaller than the tiles: each patch over the tile is tested on its own cells, and the one holding
    // water stops the ray.
    water.presence.fill(0xFF);
    water.side = 512;
    water.columns = water.rows = 4;
    water.wetColumn = 1;
    water.wetRow = 0;
    ASSERT_TRUE(Cast(map, {700, 300, 300}, {0, -400, 0}, &water));
    EXPECT_TRUE(query.hitWater);
    ExpectPoint(query.point, 700, 150, 300);
    ASSERT_TRUE(Cast(map, {300, 300, 300}, {0, -400, 0}, &water));
    EXPECT_FALSE(query.hitWater);
    // A slanting ray over a dry patch meets the wet one beside it in the same tile.
    ASSERT_TRUE(Cast(map, {300, 300, 300}, {800, -300, 0}, &water));
    EXPECT_TRUE(query.hitWater);
    ExpectPoint(query.point, 700, 150, 300);
}

// The water's grid is its own: its 1024-unit patches are found by world position, whatever the terrain's tiles
// and whether the water was made before the map (its grid then 64 x 64 patches). Each row: one patch whose every
// cell holds water, and a ray that meets it or passes beside it.
TEST_F(RayTest, WaterIsFoundInItsOwnGridWhateverTheTerrainsTiles) {
    // Tiles of 32-unit cells, as the demo's: 512 units, 4 x 4 of them over 0..2048.
    const world::TerrainMap smallTiles = [] {
        const auto bytes =
            testsupport::WriteQlm(testsupport::QlmFromWords(4, 4, 32, 1, [](int, int) { return QlmWord(100, 1, 1); }));
        world::QlmFile file;
        std::string error;
        EXPECT_TRUE(world::ParseQlm(bytes, file, error)) << error;
        file.map.BuildHeightQuadtrees();
        return std::move(file.map);
    }();
    const world::TerrainMap bigTiles = Flat(); // 1024-unit tiles, 2 x 2
    struct Row {
        const char* what;
        const world::TerrainMap* map;
        uint32_t wetColumn, wetRow;
        math::Vec3 origin, displacement;
        bool water;
        math::Vec3 point;
    };
    const Row rows[] = {
        {"a patch over four tiles, in its last tile",
         &smallTiles,
         0,
         0,
         {700, 300, 900},
         {0, -400, 0},
         true,
         {700, 150, 900}},
        {"a patch over four tiles, in its third",
         &smallTiles,
         0,
         0,
         {100, 300, 600},
         {0, -400, 0},
         true,
         {100, 150, 600}},
        {"not the patch of the tile's index", &smallTiles, 1, 0, {600, 300, 100}, {0, -400, 0}, false, {600, 100, 100}},
        {"a slanting ray coming down in a later tile",
         &smallTiles,
         0,
         0,
         {100, 400, 100},
         {1200, -400, 1200},
         true,
         {850, 150, 850}},
        {"tiles of the patches' size, the grids' widths apart",
         &bigTiles,
         1,
         1,
         {1500, 300, 1500},
         {0, -400, 0},
         true,
         {1500, 150, 1500}},
    };
    std::vector<uint32_t> wet(289, 0xFF336699u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        world::CWaterMap water;
        water.SetPatch(r.wetColumn, r.wetRow, 150, wet.data());
        ASSERT_TRUE(Cast(*r.map, r.origin, r.displacement, &water));
        EXPECT_EQ(query.hitWater, r.water);
        ExpectPoint(query.point, r.point.x, r.point.y, r.point.z);
        if (r.water) {
            EXPECT_EQ(query.hitObject, &water);
        }
    }
}

} // namespace
