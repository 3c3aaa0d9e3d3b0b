/*
 * Checks the file manager on real folders and packs that each test writes into a temporary
 * directory. A name is looked up in the open pack, then in the working directory, then in the data
 * directory, and the same kind of handle reads loose files and pack entries. Most tests share a
 * fixture whose file system records read sizes, supplies creation times and fails writes or
 * renames on demand. Others create the manager as a script object and drive it through commands,
 * with this machine's or another machine's code as the caller. The progress tests set a fake clock
 * before the manager exists, because its timer starts from that clock.
 */
#include "files/filemgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/scriptsource.h"
#include "core/tclmanager.h"
#include "support/fakeclock.h"
#include "support/fakefilesystem.h"
#include "support/kernelfixture.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

namespace {

using files::CFileManager;
using files::FileHandle;
using testsupport::MakePack;

// The game's folder is "work" inside the temporary directory, with its data directory at
// "work/data". The level above belongs to the test as well, so files placed there show whether a
// name or a link leads out of the game's folder.
class FileManagerTest : public ::testing::Test {
protected:
    FileManagerTest() {
        root.MakeDir("work/data");
        mgr.SetWorkingDirectory(root / "work");
        mgr.SetFileSystem(&fs);
    }

    void WorkFile(const std::string& name, const std::string& content) { root.Write("work/" + name, content); }
    void DataFile(const std::string& name, const std::string& content) { root.Write("work/data/" + name, content); }
    // Every pack made here carries the id 0x5A17C0DE, which the tests read back through
    // GetResourceFileId and ResourceKey. The contents are scrambled unless a test asks otherwise.
    void DataPack(const std::string& name, const testsupport::PackFiles& content, bool scrambled = true) {
        root.Write("work/data/" + name, MakePack(content, files::PackWriteOptions{scrambled, 0x5A17C0DEu}));
    }

    // The whole file through Open, GetFileSize, Read and Close; "<closed>" when it does not open.
    std::string ReadAll(const std::string& name) {
        FileHandle handle = mgr.Open(name);
        if (!handle.IsOpen()) {
            return "<closed>";
        }
        // The buffer has exactly the size the manager reports, so a size that is too large makes
        // the Read fail and one that is too small shows in the returned text.
        std::string data(mgr.GetFileSize(handle), '\0');
        EXPECT_TRUE(mgr.Read(handle, data.data(), static_cast<uint32_t>(data.size()))) << name;
        EXPECT_TRUE(mgr.Close(handle));
        return data;
    }

    // Members are destroyed in reverse order: the manager goes first, while the file system it
    // points to and the folder with its files still exist.
    testsupport::TempDir root;
    testsupport::TestFileSystem fs;
    CFileManager mgr;
};

TEST_F(FileManagerTest, OpenLooksInThePackThenTheWorkingDirectoryThenTheDataDirectory) {
    WorkFile("both.txt", "work");
    DataFile("both.txt", "data");
    DataFile("only-data.txt", "data only");
    // The same name exists loose and in the pack. Before the pack is opened the loose file is
    // found, afterwards the packed one.
    WorkFile("textures/a.dds", "loose");
    DataPack("level.qrf", {{"textures/a.dds", "packed"}});

    EXPECT_EQ(ReadAll("both.txt"), "work");
    EXPECT_EQ(ReadAll("only-data.txt"), "data only");
    EXPECT_EQ(ReadAll("textures/a.dds"), "loose");
    EXPECT_EQ(ReadAll("missing.txt"), "<closed>");

    ASSERT_TRUE(mgr.OpenResourceFile("level.qrf")) << mgr.GetLastError();
    EXPECT_EQ(ReadAll("textures/a.dds"), "packed");
    // Entry names are matched without regard to case and with either separator.
    EXPECT_EQ(ReadAll("Textures\\A.DDS"), "packed");
    // A name the pack lacks goes on to the folders, so an open pack hides only the files it
    // contains.
    EXPECT_EQ(ReadAll("both.txt"), "work");
}

TEST_F(FileManagerTest, LooseNamesTakeEitherSeparatorAndFallBackToAnyCase) {
    WorkFile("Textures/Wall.DDS", "wall");
    // Two names that differ only in case show the order: the exact spelling is tried first, and
    // any other case counts only when it is missing. The test needs a file system that keeps both
    // files apart.
    WorkFile("exact.txt", "lower");
    WorkFile("EXACT.txt", "upper");
    DataFile("Sounds/Boom.WAV", "boom");
    EXPECT_EQ(ReadAll("textures\\wall.dds"), "wall");
    EXPECT_EQ(ReadAll("exact.txt"), "lower");
    EXPECT_EQ(ReadAll("EXACT.txt"), "upper");
    EXPECT_EQ(ReadAll("sounds/boom.wav"), "boom");
}

TEST_F(FileManagerTest, NamesThatLeaveTheGameFoldersAreRefusedEverywhere) {
    root.Write("secret.txt", "outside");
    WorkFile("inside.txt", "inside");
    // The list covers climbing out directly and by way of a subfolder, both separators, absolute
    // paths, a drive letter and the empty name.
    const char* names[] = {"../secret.txt",
                           "data/../../secret.txt",
                           "..\\secret.txt",
                           "/etc/passwd",
                           "\\etc\\passwd",
                           "C:\\secret.txt",
                           ""};
    int warnings = 0;
    int sink =
        core::AddLogSink([&](core::LogLevel level, std::string_view) { warnings += level == core::LogLevel::Warning; });
    // The refusals below are expected and would fill the test's output. The sink refers to the
    // local counter, so it has to be removed before the test returns.
    core::SetLogToStderr(false);
    for (const char* name : names) {
        FileHandle handle = mgr.Open(name);
        EXPECT_FALSE(handle.IsOpen()) << name;
        EXPECT_NE(mgr.GetLastError().find("illegal file name"), std::string::npos) << name;
        std::string pattern = name;
        EXPECT_FALSE(mgr.FindNewestFile(pattern)) << name;
        // The pattern is both input and output, and a refused search has to leave it as it was.
        EXPECT_EQ(pattern, name);
        EXPECT_FALSE(mgr.FindFileCommand(name)) << name;
        EXPECT_FALSE(mgr.SaveToFileCommand(name, "x")) << name;
        EXPECT_FALSE(mgr.OpenResourceFile(name)) << name;
        std::string text;
        EXPECT_FALSE(mgr.ReadWholeFile(name, text)) << name;
    }
    EXPECT_FALSE(mgr.Exists("../*.txt"));
    core::SetLogToStderr(true);
    core::RemoveLogSink(sink);
    EXPECT_EQ(root.Read("secret.txt"), "outside");
    // Seven names go through six calls each, and the Exists call after the loop adds one: 43
    // warnings.
    EXPECT_EQ(warnings, 7 * 6 + 1) << "every refusal is logged";
}

TEST_F(FileManagerTest, ALooseReadThatComesUpShortFails) {
    WorkFile("short.bin", "12345");
    FileHandle handle = mgr.Open("short.bin");
    ASSERT_TRUE(handle.IsOpen());
    char buffer[10] = {};
    EXPECT_TRUE(mgr.Read(handle, buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "123");
    // Two bytes are left after the first three. The read of five delivers them and still reports
    // failure, so a caller cannot take a short read for a full one.
    EXPECT_FALSE(mgr.Read(handle, buffer, 5));
    EXPECT_EQ(mgr.GetLastError(), "ERROR: CFileManager::Read() failed!");
    EXPECT_EQ(std::string(buffer, 2), "45");
    EXPECT_TRUE(mgr.Close(handle));
}

TEST_F(FileManagerTest, AReadPastTheEndOfAnEntryDeliversWhatIsThereAndEnds) {
    // b.txt is stored in the same pack file, so a read not limited to the entry's own size would
    // return bytes that belong to its neighbour.
    DataPack("p.qrf", {{"a.txt", "abcdef"}, {"b.txt", "SECRET-NEIGHBOUR"}});
    ASSERT_TRUE(mgr.OpenResourceFile("p.qrf"));
    FileHandle handle = mgr.Open("a.txt");
    char buffer[32] = {};
    ASSERT_TRUE(mgr.Read(handle, buffer, 4));
    // Clearing the buffer makes any byte written beyond the two remaining ones visible.
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    fs.readSizes.clear();
    EXPECT_FALSE(mgr.Read(handle, buffer, 20));
    EXPECT_EQ(mgr.GetLastError(), "ERROR: CFileManager::Read() failed!");
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(std::string(buffer + 2, 30), std::string(30, '\0')) << "the next entry's bytes leaked";
    // The position stops at the entry's size of 6 and not at the 24 that the two requests add up
    // to.
    EXPECT_EQ(handle.position, 6u);
    EXPECT_FALSE(mgr.Read(handle, buffer, 1));
    // Both failed reads together may touch the disk once: the second starts at the entry's end,
    // where there is nothing to fetch.
    EXPECT_LE(fs.readSizes.size(), 1u);
    // A request for no bytes is met even at the end of the entry.
    EXPECT_TRUE(mgr.Read(handle, buffer, 0));
}

TEST_F(FileManagerTest, EntriesReadInPiecesOrWholeGiveTheSameBytes) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        // The added i / 13 keeps the bytes from simply repeating every 256, so a piece taken from
        // a wrong offset is likely to show.
        text += static_cast<char>(i * 7 + i / 13);
    }
    DataPack("p.qrf", {{"dir/data.bin", text}, {"other.bin", "0123456789"}});
    ASSERT_TRUE(mgr.OpenResourceFile("p.qrf"));
    EXPECT_EQ(ReadAll("dir/data.bin"), text);

    FileHandle a = mgr.Open("dir/data.bin");
    FileHandle b = mgr.Open("other.bin");
    std::string pieces;
    // The first ten rounds alternate between two entries of one pack. Each handle has to keep its
    // own position, as the other's read moves the shared file.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = 0;
        ASSERT_TRUE(mgr.Read(a, &c, 1));
        pieces += c;
        if (i < 10) {
            char d = 0;
            ASSERT_TRUE(mgr.Read(b, &d, 1)); // each read repositions the shared pack file
            EXPECT_EQ(d, static_cast<char>('0' + i));
        }
    }
    EXPECT_EQ(pieces, text);

    ASSERT_TRUE(mgr.Seek(a, 100));
    char part[8];
    ASSERT_TRUE(mgr.Read(a, part, 8));
    EXPECT_EQ(std::string(part, 8), text.substr(100, 8));
    // Eight bytes before the end is a valid place. One past the end and one before the beginning
    // are refused.
    EXPECT_TRUE(mgr.Seek(a, -8, files::SeekMethod::End));
    EXPECT_FALSE(mgr.Seek(a, 1, files::SeekMethod::End));
    EXPECT_FALSE(mgr.Seek(a, -1, files::SeekMethod::Begin));
}

TEST_F(FileManagerTest, AFiveMegabyteEntryIsReadInTwoMegabyteChunks) {
    std::string big(5 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        // The term i * 31 repeats every 256 bytes; adding i >> 9 shifts the values by one every
        // 512 bytes, so neighbouring stretches differ.
        big[i] = static_cast<char>(i * 31 + (i >> 9));
    }
    DataPack("big.qrf", {{"big.bin", big}});
    ASSERT_TRUE(mgr.OpenResourceFile("big.qrf"));
    FileHandle handle = mgr.Open("big.bin");
    std::string data(big.size(), '\0');
    // Opening the pack and the entry may read too; clearing here leaves only the sizes of the one
    // large Read.
    fs.readSizes.clear();
    ASSERT_TRUE(mgr.Read(handle, data.data(), static_cast<uint32_t>(data.size())));
    // Two chunks of 2097152 bytes and a rest of 1048576 make up the 5242880 bytes.
    EXPECT_EQ(fs.readSizes, (std::vector<size_t>{2097152, 2097152, 1048576}));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both five-megabyte strings.
    EXPECT_TRUE(data == big);
}

TEST_F(FileManagerTest, ClosingAnEntryKeepsThePackOpenAndASecondCloseFails) {
    DataPack("p.qrf", {{"a.txt", "a"}, {"b.txt", "b"}});
    ASSERT_TRUE(mgr.OpenResourceFile("p.qrf"));
    FileHandle handle = mgr.Open("a.txt");
    // Close resets the handle it is given but leaves the pack file open, which the other entry's
    // read then proves. The reset is also what lets the second Close be told apart and refused.
    EXPECT_TRUE(mgr.Close(handle));
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(ReadAll("b.txt"), "b");
    EXPECT_FALSE(mgr.Close(handle));
    EXPECT_EQ(mgr.GetLastError(), "ERROR: CFileManager::Close() failed (invalid filehandle)!");

    WorkFile("loose.txt", "l");
    FileHandle loose = mgr.Open("loose.txt");
    EXPECT_TRUE(mgr.Close(loose));
    EXPECT_FALSE(mgr.Close(loose));
}

TEST_F(FileManagerTest, AnIndividualHandleReadsTheStoredBytesOfTheWholePackFile) {
    DataPack("p.qrf", {{"video.bik", "plain video bytes"}}, true);
    ASSERT_TRUE(mgr.OpenResourceFile("p.qrf"));
    FileHandle handle = mgr.Open("video.bik");
    EXPECT_EQ(mgr.GetFileSize(handle), 17u);
    // The offset has to be taken now, because GetIndividualHandle clears the entry pointer.
    uint32_t offset = handle.entry->dataOffset;
    // The handle turns from one entry into a file of its own over the whole pack, already standing
    // at the entry's first byte. That is why the Read below needs no Seek.
    ASSERT_TRUE(mgr.GetIndividualHandle(handle));
    EXPECT_EQ(handle.entry, nullptr);
    std::string pack = root.Read("work/data/p.qrf");
    EXPECT_EQ(mgr.GetFileSize(handle), pack.size());
    char stored[17];
    ASSERT_TRUE(mgr.Read(handle, stored, 17));
    // Nothing is unscrambled on this way, so the bytes are compared with the raw pack file and not
    // with the text that went in.
    EXPECT_EQ(std::string(stored, 17), pack.substr(offset, 17));
    EXPECT_TRUE(mgr.Close(handle));
    EXPECT_EQ(ReadAll("video.bik"), "plain video bytes"); // the pack itself is still open

    FileHandle closed;
    EXPECT_FALSE(mgr.GetIndividualHandle(closed));
}

TEST_F(FileManagerTest, EntryHandlesOfAClosedPackReadNothing) {
    DataPack("p.qrf", {{"a.txt", "aaaa"}});
    DataPack("q.qrf", {{"b.txt", "bbbb"}});
    ASSERT_TRUE(mgr.OpenResourceFile("p.qrf"));
    FileHandle stale = mgr.Open("a.txt");
    // Opening q.qrf closes p.qrf, and the handle from the first pack outlives the pack it came
    // from.
    ASSERT_TRUE(mgr.OpenResourceFile("q.qrf"));
    char buffer[4];
    EXPECT_FALSE(mgr.Read(stale, buffer, 4));
    EXPECT_EQ(mgr.GetFileSize(stale), 0u);
    // The failed call also closes the stale handle, while the Read and GetFileSize before it only
    // refuse to deliver.
    EXPECT_FALSE(mgr.GetIndividualHandle(stale));
    EXPECT_FALSE(stale.IsOpen());
}

TEST_F(FileManagerTest, FindNewestFileGivesTheBareNameOfTheNewestMatch) {
    WorkFile("data/a.txt", "");
    WorkFile("data/B.TXT", "");
    WorkFile("data/c.txt", "");
    WorkFile("data/d.bin", "");
    // Times are given by bare file name. d.bin is the newest of all but does not match the
    // pattern, so it shows that the pattern is applied before the ages are compared.
    fs.creationTimes = {{"a.txt", 100}, {"B.TXT", 300}, {"c.txt", 300}, {"d.bin", 900}};

    std::string pattern = "data/*.txt";
    ASSERT_TRUE(mgr.FindNewestFile(pattern));
    EXPECT_EQ(pattern, "B.TXT"); // c.txt is as new, and B.TXT comes first by name
    // A single-character wildcard, the other separator and a different case in both folder and
    // extension still lead to the same file.
    pattern = "DATA\\?.TXT";
    ASSERT_TRUE(mgr.FindNewestFile(pattern));
    EXPECT_EQ(pattern, "B.TXT");
    pattern = "data/*.none";
    EXPECT_FALSE(mgr.FindNewestFile(pattern));
    EXPECT_EQ(pattern, "data/*.none");
    EXPECT_TRUE(mgr.Exists("data/d.*"));
    // A folder that does not exist counts as no match.
    EXPECT_FALSE(mgr.Exists("nofolder/*"));
}

TEST_F(FileManagerTest, OpenResourceFileTakesTheNewestMatchingPackOfTheDataDirectory) {
    DataPack("mission01.qrf", {{"main.qsc", "one"}});
    DataPack("mission02.qrf", {{"main.qsc", "two"}});
    root.Write("work/data/sub/mission03.qrf", MakePack({{"main.qsc", "three"}}));
    // The pack in the subfolder is the newest, so it would win if the wildcard looked below the
    // data directory.
    fs.creationTimes = {{"mission01.qrf", 200}, {"mission02.qrf", 100}, {"mission03.qrf", 900}};

    EXPECT_EQ(mgr.GetResourceFileId(), 0u);
    EXPECT_EQ(mgr.GetResourceFileName(), nullptr);
    ASSERT_TRUE(mgr.OpenResourceFile("*.qrf"));
    EXPECT_STREQ(mgr.GetResourceFileName(), "mission01.qrf");
    EXPECT_EQ(mgr.GetResourceFileId(), 0x5A17C0DEu);
    EXPECT_EQ(mgr.ResourceKey(), files::MakePackKey(0x5A17C0DEu));
    EXPECT_EQ(ReadAll("main.qsc"), "one");

    // The file exists, but a name with a folder in it is not accepted here. The attempt has
    // already closed mission01.qrf, so no pack is open afterwards.
    EXPECT_FALSE(mgr.OpenResourceFile("sub/mission03.qrf"));
    EXPECT_EQ(mgr.GetResourceFileName(), nullptr);
    EXPECT_FALSE(mgr.OpenResourceFile("nothing*.qrf"));
    // Closing succeeds with nothing open as well.
    EXPECT_TRUE(mgr.CloseResourceFile());
    EXPECT_EQ(mgr.ResourceKey(), files::PackKey{});

    // The same pack opens by its bare name once its folder is the data directory.
    mgr.SetDataPath(root / "work/data/sub/");
    ASSERT_TRUE(mgr.OpenResourceFile("MISSION03.QRF"));
    EXPECT_EQ(ReadAll("main.qsc"), "three");
}

// A pack is the player's own or another machine's by where it lies: the data folder holds the player's, the folder of
// downloads what a server sent, and the old record of downloads ("downloads.txt") names packs of the data folder that
// earlier versions downloaded there. The game's own packs (the menu, the player's levels) are opened only among the
// player's; a download, whatever its name or the case of its letters, only as another machine's.
TEST_F(FileManagerTest, APackIsThePlayersOrAnotherMachinesByWhereItLies) {
    DataPack("menu.qrf", {{"main.qsc", "the player's menu"}});
    DataPack("arena.qrf", {{"main.qsc", "the player's arena"}});
    DataPack("old.qrf", {{"main.qsc", "recorded"}});
    root.Write("work/downloads/arena.qrf", MakePack({{"main.qsc", "a downloaded arena"}}));
    root.Write("work/downloads/Canyon.QRF", MakePack({{"main.qsc", "a downloaded canyon"}}));
    root.Write("work/downloads/MENU.qrf", MakePack({{"main.qsc", "a downloaded menu"}}));
    WorkFile("downloads.txt",
             "# Level packs downloaded from a server: their scripts run as another machine's.\nOLD.qrf\n");
    // The recorded pack is the newest of the data folder: a wildcard of the player's passes it over all the same.
    fs.creationTimes = {{"old.qrf", 900}, {"arena.qrf", 200}, {"menu.qrf", 100}};
    const auto other = core::Origin::OtherMachine;
    const auto own = core::Origin::ThisMachine;
    // The same name can give different packs: "arena.qrf" is the player's through one call and the
    // downloaded one through the other. "old.qrf" lies in the data folder, yet only the download
    // call opens it, because the record names it.
    const struct {
        bool downloaded; // OpenDownloadedPack, else OpenResourceFile
        const char* name;
        const char* main; // what its main.qsc holds; null: nothing opens
        const char* path; // where the open pack lies, below "work"
        core::Origin origin;
    } rows[] = {
        {false, "menu.qrf", "the player's menu", "data/menu.qrf", own},
        {false, "arena.qrf", "the player's arena", "data/arena.qrf", own},
        {false, "*.qrf", "the player's arena", "data/arena.qrf", own},
        {false, "canyon.qrf", nullptr, nullptr, own},
        {false, "old.qrf", nullptr, nullptr, own},
        {false, "Old.Qrf", nullptr, nullptr, own},
        {true, "arena.qrf", "a downloaded arena", "downloads/arena.qrf", other},
        {true, "canyon.qrf", "a downloaded canyon", "downloads/Canyon.QRF", other},
        {true, "menu.qrf", "a downloaded menu", "downloads/MENU.qrf", other},
        {true, "old.qrf", "recorded", "data/old.qrf", other},
        {true, "missing.qrf", nullptr, nullptr, own},
        {true, "../data/menu.qrf", nullptr, nullptr, own},
        {true, "data/menu.qrf", nullptr, nullptr, own},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.downloaded ? "downloaded " : "own ") + row.name);
        // Each row starts with the menu open, so a row that fails also shows that the pack open
        // before is closed and not kept.
        ASSERT_TRUE(mgr.OpenResourceFile("menu.qrf"));
        const bool opened = row.downloaded ? mgr.OpenDownloadedPack(row.name) : mgr.OpenResourceFile(row.name);
        EXPECT_EQ(opened, row.main != nullptr);
        // With nothing open the origin falls back to this machine, which is why the failing rows
        // expect it even for downloads.
        EXPECT_EQ(mgr.GetResourceFileOrigin(), row.origin);
        if (row.main == nullptr) {
            EXPECT_EQ(mgr.GetResourceFileName(), nullptr);
            EXPECT_EQ(mgr.GetResourceFilePath(), "");
            continue;
        }
        EXPECT_EQ(ReadAll("main.qsc"), row.main);
        EXPECT_EQ(mgr.GetResourceFilePath(), root / (std::string("work/") + row.path));
        // A script read from it is that machine's code, whoever runs it.
        EXPECT_EQ(core::GetScriptFileSource().InPackFromOtherMachine("main.qsc"), row.origin == other);
        // The answer depends on the script being an entry of the open pack, not merely on such a
        // pack being open.
        EXPECT_FALSE(core::GetScriptFileSource().InPackFromOtherMachine("elsewhere.qsc"));
    }
    EXPECT_TRUE(mgr.CloseResourceFile());
    EXPECT_EQ(mgr.GetResourceFileOrigin(), own);
    // The data folder set to the downloads does not make them the player's.
    mgr.SetDataPath("downloads/");
    // arena.qrf does lie in that folder, so the refusal comes from where the folder is and not
    // from a missing file.
    EXPECT_FALSE(mgr.OpenResourceFile("arena.qrf"));
    EXPECT_FALSE(mgr.OpenResourceFile("*.qrf"));
    EXPECT_EQ(mgr.GetResourceFileName(), nullptr);
}

// A download is written into the folder of downloads under its bare name, the folder made where it is missing; a name
// that is no bare file name, or a folder that is no real folder of the game's, gives no place at all.
TEST_F(FileManagerTest, ADownloadGoesIntoTheFolderOfDownloadsOnly) {
    EXPECT_EQ(mgr.DownloadsFolder(), root / "work/downloads");
    EXPECT_EQ(mgr.PrepareDownloadPath("mp_canyon.qrf"), root / "work/downloads/mp_canyon.qrf");
    EXPECT_TRUE(std::filesystem::is_directory(root / "work/downloads"));
    // The folder exists at this point, so each empty result is due to the name alone.
    for (const char* name : {"", ".", "..", "../data/menu.qrf", "data/menu.qrf", "data\\menu.qrf", "/tmp/x.qrf"})
        EXPECT_EQ(mgr.PrepareDownloadPath(name), "") << name;
    // Removing works because the folder is empty: preparing a path makes the folder but no file in
    // it.
    std::filesystem::remove(root / "work/downloads");
    // A link in the folder's place would put the download wherever it points: into the data folder, say.
    std::filesystem::create_directory_symlink(root / "work/data", root / "work/downloads");
    EXPECT_EQ(mgr.PrepareDownloadPath("menu.qrf"), "");
    // The link itself is removed, not the data folder it points to, so a plain file can take its
    // place.
    std::filesystem::remove(root / "work/downloads");
    WorkFile("downloads", "a file in the way");
    EXPECT_EQ(mgr.PrepareDownloadPath("menu.qrf"), "");
    EXPECT_FALSE(root.Exists("work/data/menu.qrf"));
}

TEST_F(FileManagerTest, ABrokenPackIsRefusedAndNothingIsOpenedFromIt) {
    DataPack("good.qrf", {{"main.qsc", "good"}});
    std::vector<uint8_t> bad = MakePack({{"main.qsc", "bad"}, {"x.txt", "x"}});
    // Only the header's directory offset is damaged. The entries are still in the file, so opening
    // x.txt would succeed if the pack were searched despite the error.
    bad[13] = 0xFF; // directory offset far past the end
    bad[14] = 0xFF;
    root.Write("work/data/bad.qrf", bad);
    WorkFile("main.qsc", "loose");

    // The good pack is open first, so the loose main.qsc found at the end shows that the failed
    // attempt left neither pack in use.
    ASSERT_TRUE(mgr.OpenResourceFile("good.qrf"));
    EXPECT_FALSE(mgr.OpenResourceFile("bad.qrf"));
    EXPECT_EQ(mgr.GetLastError(), "ERROR: CResourceFile::Load(): directory offset outside the file!");
    EXPECT_EQ(mgr.GetResourceFile(), nullptr);
    EXPECT_EQ(mgr.GetResourceFileId(), 0u);
    EXPECT_EQ(mgr.ResourceKey(), files::PackKey{});
    EXPECT_EQ(ReadAll("main.qsc"), "loose");
    EXPECT_EQ(ReadAll("x.txt"), "<closed>");
}

TEST_F(FileManagerTest, ReadWholeFileGivesTheScriptLoaderTheFile) {
    DataPack("p.qrf", {{"scripts/init.qsc", "set x 1\n"}});
    ASSERT_TRUE(mgr.OpenResourceFile("p.qrf"));
    std::string text;
    ASSERT_TRUE(mgr.ReadWholeFile("scripts\\init.qsc", text));
    EXPECT_EQ(text, "set x 1\n");
    EXPECT_FALSE(mgr.ReadWholeFile("scripts/none.qsc", text));
    // A failed read empties the text, so the caller does not go on with the script read before.
    EXPECT_EQ(text, "");
}

TEST_F(FileManagerTest, TheTclManagerReadsScriptsThroughTheFileManager) {
    // The length of 17 is given because the text holds a zero byte: 8 characters, the zero and 8
    // more. The script ends at the zero, so only the first 8 come back.
    DataPack("p.qrf", {{"scripts/init.qsc", std::string("set x 1\n\0trailing", 17)}});
    WorkFile("loose.qsc", "set y 2\n");
    ASSERT_TRUE(mgr.OpenResourceFile("p.qrf"));
    core::IScriptFileSource& source = core::GetScriptFileSource();
    std::string text;
    ASSERT_TRUE(source.ReadScriptFile("scripts\\init.qsc", text));
    EXPECT_EQ(text, "set x 1\n");
    ASSERT_TRUE(source.ReadScriptHead("loose.qsc", 5, text));
    EXPECT_EQ(text, "set y");
    // A limit beyond the end of the file gives the whole file and is no failure, unlike
    // CFileManager::Read with too large a size.
    ASSERT_TRUE(source.ReadScriptHead("loose.qsc", 255, text));
    EXPECT_EQ(text, "set y 2\n");
    // The rules for names hold on this way in too: a path that climbs out of the folder is
    // refused.
    EXPECT_FALSE(source.ReadScriptFile("../loose.qsc", text));
    EXPECT_FALSE(source.ReadScriptHead("missing.qsc", 5, text));
}

TEST(FileManagerInstance, InstallsItselfAsTheScriptSourceWhileItLives) {
    // The pointer is kept to show that the destructor puts back the very source that was there
    // before, not just some default.
    core::IScriptFileSource* before = &core::GetScriptFileSource();
    {
        CFileManager mgr;
        EXPECT_NE(&core::GetScriptFileSource(), before);
    }
    EXPECT_EQ(&core::GetScriptFileSource(), before);
}

TEST_F(FileManagerTest, FindFileSearchesTheWorkingDirectoryOnly) {
    DataFile("indata.txt", "");
    DataPack("p.qrf", {{"inpack.txt", ""}});
    WorkFile("levels/mission03.qrf", "");
    ASSERT_TRUE(mgr.OpenResourceFile("p.qrf"));
    EXPECT_TRUE(mgr.FindFileCommand("levels/mission*.qrf"));
    // The data directory is reached here only because it lies below the working directory and the
    // name spells out its folder.
    EXPECT_TRUE(mgr.FindFileCommand("data/indata.txt"));
    EXPECT_FALSE(mgr.FindFileCommand("indata.txt"));
    EXPECT_FALSE(mgr.FindFileCommand("inpack.txt"));
}

// What "savetofile" writes and refuses is the scripts' rule (tests/app/scriptfiles_test.cpp); here, that it writes
// relative to the manager's working directory, replaces a file whole, and reports through its result.
TEST_F(FileManagerTest, SaveToFileReplacesTheNamedFileWhole) {
    WorkFile("missions.qsc", "addmission");
    // Some names are reserved for files the game itself reads. The write is refused before
    // anything is touched, and the error repeats the name and the reason.
    EXPECT_FALSE(mgr.SaveToFileCommand("missions.qsc", "overwritten"));
    EXPECT_EQ(mgr.GetLastError(), "ERROR: CFileManager::SaveToFile(): could not write 'missions.qsc': the game reads "
                                  "'missions.qsc' at every start!");
    EXPECT_EQ(root.Read("work/missions.qsc"), "addmission");

    EXPECT_TRUE(mgr.SaveToFileCommand("notes.txt", "first and longer"));
    // A name in another case replaces the existing file instead of adding a second one. The new
    // text is shorter, so a rest of the old would show.
    EXPECT_TRUE(mgr.SaveToFileCommand("NOTES.TXT", "second"));
    EXPECT_EQ(root.Read("work/notes.txt"), "second");
    // Missing folders on the way are created, and empty content still makes a file.
    EXPECT_TRUE(mgr.SaveToFileCommand("scriptdata/deep/er/x.txt", ""));
    EXPECT_TRUE(root.Exists("work/scriptdata/deep/er/x.txt"));
    EXPECT_FALSE(mgr.SaveToFileCommand("scriptdata/deep", "a folder"));

    // A write that fails half-way, or a rename that fails, leaves the old file as it was and nothing beside it.
    fs.writeBudget = 3;
    EXPECT_FALSE(mgr.SaveToFileCommand("notes.txt", "third, cut short"));
    fs.writeBudget = -1;
    fs.failRename = true;
    EXPECT_FALSE(mgr.SaveToFileCommand("notes.txt", "fourth"));
    fs.failRename = false;
    EXPECT_EQ(root.Read("work/notes.txt"), "second");
    // The new text goes to the name with ".tmp" added and is then renamed over the old file, which
    // is why a failure at either step can leave the old one whole. The temporary file has to be
    // removed afterwards.
    EXPECT_FALSE(root.Exists("work/notes.txt.tmp"));

    mgr.ShowProgressCommand(false);
    EXPECT_FALSE(mgr.showProgress);
}

TEST_F(FileManagerTest, SaveToFileNeverWritesThroughASymbolicLink) {
    namespace stdfs = std::filesystem;
    root.Write("outside.txt", "outside");
    // The scripts' folder itself a link out of the game's folder.
    stdfs::create_directory_symlink(root.Path(), root / "work/scriptdata");
    // The link leads to the folder that holds outside.txt, so a write through it would land on
    // that file.
    EXPECT_FALSE(mgr.SaveToFileCommand("scriptdata/outside.txt", "through the folder"));
    EXPECT_EQ(root.Read("outside.txt"), "outside");
    stdfs::remove(root / "work/scriptdata");

    // A link at the file's name, and one at its temporary name: the link is replaced, its target untouched.
    root.MakeDir("work/scriptdata");
    stdfs::create_symlink(root / "outside.txt", root / "work/scriptdata/link.txt");
    stdfs::create_symlink(root / "outside.txt", root / "work/scriptdata/other.txt.tmp");
    // The rename replaces the directory entry, so the link gives way to a regular file and
    // outside.txt keeps its text.
    EXPECT_TRUE(mgr.SaveToFileCommand("scriptdata/link.txt", "new"));
    EXPECT_TRUE(mgr.SaveToFileCommand("scriptdata/other.txt", "other"));
    EXPECT_EQ(root.Read("outside.txt"), "outside");
    EXPECT_FALSE(stdfs::is_symlink(root / "work/scriptdata/link.txt"));
    EXPECT_EQ(root.Read("work/scriptdata/link.txt"), "new");
    EXPECT_EQ(root.Read("work/scriptdata/other.txt"), "other");
}

// The manager as scripts see it: "sys/filemgr" of class "cfilemgr" with its three commands.
class FileManagerCommands : public testsupport::KernelTest {
protected:
    // The file classes are installed before the kernel is set up, and the object can be created
    // only after that. The working directory here is the temporary folder itself, with no "work"
    // below it.
    void SetUp() override {
        files::InstallFilesClasses();
        KernelTest::SetUp();
        Ok("create cfilemgr sys/filemgr");
        mgr = static_cast<CFileManager*>(objects().Lookup("/sys/filemgr"));
        mgr->SetWorkingDirectory(root.Path());
    }
    testsupport::TempDir root;
    CFileManager* mgr = nullptr;
};

TEST_F(FileManagerCommands, ReportFailureThroughTheirResultOnly) {
    EXPECT_EQ(files::GetFileManager(), mgr);
    // The list is compared whole and in sorted order, so adding, removing or renaming a command of
    // the class or of its bases changes it.
    EXPECT_EQ(Ok("/sys/filemgr.getcmds"), "clrevents delayevent event findfile getclass getclassnum getcmds "
                                          "getfullname getid getinstancenum getname getpred getsucc init initall isa "
                                          "isinstanceof onevent savetofile setid setname showprogress syncevent ");
    // The braces keep Tcl from running [b] and replacing $c, so the file receives these characters
    // as written.
    EXPECT_EQ(Ok("/sys/filemgr.savetofile scriptdata/notes.txt {a [b] $c}"), "1");
    EXPECT_EQ(root.Read("scriptdata/notes.txt"), "a [b] $c");
    EXPECT_EQ(Ok("/sys/filemgr.findfile scriptdata/note*.txt"), "1");
    EXPECT_EQ(Ok("/sys/filemgr.findfile scriptdata/other.txt"), "0");
    // What one command writes, the other finds.
    EXPECT_EQ(Ok("/sys/filemgr.findfile x.txt"), "0");
    EXPECT_EQ(Ok("/sys/filemgr.savetofile x.txt y"), "1");
    EXPECT_EQ(Ok("/sys/filemgr.findfile x.txt"), "1");
    EXPECT_EQ(root.Read("x.txt"), "y");
    // A refused write answers "0" as an ordinary result and raises no script error, so scripts
    // have to look at the value.
    EXPECT_EQ(Ok("/sys/filemgr.savetofile data/x.txt x"), "0");
    EXPECT_EQ(Ok("/sys/filemgr.savetofile ../escape.txt x"), "0");
    EXPECT_EQ(Ok("/sys/filemgr.savetofile /tmp/escape.txt x"), "0");
    Ok("/sys/filemgr.showprogress 0");
    EXPECT_FALSE(mgr->showProgress);
    // Scripts that came from another machine may not run it: nothing is written.
    EXPECT_EQ(LevelErr("/sys/filemgr.savetofile scriptdata/notes.txt replaced"),
              "TCLScript: filemgr.savetofile - refused: scripts that came from another machine may not run it.");
    EXPECT_EQ(root.Read("scriptdata/notes.txt"), "a [b] $c");
}

// A command of the engine's that opens the file its argument names through the file manager and says whether it
// opened, as every loader a script reaches by name does.
int OpenedCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    files::CFileManager* mgr = files::GetFileManager();
    // A wrong number of arguments or no manager leaves a closed handle, which gives "0" like a
    // file that is not found, and no Tcl error.
    files::FileHandle handle = objc == 2 && mgr != nullptr ? mgr->Open(Tcl_GetString(objv[1])) : files::FileHandle{};
    const bool opened = handle.IsOpen();
    // Only an open handle is closed, since closing a closed one is a failure of its own.
    if (opened)
        mgr->Close(handle);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(opened ? 1 : 0));
    return TCL_OK;
}

// While code from another machine runs (a host's, a downloaded level's), the file manager opens only entries of the
// open pack: a name the pack lacks is not looked for in the working folder, where the player's settings are, nor in
// the data folder. Before, a host's "loadmap config.qsc" opened the player's settings file. This machine's own code
// finds all of them.
TEST_F(FileManagerCommands, CodeFromAnotherMachineOpensOnlyTheOpenPacksEntries) {
    root.Write("data/level.qrf", testsupport::MakePack({{"maps/a.qlm", "map"}, {"main.qsc", "# level"}}));
    root.Write("config.qsc", "set CFG_NET_PLAYERNAME pilot\n");
    root.Write("data/loose.qlm", "loose");
    root.Write("data/other.qrf", testsupport::MakePack({{"maps/b.qlm", "map"}}));
    ASSERT_TRUE(mgr->OpenResourceFile("level.qrf"));
    // The mark lets code from another machine run the command, so a "0" below comes from the file
    // manager and not from a refused command.
    ASSERT_TRUE(core::GetTclManager()->AddTclCommand("opened", OpenedCommand, core::Mark::Open));
    const struct {
        const char* name;
        bool fromAnotherMachine;
    } rows[] = {
        {"maps/a.qlm", true},      {"MAPS\\A.QLM", true},     {"config.qsc", false}, {"loose.qlm", false},
        {"data/loose.qlm", false}, {"data/other.qrf", false}, {"maps/b.qlm", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The braces keep the backslash in the second row from being read as an escape by Tcl.
        const std::string call = std::string("opened {") + row.name + "}";
        ASSERT_TRUE(core::GetTclManager()->EvalText(call, core::Origin::OtherMachine));
        EXPECT_EQ(core::GetTclManager()->GetResultText(), row.fromAnotherMachine ? "1" : "0");
        // The same call from this machine finds the pack's entries and the loose files alike.
        // maps/b.qlm is missing for both, because it lies inside a pack that is not open.
        EXPECT_EQ(Ok(call), std::string(row.name) == "maps/b.qlm" ? "0" : "1");
    }
}

// Notes each frame number with the texts drawn, joined as caption, text and texture number. The
// ready flag lets a test play the state in which nothing can be drawn.
struct RecordingAnimation : files::LoadingAnimation {
    bool IsReady() override { return ready; }
    void DrawFrame(const files::LoadingScreenState& state) override {
        frames.push_back(state.frame);
        texts.push_back(state.caption + "|" + state.text + "|" + std::to_string(state.pictureTexture));
    }
    bool ready = true;
    std::vector<uint32_t> frames;
    std::vector<std::string> texts;
};

TEST(FileManagerProgress, DrawsAFrameAtMostEvery60MsAndStartsOverAfterAPause) {
    // The clock comes before the manager, so the 60 ms count from 1000.
    testsupport::FakeClock clock(1000);
    CFileManager mgr;
    RecordingAnimation anim;
    mgr.SetLoadingAnimation(&anim);
    mgr.loadingCaption = "Mission 1";
    mgr.loadingText = "Briefing";
    mgr.loadingScreenTexture = 7;

    // 59 ms are too few and 60 draw frame 0. The next interval counts from that frame, so 1119
    // draws nothing and 1120 draws frame 1.
    clock.Set(1059);
    mgr.ShowProgress();
    clock.Set(1060);
    mgr.ShowProgress();
    clock.Set(1119);
    mgr.ShowProgress();
    clock.Set(1120);
    mgr.ShowProgress();
    EXPECT_EQ(anim.frames, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(anim.texts[0], "Mission 1|Briefing|7");

    mgr.showProgress = false; // nothing drawn, and the timer keeps running
    clock.Set(1200);
    mgr.ShowProgress();
    mgr.showProgress = true;
    // The last frame was at 1120, 80 ms ago, so frame 2 comes at once. Had the hidden call
    // restarted the timer, nothing would be drawn here.
    mgr.ShowProgress();
    EXPECT_EQ(anim.frames, (std::vector<uint32_t>{0, 1, 2}));

    anim.ready = false; // no render device yet: the timer restarts, no frame is counted
    // The call at 1300 restarts the timer, so 1330 is too early although 130 ms have passed since
    // the last frame; 1360 draws frame 3.
    clock.Set(1300);
    mgr.ShowProgress();
    anim.ready = true;
    clock.Set(1330);
    mgr.ShowProgress();
    clock.Set(1360);
    mgr.ShowProgress();
    EXPECT_EQ(anim.frames, (std::vector<uint32_t>{0, 1, 2, 3}));

    // A gap of more than three seconds counts as a new loading screen, and the frame number begins
    // at 0 again.
    clock.Set(1360 + 3001);
    mgr.ShowProgress();
    EXPECT_EQ(anim.frames.back(), 0u);
}

TEST(FileManagerProgress, EveryReadGivesTheAnimationItsTurn) {
    testsupport::FakeClock clock(1000);
    testsupport::TempDir dir;
    dir.Write("a.txt", "abc");
    CFileManager mgr;
    mgr.SetWorkingDirectory(dir.Path());
    RecordingAnimation anim;
    mgr.SetLoadingAnimation(&anim);
    FileHandle handle = mgr.Open("a.txt");
    char c;
    mgr.Read(handle, &c, 1);
    // The first read comes at 0 ms and draws nothing, the second after 60 ms draws, and the third
    // at the same moment is too early again: one frame in all.
    clock.Advance(60);
    mgr.Read(handle, &c, 1);
    mgr.Read(handle, &c, 1);
    mgr.Close(handle);
    EXPECT_EQ(anim.frames.size(), 1u);
}

TEST(FileManagerInstance, IsProcessWideWhileItLives) {
    // Earlier tests must have destroyed their managers, or the pointer would not be null here.
    EXPECT_EQ(files::GetFileManager(), nullptr);
    {
        CFileManager outer;
        EXPECT_EQ(files::GetFileManager(), &outer);
        {
            // A second manager takes over while it lives and hands back to the first when it goes.
            // This nesting relies on managers being destroyed in the reverse order of their
            // creation.
            CFileManager inner;
            EXPECT_EQ(files::GetFileManager(), &inner);
        }
        EXPECT_EQ(files::GetFileManager(), &outer);
    }
    EXPECT_EQ(files::GetFileManager(), nullptr);
}

} // namespace
