// The QWM reader on arbitrary bytes, then every patch it accepts set into a bounded grid and the height queries at
// points inside, on the edges, outside, west and north of the origin and that are no numbers: water files arrive
// inside downloaded packs. A file is either refused with an error text, or it gives patches with finite heights
// whose queries answer a patch height, 0 or -1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "water/qwmfile.h"
#include "water/watergrid.h"
#include "water/wavefield.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    world::QwmFile file;
    std::string error;
    if (!world::ParseQwm({data, size}, file, error)) {
        Check(!error.empty() && file.patches.empty());
        return 0;
    }
    Check(file.patches.size() <= size / world::QwmRecordBytes);
    world::WaterGrid grid;
    // The grid's side from the first record, as a level map's tile count would give it, bounded by the grid.
    const uint32_t side = file.patches.empty() ? 64 : (file.patches[0].x & 0x3FF) + 1;
    grid.Allocate(side, side);
    Check(grid.Width() <= world::MaxWaterPatchesPerSide && grid.Depth() <= world::MaxWaterPatchesPerSide);
    for (const world::QwmPatch& patch : file.patches) {
        Check(std::isfinite(patch.height));
        const bool inside = patch.x < grid.Width() && patch.z < grid.Depth();
        Check(grid.SetPatch(patch.x, patch.z, patch.height, patch.colours.data()) == inside);
    }
    const float edge = world::WaterPatchSize * static_cast<float>(grid.Width());
    const float points[][2] = {{0, 0},           {edge, edge},    {edge - 0.01f, 5},           {-1, 5},  {5, -1},
                               {-1023.9f, -1},   {-1500, 20},     {512.5f, 1023.99f},          {NAN, 5}, {5, INFINITY},
                               {-INFINITY, NAN}, {1e30f, -1e30f}, {edge * 0.37f, edge * 0.61f}};
    for (const auto& p : points) {
        const float h = grid.GetHeightAt(p[0], p[1]);
        const float s = grid.GetSurfaceHeightAt(p[0], p[1]);
        Check(std::isfinite(h) && std::isfinite(s));
        Check(s == 0.0f || s == -1.0f || s == h);
        const int index = world::WaveTableIndex(p[0]);
        Check(index >= 0 && index < 16);
    }
    return 0;
}
