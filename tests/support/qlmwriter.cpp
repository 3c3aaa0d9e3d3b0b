/*
 * Writes a terrain map to bytes in a fixed field order, and builds such maps from a function that
 * gives each vertex its word. QlmFromWords fills the grids, height extremes and offsets together,
 * so they agree when WriteQlm writes them out unchecked.
 */
#include "support/qlmwriter.h"

#include <algorithm>

#include "platform/common/bytereader.h"

namespace testsupport {

// The array has no initialiser of its own, so without this its floats would be indeterminate.
QlmWriterMap::QlmWriterMap() {
    normals.fill({0.0f, 1.0f, 0.0f});
}

std::vector<uint8_t> WriteQlm(const QlmWriterMap& map) {
    std::vector<uint8_t> out;
    platform::ByteWriter w(out);
    w.FixedString(map.magic, 4);
    w.U32(0);
    w.U32(map.version);
    w.U32(0);
    w.FixedString(map.mapTag, 4);
    w.Zeros(12);
    w.U32(map.tilesX);
    w.U32(map.tilesZ);
    w.Zeros(8);
    w.U32(map.cellSize);
    w.U32(map.heightScale);
    for (uint16_t v : map.low)
        w.U16(v);
    for (uint16_t v : map.high)
        w.U16(v);
    for (int32_t v : map.offsets)
        w.I32(v);
    w.U32(map.gridCount == UINT32_MAX ? static_cast<uint32_t>(map.grids.size()) : map.gridCount);
    for (const QlmGrid& grid : map.grids)
        for (uint32_t word : grid)
            w.U32(word);
    w.FixedString(map.normalTag, 4);
    w.Zeros(8);
    for (const auto& n : map.normals)
        for (float c : n)
            w.F32(c);
    std::string names = map.rawNames;
    if (!map.useRawNames) {
        names = map.colourMap;
        names.push_back('\0');
        names += map.atlas;
        names.push_back('\0');
    }
    w.FixedString(map.texTag, 4);
    // The added 4 covers the zero word that follows. Names "a" and "b" with their NULs take 4
    // bytes, so 8 is written.
    w.U32(map.texSize == UINT32_MAX ? static_cast<uint32_t>(names.size() + 4) : map.texSize);
    w.U32(0);
    w.Bytes(names);
    return out;
}

QlmWriterMap QlmFromWords(uint32_t tilesX, uint32_t tilesZ, uint32_t cellSize, uint32_t heightScale,
                          const std::function<uint32_t(int i, int k)>& word) {
    QlmWriterMap map;
    map.tilesX = tilesX;
    map.tilesZ = tilesZ;
    map.cellSize = cellSize;
    map.heightScale = heightScale;
    for (uint32_t tz = 0; tz < tilesZ; ++tz) {
        for (uint32_t tx = 0; tx < tilesX; ++tx) {
            QlmGrid grid{};
            // Both start at the opposite end of the 11-bit range, so the first vertex replaces
            // them.
            uint16_t low = 2047, high = 0;
            for (int k = 0; k < 17; ++k) {
                for (int i = 0; i < 17; ++i) {
                    // Tiles advance by 16 but read 17 vertices, so column 16 of tile 0 and column
                    // 0 of tile 1 both ask for i = 16 and share an edge.
                    const uint32_t v = word(static_cast<int>(tx) * 16 + i, static_cast<int>(tz) * 16 + k);
                    grid[static_cast<size_t>(k * 17 + i)] = v;
                    low = std::min<uint16_t>(low, static_cast<uint16_t>(v & 2047));
                    high = std::max<uint16_t>(high, static_cast<uint16_t>(v & 2047));
                }
            }
            // A grid is 289 words of 4 bytes, 1156 in all. The offset is taken before the push, so
            // the tiles get 0, 1156, 2312 and so on.
            map.offsets.push_back(static_cast<int32_t>(map.grids.size() * 1156));
            map.grids.push_back(grid);
            map.low.push_back(low);
            map.high.push_back(high);
        }
    }
    return map;
}

} // namespace testsupport
