#pragma once
// TerrainMap: the level's height field as a QLM file describes it, with the per-tile height trees and the queries
// the rest of the game asks of the ground. The level map ("clevelmap", levelmap.h) owns one and forwards its
// queries to it; the QLM reader (qlmfile.h) fills a fresh one, which the level map takes whole.
//
// Grid and units. The terrain has tilesX x tilesZ tiles of 16 x 16 cells; a cell is cellSize world units on a
// side, and cell (i, k) covers world x from i * cellSize to (i + 1) * cellSize, z likewise. Vertex (i, k) lies at
// world (i * cellSize, h * heightScale, k * cellSize) and belongs to tile (i / 16, k / 16). A tile with a grid
// has 17 x 17 vertex words, row by row along z; its 17th row and column repeat the first row and column of the
// neighbours, which the drawing and the height trees read and the queries never do. A tile without a grid is
// flat: it is not drawn, and the queries give it its low height, unscaled.
//
// Vertex word: bits 0-10 the height step (0..2047), 11-15 the atlas row and 16-20 the atlas column of the cell
// whose lower corner is this vertex (row 0 with column 0: no surface), 21-23 the orientation of its atlas square,
// 24-31 the index into the 256-entry normal palette.
//
// Every query is a pure read: it allocates nothing and changes nothing. Positions that are not numbers count as
// outside the map, and every loop is bounded by the grid, so no argument makes a query read past the data or run
// for long. Game thread only (the benchmarks and the fuzzer use it on their own).
#include <array>
#include <cstdint>
#include <vector>

#include "math/types.h"

namespace world {

inline constexpr int TileCells = 16;
inline constexpr int TileVertices = 17;
inline constexpr int GridWords = TileVertices * TileVertices; // 289 words, 1,156 bytes
inline constexpr uint32_t HeightMask = 2047;

// Parts of a vertex word.
constexpr uint32_t WordHeight(uint32_t word) {
    return word & HeightMask;
}
constexpr uint32_t WordAtlasRow(uint32_t word) {
    return (word >> 11) & 31;
}
constexpr uint32_t WordAtlasColumn(uint32_t word) {
    return (word >> 16) & 31;
}
constexpr uint32_t WordOrientation(uint32_t word) {
    return (word >> 21) & 7;
}
constexpr uint32_t WordNormalIndex(uint32_t word) {
    return word >> 24;
}

// The 85-byte height tree of one tile: node 0 is the whole tile, the children of node n are 4n + 1 .. 4n + 4
// (the quarters at cell offsets (0, 0), (0, s), (s, 0) and (s, s) as (x, z)), down to depth 3 (2 x 2 cells). Each
// byte is the largest height step M among the node's (side + 1)^2 vertices, edges included, as ceil(M / 8) but at
// most 255: an upper bound of the heights inside, which the collision ray test walks. All 0 for a flat tile.
struct HeightQuadtree {
    static constexpr int NodeCount = 85;
    static constexpr int Depth = 3;
    std::array<uint8_t, NodeCount> nodes{};

    // The corner (in cells from the tile's corner) and the side of a node.
    static void NodeSquare(int node, int& x, int& z, int& side);
};
static_assert(sizeof(HeightQuadtree) == 85);

// Fills the tree of a grid (null: a flat tile, all 0) node by node: each node below depth 3 builds its four
// children first, then itself.
void BuildHeightQuadtree(const uint32_t* grid, HeightQuadtree& tree, int levels, int node);

// The palette normal as a colour 0x00RRGGBB: (x + 1) * 127.5, y * 255 and (z + 1) * 127.5, truncated, with x and
// z clamped to -1..1 and y to 0..1 (the vertex programs unpack it as (2R - 1, G, 2B - 1)).
uint32_t PackNormal(const math::Vec3& normal);

struct GridPoint {
    float x = 0, z = 0;
};

class TerrainMap {
public:
    // An empty map: no tiles, cell size and height scale 1, the palette all zero.
    TerrainMap();

    int32_t tilesX = 0, tilesZ = 0;
    int32_t cellsX = 0, cellsZ = 0; // 16 * tiles
    float cellSize = 1.0f;
    float heightScale = 1.0f;
    // Per tile, in tile order (tz * tilesX + tx): the lowest and highest height step, and where its grid starts
    // in the grid block (in words), -1 for a tile without a grid. Several tiles may share one grid.
    std::vector<uint16_t> lowHeights;
    std::vector<uint16_t> highHeights;
    std::vector<int32_t> gridStart;
    std::vector<uint32_t> gridBlock; // every grid of the file, 289 words each
    std::array<math::Vec3, 256> normals{};
    std::array<uint32_t, 256> packedNormals{};
    math::Vec3 defaultNormal{0, 1, 0};       // every vertex of a tile without a grid
    std::vector<HeightQuadtree> heightTrees; // one per tile once built

    int32_t TileCount() const { return tilesX * tilesZ; }
    // The 289 words of a tile, null when it has none (or the tile does not exist).
    const uint32_t* TileGrid(int32_t tile) const;
    // Builds one tree per tile for the current grids, replacing those built before.
    void BuildHeightQuadtrees();
    void FreeHeightQuadtrees() { heightTrees.clear(); }

    // ---- queries --------------------------------------------------------------------------------------------
    // The height of vertex (i, k), the coordinates taken as unsigned: 0 outside the grid; the low height value
    // (unscaled) in a tile without a grid; else the height step times the height scale.
    float VertexHeight(uint32_t i, uint32_t k) const;
    // The continuous grid coordinate of the point in [0, cells - 1] (not rounded).
    GridPoint WorldToGrid(const math::Vec3& p) const;
    // The nearest vertex: floor(g + 0.5) of WorldToGrid.
    GridPoint NearestVertex(const math::Vec3& p) const;
    // The highest corner of the cell under the point (at least 0); 0 outside [0, cells * cellSize], whose borders
    // count as inside.
    float GetCellMaxHeight(const math::Vec3& p) const;
    // Ground height under the point, interpolated on the half of the cell that holds it; the two halves meet on
    // the diagonal from vertex (i + 1, k) to (i, k + 1). 0 outside as for GetCellMaxHeight.
    float GetHeight(const math::Vec3& p) const;
    // The largest vertex height in the square of vertices within radius / cellSize + 1 of the point's grid
    // coordinate (truncated), limited to the grid above; vertices with negative coordinates count as 0.
    float MaxHeightInRadius(const math::Vec3& p, float radius) const;
    // The mean palette normal over the same square, starting from (0, 1, 0): outside vertices add nothing, tiles
    // without a grid add (0, 1, 0). Normalised.
    math::Vec3 AverageNormal(const math::Vec3& p, float radius) const;
    // Marches from start along direction (not normalised: a unit direction takes steps of 50) to the ground,
    // halving and turning back at each crossing, until a step is below 0.1 or the budget of length * 0.02 steps
    // is spent. A start at or below the ground, or a budget of zero or less, gives back start unchanged.
    math::Vec3 RayHit(const math::Vec3& start, const math::Vec3& direction, float length) const;
    // The same march over GetCellMaxHeight, starting with steps of 50 when length > 2500, else 5, with a budget of
    // length / step.
    math::Vec3 RayHitCoarse(const math::Vec3& start, const math::Vec3& direction, float length) const;

    // A march takes at most this many steps, however long the ray: a ray into the open sky then ends in a bounded
    // time (a million steps of 50 reach far beyond the largest map).
    static constexpr float MaxRaySteps = 1048576.0f;

private:
    template <class Ground>
    math::Vec3 March(const math::Vec3& start, const math::Vec3& direction, float step, float budget,
                     Ground ground) const;
    // The vertex square of MaxHeightInRadius and AverageNormal, clipped to the grid; outside tells whether the
    // unclipped square held vertices outside the grid. False when the square is empty.
    bool RadiusSquare(const math::Vec3& p, float radius, int64_t& i0, int64_t& i1, int64_t& k0, int64_t& k1,
                      bool& outside) const;
};

} // namespace world
