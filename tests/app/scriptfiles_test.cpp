/*
 * Checks app::WriteScriptFile, which decides whether a script may write a named file and then
 * writes it. The fixture builds a real folder tree, with two links that lead out of the working
 * folder, and a log sink collects the warnings. Each case goes through the fixture's Write and is
 * judged by the result, the reason, the warnings and what is then on disk. A refusal must leave
 * the tree as it was, so contents and absent paths are checked after the whole refused table has
 * run.
 */
#include "app/scriptfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/classes.h"
#include "app/configinfo.h"
#include "core/log.h"
#include "support/fakefilesystem.h"
#include "support/kernelfixture.h"
#include "support/tempdir.h"

namespace {

namespace stdfs = std::filesystem;

// The rule with the configuration present (the data and videos' folders it names are protected too), in a game
// folder "work" whose parent stands for everything outside it.
class ScriptFiles : public testsupport::KernelTest {
protected:
    void SetUp() override {
        // The classes go in first, since cconfiginfo is created by its class name right after the
        // kernel is up.
        app::InstallAppClasses();
        KernelTest::SetUp();
        ASSERT_NE(objects().CreateByClassName("cconfiginfo", "/sys/cfginfo"), nullptr);
        root.Write("outside.txt", "outside");
        root.Write("work/data/demo.qrf", "QRSF");
        root.Write("work/sub/kept.txt", "kept");
        root.Write("work/file.txt", "a file");
        // This link leads back to the parent folder, so escape/outside.txt has no ".." in it and
        // yet reaches a file outside "work".
        stdfs::create_directory_symlink(root.Path(), root / "work/escape");
        stdfs::create_symlink(root / "outside.txt", root / "work/link.txt");
        // Added last, so that the list starts without warnings from the set-up. The sink captures
        // this, so TearDown has to remove it before the fixture goes.
        sink = core::AddLogSink([this](core::LogLevel level, std::string_view text) {
            if (level == core::LogLevel::Warning)
                warnings.emplace_back(text);
        });
    }
    void TearDown() override {
        core::RemoveLogSink(sink);
        KernelTest::TearDown();
    }

    bool Write(const std::string& name, const std::string& text, std::string& reason) {
        return app::WriteScriptFile(fs, work, "savetofile", name, text, reason);
    }

    testsupport::TempDir root;
    std::string work = root / "work";
    testsupport::TestFileSystem fs;
    std::vector<std::string> warnings;
    int sink = 0;
};

TEST_F(ScriptFiles, ALocalScriptWritesAnyFileOfTheWorkingFolderButWhatTheGameReadsAsItsOwn) {
    // The configured data folder is protected in addition to data/: the refused table expects
    // names in both to be turned down.
    Ok("set CFG_GAM_PATHDATA game/data/");
    struct Written {
        const char* name;
        const char* file; // where it lands, below "work"
    } written[] = {
        {"config_saved.qsc", "config_saved.qsc"},
        {"config.qsc", "config.qsc"},
        {"notes.txt", "notes.txt"},
        {"menu.qsc", "menu.qsc"},
        {"scriptdata/deep/er/x.txt", "scriptdata/deep/er/x.txt"},
        {"sub/missions.qsc", "sub/missions.qsc"},
        {"SUB\\Other.txt", "sub/Other.txt"}, // into the folder a read of the name finds
        {"./sub//twice.txt", "sub/twice.txt"},
        {"link.txt", "link.txt"}, // the link is replaced, its target untouched
        {"datafile.txt", "datafile.txt"},
    };
    // The near misses matter here: sub/missions.qsc passes although missions.qsc at the top is
    // refused, and datafile.txt passes because data/ counts as a folder, not as the start of a
    // name.
    for (const Written& w : written) {
        std::string reason;
        EXPECT_TRUE(Write(w.name, std::string("by ") + w.name, reason)) << w.name << ": " << reason;
        EXPECT_EQ(root.Read(std::string("work/") + w.file), std::string("by ") + w.name) << w.name;
    }
    // A write through the link would have changed outside.txt, whose contents are checked further
    // down.
    EXPECT_FALSE(stdfs::is_symlink(root / "work/link.txt"));
    EXPECT_FALSE(root.Exists("work/SUB"));
    // front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    struct Refused {
        const char* name;
        const char* reason;
    } refused[] = {
        {"", "no file name"},
        {"/tmp/varno-escape.txt", "the name leaves the working folder"},
        {"\\escape.txt", "the name leaves the working folder"},
        {"C:\\escape.txt", "the name leaves the working folder"},
        {"../escape.txt", "the name leaves the working folder"},
        {"sub/../../escape.txt", "the name leaves the working folder"},
        {"escape/outside.txt", "the name passes through 'escape', which is no real folder"},
        {"file.txt/x.txt", "'file.txt' is a file, not a folder"},
        {"sub", "it names a folder"},
        {"sub/", "the name has no file part"},
        {"sub/.", "the name has no file part"},
        {".", "the name has no file part"},
        {"bad\nname.txt", "a file name holds no control characters"},
        {"missions.qsc", "the game reads 'missions.qsc' at every start"},
        {"MISSIONS.QSC", "the game reads 'MISSIONS.QSC' at every start"},
        {"varno.reg", "the game reads 'varno.reg' at every start"},
        {"Downloads.txt", "the game keeps in 'Downloads.txt' which levels came from another machine"},
        {"level.qrf", "it names a pack, which the game reads as its data"},
        {"sub/a.QRF", "it names a pack, which the game reads as its data"},
        {"data/demo.qrf", "it names a pack, which the game reads as its data"},
        {"data/main.qsc", "it lies in the data folder 'data/'"},
        {"Data\\textures\\a.dds", "it lies in the data folder 'data/'"},
        {"game/data/x.txt", "it lies in the data folder 'game/data/'"},
        {"movies/intro.bik", "it lies in the videos' folder 'movies/'"},
        {"downloads/mp_canyon.qsc", "it lies in the folder of downloaded levels 'downloads/'"},
        {"DOWNLOADS\\note.txt", "it lies in the folder of downloaded levels 'downloads/'"},
        {"./downloads//deep/x.txt", "it lies in the folder of downloaded levels 'downloads/'"},
    };
    for (const Refused& r : refused) {
        // Cleared for each row, so that the count below shows one warning per refusal.
        warnings.clear();
        std::string reason;
        EXPECT_FALSE(Write(r.name, "overwritten", reason)) << r.name;
        EXPECT_EQ(reason, r.reason) << r.name;
        // This one stops the test on failure, because the next lines index warnings[0].
        ASSERT_EQ(warnings.size(), 1u) << r.name;
        EXPECT_NE(warnings[0].find(std::string("savetofile refused '")), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(r.reason), std::string::npos) << warnings[0];
        EXPECT_EQ(warnings[0].find('\n'), std::string::npos) << "no control character of a name reaches the log";
    }
    EXPECT_EQ(root.Read("outside.txt"), "outside");
    EXPECT_EQ(root.Read("work/data/demo.qrf"), "QRSF");
    EXPECT_EQ(root.Read("work/sub/kept.txt"), "kept");
    EXPECT_EQ(root.Read("work/file.txt"), "a file");
    // Folders are in the list too: refusing game/data/x.txt must not leave an empty "game" behind.
    for (const char* never :
         {"escape.txt", "work/missions.qsc", "work/varno.reg", "work/Downloads.txt", "work/level.qrf", "work/sub/a.QRF",
          "work/data/main.qsc", "work/game", "work/movies", "work/downloads", "work/DOWNLOADS", "work/bad\nname.txt"})
        EXPECT_FALSE(root.Exists(never)) << never;
}

TEST_F(ScriptFiles, AFailedWriteLeavesTheOldFileAndSaysWhy) {
    std::string reason;
    ASSERT_TRUE(Write("notes.txt", "old", reason));
    fs.writeBudget = 2; // the disk fills up half-way
    EXPECT_FALSE(Write("notes.txt", "new and longer", reason));
    // The reason is the bare cause; the warning puts the command and the file name in front of it.
    EXPECT_EQ(reason, "the file could not be written");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "savetofile: could not write 'notes.txt': the file could not be written");
    // A failed write must neither cost the old text nor leave its temporary file behind.
    EXPECT_EQ(root.Read("work/notes.txt"), "old");
    EXPECT_FALSE(root.Exists("work/notes.txt.tmp"));
}

} // namespace
