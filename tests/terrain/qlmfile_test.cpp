// The QLM reader: what a good file gives, every way a file from a downloaded pack can be refused without reading
// past its bytes, and what a file that fails after its grids leaves read.
#include "terrain/qlmfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "support/qlmwriter.h"

namespace {

using testsupport::QlmFromWords;
using testsupport::QlmWord;
using testsupport::QlmWriterMap;

// 2 x 1 tiles, heights i + k.
QlmWriterMap Good() {
    // The lambda gets vertex coordinates counted over the whole map, so tile 1 starts at i = 16
    // and the two tiles share the values along that line.
    QlmWriterMap m =
        QlmFromWords(2, 1, 64, 2, [](int i, int k) { return QlmWord(static_cast<uint32_t>(i + k), 1, 2); });
    m.colourMap = "maps/colour";
    m.atlas = "maps/atlas";
    // Pointing one normal down gives entry 3 a packed value unlike that of an upward normal, so
    // later tests can tell whether the normals were read.
    m.normals[3] = {0.0f, -1.0f, 0.0f};
    return m;
}

bool Parse(const std::vector<uint8_t>& bytes, world::QlmFile& file, std::string& error) {
    return world::ParseQlm(bytes, file, error);
}

TEST(QlmFile, ReadsEveryFieldOfAGoodFile) {
    world::QlmFile file;
    std::string error;
    std::vector<uint8_t> bytes = testsupport::WriteQlm(Good());
    bytes.insert(bytes.end(), {1, 2, 3}); // nothing after the TEX chunk is read
    ASSERT_TRUE(Parse(bytes, file, error)) << error;
    const world::TerrainMap& map = file.map;
    EXPECT_EQ(map.tilesX, 2);
    EXPECT_EQ(map.tilesZ, 1);
    EXPECT_EQ(map.cellsX, 32);
    EXPECT_EQ(map.cellsZ, 16);
    EXPECT_EQ(map.cellSize, 64.0f);
    EXPECT_EQ(map.heightScale, 2.0f);
    // Lows and highs are raw steps, not multiplied by the height scale of 2: tile 0 runs from 0 +
    // 0 to 16 + 16, tile 1 from 16 + 0 to 32 + 16.
    EXPECT_EQ(map.lowHeights, (std::vector<uint16_t>{0, 16}));
    EXPECT_EQ(map.highHeights, (std::vector<uint16_t>{32, 48}));
    // Starts count words, not bytes: a grid is 17 x 17 = 289 words, as each tile also stores its
    // far edge.
    EXPECT_EQ(map.gridStart, (std::vector<int32_t>{0, 289}));
    ASSERT_EQ(map.gridBlock.size(), 578u);
    EXPECT_EQ(map.gridBlock[289 + 17 + 1], QlmWord(18, 1, 2)); // tile 1, vertex (17, 1)
    EXPECT_EQ(map.normals[3].y, -1.0f);
    // A zero component packs to 127 (0x7F), half of 255 truncated, and the negative y is clamped
    // to 0.
    EXPECT_EQ(map.packedNormals[3], 0x7F007Fu);
    EXPECT_EQ(map.packedNormals[0], 0x7FFF7Fu);
    EXPECT_EQ(file.colourMapName, "maps/colour");
    EXPECT_EQ(file.atlasName, "maps/atlas");
    // Parsing leaves the trees unbuilt; they take a separate call to BuildHeightQuadtrees.
    EXPECT_TRUE(map.heightTrees.empty());
}

TEST(QlmFile, TilesMayShareAGridAndHaveNone) {
    QlmWriterMap m = Good();
    // Offsets in the file are in bytes: 289 words of 4 bytes make 1156, so tile 0 takes the second
    // grid, while -1 marks a tile without one.
    m.offsets = {1156, -1};
    world::QlmFile file;
    std::string error;
    ASSERT_TRUE(Parse(testsupport::WriteQlm(m), file, error)) << error;
    EXPECT_EQ(file.map.TileGrid(0), file.map.gridBlock.data() + 289);
    EXPECT_EQ(file.map.TileGrid(1), nullptr);
}

TEST(QlmFile, TheVersionMustBeAtLeast512) {
    QlmWriterMap m = Good();
    world::QlmFile file;
    std::string error;
    m.version = 511;
    EXPECT_FALSE(Parse(testsupport::WriteQlm(m), file, error));
    m.version = 512;
    EXPECT_TRUE(Parse(testsupport::WriteQlm(m), file, error)) << error;
}

TEST(QlmFile, EveryShortenedFileIsRefused) {
    // Nothing is appended here, unlike in the good-file test: with spare bytes at the end the
    // longest cuts would still parse.
    const std::vector<uint8_t> whole = testsupport::WriteQlm(Good());
    for (size_t size = 0; size < whole.size(); ++size) {
        world::QlmFile file;
        file.colourMapName = "before";
        std::string error;
        // The cut gets a vector of its own, so a read past its end can't land unnoticed on the
        // rest of the whole file.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_FALSE(Parse(cut, file, error)) << size;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(file.colourMapName, "before") << size; // a refused file changes nothing
        EXPECT_EQ(file.map.tilesX, 0);
    }
}

TEST(QlmFile, RefusesWhatCouldReadOutsideTheFile) {
    const struct {
        // This text is also the key looked up in the two sets below. A case found in neither is
        // expected to be Refused, so renaming one means changing both places.
        const char* what;
        std::function<void(QlmWriterMap&)> spoil;
    } cases[] = {
        {"magic", [](QlmWriterMap& m) { m.magic = "QLMX"; }},
        {"MAP tag", [](QlmWriterMap& m) { m.mapTag = "MAP_"; }},
        {"NRML tag", [](QlmWriterMap& m) { m.normalTag = "NRMX"; }},
        {"TEX tag", [](QlmWriterMap& m) { m.texTag = "TXT "; }},
        {"tiles beyond the limit", [](QlmWriterMap& m) { m.tilesX = 4097; }},
        {"tile product that wraps", [](QlmWriterMap& m) { m.tilesX = m.tilesZ = 0x10000; }},
        {"more tiles than tables", [](QlmWriterMap& m) { m.tilesZ = 3; }},
        {"cell size 0", [](QlmWriterMap& m) { m.cellSize = 0; }},
        {"height scale 0", [](QlmWriterMap& m) { m.heightScale = 0; }},
        {"grid count beyond the file", [](QlmWriterMap& m) { m.gridCount = 3; }},
        {"grid count that wraps", [](QlmWriterMap& m) { m.gridCount = 0xFFFFFFF0u; }},
        {"offset past the block", [](QlmWriterMap& m) { m.offsets[1] = 2312; }},
        {"offset leaving no whole grid", [](QlmWriterMap& m) { m.offsets[1] = 1160; }},
        {"offset between words", [](QlmWriterMap& m) { m.offsets[1] = 2; }},
        {"negative offset", [](QlmWriterMap& m) { m.offsets[0] = -2; }},
        {"largest negative offset", [](QlmWriterMap& m) { m.offsets[0] = INT32_MIN; }},
        {"offset into a block of no grids",
         [](QlmWriterMap& m) {
             // With no grids even offset 0 has no 289 words behind it, so only -1 would be valid.
             m.grids.clear();
             m.offsets = {0, -1};
         }},
        {"normal not a number", [](QlmWriterMap& m) { m.normals[200][1] = NAN; }},
        {"infinite normal", [](QlmWriterMap& m) { m.normals[0][2] = INFINITY; }},
        {"chunk size below 4", [](QlmWriterMap& m) { m.texSize = 3; }},
        {"chunk size beyond the file", [](QlmWriterMap& m) { m.texSize = 1000; }},
        {"chunk size that wraps", [](QlmWriterMap& m) { m.texSize = 0xFFFFFFFFu - 1; }},
        {"one name only",
         [](QlmWriterMap& m) {
             m.useRawNames = true;
             // The length is passed because a plain literal would stop at the NUL. The 12 bytes
             // hold one NUL, after the first name, so the second never ends.
             m.rawNames = std::string("colour\0atlas", 12);
         }},
        {"no NUL at all",
         [](QlmWriterMap& m) {
             m.useRawNames = true;
             m.rawNames = "colour";
         }},
        {"second NUL beyond the chunk",
         [](QlmWriterMap& m) {
             m.useRawNames = true;
             m.rawNames = std::string("a\0b\0", 4);
             // The size counts its own 4 bytes, so 7 leaves 3 for the names: a, NUL, b. With 8 the
             // same bytes would hold both names.
             m.texSize = 7; // the chunk ends before the second NUL, which follows in the file
         }},
    };
    // The failures after the grids: in the normals (also where one grid too many took the place of the NRML tag),
    // and in the texture names.
    const std::set<std::string> gridsOnly = {"NRML tag", "normal not a number", "infinite normal",
                                             "grid count beyond the file"};
    const std::set<std::string> gridsAndNormals = {
        "TEX tag",       "chunk size below 4", "chunk size beyond the file", "chunk size that wraps",
        "one name only", "no NUL at all",      "second NUL beyond the chunk"};
    for (const auto& c : cases) {
        // Each case spoils a fresh map, so its outcome can't come from an earlier case.
        QlmWriterMap m = Good();
        c.spoil(m);
        world::QlmFile file;
        std::string error;
        // ParseQlm is all or nothing: it fails even where ReadQlm below keeps the grids or the
        // normals.
        EXPECT_FALSE(Parse(testsupport::WriteQlm(m), file, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // Chunk by chunk: a failure after the grids leaves what read good before it.
        const world::QlmRead expected = gridsOnly.contains(c.what)         ? world::QlmRead::GridsOnly
                                        : gridsAndNormals.contains(c.what) ? world::QlmRead::GridsAndNormals
                                                                           : world::QlmRead::Refused;
        world::QlmFile read;
        // The marker tells an untouched file, which keeps it, from one that was filled in part,
        // where the name becomes empty.
        read.colourMapName = "before";
        EXPECT_EQ(world::ReadQlm(testsupport::WriteQlm(m), read, error), expected) << c.what;
        if (expected == world::QlmRead::Refused) {
            EXPECT_EQ(read.colourMapName, "before") << c.what;
            continue;
        }
        EXPECT_EQ(read.map.tilesX, 2) << c.what;
        EXPECT_EQ(read.map.gridStart, (std::vector<int32_t>{0, 289})) << c.what;
        // Normals count only as a whole: the bad entry 200 comes after entry 3, yet entry 3 must
        // still be 0.
        EXPECT_EQ(read.map.packedNormals[3], expected == world::QlmRead::GridsAndNormals ? 0x7F007Fu : 0u) << c.what;
        // Names are also kept only as a pair: in the case with one name the first is complete, but
        // it is dropped too.
        EXPECT_EQ(read.colourMapName, "") << c.what;
    }
}

TEST(QlmFile, EmptyNamesAndAnEmptyMapAreAccepted) {
    QlmWriterMap m;
    world::QlmFile file;
    std::string error;
    ASSERT_TRUE(Parse(testsupport::WriteQlm(m), file, error)) << error;
    EXPECT_EQ(file.map.TileCount(), 0);
    EXPECT_EQ(file.colourMapName, "");
    EXPECT_EQ(file.atlasName, "");
    // With no tiles every position is outside the map, so the height is 0 and no grid is needed.
    EXPECT_EQ(file.map.GetHeight({0, 0, 0}), 0.0f);
}

} // namespace
