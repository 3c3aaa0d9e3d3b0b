#pragma once
// WaterGrid: the water's grid of square patches and the height queries on it, without anything of the device (the water
// map keeps the patches' colour buffers beside it). Patches are 1024 units square, counted from the world origin: patch
// (x, z) spans [1024 x, 1024 x + 1024) on x and likewise on z. Each is a flat sheet at its own height with a 17 x 17
// grid of vertices 64 units apart, whose colours' alpha says where water is (the presence mask, one bit per vertex).
//
// The grid is made once, by the first patch set, and keeps its size: the water map takes it from the level map's
// tiles, at most MaxWaterPatchesPerSide a side (patches are indexed by the file, which comes from a pack), so the
// cell count and every cell index stay small. Game thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "water/qwmfile.h"

namespace world {

inline constexpr float WaterPatchSize = 1024.0f;
inline constexpr float WaterCellSize = 64.0f;
inline constexpr uint32_t MaxWaterPatchesPerSide = 256;
inline constexpr int WaterMaskBytes = 37;

struct WaterPatch {
    float height = 0;        // world y of the sheet; 0 when never set
    bool hasColours = false; // a patch without colours shows no water
    // One bit per vertex (vertex i = row * 17 + column), packed low bit first: byte i >> 3, bit i & 7. Set where
    // the colour's alpha is not 0.
    std::array<uint8_t, WaterMaskBytes> mask{};

    bool Present(int vertex) const { return (mask[static_cast<size_t>(vertex) >> 3] >> (vertex & 7)) & 1; }
};

class WaterGrid {
public:
    // Makes the grid of width x depth patches (each at most MaxWaterPatchesPerSide) when there is none yet.
    void Allocate(uint32_t width, uint32_t depth);
    bool Allocated() const { return allocated_; }
    uint32_t Width() const { return width_; }
    uint32_t Depth() const { return depth_; }
    uint32_t CellCount() const { return width_ * depth_; }

    // Stores the patch's height and, with colours, its presence mask; the dirty bounds grow to take it in. False,
    // with nothing changed, when (x, z) lies outside the grid.
    bool SetPatch(uint32_t x, uint32_t z, float height, const uint32_t* colours);

    // The cell index of the patch under a world point, false outside the grid or for a point that is no number.
    // Coordinates truncate towards zero, so a point less than one patch west or north of the origin finds
    // column or row 0.
    bool CellAt(float x, float z, uint32_t& cell) const;
    // The patch height under the point; 0 outside the grid or where no patch was set.
    float GetHeightAt(float x, float z) const;
    // The height where the 64-unit cell under the point holds water (any of its four corners present), 0 where it
    // is dry, outside the grid or west or north of the origin, -1 for a patch without colours or at height -1.
    float GetSurfaceHeightAt(float x, float z) const;

    WaterPatch& Patch(uint32_t cell) { return patches_[cell]; }
    const WaterPatch& Patch(uint32_t cell) const { return patches_[cell]; }
    // Smallest x, smallest z, largest x, largest z of every patch ever set (an empty range before the first).
    const std::array<int32_t, 4>& DirtyBounds() const { return dirty_; }

private:
    bool allocated_ = false;
    uint32_t width_ = 0, depth_ = 0;
    std::vector<WaterPatch> patches_;
    std::array<int32_t, 4> dirty_{INT32_MAX, INT32_MAX, 0, 0};
};

} // namespace world
