// The pack tool end to end: a folder packed by the program itself reads back byte for byte through the file
// manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "files/filemgr.h"
#include "support/tempdir.h"

extern char** environ;

namespace {

// Runs the tool with its output sent to a file; the exit code, or -1 when it could not run.
int RunTool(const std::vector<std::string>& args, const std::string& outputFile) {
    // posix_spawn takes pointers to writable strings, so argv points into program and copies.
    // Neither may be resized or destroyed before the spawn.
    std::vector<char*> argv;
    std::string program = QRFPACK_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: descriptor 1 is already the file, so errors land in the same log. In
    // the reverse order, errors would go to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, and pid is meaningful only when that is 0.
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    // A tool killed by a signal has no exit code, so it also yields -1 and cannot pass for an
    // expected 1 or 2.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(QrfPackTool, PacksAFolderThatReadsBackByteExactThroughTheFileManager) {
    testsupport::TempDir root;
    std::vector<std::pair<std::string, std::string>> content = {
        {"Main.qsc", "source levels/start.qsc\n"},
        {"levels/start.qsc", "set level 1\n"},
        {"Textures/Sky/Day.DDS", std::string(70000, '\0') + "end"},
        {"sounds/empty.wav", ""},
    };
    std::string binary;
    for (int i = 0; i < 5000; ++i) {
        // The shift breaks the 256-byte cycle that the product alone would have: byte 0 is 0x00,
        // but byte 256 is 0x20.
        binary += static_cast<char>((i * 131) ^ (i >> 3));
    }
    content.push_back({"meshes/ship.qod", binary});
    for (const auto& [path, text] : content) {
        root.Write("src/" + path, text);
    }
    root.MakeDir("src/empty-folder");
    root.MakeDir("work/data");

    ASSERT_EQ(RunTool({"pack", root / "src", root / "work/data/demo.qrf"}, root / "pack.log"), 0)
        << root.Read("pack.log");
    ASSERT_EQ(RunTool({"list", root / "work/data/demo.qrf"}, root / "list.log"), 0) << root.Read("list.log");
    std::string listing = root.Read("list.log");
    EXPECT_NE(listing.find("scrambled"), std::string::npos);
    EXPECT_NE(listing.find("textures/sky/day.dds"), std::string::npos);
    EXPECT_NE(listing.find("empty-folder/"), std::string::npos);

    files::CFileManager mgr;
    // The sources lie in src, outside this folder, so the reads below can only be served by the
    // pack. It is opened by bare name although it sits in the data subfolder.
    mgr.SetWorkingDirectory(root / "work");
    ASSERT_TRUE(mgr.OpenResourceFile("demo.qrf")) << mgr.GetLastError();
    EXPECT_TRUE(mgr.GetResourceFile()->Header().IsScrambled());
    // These paths keep their capitals, as in "Textures/Sky/Day.DDS", while the listing showed that
    // entry in lower case, so reading must ignore case.
    for (const auto& [path, text] : content) {
        std::string back;
        ASSERT_TRUE(mgr.ReadWholeFile(path, back)) << path;
        EXPECT_TRUE(back == text) << path;
    }
}

// Exit code 2 stands for a wrong command line, and 1 for a well-formed command that fails on its
// input. Each run truncates the log, so a search sees the text of the latest run only.
TEST(QrfPackTool, RefusesBadUseAndUnreadableInput) {
    testsupport::TempDir root;
    root.Write("A/x.txt", "1");
    // The two names become one when case is ignored, so packing must fail rather than drop a file.
    // The disk must tell case apart for both to exist.
    root.Write("A/X.TXT", "2");
    root.Write("notapack.qrf", "hello, not a pack at all");
    EXPECT_EQ(RunTool({}, root / "log"), 2);
    EXPECT_NE(root.Read("log").find("usage: qrfpack pack <folder> <out.qrf>"), std::string::npos);
    EXPECT_EQ(RunTool({"pack", root / "A"}, root / "log"), 2);
    EXPECT_EQ(RunTool({"pack", root / "missing", root / "out.qrf"}, root / "log"), 1);
    EXPECT_EQ(RunTool({"pack", root / "A", root / "out.qrf"}, root / "log"), 1);
    EXPECT_NE(root.Read("log").find("differ only in case"), std::string::npos);
    EXPECT_EQ(RunTool({"list", root / "notapack.qrf"}, root / "log"), 1);
}

} // namespace
