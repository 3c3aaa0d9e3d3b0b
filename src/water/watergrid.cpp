/*
 * Keeps the water as flat patches in one row-major vector and answers height queries by turning a
 * world point into an index of it. Allocate has to come first: until then the grid is 0 x 0,
 * SetPatch refuses every patch and the queries find no cell. SetPatch reduces the colours to one
 * bit per vertex, from which GetSurfaceHeightAt tells wet cells from dry ones.
 */
#include "water/watergrid.h"

#include <algorithm>
#include <cmath>

namespace world {

namespace {

// The patch index of a coordinate (truncated towards zero), false unless it lies in 0..size - 1.
bool PatchIndex(float v, uint32_t size, uint32_t& index) {
    // 1500 gives patch 1 and -500 gives patch 0. The negated test below also turns NaN away, and
    // it precedes the cast, which is undefined for values out of range.
    const double t = std::trunc(static_cast<double>(v) / static_cast<double>(WaterPatchSize));
    if (!(t >= 0.0 && t < static_cast<double>(size)))
        return false;
    index = static_cast<uint32_t>(t);
    return true;
}

} // namespace

void WaterGrid::Allocate(uint32_t width, uint32_t depth) {
    if (allocated_)
        return;
    allocated_ = true;
    width_ = std::min(width, MaxWaterPatchesPerSide);
    depth_ = std::min(depth, MaxWaterPatchesPerSide);
    patches_.assign(static_cast<size_t>(width_) * depth_, WaterPatch{});
}

bool WaterGrid::SetPatch(uint32_t x, uint32_t z, float height, const uint32_t* colours) {
    if (x >= width_ || z >= depth_)
        return false;
    WaterPatch& patch = patches_[static_cast<size_t>(z) * width_ + x];
    patch.height = height;
    patch.hasColours = colours != nullptr;
    // The loop below only sets bits, so without this a patch set twice would keep water from its
    // earlier colours.
    patch.mask.fill(0);
    if (colours != nullptr)
        for (int i = 0; i < WaterGridVertices; ++i)
            if ((colours[i] >> 24) != 0)
                patch.mask[static_cast<size_t>(i) >> 3] |= static_cast<uint8_t>(1u << (i & 7));
    dirty_[0] = std::min(dirty_[0], static_cast<int32_t>(x));
    dirty_[1] = std::min(dirty_[1], static_cast<int32_t>(z));
    dirty_[2] = std::max(dirty_[2], static_cast<int32_t>(x));
    dirty_[3] = std::max(dirty_[3], static_cast<int32_t>(z));
    return true;
}

bool WaterGrid::CellAt(float x, float z, uint32_t& cell) const {
    uint32_t column = 0, row = 0;
    if (patches_.empty() || !PatchIndex(x, width_, column) || !PatchIndex(z, depth_, row))
        return false;
    cell = row * width_ + column;
    return true;
}

float WaterGrid::GetHeightAt(float x, float z) const {
    uint32_t cell = 0;
    return CellAt(x, z, cell) ? patches_[cell].height : 0.0f;
}

float WaterGrid::GetSurfaceHeightAt(float x, float z) const {
    uint32_t cell = 0;
    // West or north of the origin the point would fall in patch 0 with a negative cell of it: outside the water.
    if (!(x >= 0.0f && z >= 0.0f) || !CellAt(x, z, cell))
        return 0.0f;
    const WaterPatch& patch = patches_[cell];
    if (!patch.hasColours || patch.height == -1.0f)
        return -1.0f;
    const float originX = WaterPatchSize * static_cast<float>(cell % width_);
    const float originZ = WaterPatchSize * static_cast<float>(cell / width_);
    // x = 1100 lies in patch 1, 76 units in, so in column 1. The clamp to 15 keeps corner i + 18
    // inside the 17 x 17 vertices.
    const int c = std::clamp(static_cast<int>((x - originX) / WaterCellSize), 0, 15);
    const int r = std::clamp(static_cast<int>((z - originZ) / WaterCellSize), 0, 15);
    const int i = r * 17 + c;
    const bool wet = patch.Present(i) || patch.Present(i + 1) || patch.Present(i + 17) || patch.Present(i + 18);
    return wet ? patch.height : 0.0f;
}

} // namespace world
