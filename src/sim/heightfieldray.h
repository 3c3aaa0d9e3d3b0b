#pragma once
// HeightFieldRayQuery: a ray segment against the terrain's height field and the water lying on it.
//
// The walk visits the terrain tiles the segment crosses, in order (a two-dimensional grid traversal), and in each
// tile first tests the water over it (the patches of the water's own grid that overlap the tile, found by world
// position: the water's patches need not match the tiles), then descends the tile's height quadtree in ray order,
// entering only nodes whose conservative height boxes the ray meets, down to the leaves of 2 x 2 cells whose
// eight triangles are tested exactly. It stops in the first tile where either finds a hit. A water hit lowers
// the length limit, so a terrain hit in the same tile must be nearer to count.
//
// A ray whose origin lies outside the terrain (including west or north of its origin) is not tested, and every
// loop is bounded by the tile counts; non-finite rays, terrains with a cell size below 1 and height trees that do
// not match the tiles find nothing. The collision manager keeps one query and reuses it. Game thread only.
#include <cstdint>

#include "math/types.h"

namespace world {
class CObj;
class IWaterSurface;
class TerrainMap;
} // namespace world

namespace sim {

class HeightFieldRayQuery {
public:
    // origin and the full displacement of the segment; the terrain object is what a terrain hit names.
    void Begin(const math::Vec3& rayOrigin, const math::Vec3& displacement, const world::TerrainMap* map,
               world::CObj* terrainObject, const world::IWaterSurface* waterSurface);
    void Run();

    bool hit = false;
    world::CObj* terrain = nullptr;
    const world::IWaterSurface* water = nullptr;
    world::CObj* hitObject = nullptr; // the terrain, or the water object
    bool hitWater = false;
    math::Vec3 direction;
    math::Vec3 origin;
    math::Vec3 inverseDirection;
    float lengthLimit = 0; // squared; lowered to a water hit's squared distance
    math::Vec3 normal;
    math::Vec3 point;
    math::Vec3 entry;

private:
    bool TestWaterTile();
    // The part of the water patch at (column, row) that lies within the current tile.
    bool TestWaterPatch(float side, uint32_t column, uint32_t row);
    bool TestNodeBox(int node);
    bool DescendGeneral(float tx0, float tz0, float tx1, float tz1, int node);
    bool DescendOneAxis(float fixed, float lo, float hi, float t0, float t1, bool fixedIsX, int node);
    bool DescendPoint(float x, float z, float xLo, float xHi, float zLo, float zHi, int node);
    bool TestLeaf(int node);

    const world::TerrainMap* map_ = nullptr;
    bool usable_ = false;
    uint32_t tileSize_ = 0;
    uint32_t lastTileX_ = 0, lastTileZ_ = 0;
    uint32_t tileX_ = 0, tileZ_ = 0;
    uint32_t tileIndex_ = 0;
    float tileMinX_ = 0, tileMaxX_ = 0, tileMinZ_ = 0, tileMaxZ_ = 0;
    uint8_t signMask_ = 0; // bit 1: toward -x, bit 0: toward -z
};

} // namespace sim
