/*
 * Tests the pack format from both ends: packs made by the writer must load and give back their
 * contents, and packs assembled field by field probe what the loader accepts. MakePack supplies
 * well-formed packs, while RawPack writes single header and directory fields, so it can also
 * express broken ones. Both produce a byte vector that Load feeds to a CResourceFile. The loaded
 * tree gives only names, sizes and offsets, so EntryText goes back to the same vector for an
 * entry's contents.
 */
#include "files/respack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/respackwriter.h"
#include "support/qrffixture.h"

namespace {

using files::CResourceFile;
using files::MemoryPackSource;
using testsupport::MakePack;
using testsupport::RawPack;

// The source lives only for this call, and some callers pass a temporary vector, so the loaded
// tree must not depend on either afterwards.
bool Load(CResourceFile& pack, const std::vector<uint8_t>& bytes) {
    MemoryPackSource source(bytes.data(), bytes.size());
    return pack.Load(source);
}

// The plain bytes of an entry, unscrambled as the file manager does.
std::string EntryText(const CResourceFile& pack, const std::vector<uint8_t>& bytes, const files::CResourceEntry& e) {
    // The offset counts from the start of the whole pack, not from the end of the header. The
    // entry must come from a pack loaded from these same bytes, since the range is not checked
    // here.
    std::vector<uint8_t> data(bytes.begin() + e.dataOffset, bytes.begin() + e.dataOffset + e.Size());
    // Passing the absolute offset keeps the key in step with the entry's place in the file. Plain
    // packs take the same path with their default key.
    files::ScramblePackBytes(data.data(), data.size(), e.dataOffset, pack.Key());
    return std::string(data.begin(), data.end());
}

// A minimal valid tree: the root with no children.
RawPack EmptyPack(uint32_t id, uint8_t flag, uint8_t variant) {
    RawPack raw(id, flag, variant);
    raw.DirectoryHere().U16(0).Name("ROOT").U32(0);
    return raw;
}

TEST(PackKey, IsBuiltFromTheFourKeyBytesWithSumsModulo256) {
    // The low byte comes first, then each byte is added to its neighbour, with the last wrapping
    // round to the first: 1+2=3, 2+3=5, 3+4=7, 4+1=5.
    EXPECT_EQ(files::MakePackKey(0x04030201u), (files::PackKey{1, 2, 3, 4, 3, 5, 7, 5}));
    // Here the sums overflow a byte and keep the low eight bits: 0xC0+0x80 is 0x140, stored as
    // 0x40, and 0xFF+0xC0 is 0x1BF, stored as 0xBF.
    EXPECT_EQ(files::MakePackKey(0xFFFF80C0u), (files::PackKey{0xC0, 0x80, 0xFF, 0xFF, 0x40, 0x7F, 0xFE, 0xBF}));
}

TEST(PackKey, ScramblingFollowsTheAbsoluteFilePosition) {
    files::PackKey key = files::MakePackKey(0x12345678u);
    std::vector<uint8_t> whole(40, 0xAA);
    files::ScramblePackBytes(whole.data(), whole.size(), 21, key);
    // Scrambling a second time restores the bytes, but only if the key is lined up by file
    // position. Starts 3 and 17 are not multiples of the eight-byte key length, so a key restarted
    // at each buffer would leave wrong bytes.
    for (size_t start : {0u, 3u, 17u}) {
        std::vector<uint8_t> part(whole.begin() + start, whole.end());
        files::ScramblePackBytes(part.data(), part.size(), 21 + start, key);
        for (uint8_t b : part) {
            EXPECT_EQ(b, 0xAA) << "part from " << start;
        }
    }
}

TEST(PackHeader, ScrambleFlagAndVariantDecideWhetherEntriesAreScrambled) {
    struct Case {
        uint8_t flag;
        uint8_t variant;
        bool scrambled;
    } cases[] = {{0, 0, false}, {0, 1, false}, {0, 2, true}, {1, 0, true}, {1, 1, true}, {7, 9, true}};
    const uint32_t id = 0x0A0B0C0Du;
    for (const Case& c : cases) {
        CResourceFile pack;
        ASSERT_TRUE(Load(pack, EmptyPack(id, c.flag, c.variant).bytes));
        EXPECT_EQ(pack.Id(), id);
        // The id is kept in both cases, but a plain pack must report the default key rather than
        // one built from its id.
        EXPECT_EQ(pack.Key(), c.scrambled ? files::MakePackKey(id) : files::PackKey{})
            << "flag " << int(c.flag) << " variant " << int(c.variant);
    }
}

TEST(PackWriter, RoundTripsNestedFoldersPlainAndScrambled) {
    const testsupport::PackFiles content = {
        {"main.qsc", "puts hello"},
        {"textures/wall.dds", std::string(3000, 'w')},
        {"textures/sky/day.dds", "day"},
        {"empty.txt", ""},
    };
    for (bool scrambled : {false, true}) {
        std::vector<uint8_t> bytes = MakePack(content, files::PackWriteOptions{scrambled, 0x11223344u});
        CResourceFile pack;
        ASSERT_TRUE(Load(pack, bytes)) << pack.LastError();
        EXPECT_EQ(pack.Id(), 0x11223344u);
        EXPECT_EQ(pack.Header().IsScrambled(), scrambled);
        EXPECT_EQ(pack.Root()->name, "ROOT");
        for (const auto& [path, text] : content) {
            const files::CResourceEntry* entry = pack.FindEntry(path);
            ASSERT_NE(entry, nullptr) << path;
            EXPECT_EQ(EntryText(pack, bytes, *entry), text) << path;
        }
        const files::CResourceEntry* wall = pack.FindEntry("textures/wall.dds");
        // Reads the stored bytes without unscrambling. The round trip alone would also pass if the
        // writer ignored the option and stored everything plain.
        bool storedPlain = std::string(bytes.begin() + wall->dataOffset, bytes.begin() + wall->dataOffset + 3000) ==
                           std::string(3000, 'w');
        EXPECT_EQ(storedPlain, !scrambled);
    }
}

TEST(PackWriter, DerivesTheIdentityFromTheContents) {
    // The id is read after Build, once all files have been added. Equal input must give an equal
    // id, and a change in either the text or the path must change it.
    auto idOf = [](const testsupport::PackFiles& content) {
        files::ResourcePackWriter writer;
        for (const auto& [path, text] : content) {
            writer.AddFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        }
        std::vector<uint8_t> bytes;
        writer.Build(bytes);
        return writer.Id();
    };
    uint32_t a = idOf({{"a.txt", "one"}});
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, idOf({{"a.txt", "one"}}));
    EXPECT_NE(a, idOf({{"a.txt", "two"}}));
    EXPECT_NE(a, idOf({{"b.txt", "one"}}));
}

TEST(PackWriter, RefusesClashingAndOverlongPaths) {
    files::ResourcePackWriter writer;
    EXPECT_TRUE(writer.AddFile("a/b.txt", {}));
    EXPECT_FALSE(writer.AddFile("a/b.txt", {}));
    // "b.txt" is already a file, so it cannot also serve as a folder.
    EXPECT_FALSE(writer.AddFile("a/b.txt/c", {}));
    EXPECT_FALSE(writer.AddFile("a//c", {}));
    // A component may have at most 255 characters. The accepted name below also shows that refused
    // calls leave the writer usable.
    EXPECT_FALSE(writer.AddFile(std::string(256, 'n'), {}));
    EXPECT_TRUE(writer.AddFile(std::string(255, 'n'), {}));
}

// Loads one pack shared by the lookup tests, with names chosen to collide: "abx.qsc" and
// "amission03.qsc" end with other files' names, "dir.qsc" is a folder that looks like a file, and
// "Caps.txt" keeps its capitals. The bytes stay as a member because EntryText reads contents from
// them.
class PackLookup : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = MakePack({{"textures/a.dds", "A"},
                          {"main.qsc", "M"},
                          {"Caps.txt", "C"},
                          {"levels/abx.qsc", "abx"},
                          {"levels/x.qsc", "x"},
                          {"levels/amission03.qsc", "amission"},
                          {"levels/mission03.qsc", "mission"},
                          {"levels/dir.qsc/inner", "i"},
                          {"only/amission03.qsc", "a"}});
        ASSERT_TRUE(Load(pack, bytes));
    }
    // Gives a miss a printable name, so tables can list hits and misses in one column.
    std::string Found(const files::CResourceNode* node) { return node == nullptr ? "<none>" : node->name; }

    std::vector<uint8_t> bytes;
    CResourceFile pack;
};

TEST_F(PackLookup, FindEntryLowerCasesComponentsAndFoldsRunsOfOneSeparator) {
    struct Case {
        const char* path;
        const char* found;
    } cases[] = {
        {"textures/a.dds", "A"},
        {"Textures\\A.DDS", "A"},
        {"textures//a.dds", "A"},
        {"textures\\\\a.dds", "A"},
        {"textures/\\a.dds", nullptr},
        {"/textures/a.dds", nullptr},
        {"textures", nullptr},
        {"main.qsc/x", nullptr},
        {"Caps.txt", nullptr},
        {"textures/a.dds/", nullptr},
        {"", nullptr},
        {"missing/a.dds", nullptr},
    };
    for (const Case& c : cases) {
        const files::CResourceEntry* entry = pack.FindEntry(c.path);
        if (c.found == nullptr) {
            EXPECT_EQ(entry, nullptr) << c.path;
        } else {
            ASSERT_NE(entry, nullptr) << c.path;
            EXPECT_EQ(EntryText(pack, bytes, *entry), c.found) << c.path;
        }
    }
}

TEST_F(PackLookup, FindDirectoryIgnoresLeadingSeparators) {
    const files::CResourceDir* textures = pack.FindDirectory(pack.Root(), "textures");
    ASSERT_NE(textures, nullptr);
    // A leading separator is accepted here, unlike in FindEntry, and so is a trailing one. An
    // empty path gives back the starting folder.
    EXPECT_EQ(pack.FindDirectory(pack.Root(), "/TEXTURES/"), textures);
    EXPECT_EQ(pack.FindDirectory(pack.Root(), ""), pack.Root());
    EXPECT_EQ(pack.FindDirectory(pack.Root(), "main.qsc"), nullptr);
    EXPECT_EQ(pack.FindDirectory(pack.Root(), "nothing"), nullptr);
}

TEST_F(PackLookup, FindFileTakesTheFirstNameInOrderThatMatchesThePattern) {
    struct Case {
        const char* pattern;
        bool filesOnly;
        const char* found;
    } cases[] = {
        // Without a star every name ending with the pattern matches: the first in name order wins.
        {"levels/x.qsc", true, "abx.qsc"},
        {"levels/mission03.qsc", true, "amission03.qsc"},
        {"only/mission03.qsc", true, "amission03.qsc"},
        {"levels/mission03", true, "<none>"},
        {"levels/abx*", true, "abx.qsc"},
        {"levels/*.qsc", false, "abx.qsc"},
        {"levels/a*03.qsc", true, "amission03.qsc"},
        {"levels/*ss*03*", true, "amission03.qsc"},
        {"levels/d*", false, "dir.qsc"},
        {"levels/d*", true, "<none>"},
        {"levels/*r.qsc", false, "dir.qsc"},
        {"levels/*r.qsc", true, "<none>"}, // files only, also when the pattern begins with a star
        {"levels/X.QSC", true, "<none>"},  // names compare as stored
        {"LEVELS/x.qsc", true, "abx.qsc"}, // the folder part is looked up like a path
        {"nothing/*", false, "<none>"},
        {"*", false, "Caps.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Found(pack.FindFile(c.pattern, nullptr, c.filesOnly)), c.found) << c.pattern;
    }
    const files::CResourceDir* levels = pack.FindDirectory(pack.Root(), "levels");
    // With a folder given, the pattern is matched inside it, so no folder part is needed.
    EXPECT_EQ(Found(pack.FindFile("m*", levels, true)), "mission03.qsc");
}

TEST(ResourceDir, KeepsTheFirstOfTwoChildrenWithTheSameName) {
    RawPack raw(0, 0, 0);
    raw.Text("firstsecond");
    raw.DirectoryHere().U16(0).Name("ROOT").U32(2);
    // A file record holds its kind, name, size and offset. The header takes 21 bytes, so "first"
    // occupies 21 to 25 and "second" begins at 26.
    raw.U16(1).Name("a").U32(5).U32(21);
    raw.U16(1).Name("a").U32(6).U32(26);
    CResourceFile pack;
    ASSERT_TRUE(Load(pack, raw.bytes));
    const files::CResourceEntry* entry = pack.FindEntry("a");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(EntryText(pack, raw.bytes, *entry), "first");
    // Two records were declared, yet the duplicate leaves no second child behind.
    EXPECT_EQ(pack.Root()->children.size(), 1u);
}

// Builds a chain of single-child folders below the root, with the innermost one empty. Depth
// counts the folders under the root and must be at least 1, because the root always declares one
// child.
RawPack NestedDirectories(int depth) {
    RawPack raw(0, 0, 0);
    raw.DirectoryHere().U16(0).Name("ROOT").U32(1);
    for (int i = 0; i < depth; ++i) {
        raw.U16(0).Name("d").U32(i + 1 < depth ? 1 : 0);
    }
    return raw;
}

TEST(LoadPack, AcceptsTheDeepestAllowedTree) {
    CResourceFile pack;
    EXPECT_TRUE(Load(pack, NestedDirectories(files::kPackMaxDepth).bytes)) << pack.LastError();
}

// Each case pairs a broken pack with a word its error must contain, so a pack refused for some
// other reason still fails the test. Most cases break one field of an otherwise well-formed pack.
TEST(LoadPack, RefusesBrokenPacksWhole) {
    const std::vector<uint8_t> good = MakePack({{"a/b.txt", "bee"}, {"c.txt", "sea"}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases;
    // One byte short of the 21-byte header.
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 20), "header"});
    cases.push_back({"empty file", {}, "header"});
    {
        RawPack raw = EmptyPack(0, 0, 0);
        cases.push_back({"wrong version", raw.SetVersion('V').bytes, "wrong version"});
    }
    {
        RawPack raw = EmptyPack(0, 0, 0);
        raw.SetDirectoryOffset(raw.Size() + 10);
        cases.push_back({"directory offset past the end", raw.bytes, "directory offset"});
    }
    {
        RawPack raw = EmptyPack(0, 0, 0);
        cases.push_back({"directory inside the header", raw.SetDirectoryOffset(5).bytes, "directory offset"});
    }
    // The directory is stored last, so dropping the final byte cuts into its last record.
    cases.push_back({"truncated directory", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"});
    {
        RawPack raw(0, 0, 0);
        raw.DirectoryHere().U16(1).Name("ROOT").U32(0);
        cases.push_back({"root not a directory", raw.bytes, "root"});
    }
    {
        RawPack raw(0, 0, 0);
        raw.DirectoryHere().U16(0).Name("ROOT").U32(1).U16(7).Name("x").U32(0);
        cases.push_back({"unknown kind", raw.bytes, "kind"});
    }
    {
        RawPack raw(0, 0, 0);
        raw.Text("data");
        // The offset alone lies far beyond the pack, even though the size of 4 matches the data.
        raw.DirectoryHere().U16(0).Name("ROOT").U32(1).U16(1).Name("a").U32(4).U32(0xFFFFFFF0u);
        cases.push_back({"entry offset past the end", raw.bytes, "outside"});
    }
    {
        RawPack raw(0, 0, 0);
        raw.Text("data");
        // The offset is valid, but adding the size in 32 bits would wrap to 20 and look as if it
        // were inside the pack. The bounds check must not overflow.
        raw.DirectoryHere().U16(0).Name("ROOT").U32(1).U16(1).Name("a").U32(0xFFFFFFFFu).U32(21);
        cases.push_back({"entry size past the end", raw.bytes, "outside"});
    }
    {
        RawPack raw(0, 0, 0);
        // No records follow, so the count itself must be refused, before it is used to reserve
        // memory or drive a loop.
        raw.DirectoryHere().U16(0).Name("ROOT").U32(0xFFFFFFFFu);
        cases.push_back({"huge child count", raw.bytes, "child count"});
    }
    {
        RawPack raw(0, 0, 0);
        raw.DirectoryHere().U16(0).Name("ROOT").U32(1).U16(0).Name("d").U32(0x40000000u).U16(1);
        cases.push_back({"huge nested child count", raw.bytes, "child count"});
    }
    {
        RawPack raw(0, 0, 0);
        raw.DirectoryHere().U16(0).Name("ROOT").U32(1).U16(1).Name(std::string(300, 'n')).U32(0).U32(21);
        cases.push_back({"name too long", raw.bytes, "name too long"});
    }
    {
        RawPack raw(0, 0, 0);
        // The name claims 200 bytes, a permitted length, but only 5 follow.
        raw.DirectoryHere().U16(0).U16(200).Text("short");
        cases.push_back({"name past the end", raw.bytes, "truncated"});
    }
    cases.push_back({"deep recursion", NestedDirectories(files::kPackMaxDepth + 1).bytes, "too deep"});
    // Far past the limit, so the loader must stop at its depth check instead of descending until
    // the stack runs out.
    cases.push_back({"very deep recursion", NestedDirectories(100000).bytes, "too deep"});
    {
        // Many empty-named files: each is a valid record, but together they exceed what a pack may hold.
        RawPack raw(0, 0, 0);
        raw.DirectoryHere().U16(0).Name("ROOT").U32(files::kPackMaxNodes + 1);
        // The loop includes its upper bound and so writes kPackMaxNodes + 1 records, matching the
        // declared count. The pack is therefore refused for its total, not for a short directory.
        for (uint32_t i = 0; i <= files::kPackMaxNodes; ++i) {
            raw.U16(1).U16(0).U32(0).U32(21);
        }
        cases.push_back({"too many entries", raw.bytes, "too many"});
    }

    for (const Case& c : cases) {
        CResourceFile pack;
        EXPECT_FALSE(Load(pack, c.bytes)) << c.what;
        EXPECT_NE(pack.LastError().find(c.error), std::string::npos) << c.what << ": " << pack.LastError();
        // Searching backwards from position 0 can match only there, so this checks that the
        // message starts with the prefix.
        EXPECT_EQ(pack.LastError().rfind("ERROR: CResourceFile::Load(): ", 0), 0u) << c.what;
        EXPECT_FALSE(pack.IsLoaded()) << c.what;
        EXPECT_EQ(pack.Key(), files::PackKey{}) << c.what;
        // The good pack does contain "c.txt", so a loader that kept the part of a truncated tree
        // it had already read could still find it. A failed load must leave nothing to look up.
        EXPECT_EQ(pack.FindEntry("c.txt"), nullptr) << c.what;
    }
}

} // namespace
