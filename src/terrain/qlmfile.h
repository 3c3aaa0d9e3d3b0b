#pragma once
// The QLM terrain file, read into a fresh TerrainMap before the level map takes anything from it. QLM files arrive
// inside downloaded packs, so every count, offset and length is checked against the bytes present; a file is read
// chunk by chunk, and what a failing chunk leaves is told apart from what read good before it (ReadQlm).
//
// Layout (little-endian; "unread" words are skipped):
//   0  "QLM ", unread u32, version u32 (at least 512), unread u32
//   16 "MAP ", 12 unread bytes, tiles x u32, tiles z u32, 8 unread bytes, cell size u32, height scale u32
//   56 T = tiles x * tiles z low heights (u16), T high heights (u16), T grid offsets (i32: a byte offset into the
//      grid block, -1 for a tile without a grid), the grid count G (u32), G grids of 17 x 17 vertex words (u32)
//   then "NRML", 8 unread bytes, 256 normals of three f32
//   then "TEX ", S (u32), 4 unread bytes, S - 4 bytes holding two NUL-terminated texture names, colour map
//      first and tile atlas second; anything after this chunk is ignored.
//
// What is refused beyond a wrong magic, version or tag, or too few bytes: tile counts above MaxTilesPerSide (so
// that 16 * tiles and every product of them stay far inside 32 bits); a cell size or height scale of 0 (the
// queries divide by them); a grid offset other than -1 that is negative, not a multiple of 4, or leaves no room
// for a whole grid inside the grid block; a normal that is not a finite number; a chunk size S below 4 or beyond
// the file; texture names that are not both NUL-terminated inside the chunk.
#include <cstdint>
#include <span>
#include <string>

#include "terrain/terrainmap.h"

namespace world {

inline constexpr uint32_t QlmMinimumVersion = 512;
inline constexpr uint32_t MaxTilesPerSide = 4096;
inline constexpr uint32_t GridBytes = GridWords * 4;

struct QlmFile {
    TerrainMap map; // without height trees
    std::string colourMapName;
    std::string atlasName;
};

// How far a file read good, chunk by chunk.
enum class QlmRead {
    Refused,         // the header or the MAP chunk failed: nothing of the file is usable
    GridsOnly,       // the MAP chunk (tile counts, cell size, height scale, heights, grids) read good, NRML failed
    GridsAndNormals, // MAP and NRML read good, TEX failed
    Whole,
};

// Reads the file chunk by chunk into `file` (its map without height trees). Short of Whole, `error` says what was
// wrong and `file` holds what read good: for Refused nothing (it is left as it was); for GridsOnly a map of the
// file's tile counts, cell size, height scale, heights and grids with an empty palette; for GridsAndNormals the
// same with the file's palette; the texture names only for Whole.
QlmRead ReadQlm(std::span<const uint8_t> bytes, QlmFile& file, std::string& error);

// Reads the whole file. On failure `file` is left as it was and `error` says what was wrong.
bool ParseQlm(std::span<const uint8_t> bytes, QlmFile& file, std::string& error);

} // namespace world
