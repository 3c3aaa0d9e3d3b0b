/*
 * Checks the path rules for names: which ones stay inside a base folder, how paths split, how
 * wildcards match, and how a path finds its file on disk when the case differs. The first three
 * tests work on strings alone, while the last builds a real folder tree. Table rows use EXPECT, so
 * one bad row does not hide the rows after it.
 */
#include "files/filepath.h"

#include <gtest/gtest.h>

#include "platform/os/filesystem.h"
#include "support/tempdir.h"

namespace {

TEST(FileNames, ConfinedNamesAreRelativeWithoutParentComponents) {
    // A parent step is refused even where the path would end up inside, as in "a/..". Two dots
    // count only as a whole component, so "a..b" and "..a/b" pass.
    struct Case {
        const char* name;
        bool confined;
    } cases[] = {
        {"main.qsc", true},
        {"textures\\wall.dds", true},
        {"a//b", true},
        {"./a", true},
        {"a..b", true},
        {"..a/b", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"\\\\server\\share", false},
        {"C:\\game\\x", false},
        {"c:x", false},
        {"..", false},
        {"../x", false},
        {"a/../../x", false},
        {"a\\..\\x", false},
        {"a/..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files::IsConfinedName(c.name), c.confined) << c.name;
    }
    // The length is given because a plain literal would end at the zero byte and test just "a",
    // which is a confined name.
    EXPECT_FALSE(files::IsConfinedName(std::string("a\0b", 3)));
}

TEST(FileNames, BothSeparatorsSplitAndEmptyComponentsDrop) {
    EXPECT_EQ(files::SplitPath("a\\b//c/"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(files::SplitPath("\\/"), std::vector<std::string>{});
}

TEST(FileNames, WildcardsMatchWholeNamesIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.qrf", "menu.qrf", true},
        {"*.qrf", "MENU.QRF", true},
        {"*.qrf", "menu.qrf.bak", false},
        {"m?nu.qrf", "menu.qrf", true},
        {"m?nu.qrf", "mnu.qrf", false},
        {"menu.qrf", "amenu.qrf", false},
        {"*", "anything", true},
        {"*.*", "noextension", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbYcZ", false},
        {"*mission03*", "amission03.qsc", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

TEST(FileNames, ResolveFindsComponentsIgnoringCaseWhenTheExactNameIsMissing) {
    testsupport::TempDir dir;
    dir.Write("Data/Textures/Wall.DDS", "w");
    dir.Write("Data/exact.txt", "lower");
    // Needs a disk that tells case apart; otherwise this write would replace the "lower" file.
    dir.Write("Data/EXACT.txt", "upper");
    platform::FileSystem& fs = platform::RealFileSystem();
    std::string out;
    ASSERT_TRUE(files::ResolvePath(fs, dir.Path(), "data\\textures\\wall.dds", false, out));
    EXPECT_EQ(out, dir / "Data/Textures/Wall.DDS");
    ASSERT_TRUE(files::ResolvePath(fs, dir.Path(), "DATA/exact.txt", false, out));
    EXPECT_EQ(out, dir / "Data/exact.txt");
    EXPECT_FALSE(files::ResolvePath(fs, dir.Path(), "data/missing/x", false, out));
    // With true, a missing last component is accepted: existing folders take their spelling from
    // disk, and the new name stays as given.
    ASSERT_TRUE(files::ResolvePath(fs, dir.Path(), "data/textures/new.dds", true, out));
    EXPECT_EQ(out, dir / "Data/Textures/new.dds");
}

} // namespace
