/*
 * Exercises the atomic file writer against a real folder on disk, so the results are checked by
 * looking at what is left there. Each test starts from the fixture's folder, builds paths in it
 * with At, and reads files back with ReadFile. The tests cover a plain replacement, writes that
 * fail, links or leftovers already in place, and a link that appears in the middle of a write. The
 * last one covers the making of the folders a relative path needs.
 */
#include "platform/os/atomicfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, just like an empty file, and a symbolic link
// is followed. Absence and links therefore need checks of their own.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.Path();
        ASSERT_FALSE(folder.empty());
    }
    std::string At(const char* name) const { return (folder / name).string(); }

    testsupport::TempDir dir;
    fs::path folder;
};

TEST_F(AtomicFile, ReplacesTheContentsAndLeavesNothingBeside) {
    // The first text is longer than the second, so a write over the old bytes without truncation
    // would leave a tail behind.
    ASSERT_TRUE(platform::WriteFileAtomically(At("a.txt"), "first version, rather long\n"));
    ASSERT_TRUE(platform::WriteFileAtomically(At("a.txt"), "second\n"));
    EXPECT_EQ(ReadFile(At("a.txt")), "second\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(AtomicFile, AFailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(platform::WriteFileAtomically(At("a.txt"), "old\n"));
    fs::create_directory(At("a.txt.tmp")); // the temporary file cannot be made
    EXPECT_FALSE(platform::WriteFileAtomically(At("a.txt"), "new\n"));
    EXPECT_EQ(ReadFile(At("a.txt")), "old\n");

    fs::create_directory(At("dir"));
    EXPECT_FALSE(platform::WriteFileAtomically(At("dir"), "new\n")); // the rename cannot replace a folder
    // Here the failure comes after the temporary file was made, so the write has to remove it
    // again.
    EXPECT_FALSE(fs::exists(At("dir.tmp")));
    EXPECT_FALSE(platform::WriteFileAtomically(At("missing/a.txt"), "new\n"));
    EXPECT_FALSE(platform::WriteFileAtomically("", "new\n"));
}

// Whatever someone planted at the temporary name or at the file's own name, the write makes a file of its own and
// touches nothing the planted thing points at.
TEST_F(AtomicFile, NothingPlantedBesideTheFileRedirectsTheWrite) {
    struct Case {
        const char* what;
        const char* temporaryLinkTo; // a symbolic link at "a.txt.tmp" to this, if any
        const char* fileLinkTo;      // a symbolic link at "a.txt" itself
        bool leftover;               // a plain file left at "a.txt.tmp" by an earlier crash
    } cases[] = {
        {"a link at the temporary name to a file", "victim", nullptr, false},
        {"a dangling link at the temporary name", "missing", nullptr, false},
        {"a link at the temporary name to a folder", "folder", nullptr, false},
        {"a link at the file's name", nullptr, "victim", false},
        {"links at both names", "victim", "victim", false},
        {"a crash's leftover", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from nothing: the fixture's folder goes too, and the next line makes it
        // again as the parent of "folder".
        fs::remove_all(folder);
        fs::create_directories(At("folder"));
        std::ofstream(At("victim")) << "precious\n";
        if (c.temporaryLinkTo != nullptr)
            fs::create_symlink(At(c.temporaryLinkTo), At("a.txt.tmp"));
        if (c.fileLinkTo != nullptr)
            fs::create_symlink(At(c.fileLinkTo), At("a.txt"));
        if (c.leftover)
            std::ofstream(At("a.txt.tmp")) << "torn";
        ASSERT_EQ(platform::WriteFileAtomically(platform::RealFileSystem(), At("a.txt"), "mine\n"),
                  platform::AtomicWriteResult::Written);
        EXPECT_EQ(ReadFile(At("victim")), "precious\n");
        // Writing through the dangling link would have created its target.
        EXPECT_FALSE(fs::exists(At("missing")));
        EXPECT_TRUE(fs::is_empty(At("folder")));
        EXPECT_FALSE(fs::is_symlink(At("a.txt")));
        EXPECT_EQ(ReadFile(At("a.txt")), "mine\n");
        // Looks at the name itself: exists on the path alone follows links and would report a
        // dangling one as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(At("a.txt.tmp"))));
    }
}

// The temporary file is made with O_EXCL and O_NOFOLLOW: whatever gets there between the removal and the creation
// fails the write instead of being written through.
TEST_F(AtomicFile, ALinkPlantedAgainAfterTheRemovalFailsTheWrite) {
    // Does the real removal, then puts a link at the freed name before the writer can create its
    // file there. The flag limits this to the first removal, so a later one leaves the name empty.
    struct Replanting : platform::PosixFileSystem {
        bool RemoveFile(const std::string& path) override {
            const bool removed = PosixFileSystem::RemoveFile(path);
            if (!replanted) {
                replanted = true;
                fs::create_symlink(target, path);
            }
            return removed;
        }
        std::string target;
        bool replanted = false;
    } racing;
    racing.target = At("victim");
    std::ofstream(At("victim")) << "precious\n";
    fs::create_symlink(At("victim"), At("a.txt.tmp"));
    EXPECT_EQ(platform::WriteFileAtomically(racing, At("a.txt"), "mine\n"), platform::AtomicWriteResult::NotCreated);
    EXPECT_EQ(ReadFile(At("victim")), "precious\n");
    EXPECT_FALSE(fs::exists(At("a.txt")));
}

TEST_F(AtomicFile, FoldersOnTheWayAreMadeAndMustBeRealFolders) {
    platform::FileSystem& real = platform::RealFileSystem();
    EXPECT_TRUE(platform::MakeRealFolders(real, folder.string(), "a/b/c.txt"));
    EXPECT_TRUE(fs::is_directory(At("a/b")));
    // The last component is taken as the file's name and isn't made, so "top.txt" below needs no
    // folder at all.
    EXPECT_FALSE(fs::exists(At("a/b/c.txt")));
    EXPECT_TRUE(platform::MakeRealFolders(real, folder.string(), "top.txt"));
    // The link leads to a real folder, so a check that follows links would accept it.
    fs::create_directory_symlink(folder / "a", folder / "link");
    std::ofstream(At("file")) << "x";
    for (const char* path : {"link/x.txt", "link/new/x.txt", "file/x.txt"}) {
        EXPECT_FALSE(platform::MakeRealFolders(real, folder.string(), path)) << path;
    }
    // This is where "link/new" would have landed had the link been followed.
    EXPECT_FALSE(fs::exists(At("a/new")));
}

} // namespace
