/*
 * Turns the bytes of a QLM file into a TerrainMap and two texture names, going through the chunks
 * once in file order. ReadQlm fills a local QlmFile and gives it to the caller in one of three
 * ways: not at all while the header or MAP chunk can still fail, through Partly once the grids are
 * good, or whole at the end. The order of the reads is the file format itself, so moving one
 * shifts all that follow. ParseQlm is the all-or-nothing form built on it.
 */
#include "terrain/qlmfile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/common/bytereader.h"

namespace world {

namespace {

// count little-endian u32 words, copied at once where the machine's order is the file's.
bool ReadWords(platform::ByteReader& in, uint64_t count, std::vector<uint32_t>& out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::span<const uint8_t> bytes;
        // Fits comes first so that count * 4 cannot wrap and the vector is not sized for more
        // words than the input holds.
        if (!in.Fits(count, 4) || !in.Bytes(count * 4, bytes))
            return false;
        out.resize(static_cast<size_t>(count));
        // An empty vector may give a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (count != 0)
            std::memcpy(out.data(), bytes.data(), bytes.size());
        return true;
    } else {
        return in.Array(count, out);
    }
}

QlmRead Refuse(std::string& error, QlmRead read, const char* text) {
    error = text;
    return read;
}

// A file whose grids read good and a later chunk did not: the map as far as it read (a palette read in part is none),
// without the texture names.
QlmRead Partly(QlmFile& file, QlmFile& read, std::string& error, QlmRead stage, const char* text) {
    if (stage == QlmRead::GridsOnly) {
        read.map.normals = {};
        read.map.packedNormals = {};
    }
    file.map = std::move(read.map);
    file.colourMapName.clear();
    file.atlasName.clear();
    return Refuse(error, stage, text);
}

} // namespace

QlmRead ReadQlm(std::span<const uint8_t> bytes, QlmFile& file, std::string& error) {
    platform::ByteReader in(bytes);
    uint32_t unread = 0, version = 0;
    if (!in.Tag("QLM "))
        return Refuse(error, QlmRead::Refused, "not a QLM file (magic)");
    if (!in.U32(unread) || !in.U32(version) || !in.U32(unread))
        return Refuse(error, QlmRead::Refused, "the header is cut short");
    if (version < QlmMinimumVersion)
        return Refuse(error, QlmRead::Refused, "the version is below 512");
    if (!in.Tag("MAP "))
        return Refuse(error, QlmRead::Refused, "no MAP chunk");
    uint32_t tilesX = 0, tilesZ = 0, cellSize = 0, heightScale = 0;
    if (!in.Skip(12) || !in.U32(tilesX) || !in.U32(tilesZ) || !in.Skip(8) || !in.U32(cellSize) || !in.U32(heightScale))
        return Refuse(error, QlmRead::Refused, "the MAP chunk is cut short");
    if (tilesX > MaxTilesPerSide || tilesZ > MaxTilesPerSide)
        return Refuse(error, QlmRead::Refused, "too many tiles");
    if (cellSize == 0 || heightScale == 0)
        return Refuse(error, QlmRead::Refused, "a cell size or height scale of 0");

    QlmFile read;
    TerrainMap& map = read.map;
    map.tilesX = static_cast<int32_t>(tilesX);
    map.tilesZ = static_cast<int32_t>(tilesZ);
    map.cellsX = TileCells * map.tilesX;
    map.cellsZ = TileCells * map.tilesZ;
    map.cellSize = static_cast<float>(cellSize);
    map.heightScale = static_cast<float>(heightScale);
    const uint64_t tiles = static_cast<uint64_t>(tilesX) * tilesZ;
    std::vector<int32_t> offsets;
    uint32_t gridCount = 0;
    if (!in.Array(tiles, map.lowHeights) || !in.Array(tiles, map.highHeights) || !in.Array(tiles, offsets) ||
        !in.U32(gridCount))
        return Refuse(error, QlmRead::Refused, "the tile tables are cut short");
    if (!in.Fits(gridCount, GridBytes) || !ReadWords(in, static_cast<uint64_t>(gridCount) * GridWords, map.gridBlock))
        return Refuse(error, QlmRead::Refused, "the grid block is cut short");
    map.gridStart.resize(offsets.size());
    const uint64_t blockBytes = static_cast<uint64_t>(gridCount) * GridBytes;
    for (size_t t = 0; t < offsets.size(); ++t) {
        const int32_t offset = offsets[t];
        if (offset == -1) {
            // The negative start stays as the mark of a tile without a grid, which TileGrid
            // answers with null.
            map.gridStart[t] = -1;
            continue;
        }
        // Offsets count bytes, gridStart counts words: with two grids of 1156 bytes, offset 1156
        // passes, as 1156 + 1156 = 2312, and becomes word 289, while 1160 is refused. Nothing asks
        // for a multiple of the grid size or for distinct offsets, so tiles may share words.
        if (offset < 0 || offset % 4 != 0 || static_cast<uint64_t>(offset) + GridBytes > blockBytes)
            return Refuse(error, QlmRead::Refused, "a grid offset lies outside the grid block");
        map.gridStart[t] = offset / 4;
    }

    if (!in.Tag("NRML"))
        return Partly(file, read, error, QlmRead::GridsOnly, "no NRML chunk");
    // All 256 normals, 3072 bytes, are checked for at once, so the reads in the loop need no test.
    if (!in.Skip(8) || !in.Fits(map.normals.size(), 12))
        return Partly(file, read, error, QlmRead::GridsOnly, "the NRML chunk is cut short");
    for (size_t n = 0; n < map.normals.size(); ++n) {
        math::Vec3& v = map.normals[n];
        in.F32(v.x);
        in.F32(v.y);
        in.F32(v.z);
        // The value already sits in the palette when it is tested; Partly empties the palette
        // again on failure.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return Partly(file, read, error, QlmRead::GridsOnly, "a normal is not a finite number");
        map.packedNormals[n] = PackNormal(v);
    }

    uint32_t size = 0;
    if (!in.Tag("TEX "))
        return Partly(file, read, error, QlmRead::GridsAndNormals, "no TEX chunk");
    std::span<const uint8_t> names;
    // The test for a size below 4 has to come before size - 4, which would otherwise wrap to a
    // huge unsigned length.
    if (!in.U32(size) || !in.Skip(4) || size < 4 || !in.Bytes(size - 4, names))
        return Partly(file, read, error, QlmRead::GridsAndNormals, "the TEX chunk is cut short");
    // A reader over this chunk alone keeps a name without its NUL from running on into the bytes
    // that follow.
    platform::ByteReader text(names);
    if (!text.CString(read.colourMapName, names.size()) || !text.CString(read.atlasName, text.Left()))
        return Partly(file, read, error, QlmRead::GridsAndNormals, "the texture names are not NUL-terminated");

    file = std::move(read);
    error.clear();
    return QlmRead::Whole;
}

bool ParseQlm(std::span<const uint8_t> bytes, QlmFile& file, std::string& error) {
    // ReadQlm also hands over partly read files, so it gets a local one here and the caller's
    // changes only after Whole.
    QlmFile read;
    if (ReadQlm(bytes, read, error) != QlmRead::Whole)
        return false;
    file = std::move(read);
    return true;
}

} // namespace world
