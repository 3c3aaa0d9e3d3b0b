// The QLM reader on arbitrary bytes, then every query of the terrain on each map it accepts, whole or as far as its
// grids: terrain files arrive inside downloaded packs. A file is either refused with an error text, or it gives a
// map whose grids lie inside its grid block, whose queries answer (finite where the ground is) for points inside,
// outside, on the borders and that are no numbers, and whose every tile can be turned into quads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terrain/qlmfile.h"
#include "terrain/terrainvertices.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void Query(const world::TerrainMap& map, const math::Vec3& p) {
    const float h = map.GetHeight(p);
    const float top = map.GetCellMaxHeight(p);
    Check(std::isfinite(h) && std::isfinite(top) && top >= 0.0f);
    map.NearestVertex(p);
    for (const float radius : {-5.0f, 0.0f, 40.0f, 1e30f, NAN}) {
        map.MaxHeightInRadius(p, radius);
        map.AverageNormal(p, radius);
    }
    for (const float length : {0.0f, 120.0f, 5000.0f, NAN}) {
        map.RayHit(p, {0.3f, -0.9f, 0.1f}, length);
        map.RayHitCoarse(p, {0.0f, 1.0f, 0.0f}, length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    world::QlmFile file;
    std::string error;
    const world::QlmRead read = world::ReadQlm({data, size}, file, error);
    {
        world::QlmFile whole;
        std::string wholeError;
        Check(world::ParseQlm({data, size}, whole, wholeError) == (read == world::QlmRead::Whole));
    }
    if (read == world::QlmRead::Refused) {
        Check(!error.empty() && file.map.TileCount() == 0 && file.colourMapName.empty());
        return 0;
    }
    // A file that failed after its grids gives them as a whole file does, without texture names.
    Check(read == world::QlmRead::Whole ? error.empty() : !error.empty() && file.colourMapName.empty());
    world::TerrainMap& map = file.map;
    Check(map.cellSize >= 1.0f && map.heightScale >= 1.0f);
    Check(map.lowHeights.size() == static_cast<size_t>(map.TileCount()));
    map.BuildHeightQuadtrees();
    Check(map.heightTrees.size() == static_cast<size_t>(map.TileCount()));

    const float sx = static_cast<float>(map.cellsX) * map.cellSize, sz = static_cast<float>(map.cellsZ) * map.cellSize;
    const math::Vec3 points[] = {{0, 10, 0},          {sx, 10, sz},     {sx * 0.5f, 3000, sz * 0.37f},
                                 {sx - 0.01f, 10, 0}, {-1, 10, -1},     {sx + 1, 10, sz * 0.5f},
                                 {NAN, 10, 5},        {INFINITY, 0, 0}, {sx * 0.9f, -50, sz * 0.9f}};
    for (const math::Vec3& p : points)
        Query(map, p);

    std::vector<world::TerrainVertexDetail> vertices(world::TileRingVertices);
    for (int32_t tile = 0; tile < map.TileCount(); ++tile) {
        const uint32_t* grid = map.TileGrid(tile);
        if (grid == nullptr)
            continue;
        const uint32_t count = world::EmitTileDetail(map, grid, 256, 256, vertices.data(), tile % 3 == 0 ? 100 : -1);
        Check(count <= 1024 && count % 4 == 0);
    }
    return 0;
}
