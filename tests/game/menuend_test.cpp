// The program as built, headless, in a folder of its own (home, runtime folder, working folder): its menu starts a
// level, and while the level runs the menu's pack goes away. When the level ends the menu cannot start again: the
// player is told so in one box and the game ends with exit code 1, as a start that cannot play anything does,
// instead of trying the menu again frame after frame.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* LevelRuns = "menuend: the level runs";

// The menu starts the level at once.
constexpr const char* Menu = R"(
create cmenuelement $MENUMGR2/main
$GAMEMGR.setstartlevelname data/one.qrf
$GAMEMGR.exitmenu
)";

// The level ends, back to the menu, once the menu's pack has gone; it looks every few frames of its own.
constexpr const char* Level = R"(
create cscene /gfx/scene
create cviewer /gfx/scene/viewer_000
loginf {menuend: the level runs}
create cbase /ctrl/watch
/ctrl/watch.onevent look {
    if {[/sys/filemgr.findfile data/menu.qrf]} {/ctrl/watch.delayevent look 20} else {$LEVELMGR.missionsuccessful}
}
/ctrl/watch.delayevent look 20
)";

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(MenuEnd, AMenuThatCannotStartWhenALevelEndsIsSaidOnceAndTheGameEndsFailed) {
    testsupport::TempDir folder;
    folder.Write("game/varno.reg", "language=english\n");
    folder.Write("game/data/menu.qrf", testsupport::MakePack({{"menu.qsc", Menu}}));
    folder.Write("game/data/one.qrf", testsupport::MakePack({{"main.qsc", Level}}));
    testsupport::ChildProcess game(VARNO_GAME, {}, testsupport::HeadlessGameEnvironment(folder.Path()),
                                   folder / "game");
    ASSERT_TRUE(game.WaitFor(LevelRuns, 120s)) << game.Output();
    std::filesystem::remove(folder / "game/data/menu.qrf");
    const int exitCode = game.Wait(120s);
    const std::string output = game.Output();
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_EQ(Count(output, "message box: "), 1) << output;
    EXPECT_EQ(Count(output, "message box: The menu cannot start: 'menu.qrf' is not in the data folder 'data/'."), 1)
        << output;
}

} // namespace
