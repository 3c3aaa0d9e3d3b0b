/*
 * Finds where a ray segment first meets terrain or water. Begin normalises the segment and finds
 * its start tile; Run walks on from there, and the water test and the quadtree descent write the
 * same result fields. The direction has unit length, so ray parameters are distances, while
 * lengthLimit holds the square of the largest one accepted. Run moves the current tile and may
 * lower the limit, so each Run needs its own Begin; point and normal belong to this ray only when
 * hit is true.
 */
#include "sim/heightfieldray.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "math/intersect.h"
#include "math/vector.h"
#include "terrain/terrainmap.h"
#include "world/interfaces.h"
#include "world/obj.h"

namespace sim {
namespace {

// A node byte is an upper bound of its heights in steps of 2047 / 255.
constexpr float NodeHeightFactor = 2047.0f / 255.0f;
// The children of node n are 4n + 1 to 4n + 4, so the levels above the leaves hold 1 + 4 + 16 = 21
// nodes. Node 5, for one, has the leaves 21 to 24.
constexpr int FirstLeaf = 21;
constexpr float TinyComponent = 1e-6f;

bool Finite(const math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float DistanceSq(const math::Vec3& a, const math::Vec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The tile of a coordinate, or false when it lies before the first tile, beyond the last or is not a number.
bool TileOf(float coordinate, uint32_t tileSize, uint32_t last, uint32_t& tile) {
    const float t = std::floor(coordinate / static_cast<float>(tileSize));
    // The negated range also fails for NaN, and it must precede the cast: converting a float that
    // does not fit uint32_t is undefined.
    if (!(t >= 0.0f && t <= static_cast<float>(last)))
        return false;
    tile = static_cast<uint32_t>(t);
    return true;
}

} // namespace

void HeightFieldRayQuery::Begin(const math::Vec3& rayOrigin, const math::Vec3& displacement,
                                const world::TerrainMap* map, world::CObj* terrainObject,
                                const world::IWaterSurface* waterSurface) {
    hit = false;
    hitWater = false;
    terrain = terrainObject;
    water = waterSurface;
    hitObject = nullptr;
    origin = rayOrigin;
    lengthLimit = math::Vec3Dot(displacement, displacement);
    const float length = std::sqrt(lengthLimit);
    direction = length > 0.0f ? math::Vec3{displacement.x / length, displacement.y / length, displacement.z / length}
                              : math::Vec3{};
    inverseDirection =
        math::Vec3{direction.x != 0.0f ? 1.0f / direction.x : 0.0f, direction.y != 0.0f ? 1.0f / direction.y : 0.0f,
                   direction.z != 0.0f ? 1.0f / direction.z : 0.0f};
    map_ = map;
    usable_ = false;
    // A refused ray leaves usable_ false, and Run then returns with hit still false. The upper
    // cell size keeps tileSize_ well inside 32 bits: 65535 * 16 = 1048560.
    if (map_ == nullptr || map_->tilesX <= 0 || map_->tilesZ <= 0 || !Finite(origin) || !Finite(direction) ||
        !std::isfinite(lengthLimit) || length <= 0.0f || !(map_->cellSize >= 1.0f && map_->cellSize < 65536.0f) ||
        map_->heightTrees.size() != static_cast<size_t>(map_->TileCount()))
        return;
    tileSize_ = static_cast<uint32_t>(map_->cellSize) * world::TileCells;
    lastTileX_ = static_cast<uint32_t>(map_->tilesX - 1);
    lastTileZ_ = static_cast<uint32_t>(map_->tilesZ - 1);
    // Floor, not truncation: an origin west or north of the terrain lies outside it, not in its first tile.
    usable_ = TileOf(origin.x, tileSize_, lastTileX_, tileX_) && TileOf(origin.z, tileSize_, lastTileZ_, tileZ_);
}

void HeightFieldRayQuery::Run() {
    if (!usable_)
        return;
    signMask_ = 0;
    // FLT_MAX marks an axis the ray does not move along: the other border is then the nearer one,
    // so the walk takes no step here. A zero step selects the matching descent below.
    float tx = FLT_MAX, tz = FLT_MAX, stepTx = 0.0f, stepTz = 0.0f;
    int stepX = 0, stepZ = 0;
    const float size = static_cast<float>(tileSize_);
    // tx is the distance at which the ray crosses the tile's next x border, stepTx the distance
    // between two such borders. With tiles of 1024, an origin at x = 300 and direction.x = 0.5, tx
    // = (1024 - 300) / 0.5 = 1448 and stepTx = 2048, so the line entered the tile at tx - stepTx =
    // -600, behind the origin. With direction.x = -0.5, tx is 600.
    if (std::fabs(direction.x) >= TinyComponent) {
        if (direction.x < 0) {
            signMask_ |= 2;
            tx = (static_cast<float>(tileX_) * size - origin.x) / direction.x;
            stepX = -1;
            stepTx = size / -direction.x;
        } else {
            tx = (static_cast<float>(tileX_ + 1) * size - origin.x) / direction.x;
            stepX = 1;
            stepTx = size / direction.x;
        }
    }
    if (std::fabs(direction.z) >= TinyComponent) {
        if (direction.z < 0) {
            signMask_ |= 1;
            tz = (static_cast<float>(tileZ_) * size - origin.z) / direction.z;
            stepZ = -1;
            stepTz = size / -direction.z;
        } else {
            tz = (static_cast<float>(tileZ_ + 1) * size - origin.z) / direction.z;
            stepZ = 1;
            stepTz = size / direction.z;
        }
    }
    // Every step enters a new tile, so the walk ends within the tile counts whatever the floats do.
    const uint32_t maxSteps = lastTileX_ + lastTileZ_ + 2;
    for (uint32_t steps = 0; steps <= maxSteps; ++steps) {
        tileMinX_ = static_cast<float>(tileX_) * size;
        tileMaxX_ = tileMinX_ + size;
        tileMinZ_ = static_cast<float>(tileZ_) * size;
        tileMaxZ_ = tileMinZ_ + size;
        tileIndex_ = tileZ_ * (lastTileX_ + 1) + tileX_;
        bool found = TestWaterTile();
        // Each descent stands left of the ||, so it runs even after a water hit: ground that rises
        // out of the water nearer to the origin still replaces it.
        if (stepTx != 0.0f && stepTz != 0.0f)
            found = DescendGeneral(tx - stepTx, tz - stepTz, tx, tz, 0) || found;
        else if (stepTz != 0.0f)
            found = DescendOneAxis(origin.x, tileMinX_, tileMaxX_, tz - stepTz, tz, true, 0) || found;
        else if (stepTx != 0.0f)
            found = DescendOneAxis(origin.z, tileMinZ_, tileMaxZ_, tx - stepTx, tx, false, 0) || found;
        else {
            // A vertical ray meets only its own tile.
            DescendPoint(origin.x, origin.z, tileMinX_, tileMaxX_, tileMinZ_, tileMaxZ_, 0);
            return;
        }
        if (found)
            return;
        // The nearer border is crossed first; a tie crosses z now and x on the next turn. Once
        // that border lies beyond the segment's end, no later tile can matter.
        if (tx < tz) {
            if (tx * tx > lengthLimit)
                return;
            const int64_t next = static_cast<int64_t>(tileX_) + stepX;
            if (next < 0 || next > static_cast<int64_t>(lastTileX_))
                return;
            tileX_ = static_cast<uint32_t>(next);
            tx += stepTx;
        } else {
            if (tz * tz > lengthLimit)
                return;
            const int64_t next = static_cast<int64_t>(tileZ_) + stepZ;
            if (next < 0 || next > static_cast<int64_t>(lastTileZ_))
                return;
            tileZ_ = static_cast<uint32_t>(next);
            tz += stepTz;
        }
    }
}

bool HeightFieldRayQuery::TestWaterTile() {
    if (water == nullptr)
        return false;
    const world::IWaterSurface::PatchGrid grid = water->GetPatchGrid();
    if (!(grid.side > 0.0f && std::isfinite(grid.side)) || grid.columns == 0 || grid.rows == 0)
        return false;
    // The water's grid is its own: its patches need not match the terrain's tiles in size or count. Every patch
    // that overlaps the tile is tested on its part within the tile; a hit lowers the length limit, so of several
    // the nearest stands.
    const auto overlap = [&grid](float lo, float hi, uint32_t count, uint32_t& first, uint32_t& last) {
        // Subtracting one from the ceiling leaves out a patch that only touches the tile's far
        // edge. A tile from 1024 to 2048 over patches of 512 gets a = 2 and b = 4 - 1 = 3; over
        // patches of 1500 it gets 0 and 1.
        const double a = std::floor(static_cast<double>(lo) / grid.side);
        const double b = std::ceil(static_cast<double>(hi) / grid.side) - 1.0;
        if (b < 0.0 || a >= static_cast<double>(count) || a > b)
            return false;
        first = static_cast<uint32_t>(std::max(a, 0.0));
        last = static_cast<uint32_t>(std::min(b, static_cast<double>(count - 1)));
        return true;
    };
    uint32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    if (!overlap(tileMinX_, tileMaxX_, grid.columns, firstColumn, lastColumn) ||
        !overlap(tileMinZ_, tileMaxZ_, grid.rows, firstRow, lastRow))
        return false;
    bool found = false;
    for (uint32_t row = firstRow; row <= lastRow; ++row)
        for (uint32_t column = firstColumn; column <= lastColumn; ++column)
            found = TestWaterPatch(grid.side, column, row) || found;
    return found;
}

bool HeightFieldRayQuery::TestWaterPatch(float side, uint32_t column, uint32_t row) {
    float height = 0;
    const uint8_t* presence = nullptr;
    if (!water->GetPatchWater(column, row, height, presence) || presence == nullptr || !std::isfinite(height))
        return false;
    const float patchX = static_cast<float>(column) * side;
    const float patchZ = static_cast<float>(row) * side;
    // Cutting the box to the tile keeps a patch wider than the tile from reporting water in a
    // later tile before the terrain in between has been tested.
    const math::Vec3 low{std::max(tileMinX_, patchX), 0.0f, std::max(tileMinZ_, patchZ)};
    const math::Vec3 high{std::min(tileMaxX_, patchX + side), height, std::min(tileMaxZ_, patchZ + side)};
    math::Vec3 at;
    if (!math::RayBoxIntersect(low, high, origin, direction, inverseDirection, at))
        return false;
    // Only through the top face from above: an origin under the surface finds no water.
    const float distanceSq = DistanceSq(at, origin);
    if (at.y < height || distanceSq > lengthLimit)
        return false;
    // The 64-unit cell of the patch under the entry point; its column and row stay inside the patch's 16 x 16
    // cells, so the four corner bits read lie within its 17 x 17 presence bits even at the patch's far edges.
    const auto cell = [](float offset) {
        const float c = std::floor(offset / 64.0f);
        return c <= 0.0f ? 0u : c >= 15.0f ? 15u : static_cast<uint32_t>(c);
    };
    // Bits run row by row, 17 to a row. An entry 70 along x and 130 along z into the patch is in
    // column 1, row 2, so i = 2 * 17 + 1 = 35 and the corners are bits 35, 36, 52 and 53. One set
    // corner is enough.
    const uint32_t i = cell(at.z - patchZ) * world::TileVertices + cell(at.x - patchX);
    const auto bit = [presence](uint32_t b) { return (presence[b / 8] >> (b % 8)) & 1; };
    if (!(bit(i) || bit(i + 1) || bit(i + world::TileVertices + 1) || bit(i + world::TileVertices)))
        return false;
    lengthLimit = distanceSq;
    normal = math::Vec3{0.0f, 1.0f, 0.0f};
    point = at;
    // The water answers as a scene object when it is one; otherwise the terrain stands for it.
    world::CObj* waterObject = dynamic_cast<world::CObj*>(const_cast<world::IWaterSurface*>(water));
    hitObject = waterObject != nullptr ? waterObject : terrain;
    hitWater = true;
    hit = true;
    return true;
}

// The box reaches from height 0 to the node's bound; a byte of 255 gives 2047 * heightScale.
// Entering beyond lengthLimit also refuses the node, so a water hit prunes the subtrees behind it.
bool HeightFieldRayQuery::TestNodeBox(int node) {
    if (tileIndex_ >= map_->heightTrees.size())
        return false;
    int cx = 0, cz = 0, cells = 0;
    world::HeightQuadtree::NodeSquare(node, cx, cz, cells);
    const float cell = static_cast<float>(tileSize_ / world::TileCells);
    const float x0 = tileMinX_ + static_cast<float>(cx) * cell;
    const float z0 = tileMinZ_ + static_cast<float>(cz) * cell;
    const float side = static_cast<float>(cells) * cell;
    const float top = static_cast<float>(map_->heightTrees[tileIndex_].nodes[static_cast<size_t>(node)]) *
                      map_->heightScale * NodeHeightFactor;
    if (!math::RayBoxIntersect(math::Vec3{x0, 0.0f, z0}, math::Vec3{x0 + side, top, z0 + side}, origin, direction,
                               inverseDirection, entry))
        return false;
    return DistanceSq(entry, origin) <= lengthLimit;
}

// tx0 and tz0 are the distances at which the line enters the node's extent on each axis, tx1 and
// tz1 those at which it leaves; a negative exit puts the node behind the origin. Children are
// visited in ray order, so the first leaf with a hit can end the descent.
bool HeightFieldRayQuery::DescendGeneral(float tx0, float tz0, float tx1, float tz1, int node) {
    if (tx1 < 0.0f || tz1 < 0.0f || !TestNodeBox(node))
        return false;
    if (node >= FirstLeaf)
        return TestLeaf(node);
    const float txm = (tx0 + tx1) * 0.5f;
    const float tzm = (tz0 + tz1) * 0.5f;
    int c;
    // The later of the two entries is where the ray really comes in. Coming in across x at tx0, it
    // starts in the far z half if the z middle is already behind it; coming in across z is the
    // mirror case.
    if (tx0 > tz0)
        c = tzm < tx0 ? 1 : 0;
    else
        c = txm < tz0 ? 2 : 0;
    while (c >= 0) {
        // c numbers the quadrants in ray order, bit 1 for x and bit 0 for z, with 0 the near one.
        // The xor turns that into the stored child: toward -x, the order 0, 2, 3 reads the stored
        // quadrants 2, 0, 1.
        const int child = 4 * node + 1 + (c ^ signMask_);
        switch (c) {
        case 0:
            if (DescendGeneral(tx0, tz0, txm, tzm, child))
                return true;
            // The ray leaves across whichever middle comes first. With tx from 0 to 40 and tz from
            // -10 to 70 the middles are 20 and 30: it starts in 0, enters 2 at 20 and 3 at 30, and
            // leaves the node at 40.
            c = txm < tzm ? 2 : 1;
            break;
        case 1:
            if (DescendGeneral(tx0, tzm, txm, tz1, child))
                return true;
            c = txm < tz1 ? 3 : -1;
            break;
        case 2:
            if (DescendGeneral(txm, tz0, tx1, tzm, child))
                return true;
            c = tx1 < tzm ? -1 : 3;
            break;
        default:
            if (DescendGeneral(txm, tzm, tx1, tz1, child))
                return true;
            c = -1;
            break;
        }
    }
    return false;
}

bool HeightFieldRayQuery::DescendOneAxis(float fixed, float lo, float hi, float t0, float t1, bool fixedIsX, int node) {
    if (t1 < 0.0f || !TestNodeBox(node))
        return false;
    if (node >= FirstLeaf)
        return TestLeaf(node);
    const float mid = (lo + hi) * 0.5f;
    const float tm = (t0 + t1) * 0.5f;
    const int fixedBit = fixedIsX ? 2 : 1;
    const int movingBit = fixedIsX ? 1 : 2;
    const bool upper = fixed >= mid;
    const int c = upper ? fixedBit : 0;
    const float halfLo = upper ? mid : lo;
    const float halfHi = upper ? hi : mid;
    // The fixed coordinate picks one half; the ray then crosses both halves of the moving axis,
    // near one first. The fixed axis has no bit in signMask_, so the xor mirrors the moving half
    // alone.
    if (DescendOneAxis(fixed, halfLo, halfHi, t0, tm, fixedIsX, 4 * node + 1 + (c ^ signMask_)))
        return true;
    return DescendOneAxis(fixed, halfLo, halfHi, tm, t1, fixedIsX, 4 * node + 1 + ((c | movingBit) ^ signMask_));
}

// A vertical ray stays over one point, so one child per level is enough. Neither sign bit is set,
// and the quadrant needs no xor.
bool HeightFieldRayQuery::DescendPoint(float x, float z, float xLo, float xHi, float zLo, float zHi, int node) {
    if (!TestNodeBox(node))
        return false;
    if (node >= FirstLeaf)
        return TestLeaf(node);
    const float xm = (xLo + xHi) * 0.5f;
    const float zm = (zLo + zHi) * 0.5f;
    const bool east = x >= xm;
    const bool south = z >= zm;
    const int c = (east ? 2 : 0) | (south ? 1 : 0);
    return DescendPoint(x, z, east ? xm : xLo, east ? xHi : xm, south ? zm : zLo, south ? zHi : zm, 4 * node + 1 + c);
}

bool HeightFieldRayQuery::TestLeaf(int node) {
    const uint32_t* grid = map_->TileGrid(static_cast<int32_t>(tileIndex_));
    if (grid == nullptr)
        return false; // a tile without a grid has no solid vertex
    int c0 = 0, r0 = 0, cells = 0;
    world::HeightQuadtree::NodeSquare(node, c0, r0, cells);
    math::Vec3 v[3][3];
    bool solid[3][3];
    const float cell = map_->cellSize;
    const float x0 = static_cast<float>(tileX_ * tileSize_) + static_cast<float>(c0) * cell;
    const float z0 = static_cast<float>(tileZ_ * tileSize_) + static_cast<float>(r0) * cell;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const uint32_t word = grid[(r0 + i) * world::TileVertices + c0 + j];
            v[i][j] = math::Vec3{x0 + static_cast<float>(j) * cell,
                                 static_cast<float>(world::WordHeight(word)) * map_->heightScale,
                                 z0 + static_cast<float>(i) * cell};
            // A vertex with both atlas numbers zero is not solid. The low corner alone decides for
            // its cell, so the ray passes through a cell where that corner is not solid.
            solid[i][j] = world::WordAtlasRow(word) != 0 || world::WordAtlasColumn(word) != 0;
        }
    struct Corner {
        int i, j;
    };
    // Per cell, in test order, its low corner and its two triangles along the diagonal.
    static constexpr struct {
        Corner low;
        Corner t[2][3];
    } cellsInOrder[4] = {
        {{0, 0}, {{{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}}},
        {{1, 0}, {{{2, 1}, {1, 0}, {1, 1}}, {{2, 1}, {1, 0}, {2, 0}}}},
        {{1, 1}, {{{2, 1}, {1, 1}, {2, 2}}, {{1, 2}, {1, 1}, {2, 2}}}},
        {{0, 1}, {{{1, 2}, {1, 1}, {0, 1}}, {{1, 2}, {0, 2}, {0, 1}}}},
    };
    float best = FLT_MAX;
    const Corner* winner = nullptr;
    for (const auto& c : cellsInOrder) {
        if (!solid[c.low.i][c.low.j])
            continue;
        for (const auto& tri : c.t) {
            float t = 0, u = 0, w = 0;
            // Only ahead of the origin: a triangle the line meets behind it is no hit.
            if (math::RayTriangleIntersect(v[tri[0].i][tri[0].j], v[tri[1].i][tri[1].j], v[tri[2].i][tri[2].j], origin,
                                           direction, t, u, w) &&
                t >= 0.0f && t < best) {
                best = t;
                winner = tri;
            }
        }
    }
    // Entering the node's box within the limit does not put the triangle within it: it may lie
    // past the segment's end or behind the water.
    if (winner == nullptr || best * best > lengthLimit)
        return false;
    point = math::Vec3{origin.x + direction.x * best, origin.y + direction.y * best, origin.z + direction.z * best};
    const math::Vec3& a = v[winner[0].i][winner[0].j];
    const math::Vec3& b = v[winner[1].i][winner[1].j];
    const math::Vec3& c = v[winner[2].i][winner[2].j];
    const math::Vec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const math::Vec3 ac{c.x - a.x, c.y - a.y, c.z - a.z};
    math::Vec3 n;
    math::Vec3Cross(ab, n, ac);
    const float length = math::Vec3Length(n);
    if (length > 0.0f)
        n = math::Vec3{n.x / length, n.y / length, n.z / length};
    // The table lists its corners in no common winding, so the cross product may point down.
    // Flipping it gives an upward normal whichever side the ray came from.
    if (n.y < 0.0f)
        n = math::Vec3{-n.x, -n.y, -n.z};
    normal = n;
    hitObject = terrain;
    // Clears the mark of a water hit that this one replaces.
    hitWater = false;
    hit = true;
    return true;
}

} // namespace sim
