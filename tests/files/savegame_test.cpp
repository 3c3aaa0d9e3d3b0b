/*
 * Drives the file manager's savegame calls against a temporary folder on disk: numbering, writing,
 * reading, listing and deleting profiles. GoogleTest builds a new fixture for each test, so no
 * test sees another's folders. A test writes a block through the manager, then looks at the result
 * twice, through the manager and directly through the temporary folder, so a mistake shared by
 * writing and reading cannot hide. Full disks, failing renames and creation times come from
 * switches on the file system object that the manager is given.
 */
#include "files/savegame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/filemgr.h"
#include "files/optionsblock.h"
#include "platform/common/bytereader.h"
#include "support/fakefilesystem.h"
#include "support/tempdir.h"

namespace {

using files::CFileManager;
using Options = files::OptionsBlock;

// An options block as the menu makes one: version, progress fields and the profile name.
struct Block {
    // Zero-filled, so a field a test does not set reads as 0; the listing test relies on this for
    // its zero columns.
    uint8_t bytes[Options::Size] = {};

    // The offset counts bytes and is not checked: four bytes from it must lie inside the block.
    // Returning the block lets calls be chained.
    Block& U32(size_t offset, uint32_t value) {
        platform::StoreLittle(bytes + offset, value);
        return *this;
    }
    // Variables are two bytes wide, so index 110 lands 220 bytes past GameVars. The index is not
    // checked either.
    Block& GameVar(int index, int16_t value) {
        platform::StoreLittle(bytes + Options::GameVars + 2 * static_cast<size_t>(index), value);
        return *this;
    }
    // The extra byte copies the terminating zero, which ends the name even when a longer one was
    // there before.
    Block& Name(const std::string& name) {
        std::memcpy(bytes + Options::ProfileName, name.c_str(), name.size() + 1);
        return *this;
    }
    Block() { U32(0, Options::ValidVersion); }
};

class SavegameTest : public ::testing::Test {
protected:
    SavegameTest() {
        mgr.SetWorkingDirectory(root.Path());
        mgr.SetFileSystem(&fs);
    }

    int Write(const std::string& name, const Block& block) {
        return mgr.WriteSavegame(name, block.bytes, Options::Size);
    }

    // Members are destroyed in reverse order, so the manager goes before the file system it was
    // given a pointer to, and the folder goes last. Keep mgr below the other two.
    testsupport::TempDir root;
    testsupport::TestFileSystem fs;
    CFileManager mgr;
};

TEST_F(SavegameTest, AFirstProfileGetsFolder101WithItsBlockAndAnInputFolder) {
    EXPECT_EQ(mgr.GetNextSavegameNumber(), 101u);
    Block block;
    block.Name("Alpha").U32(Options::FreeMissions, 3);
    ASSERT_EQ(Write("101", block), files::kSavegameOk);
    // The explicit length matters: the block is full of zero bytes, and a string built without it
    // would stop at the first one. The comparison also pins the file size to 2048 bytes.
    EXPECT_EQ(root.Read("savegames/101/101.sav"), std::string(reinterpret_cast<char*>(block.bytes), 2048));
    EXPECT_TRUE(std::filesystem::is_directory(root / "savegames/101/input"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "savegames/101/input"));
    EXPECT_FALSE(root.Exists("savegames/101/101.sav.tmp"));

    Options back;
    ASSERT_EQ(mgr.ReadSavegame(back.Data(), Options::Size, "101"), files::kSavegameOk);
    EXPECT_EQ(std::memcmp(back.Data(), block.bytes, Options::Size), 0);
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(mgr.GetNextSavegameNumber(), 102u);
}

TEST_F(SavegameTest, TheNextNumberIsTheFirstFolderWithoutASaveFile) {
    root.Write("savegames/101/101.sav", "x");
    root.Write("savegames/102/102.sav", "x");
    root.Write("savegames/104/104.sav", "x");
    EXPECT_EQ(mgr.GetNextSavegameNumber(), 103u);
    root.Write("savegames/103/input/keys.cfg", "x"); // a folder without a save file is free
    EXPECT_EQ(mgr.GetNextSavegameNumber(), 103u);
    root.Write("savegames/103/5.sav", "x"); // a stray name never hands out a number that is taken
    // The stray file makes 103 count as taken, and 104 already is, so the search moves on to 105.
    EXPECT_EQ(mgr.GetNextSavegameNumber(), 105u);
}

TEST_F(SavegameTest, SavingAgainReplacesTheProfileWhole) {
    Block first;
    first.Name("First");
    Block second;
    second.Name("Second");
    ASSERT_EQ(Write("101", first), files::kSavegameOk);
    ASSERT_EQ(Write("101", second), files::kSavegameOk);
    uint8_t back[Options::Size];
    ASSERT_EQ(mgr.ReadSavegame(back, sizeof back, "101"), files::kSavegameOk);
    EXPECT_STREQ(reinterpret_cast<char*>(back + Options::ProfileName), "Second");
}

TEST_F(SavegameTest, AFailedSaveLeavesTheOldProfileIntact) {
    Block old;
    old.Name("Old");
    ASSERT_EQ(Write("101", old), files::kSavegameOk);
    const std::string before = root.Read("savegames/101/101.sav");
    Block fresh;
    fresh.Name("New");

    // 100 bytes is less than the 2048 of a block, so the write starts but cannot finish.
    fs.writeBudget = 100; // the disk fills up half-way
    EXPECT_EQ(Write("101", fresh), files::kSavegameShortWrite);
    EXPECT_EQ(root.Read("savegames/101/101.sav"), before);
    EXPECT_FALSE(root.Exists("savegames/101/101.sav.tmp"));

    // Lifts the limit again; otherwise the save would fail while writing and never get as far as
    // the rename.
    fs.writeBudget = -1;
    fs.failRename = true;
    EXPECT_EQ(Write("101", fresh), files::kSavegameNoFile);
    EXPECT_EQ(root.Read("savegames/101/101.sav"), before);
    EXPECT_FALSE(root.Exists("savegames/101/101.sav.tmp"));
}

TEST_F(SavegameTest, ReadingReportsMissingAndShortFiles) {
    uint8_t block[Options::Size] = {};
    EXPECT_EQ(mgr.ReadSavegame(block, sizeof block, "101"), files::kSavegameNoFile);
    root.Write("savegames/101/101.sav", "0123456789");
    EXPECT_EQ(mgr.ReadSavegame(block, sizeof block, "101"), files::kSavegameShortRead);
    // A short read still leaves the bytes it got in the caller's buffer, so a failed read does not
    // mean an untouched buffer.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 10), "0123456789");
}

TEST_F(SavegameTest, ProfileFolderNamesMustBeDecimalNumbers) {
    // The accepted form is one to nine digits that are not all zero: 999999999 passes, while the
    // ten digits of 1234567890 and "000" do not.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"101", true}, {"7", true},     {"999999999", true},   {"0", false},    {"000", false},
                 {"", false},   {"-5", false},   {" 101", false},       {"101a", false}, {"1234567890", false},
                 {"..", false}, {"../x", false}, {"101/../102", false}, {"/tmp", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(files::IsProfileFolderName(c.name), c.valid) << c.name;
    }
    Block block;
    uint8_t back[Options::Size];
    for (const char* name : {"../escape", "abc", "101/../../escape", "/tmp/escape"}) {
        EXPECT_EQ(Write(name, block), files::kSavegameNoFile) << name;
        EXPECT_EQ(mgr.ReadSavegame(back, sizeof back, name), files::kSavegameNoFile) << name;
        // Deleting answers true even for a refused name, so its result does not prove that
        // something was removed.
        EXPECT_TRUE(mgr.DeleteSavegame(name));
    }
    // Taken from the savegames folder, both "../escape" and "101/../../escape" would end up here.
    EXPECT_FALSE(root.Exists("escape"));
    EXPECT_FALSE(root.Exists("savegames/abc"));
}

TEST_F(SavegameTest, TheListHoldsNumberedFoldersOldestFirst) {
    Block block;
    ASSERT_EQ(Write("101", block), files::kSavegameOk);
    ASSERT_EQ(Write("102", block), files::kSavegameOk);
    ASSERT_EQ(Write("103", block), files::kSavegameOk);
    root.MakeDir("savegames/abc");
    root.MakeDir("savegames/0");
    root.Write("savegames/105", "a file, not a folder");
    // The times run against the numbers, so sorting by name would fail: 100, 200, 300 gives 102,
    // 103, 101.
    fs.creationTimes = {{"101", 300}, {"102", 100}, {"103", 200}};

    ASSERT_TRUE(mgr.BuildSavegameList());
    std::vector<std::string> names;
    for (const files::SavegameRecord& record : mgr.SavegameList()) {
        names.push_back(record.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"102", "103", "101"}));
    EXPECT_EQ(mgr.GetSavegameName(2), "101");
    // An index one past the end gives an empty name rather than an error.
    EXPECT_EQ(mgr.GetSavegameName(3), "");
    mgr.ClearSavegameList();
    EXPECT_TRUE(mgr.SavegameList().empty());
}

TEST_F(SavegameTest, TheListingSeparatesFieldsByTheByte0xFF) {
    Block alpha;
    alpha.Name("Alpha").U32(Options::FreeMissions, 3).U32(Options::LastMission, 2).U32(Options::FreeShowrooms, 1);
    Block beta;
    // The last column sums even variables: 10 - 3 + 1 + 1 + 1 = 10, and counting 111 would make it
    // 1010. The profile number is above the signed 32-bit range, so it must be printed unsigned,
    // while variable 220 keeps its sign.
    beta.Name("Beta")
        .U32(Options::LastShowroom, 4)
        .U32(Options::ProfileNumber, 4000000000u)
        .GameVar(220, -5)
        .GameVar(110, 10)
        .GameVar(112, -3)
        .GameVar(114, 1)
        .GameVar(116, 1)
        .GameVar(118, 1)
        .GameVar(111, 1000); // odd game variables are not part of the sum
    ASSERT_EQ(Write("101", alpha), files::kSavegameOk);
    ASSERT_EQ(Write("102", beta), files::kSavegameOk);
    root.MakeDir("savegames/103"); // a profile folder whose file is gone
    fs.creationTimes = {{"101", 1}, {"102", 2}, {"103", 3}};

    // Kept apart from the digits because a hex escape takes in every hex digit after it: "\xFF101"
    // would be read as one oversized character.
    const std::string ff = "\xFF";
    // Folder 103 has no file to read, so its row starts with an empty name and its seven values
    // are 0.
    EXPECT_EQ(mgr.GetSavegameList(), "Alpha" + ff + "101" + ff + "3" + ff + "2" + ff + "1" + ff + "0" + ff + "0" + ff +
                                         "0" + ff + "0\n" + "Beta" + ff + "102" + ff + "0" + ff + "0" + ff + "0" + ff +
                                         "4" + ff + "-5" + ff + "4000000000" + ff + "10\n" + ff + "103" + ff + "0" +
                                         ff + "0" + ff + "0" + ff + "0" + ff + "0" + ff + "0" + ff + "0\n");
}

TEST_F(SavegameTest, DeletingAProfileRemovesItsFolderAndNothingElse) {
    Block block;
    ASSERT_EQ(Write("101", block), files::kSavegameOk);
    ASSERT_EQ(Write("102", block), files::kSavegameOk);
    root.Write("savegames/101/input/keys.cfg", "k");
    root.Write("savegames/101/notes.txt", "n");
    // Built before the deletion and not again after it, so the checks below show that deleting
    // also drops the entry from the list and moves 102 to index 0.
    ASSERT_TRUE(mgr.BuildSavegameList());
    ASSERT_EQ(mgr.SavegameList().size(), 2u);

    EXPECT_TRUE(mgr.DeleteSavegame("101"));
    EXPECT_FALSE(root.Exists("savegames/101"));
    EXPECT_TRUE(root.Exists("savegames/102/102.sav"));
    ASSERT_EQ(mgr.SavegameList().size(), 1u);
    EXPECT_EQ(mgr.GetSavegameName(0), "102");
}

// A link planted on the profile's way (at its temporary file, at the profile file, at its folder or at "savegames")
// never makes a save write outside the game's folder.
TEST_F(SavegameTest, SavingNeverWritesThroughAPlantedLink) {
    namespace stdfs = std::filesystem;
    struct Case {
        const char* at;  // where the link is planted, below the game's folder
        bool folderLink; // a link to the folder "outside" rather than to the file "outside/victim.txt"
        bool saved;      // the profile is written all the same (a link in place of a file is replaced)
    } cases[] = {
        {"savegames/101/101.sav.tmp", false, true},
        {"savegames/101/101.sav", false, true},
        {"savegames/101", true, false},
        {"savegames", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // Clears what the round before left, link or folder. Removing a link this way takes the
        // link and not its target.
        stdfs::remove_all(root / "savegames");
        stdfs::remove_all(root / "outside");
        root.Write("outside/victim.txt", "precious");
        root.MakeDir("savegames/101");
        // Makes room, since a link cannot be created where something exists. For "savegames" this
        // takes folder 101 with it; for the temporary file there is nothing to remove, which is no
        // error.
        stdfs::remove_all(root / c.at);
        if (c.folderLink)
            stdfs::create_directory_symlink(root / "outside", root / c.at);
        else
            stdfs::create_symlink(root / "outside/victim.txt", root / c.at);
        Block block;
        block.Name("Linked");
        EXPECT_EQ(Write("101", block), c.saved ? files::kSavegameOk : files::kSavegameNoFile);
        EXPECT_EQ(root.Read("outside/victim.txt"), "precious");
        // The count must stay at one, the victim file: a save that went through a folder link
        // would have added an entry beside it.
        EXPECT_EQ(std::distance(stdfs::directory_iterator(root / "outside"), stdfs::directory_iterator()), 1);
        if (c.saved) {
            // The link itself must have given way to a regular file, which is why the victim keeps
            // its text.
            EXPECT_FALSE(stdfs::is_symlink(root / "savegames/101/101.sav"));
            uint8_t back[Options::Size];
            ASSERT_EQ(mgr.ReadSavegame(back, sizeof back, "101"), files::kSavegameOk);
            EXPECT_STREQ(reinterpret_cast<char*>(back + Options::ProfileName), "Linked");
        }
    }
}

TEST_F(SavegameTest, DeletingNeverFollowsLinksOutOfTheSavegamesFolder) {
    root.Write("precious/file.txt", "keep");
    root.Write("precious/input/other.txt", "keep");
    root.MakeDir("savegames");
    // The link has a valid profile number, so the name check alone does not stop the deletion.
    std::filesystem::create_directory_symlink(root / "precious", root / "savegames/150");
    Block block;
    ASSERT_EQ(Write("101", block), files::kSavegameOk);
    // This call removes a folder only when it is empty, which the input folder is right after a
    // first save.
    std::filesystem::remove(root / "savegames/101/input");
    std::filesystem::create_directory_symlink(root / "precious/input", root / "savegames/101/input");

    mgr.DeleteSavegame("150");
    mgr.DeleteSavegame("101");
    EXPECT_EQ(root.Read("precious/file.txt"), "keep");
    EXPECT_EQ(root.Read("precious/input/other.txt"), "keep");
    // A link inside a real profile does not block the deletion: the profile folder goes, and the
    // link's target stays.
    EXPECT_FALSE(root.Exists("savegames/101"));
}

} // namespace
