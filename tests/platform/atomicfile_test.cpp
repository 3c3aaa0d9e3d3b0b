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
    EXPECT_FALSE(fs::exists(At("dir.tmp")));
    EXPECT_FALSE(platform::WriteFileAtomically(At("missing/a.txt"), "new\n"));
    EXPECT_FALSE(platform::WriteFileAtomically("", "new\n"));
}

TEST_F(AtomicFile, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
    std::ofstream(At("victim")) << "precious\n";
    fs::create_symlink(At("victim"), At("a.txt.tmp"));
    ASSERT_TRUE(platform::WriteFileAtomically(At("a.txt"), "mine\n"));
    EXPECT_EQ(ReadFile(At("victim")), "precious\n");
    EXPECT_EQ(ReadFile(At("a.txt")), "mine\n");
    EXPECT_FALSE(fs::is_symlink(At("a.txt")));
}

} // namespace
