/*
 * Answers questions about a height field of square tiles: the height or normal around a point and
 * where a ray meets the ground. World positions pass through WorldToGrid, which forces them into
 * the grid; VertexHeight and TileGrid then find the word in a tile's grid or a fallback, and the
 * ray searches sample the height queries. The height trees are a separate product: the queries
 * here read the grids directly, so the trees have to be rebuilt whenever the grids change.
 */
#include "terrain/terrainmap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace world {

namespace {

// Truncation towards zero of a value that may lie outside the integers (or be no number), limited to the range.
int64_t TruncateLimited(float v, int64_t low, int64_t high) {
    // Only a value that is no number differs from itself. The limits are tested before the cast
    // because casting a float beyond the integer's range is undefined; with limits 0 and 33, 7.9
    // gives 7 and 1e20 gives 33.
    if (!(v == v))
        return 0;
    if (v <= static_cast<float>(low))
        return low;
    if (v >= static_cast<float>(high))
        return high;
    return static_cast<int64_t>(v);
}

// Counts in units of 8, rounded up: 0 gives 0, 8 gives 1, 9 gives 2. From 2033 upward the byte
// stays at 255, so 255 is no upper bound for the height.
uint8_t NodeByte(uint32_t largestStep) {
    return static_cast<uint8_t>(std::min<uint32_t>((largestStep + 7) / 8, 255));
}

} // namespace

// ---- height trees --------------------------------------------------------------------------------------------------

void HeightQuadtree::NodeSquare(int node, int& x, int& z, int& side) {
    const int depth = node == 0 ? 0 : node <= 4 ? 1 : node <= 20 ? 2 : 3;
    side = TileCells >> depth;
    x = z = 0;
    int s = side;
    // Climbs from the node to the root, adding each level's offset while s doubles. Node 20 has c
    // = 3 and adds 4 to x and z, its parent 4 also has c = 3 and adds 8, so the square starts at
    // (12, 12).
    for (int n = node; n > 0; s *= 2) {
        const int c = (n - 1) % 4;
        n = (n - 1) / 4;
        if (c & 1)
            z += s;
        if (c & 2)
            x += s;
    }
}

void BuildHeightQuadtree(const uint32_t* grid, HeightQuadtree& tree, int levels, int node) {
    if (node < 0 || node >= HeightQuadtree::NodeCount)
        return;
    if (grid == nullptr) {
        tree.nodes[static_cast<size_t>(node)] = 0;
        if (levels > 0)
            for (int c = 1; c <= 4; ++c)
                BuildHeightQuadtree(grid, tree, levels - 1, 4 * node + c);
        return;
    }
    if (levels > 0) {
        // The children cover the node's square, shared edges included, so the node's largest step is the largest
        // of theirs, and ceil(M / 8) grows with M: the node's byte is the largest of its children's.
        uint8_t byte = 0;
        for (int c = 1; c <= 4; ++c) {
            BuildHeightQuadtree(grid, tree, levels - 1, 4 * node + c);
            byte = std::max(byte, tree.nodes[static_cast<size_t>(4 * node + c)]);
        }
        tree.nodes[static_cast<size_t>(node)] = byte;
        return;
    }
    int x = 0, z = 0, side = 0;
    HeightQuadtree::NodeSquare(node, x, z, side);
    uint32_t largest = 0;
    // Both ends are included, so neighbouring leaves share their edge vertices: a leaf of side 2
    // reads 3 x 3 words, the last leaf up to row and column 16.
    for (int k = z; k <= z + side; ++k)
        for (int i = x; i <= x + side; ++i)
            largest = std::max(largest, WordHeight(grid[k * TileVertices + i]));
    tree.nodes[static_cast<size_t>(node)] = NodeByte(largest);
}

uint32_t PackNormal(const math::Vec3& n) {
    const auto channel = [](float v, float low, float scale, float offset) {
        // Not a number counts as the middle of the range (0 for y).
        const float c = v == v ? std::clamp(v, low, 1.0f) : 0.0f;
        return static_cast<uint32_t>((c + offset) * scale);
    };
    // Clamping keeps each channel within its 8 bits, so none spills into its neighbour. Straight
    // up, (0, 1, 0), gives 0x7FFF7F, as 127.5 is cut to 127.
    return channel(n.x, -1.0f, 127.5f, 1.0f) << 16 | channel(n.y, 0.0f, 255.0f, 0.0f) << 8 |
           channel(n.z, -1.0f, 127.5f, 1.0f);
}

// ---- the map -------------------------------------------------------------------------------------------------------

TerrainMap::TerrainMap() {
    for (size_t n = 0; n < normals.size(); ++n)
        packedNormals[n] = PackNormal(normals[n]);
}

const uint32_t* TerrainMap::TileGrid(int32_t tile) const {
    if (tile < 0 || static_cast<size_t>(tile) >= gridStart.size())
        return nullptr;
    const int32_t start = gridStart[static_cast<size_t>(tile)];
    // The sign is tested before the cast, as a tile without a grid has -1. The pointer handed out
    // lasts only as long as gridBlock is unchanged.
    if (start < 0 || static_cast<size_t>(start) + GridWords > gridBlock.size())
        return nullptr;
    return gridBlock.data() + start;
}

void TerrainMap::BuildHeightQuadtrees() {
    heightTrees.assign(static_cast<size_t>(std::max(TileCount(), 0)), HeightQuadtree{});
    for (int32_t tile = 0; tile < TileCount(); ++tile)
        BuildHeightQuadtree(TileGrid(tile), heightTrees[static_cast<size_t>(tile)], HeightQuadtree::Depth, 0);
}

float TerrainMap::VertexHeight(uint32_t i, uint32_t k) const {
    // The arguments are unsigned, so a negative index from a caller wraps to a large one and ends
    // here too.
    if (i >= static_cast<uint32_t>(cellsX) || k >= static_cast<uint32_t>(cellsZ))
        return 0.0f;
    const int32_t tile = static_cast<int32_t>((k / TileCells) * static_cast<uint32_t>(tilesX) + i / TileCells);
    const uint32_t* grid = TileGrid(tile);
    if (grid == nullptr)
        return static_cast<float>(lowHeights[static_cast<size_t>(tile)]);
    // In a map two tiles wide, vertex (20, 3) lies in tile 1 and reads word 3 * 17 + 4 = 55 of its
    // grid.
    return static_cast<float>(WordHeight(grid[(k % TileCells) * TileVertices + i % TileCells])) * heightScale;
}

GridPoint TerrainMap::WorldToGrid(const math::Vec3& p) const {
    const float inverse = 1.0f / cellSize;
    GridPoint g{p.x * inverse, p.z * inverse};
    // The upper limit comes first: on a map without cells it gives -1, which the lower one then
    // lifts to 0. With 32 cells of size 10, 155 gives 15.5, 400 gives 31 and -5 gives 0.
    if (g.x >= static_cast<float>(cellsX))
        g.x = static_cast<float>(cellsX - 1);
    if (g.z >= static_cast<float>(cellsZ))
        g.z = static_cast<float>(cellsZ - 1);
    // Written so that a coordinate that is no number becomes 0 as well.
    if (!(g.x >= 0.0f))
        g.x = 0.0f;
    if (!(g.z >= 0.0f))
        g.z = 0.0f;
    return g;
}

GridPoint TerrainMap::NearestVertex(const math::Vec3& p) const {
    const GridPoint g = WorldToGrid(p);
    return {std::floor(g.x + 0.5f), std::floor(g.z + 0.5f)};
}

namespace {

// The cell (i, k) under a grid point: the floor of the coordinate, lowered to cells - 2 when larger.
void CellOf(const GridPoint& g, int32_t cellsX, int32_t cellsZ, int64_t& i, int64_t& k) {
    i = static_cast<int64_t>(std::floor(g.x));
    k = static_cast<int64_t>(std::floor(g.z));
    // Keeps i + 1 and k + 1 on vertices that VertexHeight reads, as it gives 0 from cellsX and
    // cellsZ on. Without cells the indices go negative and the heights are 0.
    i = std::min<int64_t>(i, cellsX - 2);
    k = std::min<int64_t>(k, cellsZ - 2);
}

} // namespace

float TerrainMap::GetCellMaxHeight(const math::Vec3& p) const {
    // Negated, so that a coordinate that is no number lies outside too.
    if (!(p.x >= 0.0f && p.x <= static_cast<float>(cellsX) * cellSize && p.z >= 0.0f &&
          p.z <= static_cast<float>(cellsZ) * cellSize))
        return 0.0f;
    int64_t i = 0, k = 0;
    CellOf(WorldToGrid(p), cellsX, cellsZ, i, k);
    const auto h = [this](int64_t a, int64_t b) {
        return VertexHeight(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    };
    return std::max({0.0f, h(i, k), h(i + 1, k), h(i + 1, k + 1), h(i, k + 1)});
}

float TerrainMap::GetHeight(const math::Vec3& p) const {
    if (!(p.x >= 0.0f && p.x <= static_cast<float>(cellsX) * cellSize && p.z >= 0.0f &&
          p.z <= static_cast<float>(cellsZ) * cellSize))
        return 0.0f;
    const GridPoint g = WorldToGrid(p);
    int64_t i = 0, k = 0;
    CellOf(g, cellsX, cellsZ, i, k);
    const float fx = g.x - static_cast<float>(i);
    const float fz = g.z - static_cast<float>(k);
    const auto h = [this](int64_t a, int64_t b) {
        return VertexHeight(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    };
    const float h00 = h(i, k), h10 = h(i + 1, k), h01 = h(i, k + 1), h11 = h(i + 1, k + 1);
    // The cell is split along the diagonal from h10 to h01, and a sum below 1 lies on the h00
    // side. With h00 = 0, h10 = 10, h01 = 20 and h11 = 50, the point (0.75, 0.5) lies on the other
    // side: 10 + 0.5 * 10 + 0.25 * 30 = 22.5.
    if (static_cast<int>(fx + fz) == 0)
        return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h10 + fz * (h01 - h10) + (fx + fz - 1.0f) * (h11 - h01);
}

bool TerrainMap::RadiusSquare(const math::Vec3& p, float radius, int64_t& i0, int64_t& i1, int64_t& k0, int64_t& k1,
                              bool& outside) const {
    const GridPoint g = WorldToGrid(p);
    // A negative radius counts as none; the square never needs to reach beyond the grid by more than a vertex.
    const int64_t limit = std::max(cellsX, cellsZ) + 1;
    // With cells of 10 a radius of 25 gives 3.5, cut to 3 vertices each way; a radius of 0 still
    // gives 1.
    const int64_t r = TruncateLimited(radius / cellSize + 1.0f, 0, limit);
    const int64_t ci = static_cast<int64_t>(g.x), ck = static_cast<int64_t>(g.z);
    i0 = ci - r;
    k0 = ck - r;
    // Without a grid along an axis every vertex of that axis lies outside.
    i1 = cellsX > 0 ? std::min<int64_t>(cellsX - 1, ci + r) : ci + r;
    k1 = cellsZ > 0 ? std::min<int64_t>(cellsZ - 1, ck + r) : ck + r;
    if (i0 > i1 || k0 > k1)
        return false;
    outside = i0 < 0 || k0 < 0 || cellsX == 0 || cellsZ == 0;
    i0 = std::max<int64_t>(i0, 0);
    k0 = std::max<int64_t>(k0, 0);
    // Without cells the upper end becomes -1, below the lower end of 0, so the callers' loops do
    // not run.
    i1 = std::min<int64_t>(i1, cellsX - 1);
    k1 = std::min<int64_t>(k1, cellsZ - 1);
    return true;
}

float TerrainMap::MaxHeightInRadius(const math::Vec3& p, float radius) const {
    int64_t i0 = 0, i1 = 0, k0 = 0, k1 = 0;
    bool outside = false;
    if (!RadiusSquare(p, radius, i0, i1, k0, k1, outside))
        return -FLT_MAX;
    float best = outside ? 0.0f : -FLT_MAX;
    for (int64_t k = k0; k <= k1; ++k)
        for (int64_t i = i0; i <= i1; ++i)
            best = std::max(best, VertexHeight(static_cast<uint32_t>(i), static_cast<uint32_t>(k)));
    return best;
}

math::Vec3 TerrainMap::AverageNormal(const math::Vec3& p, float radius) const {
    // The sum starts with one upward normal, so a square without vertices gives (0, 1, 0) and not
    // 0 / 0. A single normal (1, 0, 0) comes out as about (0.707, 0.707, 0).
    math::Vec3 sum{0, 1, 0};
    int64_t i0 = 0, i1 = 0, k0 = 0, k1 = 0;
    bool outside = false;
    if (RadiusSquare(p, radius, i0, i1, k0, k1, outside)) {
        for (int64_t k = k0; k <= k1; ++k) {
            for (int64_t i = i0; i <= i1; ++i) {
                const int32_t tile = static_cast<int32_t>((k / TileCells) * tilesX + i / TileCells);
                const uint32_t* grid = TileGrid(tile);
                const math::Vec3& n =
                    grid != nullptr ? normals[WordNormalIndex(grid[(k % TileCells) * TileVertices + i % TileCells])]
                                    : defaultNormal;
                sum.x += n.x;
                sum.y += n.y;
                sum.z += n.z;
            }
        }
    }
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    return {sum.x / length, sum.y / length, sum.z / length};
}

template <class Ground>
math::Vec3 TerrainMap::March(const math::Vec3& start, const math::Vec3& direction, float step, float budget,
                             Ground ground) const {
    // The limit makes even an infinite length come to an end. A budget that is no number passes
    // through min and is caught by the negated test that follows.
    budget = std::min(budget, MaxRaySteps);
    if (start.y - ground(start) <= 0.0f || !(budget > 0.0f))
        return start;
    math::Vec3 p = start;
    float sign = 1.0f;
    while (true) {
        const float move = step * sign;
        p.x += direction.x * move;
        p.y += direction.y * move;
        p.z += direction.z * move;
        const float d = p.y - ground(p);
        // Going below the ground halves the step and turns back; coming up again halves it and
        // turns forward. Straight down from 120 over flat ground at 0 with step 50, p.y runs 70,
        // 20, -30, then back 25 to -5, back 12.5 to 7.5, forward 6.25 to 1.25.
        if (d < 0.0f) {
            step *= 0.5f;
            sign = -1.0f;
        } else {
            if (sign == -1.0f)
                step *= 0.5f;
            sign = 1.0f;
        }
        if (step < 0.1f)
            break;
        // Refining moves use up the budget as well, and when it runs out p is returned wherever it
        // stands, whether or not the ray met the ground.
        budget -= 1.0f;
        if (!(budget > 0.0f))
            break;
    }
    return p;
}

math::Vec3 TerrainMap::RayHit(const math::Vec3& start, const math::Vec3& direction, float length) const {
    // The budget is a number of moves, length / 50, so 1000 gives 20. Distances are multiples of
    // direction's own length.
    return March(start, direction, 50.0f, length * 0.02f, [this](const math::Vec3& p) { return GetHeight(p); });
}

math::Vec3 TerrainMap::RayHitCoarse(const math::Vec3& start, const math::Vec3& direction, float length) const {
    // A length of 2500 asks for 500 moves of 5; the longer step keeps the count down beyond that,
    // as 3000 asks for 60.
    const float step = length > 2500.0f ? 50.0f : 5.0f;
    return March(start, direction, step, length / step, [this](const math::Vec3& p) { return GetCellMaxHeight(p); });
}

} // namespace world
