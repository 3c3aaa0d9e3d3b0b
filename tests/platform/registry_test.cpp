/*
 * Checks a text file of "name = value" lines that serves as a registry key: how its lines are
 * parsed, where it is looked for and when it opens. Parsing is tested on strings through FromText,
 * while the search and the opening work on real files in a temporary folder tree. FindRegistryFile
 * yields a path, or an empty string if there is none, and OpenRegistryFile turns a path into an
 * optional key.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/tempdir.h"

namespace {

using platform::RegistryKey;

std::string Read(const RegistryKey& key, const char* name) {
    std::string value;
    return key.ReadString(name, value) ? value : std::string("<none>");
}

TEST(RegistryKey, ReadsNamesAndValuesAroundSpacesCommentsAndLineEnds) {
    RegistryKey key = RegistryKey::FromText("\xEF\xBB\xBF"
                                            "# written by the installer\r\n"
                                            "  language =  german \r\n"
                                            "\n"
                                            "; old entry\n"
                                            "InstallationType\t=FULLINSTALL\n"
                                            "no equals sign here\n"
                                            " = nameless\n"
                                            "path = a=b\n"
                                            "empty =\n"
                                            "unknownKey = kept");
    EXPECT_EQ(Read(key, "language"), "german");
    EXPECT_EQ(Read(key, "installationType"), "FULLINSTALL");
    EXPECT_EQ(Read(key, "INSTALLATIONTYPE"), "FULLINSTALL");
    // The line splits at its first equals sign, so the value keeps the second.
    EXPECT_EQ(Read(key, "path"), "a=b");
    EXPECT_EQ(Read(key, "empty"), "");
    EXPECT_EQ(Read(key, "unknownKey"), "kept");
    EXPECT_EQ(Read(key, "no equals sign here"), "<none>");
    // The line " = nameless" must not become an entry with an empty name.
    EXPECT_EQ(Read(key, ""), "<none>");
    EXPECT_EQ(Read(key, "missing"), "<none>");
}

TEST(RegistryKey, ALaterLineReplacesAnEarlierOne) {
    // The names differ in case only, so they are one entry and the later value wins.
    RegistryKey key = RegistryKey::FromText("language=english\nLANGUAGE=fre\n");
    EXPECT_EQ(Read(key, "language"), "fre");
}

class RegistryFolders : public ::testing::Test {
protected:
    // mkdir makes one level at a time, so each parent stands before its children in the list.
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        root = dir.Path();
        work = root + "/work";
        config = root + "/config";
        home = root + "/home";
        for (const std::string& folder :
             {work, config, config + "/varno", home, home + "/.config", home + "/.config/varno"})
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    // Replaces what the file held and hands the path back, to be compared with what the search
    // finds.
    std::string Write(const std::string& path, const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }
    testsupport::TempDir dir;
    std::string root, work, config, home;
};

TEST_F(RegistryFolders, TheWorkingDirectoryComesFirstThenTheConfigFolder) {
    EXPECT_EQ(platform::FindRegistryFile(work, config.c_str(), home.c_str()), "");

    std::string inHome = Write(home + "/.config/varno/varno.reg", "language=home\n");
    EXPECT_EQ(platform::FindRegistryFile(work, nullptr, home.c_str()), inHome);
    // A relative config folder is passed over as if it were not set, and the search goes on to
    // .config in the home folder.
    EXPECT_EQ(platform::FindRegistryFile(work, "relative/config", home.c_str()), inHome);
    // An absolute config folder takes the place of the one under home: the file there still exists
    // but is not found.
    EXPECT_EQ(platform::FindRegistryFile(work, config.c_str(), home.c_str()), "");

    std::string inConfig = Write(config + "/varno/varno.reg", "language=config\n");
    EXPECT_EQ(platform::FindRegistryFile(work, config.c_str(), home.c_str()), inConfig);

    std::string inWork = Write(work + "/varno.reg", "language=work\n");
    std::string found = platform::FindRegistryFile(work, config.c_str(), home.c_str());
    EXPECT_EQ(found, inWork);
    auto key = platform::OpenRegistryFile(found);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(Read(*key, "language"), "work");
}

TEST_F(RegistryFolders, AMissingOrOversizedFileOpensNoKey) {
    EXPECT_FALSE(platform::OpenRegistryFile(work + "/varno.reg").has_value());
    EXPECT_FALSE(platform::OpenRegistryFile(work).has_value()); // a folder is no key
    // 204800 bytes of '#' are a single comment line, so the size is what refuses it.
    std::string huge = Write(work + "/varno.reg", std::string(200 * 1024, '#'));
    EXPECT_FALSE(platform::OpenRegistryFile(huge).has_value());
    // An empty file, unlike a missing one, opens as a key without entries.
    std::string empty = Write(work + "/empty.reg", "");
    auto key = platform::OpenRegistryFile(empty);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(Read(*key, "language"), "<none>");
}

} // namespace
