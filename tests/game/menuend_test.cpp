// The program as built, headless, in a folder of its own (home, runtime folder, working folder), with a menu that
// cannot start or that is only the start of a level. A menu whose start would fail again at every try (its pack gone
// when a level ends, a script that makes no menu and starts nothing, a level it starts that cannot be loaded) is said
// in a box, in the player's language, and the game ends with exit code 1, as a start that cannot play anything does,
// instead of trying the menu again frame after frame; a menu script that makes no element but starts a level plays
// that level.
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

// The menu's pack goes while the level runs: when the level ends the menu cannot start again. The box gives the reason
// in the player's language, the log in English.
TEST(MenuEnd, AMenuThatCannotStartWhenALevelEndsIsSaidOnceAndTheGameEndsFailed) {
    const struct {
        const char* language;
        const char* box;
    } cases[] = {
        {"english", "message box: The menu cannot start: 'menu.qrf' is not in the data folder 'data/'."},
        {"ger", "message box: Das Men\u00fc kann nicht starten: 'menu.qrf' ist nicht im Datenordner 'data/'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        testsupport::TempDir folder;
        folder.Write("game/varno.reg", "language=english\n");
        folder.Write("game/config.qsc", std::string("set CFG_GAM_TEXTLANGUAGE ") + c.language + "\n");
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
        EXPECT_EQ(Count(output, c.box), 1) << output;
        EXPECT_EQ(Count(output, "The menu cannot start: 'menu.qrf' is not in the data folder 'data/'. The game ends."),
                  1)
            << output;
    }
}

// The game in a folder of its own with a menu pack of the script and a level pack that says it runs and ends the game.
struct MenuGame {
    MenuGame(const std::string& menu, const std::string& language) {
        folder.Write("game/config.qsc", "set CFG_GAM_TEXTLANGUAGE " + language + "\n");
        folder.Write("game/data/menu.qrf", testsupport::MakePack({{"menu.qsc", menu}}));
        folder.Write("game/data/one.qrf", testsupport::MakePack({{"main.qsc", "create cscene /gfx/scene\n"
                                                                              "create cviewer /gfx/scene/viewer_000\n"
                                                                              "loginf {menuend: the level runs}\n"
                                                                              "exit\n"}}));
    }
    // Runs the game to its end: its exit code.
    int Run() {
        testsupport::ChildProcess game(VARNO_GAME, {}, testsupport::HeadlessGameEnvironment(folder.Path()),
                                       folder / "game");
        const int exitCode = game.Wait(120s);
        output = game.Output();
        return exitCode;
    }
    testsupport::TempDir folder;
    std::string output;
};

// A menu script that makes no element of its own but starts a level (a launcher of one mission) plays that level.
TEST(MenuEnd, AMenuThatMakesNoElementButStartsALevelPlaysIt) {
    MenuGame game("$GAMEMGR.setstartlevelname data/one.qrf\n$GAMEMGR.exitmenu\n", "english");
    EXPECT_EQ(game.Run(), 0) << game.output;
    EXPECT_EQ(Count(game.output, LevelRuns), 1) << game.output;
    EXPECT_EQ(Count(game.output, "message box: "), 0) << game.output;
}

// A menu whose start would fail the same way at every try is said in one box (after the menu's own box of a script's
// error), in the player's language, and the game ends with exit code 1.
TEST(MenuEnd, AMenuThatCannotStartIsSaidInThePlayersLanguageAndTheGameEndsFailed) {
    const struct {
        const char* what;
        const char* menu;
        const char* language;
        int boxes;
        const char* box;
    } cases[] = {
        {"no element, nothing started", "# nothing\n", "english", 1,
         "message box: The menu cannot start: its script failed or made no menu element."},
        {"no element, nothing started, in German", "# nothing\n", "ger", 1,
         "message box: Das Men\u00fc kann nicht starten: sein Skript ist fehlgeschlagen oder hat kein "
         "Men\u00fcelement angelegt."},
        {"no element, nothing started, in French", "# nothing\n", "fre", 1,
         "message box: Le menu ne peut pas d\u00e9marrer : son script a \u00e9chou\u00e9 ou n'a cr\u00e9\u00e9 "
         "aucun \u00e9l\u00e9ment de menu."},
        {"a script error", "create cmenuelement $MENUMGR2/main\nno_such_command\n", "english", 2,
         "message box: The menu cannot start: its script failed or made no menu element."},
        {"a level that cannot be loaded, in German", "$GAMEMGR.setstartlevelname data/none.qrf\n$GAMEMGR.exitmenu\n",
         "ger", 2,
         "message box: Das Men\u00fc kann nicht starten: sein Skript startet ein Level, das nicht geladen werden "
         "kann."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuGame game(c.menu, c.language);
        EXPECT_EQ(game.Run(), 1) << game.output;
        EXPECT_EQ(Count(game.output, "message box: "), c.boxes) << game.output;
        EXPECT_EQ(Count(game.output, c.box), 1) << game.output;
        EXPECT_EQ(Count(game.output, LevelRuns), 0) << game.output;
    }
}

} // namespace
