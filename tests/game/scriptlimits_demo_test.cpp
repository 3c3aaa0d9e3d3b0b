// The whole game headless on the demo level as built, with the level's own script trying, while the level loads
// and again while it runs, to delete everything the engine holds (every object under "/sys", the scene root and
// the folders above them) and to write over the game's own files, and then to delete every other object of the
// running level. Under the sanitizers every attempt on what the engine holds must be refused, the rest deleted,
// the game must play on and nothing the game reads may change.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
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
                    [/sys/filemgr.savetofile varno.reg pwned] [catch {/sys/cfginfo.writescript missions.qsc}]]
    loginf "limits $when: [llength $held] $refused $wrote"
}
# Then everything else a script can reach, deepest first, but for the timer that ends this run: what the engine
# holds is refused, the rest goes, and the level must run on without it.
proc paths_below {path} {
    set out {}
    foreach name [$path.getsucc] {
        set child [expr {$path eq "/" ? "/$name" : "$path/$name"}]
        lappend out {*}[paths_below $child] $child
    }
    return $out
}
proc delete_the_rest {} {
    set deleted 0
    set refused {}
    foreach path [paths_below /] {
        if {$path in {/ctrl /ctrl/limits} || ![exists $path]} continue
        if {[catch {delete $path}]} {lappend refused $path} else {incr deleted}
    }
    loginf "limits rest: $deleted $refused"
}
try_limits loading
create cbase /ctrl/limits
/ctrl/limits.onevent running {try_limits running; delete_the_rest}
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
    const std::string registry = FileBytes("varno.reg");
    const int exitCode = Play([&] { WaitUntil([&] { return reports.size() >= 4; }, 120s); });
    EXPECT_EQ(exitCode, 0);
    std::lock_guard lock(mutex);
    ASSERT_EQ(reports.size(), 4u) << "the level did not run on";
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
    // The rest of the level went; of what the engine holds only the folders above it could be named.
    std::istringstream rest(reports[2].substr(reports[2].find(':') + 1));
    int deleted = 0;
    rest >> deleted;
    EXPECT_GE(deleted, 100) << reports[2];
    for (std::string path; rest >> path;) {
        const bool held = path == "/sys" || path == "/gfx" || path == "/gfx/scene" ||
                          (path.rfind("/sys/", 0) == 0 && path.find('/', 5) == std::string::npos);
        EXPECT_TRUE(held) << path << " was refused";
    }
    EXPECT_EQ(reports[3], "limits: the level ran on");
    EXPECT_EQ(FileBytes("missions.qsc"), missions);
    EXPECT_EQ(FileBytes("data/demo.qrf"), pack);
    EXPECT_EQ(FileBytes("varno.reg"), registry);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
