#pragma once
// The terrain's geometry as the drawing builds it each frame: the three vertex layouts of the vertex ring, the
// orientation table of the atlas squares, the cell quads of one tile, the tile's world matrix and box, the range of
// tiles a camera can see and the box test against its planes. Pure functions over a TerrainMap, so the rules can be
// checked without a device.
//
// Every cell is one quad. With (i, k) its lowest tile-local vertex (0..15), A sits at (i, k), B one step along k,
// C diagonally across from A and D one step along i. Each corner takes height step and normal from its own vertex
// word, but its atlas corner from the orientation stored in A's word, because the whole cell shows one atlas
// square; the quad indices make the triangles A B C and A C D. Positions are tile-local in cells with the raw
// height step, left for the tile's world matrix to scale and place.
#include <array>
#include <cstdint>

#include "math/types.h"
#include "terrain/terrainmap.h"

namespace render {
class ViewFrustum;
}

namespace world {

struct TerrainVertexFixed {
    float x, y, z;    // i, height step, k
    float nx, ny, nz; // the palette normal
    float cu, cv;     // colour map: i / 16, k / 16 (the stage's texture transform places the tile)
    float au, av;     // atlas
};
static_assert(sizeof(TerrainVertexFixed) == 40);

struct TerrainVertexShaded {
    int16_t x, y, z, w; // i, height step, k, 1
    uint32_t normal;    // the packed palette normal
    float au, av;       // atlas
};
static_assert(sizeof(TerrainVertexShaded) == 20);

struct TerrainVertexDetail {
    TerrainVertexShaded base;
    int16_t du, dv; // detail texture corner, 0 or 1 per axis: (0, 0) at A, (0, 1) at B, (1, 1) at C, (1, 0) at D
};
static_assert(sizeof(TerrainVertexDetail) == 24);

// For each orientation (bits 21-23 of the cell's word) the atlas corner of A, B, C and D: the four rotations and
// four reflections of the square.
inline constexpr int TerrainOrientationTable[8][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1},
                                                      {3, 0, 1, 2}, {2, 1, 0, 3}, {0, 3, 2, 1}, {1, 2, 3, 0}};

// A tile's quads hold at most 256 x 4 vertices, but a tile takes this many in the ring.
inline constexpr uint32_t TileRingVertices = 1156;
inline constexpr uint32_t QuadIndexCount = 1536; // 256 quads, two triangles each
inline constexpr uint32_t RingVertices = 9248;

struct AtlasUv {
    float u = 0, v = 0;
};

// The four corners of a cell's atlas square (64 nominal texels at the atlas's nominal size): 0 = (ul, vb),
// 1 = (ul, vt), 2 = (ur, vt), 3 = (ur, vb).
std::array<AtlasUv, 4> AtlasCorners(uint32_t cellWord, int atlasWidth, int atlasHeight);

// Write the quads of the tile's cells with a surface (atlas square other than row 0, column 0) into `out`, which
// has room for TileRingVertices vertices; return the number of vertices written (4 per quad). Cells whose four
// corner height steps are all at most `skipBelow` are left out too (-1 leaves none out).
uint32_t EmitTileFixed(const TerrainMap& map, const uint32_t* grid, int atlasWidth, int atlasHeight,
                       TerrainVertexFixed* out, int64_t skipBelow = -1);
uint32_t EmitTileShaded(const TerrainMap& map, const uint32_t* grid, int atlasWidth, int atlasHeight,
                        TerrainVertexShaded* out, int64_t skipBelow = -1);
uint32_t EmitTileDetail(const TerrainMap& map, const uint32_t* grid, int atlasWidth, int atlasHeight,
                        TerrainVertexDetail* out, int64_t skipBelow = -1);

// The identity with rows 0 and 2 scaled by the cell size, row 1 by the height scale, translated to the tile's
// corner (16 * tx * cellSize, 0, 16 * tz * cellSize).
math::Mat4 TileWorldMatrix(const TerrainMap& map, int tx, int tz);
// From (16 tx cellSize, low * heightScale, 16 tz cellSize) to (16 (tx + 1) cellSize, high * heightScale, ...).
void TileBox(const TerrainMap& map, int tx, int tz, math::Vec3& min, math::Vec3& max);

// Tiles whose rows and columns lie within the view distance (in cells, scaled by `scale`) of the camera's nearest
// vertex, two tiles more on every side, limited to the map. Empty (first > last) when the map has no tiles.
struct TileRange {
    int firstX = 0, lastX = -1, firstZ = 0, lastZ = -1;
};
TileRange VisibleTileRange(const TerrainMap& map, const math::Vec3& camera, float viewDistance, float scale);

// True when the box lies outside one of the frustum's planes: the plane's value at the box corner nearest to its
// inside is not negative (+0 counts as outside).
bool BoxOutsideFrustum(const render::ViewFrustum& frustum, const math::Vec3& min, const math::Vec3& max);

} // namespace world
