#pragma once
// QLM terrain files for tests, tools and benchmarks, written field by field with whatever counts, offsets, tags and
// names the caller gives, consistent or not; and maps built from a word per vertex, consistent by construction.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

using QlmGrid = std::array<uint32_t, 289>;

struct QlmWriterMap {
    std::string magic = "QLM ";
    uint32_t version = 512;
    std::string mapTag = "MAP ";
    uint32_t tilesX = 0, tilesZ = 0;
    uint32_t cellSize = 64, heightScale = 1;
    // Per tile in tile order: lowest and highest height step, and the byte offset of its grid in the grid block
    // (-1: a flat tile). Written as they are, whatever their number.
    std::vector<uint16_t> low, high;
    std::vector<int32_t> offsets;
    std::vector<QlmGrid> grids;
    // The grid count written; UINT32_MAX writes grids.size().
    uint32_t gridCount = UINT32_MAX;
    std::string normalTag = "NRML";
    std::array<std::array<float, 3>, 256> normals;
    std::string texTag = "TEX ";
    // The bytes of the TEX chunk after S and its unread word; when not set, the two names each ended by a NUL.
    std::string colourMap, atlas;
    std::string rawNames;
    bool useRawNames = false;
    // S as written; UINT32_MAX writes the length of the names + 4.
    uint32_t texSize = UINT32_MAX;

    // Every palette entry (0, 1, 0).
    QlmWriterMap();
};

std::vector<uint8_t> WriteQlm(const QlmWriterMap& map);

// A vertex word: height step, atlas row and column of the cell at this corner, orientation, normal index.
constexpr uint32_t QlmWord(uint32_t height, uint32_t row = 0, uint32_t column = 0, uint32_t orientation = 0,
                           uint32_t normal = 0) {
    return (height & 2047) | (row & 31) << 11 | (column & 31) << 16 | (orientation & 7) << 21 | normal << 24;
}

// A map of tilesX x tilesZ tiles, each with a grid of its own: word(i, k) gives the word of vertex (i, k) in whole-
// map coordinates (so the 17th row and column of a tile repeat its neighbours'), the low and high heights are the
// extremes of the tile's 17 x 17 steps, the grids follow each other in tile order.
QlmWriterMap QlmFromWords(uint32_t tilesX, uint32_t tilesZ, uint32_t cellSize, uint32_t heightScale,
                          const std::function<uint32_t(int i, int k)>& word);

} // namespace testsupport
