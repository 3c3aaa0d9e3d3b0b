/*
 * Turns a tile's packed grid words into quad vertices, and works out where a tile lies and whether
 * it can be seen. One cell walk serves the three vertex formats: it decides which cells are drawn
 * and in what order, and the emitters only differ in what they store per corner. Vertices stay in
 * grid units relative to their tile, which lets tiles with the same grid share them;
 * TileWorldMatrix supplies the scale and the place. For culling, VisibleTileRange narrows the
 * tiles to a rectangle around the camera, and TileBox and BoxOutsideFrustum then test a single
 * tile.
 */
#include "terrain/terrainvertices.h"

#include <algorithm>
#include <cmath>

#include "render/viewfrustum.h"

namespace world {

namespace {

// A tile's cells in the order of the drawing (rows of k, columns of i), each with its four corner words.
template <class Write>
uint32_t ForEachCell(const uint32_t* grid, int atlasWidth, int atlasHeight, int64_t skipBelow, Write write) {
    // Counts vertices, not cells, and moves on only for cells that are written. The output
    // therefore has no gaps, and four consecutive vertices always form one quad, as a fixed quad
    // index buffer requires.
    uint32_t count = 0;
    for (int k = 0; k < TileCells; ++k) {
        for (int i = 0; i < TileCells; ++i) {
            // The word at the cell's low corner also holds the cell's atlas picture and
            // orientation; the other three words contribute only their height and normal.
            const uint32_t a = grid[k * TileVertices + i];
            // Row 0, column 0 of the atlas marks a cell without a surface, so that picture can't
            // be used for terrain.
            if (WordAtlasRow(a) == 0 && WordAtlasColumn(a) == 0)
                continue;
            // Reads one row and one column past the cell, so the grid needs an extra line of words
            // on its far sides.
            const uint32_t b = grid[(k + 1) * TileVertices + i];
            const uint32_t c = grid[(k + 1) * TileVertices + i + 1];
            const uint32_t d = grid[k * TileVertices + i + 1];
            // A negative skipBelow turns this test off. A cell is dropped only when all four
            // corners are at or below the limit: with a limit of 10, heights 10, 10, 10, 11 keep
            // the whole cell.
            if (skipBelow >= 0 && WordHeight(a) <= skipBelow && WordHeight(b) <= skipBelow &&
                WordHeight(c) <= skipBelow && WordHeight(d) <= skipBelow)
                continue;
            const std::array<AtlasUv, 4> corners = AtlasCorners(a, atlasWidth, atlasHeight);
            // The orientation reorders the atlas corners among the four vertices; positions and
            // winding stay the same.
            const int* turn = TerrainOrientationTable[WordOrientation(a)];
            const uint32_t words[4] = {a, b, c, d};
            const int is[4] = {i, i, i + 1, i + 1};
            const int ks[4] = {k, k + 1, k + 1, k};
            for (int v = 0; v < 4; ++v)
                write(count + static_cast<uint32_t>(v), v, is[v], ks[v], words[v],
                      corners[static_cast<size_t>(turn[v])]);
            count += 4;
        }
    }
    return count;
}

// Indexed by the vertex number before the orientation is applied, so the detail texture lies the
// same way in every cell, however its atlas picture is turned.
constexpr int16_t DetailU[4] = {0, 0, 1, 1};
constexpr int16_t DetailV[4] = {0, 1, 1, 0};

// The fourth component is 1 so that the dot products in the vertex programs pick up the
// translation of the matrices.
TerrainVertexShaded Shaded(const TerrainMap& map, int i, int k, uint32_t word, const AtlasUv& uv) {
    return TerrainVertexShaded{static_cast<int16_t>(i),
                               static_cast<int16_t>(WordHeight(word)),
                               static_cast<int16_t>(k),
                               1,
                               map.packedNormals[WordNormalIndex(word)],
                               uv.u,
                               uv.v};
}

} // namespace

// Pictures are 64 texels square. For column 2, row 1 in a 1024 x 1024 atlas, u runs from 0.125 to
// 0.1875 and v from 0.0625 to 0.125. The order is bottom left, top left, top right, bottom right,
// which the orientation table indexes. Both sizes must be above 0.
std::array<AtlasUv, 4> AtlasCorners(uint32_t word, int atlasWidth, int atlasHeight) {
    const float w = static_cast<float>(atlasWidth), h = static_cast<float>(atlasHeight);
    const float ul = static_cast<float>(WordAtlasColumn(word) * 64) / w;
    const float vt = static_cast<float>(WordAtlasRow(word) * 64) / h;
    const float ur = ul + 64.0f / w;
    const float vb = vt + 64.0f / h;
    return {AtlasUv{ul, vb}, AtlasUv{ul, vt}, AtlasUv{ur, vt}, AtlasUv{ur, vb}};
}

// Needs room for 1,024 vertices when no cell is skipped. The first texture set runs from 0 to 1
// across the tile (i = 8 gives 0.5), so it says nothing about the tile's place on the map.
uint32_t EmitTileFixed(const TerrainMap& map, const uint32_t* grid, int atlasWidth, int atlasHeight,
                       TerrainVertexFixed* out, int64_t skipBelow) {
    return ForEachCell(grid, atlasWidth, atlasHeight, skipBelow,
                       [&](uint32_t n, int, int i, int k, uint32_t word, const AtlasUv& uv) {
                           const math::Vec3& normal = map.normals[WordNormalIndex(word)];
                           out[n] = TerrainVertexFixed{static_cast<float>(i),
                                                       static_cast<float>(WordHeight(word)),
                                                       static_cast<float>(k),
                                                       normal.x,
                                                       normal.y,
                                                       normal.z,
                                                       static_cast<float>(i) / 16.0f,
                                                       static_cast<float>(k) / 16.0f,
                                                       uv.u,
                                                       uv.v};
                       });
}

uint32_t EmitTileShaded(const TerrainMap& map, const uint32_t* grid, int atlasWidth, int atlasHeight,
                        TerrainVertexShaded* out, int64_t skipBelow) {
    return ForEachCell(
        grid, atlasWidth, atlasHeight, skipBelow,
        [&](uint32_t n, int, int i, int k, uint32_t word, const AtlasUv& uv) { out[n] = Shaded(map, i, k, word, uv); });
}

uint32_t EmitTileDetail(const TerrainMap& map, const uint32_t* grid, int atlasWidth, int atlasHeight,
                        TerrainVertexDetail* out, int64_t skipBelow) {
    return ForEachCell(grid, atlasWidth, atlasHeight, skipBelow,
                       [&](uint32_t n, int corner, int i, int k, uint32_t word, const AtlasUv& uv) {
                           out[n] = TerrainVertexDetail{Shaded(map, i, k, word, uv), DetailU[corner], DetailV[corner]};
                       });
}

// The translation is in the last row, for row vectors. With a cell size of 2, tile 2 starts at 16
// * 2 * 2 = 64. Heights are only scaled, so height 0 is at world height 0.
math::Mat4 TileWorldMatrix(const TerrainMap& map, int tx, int tz) {
    math::Mat4 m;
    m.m[0][0] = map.cellSize;
    m.m[1][1] = map.heightScale;
    m.m[2][2] = map.cellSize;
    m.m[3][0] = static_cast<float>(TileCells * tx) * map.cellSize;
    m.m[3][2] = static_cast<float>(TileCells * tz) * map.cellSize;
    return m;
}

// A tile without stored heights gets 0 for them, which makes its box flat.
void TileBox(const TerrainMap& map, int tx, int tz, math::Vec3& min, math::Vec3& max) {
    const size_t tile = static_cast<size_t>(tz) * static_cast<size_t>(map.tilesX) + static_cast<size_t>(tx);
    const float low = tile < map.lowHeights.size() ? static_cast<float>(map.lowHeights[tile]) : 0.0f;
    const float high = tile < map.highHeights.size() ? static_cast<float>(map.highHeights[tile]) : 0.0f;
    min = {static_cast<float>(TileCells * tx) * map.cellSize, low * map.heightScale,
           static_cast<float>(TileCells * tz) * map.cellSize};
    max = {static_cast<float>(TileCells * (tx + 1)) * map.cellSize, high * map.heightScale,
           static_cast<float>(TileCells * (tz + 1)) * map.cellSize};
}

// The scale converts the view distance to grid cells, and 0.0625 converts cells to tiles. With the
// camera at 100 and a distance of 50 cells, the bounds 1.125 and 11.375 become tiles 1 to 11. Both
// ends are inclusive, and a last below its first means no tiles, as on an empty map. A bound that
// is not a number counts as 0.
TileRange VisibleTileRange(const TerrainMap& map, const math::Vec3& camera, float viewDistance, float scale) {
    const GridPoint c = map.NearestVertex(camera);
    const float v = viewDistance * scale;
    // Truncation towards zero, kept inside the integers whatever the distance.
    const auto t = [](float x) { return static_cast<int>(std::clamp(std::trunc(x == x ? x : 0.0f), -1e9f, 1e9f)); };
    TileRange r;
    r.firstX = std::max(0, t((c.x - v) * 0.0625f - 2.0f));
    r.lastX = std::min(map.tilesX - 1, t((c.x + v) * 0.0625f + 2.0f));
    r.firstZ = std::max(0, t((c.z - v) * 0.0625f - 2.0f));
    r.lastZ = std::min(map.tilesZ - 1, t((c.z + v) * 0.0625f + 2.0f));
    return r;
}

bool BoxOutsideFrustum(const render::ViewFrustum& frustum, const math::Vec3& min, const math::Vec3& max) {
    for (const math::Plane& p : frustum.planes) {
        // Takes the corner of the box with the lowest value for this plane. The inside of the
        // frustum is the negative side, so if even this corner is not negative, the whole box is
        // outside: for a = 1, d = -10, a box from x = 12 gives 2 and is rejected, one from x = 8
        // gives -2 and passes.
        const float x = p.a < 0.0f ? max.x : min.x;
        const float y = p.b < 0.0f ? max.y : min.y;
        const float z = p.c < 0.0f ? max.z : min.z;
        if (!std::signbit(p.a * x + p.b * y + p.c * z + p.d))
            return true;
    }
    // Not proof that the box is visible: one beside an edge of the frustum can pass every plane
    // and still miss it, which costs only a needless draw.
    return false;
}

} // namespace world
