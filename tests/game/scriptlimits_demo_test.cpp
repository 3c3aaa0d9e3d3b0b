// The whole game headless on the demo level as built, with the level's own script trying, while the level loads
// and again while it runs, to delete everything the engine holds (every object under "/sys", the scene root and
// the folders above them) and to write over the game's own files. Under the sanitizers every attempt must be
// refused, the game must play on and nothing the game reads may change.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "actors/demorun.h"
#include "net/classes.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* Attempts = R"(
proc try_limits {when} {
    set held {/ /sys /gfx /gfx/scene}
    foreach name [/sys.getsucc] {lappend held /sys/$name}
    set refused 0
    foreach path $held {
        if {[catch {delete $path}]} {incr refused}
    }
    set wrote [list [/sys/filemgr.savetofile missions.qsc pwned] [/sys/filemgr.savetofile data/demo.qrf pwned] \
                    [/sys/filemgr.savetofile scriptdata/menu.qsc pwned] [catch {/sys/cfginfo.writescript missions.qsc}]]
    loginf "limits $when: [llength $held] $refused $wrote"
}
try_limits loading
create cbase /ctrl/limits
/ctrl/limits.onevent running {try_limits running}
/ctrl/limits.delayevent running 300
/ctrl/limits.onevent done {loginf "limits: the level ran on"; exit}
/ctrl/limits.delayevent done 1500
)";

class ScriptLimits : public testsupport::DemoRun {
protected:
    // As the game itself is built: with the network's classes too.
    void SetUp() override {
        net::InstallNetClasses();
        DemoRun::SetUp();
    }
    void OnLog(std::string_view text) override {
        if (text.starts_with("limits"))
            reports.emplace_back(text);
    }
    static std::string FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> reports;
};

TEST_F(ScriptLimits, ALevelScriptCannotDeleteTheEnginesObjectsNorWriteOverTheGamesFiles) {
    PackLevel(Attempts);
    const std::string missions = FileBytes("missions.qsc");
    const std::string pack = FileBytes("data/demo.qrf");
    const int exitCode = Play([&] { WaitUntil([&] { return reports.size() >= 3; }, 120s); });
    EXPECT_EQ(exitCode, 0);
    std::lock_guard lock(mutex);
    ASSERT_EQ(reports.size(), 3u) << "the level did not run on";
    // Four paths, and the managers of a running game: everything refused, nothing written.
    for (const char* when : {"loading", "running"}) {
        const std::string prefix = std::string("limits ") + when + ": ";
        const auto& line = reports[when == std::string_view("loading") ? 0 : 1];
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        int listed = 0, refused = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + prefix.size(), "%d %d", &listed, &refused), 2) << line;
        EXPECT_GE(listed, 4 + 18) << line;
        EXPECT_EQ(refused, listed) << line;
        EXPECT_NE(line.find(" 0 0 0 1"), std::string::npos) << line;
    }
    EXPECT_EQ(reports[2], "limits: the level ran on");
    EXPECT_EQ(FileBytes("missions.qsc"), missions);
    EXPECT_EQ(FileBytes("data/demo.qrf"), pack);
    EXPECT_FALSE(std::filesystem::exists("scriptdata/menu.qsc"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
