// A level whose pack came from another machine, and a host's remote Tcl, run what a level's own scripts run to set the
// level up and to play it, with the same outcome as the level's own scripts; and the end of the match, however it
// ends, or of such a level outside a match, leaves the client as it found it: its lasting objects and what the
// engine keeps beside them (the render device's look, paths and textures, the managers' flags, the game variables as
// the player's options take them, the interpreter's globals and namespaces) read as before.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/lastingchanges.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "game/levelmgr.h"
#include "net/netclient.h"
#include "net/netmgr.h"
#include "support/imagewriter.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

#include "gamesession.h"

namespace {

// A client with the level's pack open (a texture in it) and its level's trees, where the level's scripts are run three
// ways: as a downloaded level (the interpreter marked as such, its script run from the pack), as a host's remote Tcl in
// the client's own level, and as the client's own level.
class DownloadedLevelRun : public LeftAsFound {
protected:
    void SetUp() override {
        LeftAsFound::SetUp();
        files = std::make_unique<files::CFileManager>();
        files->SetWorkingDirectory(folder.Path());
        files->SetDataPath("data/");
        Pack("");
        Ok("if {![exists /gfx/ui]} {create cbase /gfx/ui}");
    }
    // The level's pack, open, with a texture, the template of the ships' pool and the main script.
    void Pack(const std::string& mainScript) {
        files->CloseResourceFile();
        folder.Write("data/valley.qrf",
                     testsupport::MakePack({{"tex/rock.bmp", Bytes(testsupport::WriteImage("bmp", 4, 4, 0xFF808080u))},
                                            {"ship.qsc", scripts.files["ship.qsc"]},
                                            {"main.qsc", mainScript}}));
        ASSERT_TRUE(files->OpenResourceFile("valley.qrf"));
    }
    void TearDown() override {
        files.reset();
        LeftAsFound::TearDown();
    }
    static std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    // The interpreter made anew with the settings in it, as the game makes it for each level.
    void FreshInterpreter() {
        core::CTclManager* interp = core::GetTclManager();
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        app::GetConfigInfo()->PublishAll();
        interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 30000});
    }
    // What the line gives as the level's main script: whether it failed, and its result or error.
    static std::string Outcome(const std::string& line) {
        return "set ::outcome [list [catch {" + line + "} ::result] $::result]\n";
    }
    std::string RunMainScript(const std::string& line, bool downloaded) {
        Pack(Outcome(line));
        core::CTclManager* interp = core::GetTclManager();
        if (downloaded)
            interp->SetLevelOrigin(core::Origin::OtherMachine);
        EXPECT_TRUE(interp->RunScriptFile("main.qsc", core::CTclManager::Uncached)) << interp->GetResultText();
        return Ok("set ::outcome");
    }

    testsupport::TempDir folder;
    std::unique_ptr<files::CFileManager> files;
};

// What a level runs to set itself up and to play: the demo's levels, the level manager's commands, the render
// device's look and paths, and what the tester's honest levels ran, which a client that downloaded them refused. Each
// row runs, then `undo` takes away what it made of the level's own objects, as the next row wants them.
struct LevelLine {
    const char* line;
    const char* undo = "";
};
const LevelLine LevelLines[] = {
    {"/sys/renderdev.fog 1"},
    {"/sys/renderdev.fog 0"},
    {"/sys/renderdev.lighting 1"},
    {"/sys/renderdev.lighting 0"},
    {"/sys/renderdev.setshddist 800"},
    {"/sys/renderdev.setshdcolor [expr 0xFF303848]"},
    {"/sys/renderdev.fadefrom 1000 0 x"},
    {"/sys/renderdev.fadeto 500 [expr 0xFFFFFF] rock"},
    {"/sys/renderdev.setpath tex/"},
    {"/sys/renderdev.setpath tex/; /sys/renderdev.loadtexture rock"},
    {"/sys/renderdev.setpath tex/; /sys/renderdev.setcubeenvmap rock; /sys/renderdev.setsphericalenvmap rock"},
    {"/sys/renderdev.addnoshrink rock"},
    {"/sys/renderdev.setambient [expr 0xFF101820]"},
    {"/sys/renderdev.fillmode wire"},
    {"/sys/renderdev.stats 1; stats 1"},
    {"list [/sys/renderdev.getresx] [/sys/renderdev.getresy] [/sys/renderdev.getsubtitles]"},
    {"/sys/levelmgr.setgamevar 3 7; /sys/levelmgr.getgamevar 3"},
    {"/sys/levelmgr.showtrigger 1; /sys/levelmgr.showfeeler 1; /sys/levelmgr.showsoundsrc 1"},
    {"/sys/levelmgr.showshadow 0"},
    {"/sys/levelmgr.setfogcolor0 1 0.5 0; /sys/levelmgr.setfogstart 100; /sys/levelmgr.settimescale 0.5"},
    {"create cobj /gfx/scene/beacon; /sys/netsvr.addsyncobj /gfx/scene/beacon",
     "/sys/netsvr.remsyncobj /gfx/scene/beacon; delete /gfx/scene/beacon"},
    {"create cobj /gfx/scene/beacon; /gfx/scene/beacon.setnet 1",
     "/gfx/scene/beacon.setnet 0; delete /gfx/scene/beacon"},
    {"/sys/netmgr.setleveldesc {Demo valley}; /sys/netmgr.setservername Valley"},
    {"/heap2/player-0/player-0_h001.showallnames 1"},
    {"/sys/interp.setpath scripts/; /sys/interp.setcache 0; /sys/interp.clrcache", "/sys/interp.setpath {}"},
    {"set ::mp_over 0; array set ::mp_score {host 0}; namespace eval ::mp {variable frags 2}; set ::mp::frags"},
    {"create ctextwindow /gfx/ui/mp_log; /gfx/ui/mp_log.setlines 5; /gfx/ui/mp_log.setpos 10 10",
     "delete /gfx/ui/mp_log"},
    {"/sys/heapmgr.addheapentry ship extra 1 0", "/sys/heapmgr.delheapentry extra"},
    {"create cbase /ctrl/tick; /ctrl/tick.onevent t {set ::ticked 1}; /ctrl/tick.delayevent t 100000",
     "delete /ctrl/tick"},
    {"list [llength [split [objs] \\n]] [llength [split [mem] \\n]] [version]"},
    {"create ccockpit2 /gfx/scene/hud; /gfx/scene/hud.sethudcolor primgoal [expr 0xFFFF0000]; "
     "/gfx/scene/hud.sethudcolor radar [expr 0xFFFF00FF]",
     "delete /gfx/scene/hud"},
    {"/sys/renderdev.showsubtitle {The relay is ours} 4000"},
};

// Each line gives a downloaded level what it gives the client's own level, and the host's Tcl the same; after the
// match the client reads as before it, whichever of the two ran the line. Before, every line on the render device, the
// game variables and the server's objects was refused to both, and a client that downloaded a level left the match
// at its first such line.
TEST_F(DownloadedLevelRun, ALevelsLinesRunFromAnotherMachineAsTheLevelsOwnAndTheMatchsEndPutsThemBack) {
    for (const LevelLine& row : LevelLines) {
        SCOPED_TRACE(row.line);
        // The downloaded level, in a match.
        FreshInterpreter();
        const std::map<std::string, std::string> before = Snapshot();
        auto hostile = HostileServer();
        const std::string downloaded = RunMainScript(row.line, true);
        client->Disconnect();
        LevelEnds();
        ExpectSame(before, Snapshot(), "after the downloaded level's match");
        FreshInterpreter();
        Ok(row.undo);
        // The host's Tcl in the client's own level.
        FreshInterpreter();
        const std::map<std::string, std::string> beforeHost = Snapshot();
        hostile = HostileServer();
        HostTcl(*hostile, Outcome(row.line));
        const std::string fromHost = Ok("set ::outcome");
        client->Disconnect();
        LevelEnds();
        ExpectSame(beforeHost, Snapshot(), "after the host's match");
        Ok(row.undo);
        // The client's own level.
        FreshInterpreter();
        const std::string own = RunMainScript(row.line, false);
        Ok(row.undo);
        EXPECT_EQ(downloaded, own);
        EXPECT_EQ(fromHost, own);
        EXPECT_EQ(own.substr(0, 2), "0 ") << own;
    }
}

// The match's end puts back what such code changed however the match ends (the player leaves, the host closes the
// link or says goodbye, the host's code holds the game, or the level ends and the client's link with it), once the
// match's level has ended: until then the level plays on as it stood.
TEST_F(DownloadedLevelRun, WhateverEndsTheMatchPutsBackWhatTheDownloadedLevelChanged) {
    std::string script;
    for (const LevelLine& row : LevelLines)
        script += std::string(row.line) + "\n" + row.undo + "\n";
    testsupport::TestTclClock tclClock(100);
    for (const auto& [how, leave] : MatchEndings(tclClock)) {
        SCOPED_TRACE(how);
        client->Disconnect();
        FreshInterpreter();
        const std::map<std::string, std::string> before = Snapshot();
        auto hostile = HostileServer();
        Pack(script);
        core::GetTclManager()->SetLevelOrigin(core::Origin::OtherMachine);
        ASSERT_TRUE(core::GetTclManager()->RunScriptFile("main.qsc", core::CTclManager::Uncached))
            << core::GetTclManager()->GetResultText();
        EXPECT_FALSE(device->States().FogAllowed());
        EXPECT_TRUE(device->Overlays().FadingTo());
        EXPECT_EQ(level->gameVars[3], 7);
        leave(hostile);
        EXPECT_FALSE(client->IsConnected());
        EXPECT_FALSE(device->States().FogAllowed()) << "the level as it stood";
        EXPECT_EQ(level->gameVars[3], 7);
        LevelEnds();
        ExpectSame(before, Snapshot(), how);
    }
}

// A level from another machine's pack played outside a match (hosted, or as a local game) puts back what it changed
// when it ends, and its game variables never reach the player's options: a finished level keeps its own there, and
// only those.
TEST_F(DownloadedLevelRun, ALevelFromAnotherMachinePlayedOutsideAMatchPutsBackAtItsEnd) {
    Ok("create cgamemgr /sys/gamemgr");
    game::CGameManager* game = game::GetGameManager();
    ASSERT_NE(game, nullptr);
    game->Options().SetGameVar(3, 1);
    game->Options().SetGameVar(4, 1);
    level->gameVars[3] = 1;
    level->gameVars[4] = 1;
    FreshInterpreter();
    const std::map<std::string, std::string> before = Snapshot();
    std::string script;
    for (const LevelLine& row : LevelLines)
        script += std::string(row.line) + "\n" + row.undo + "\n";
    Pack(script + "/sys/levelmgr.setgamevar 4 9\n/sys/levelmgr.missionsuccessful\n");
    core::GetTclManager()->SetLevelOrigin(core::Origin::OtherMachine);
    ASSERT_TRUE(core::GetTclManager()->RunScriptFile("main.qsc", core::CTclManager::Uncached))
        << core::GetTclManager()->GetResultText();
    EXPECT_EQ(level->gameVars[4], 9);
    EXPECT_EQ(game->Options().GetGameVar(4), 1);
    // The level's own scripts set a game variable of theirs as the level goes on: that one the options keep.
    level->gameVars[5] = 6;
    ASSERT_TRUE(level->finished);
    level->Exit();
    EXPECT_EQ(game->Options().GetGameVar(3), 1);
    EXPECT_EQ(game->Options().GetGameVar(4), 1);
    EXPECT_EQ(game->Options().GetGameVar(5), 6);
    level->gameVars[5] = 0;
    ExpectSame(before, Snapshot(), "after the level");
}

// The level's end in order: its own exit event runs first, with its author's rights, however the match ended (the
// player left, the host's link broke, the host ended its match, the host's code spent its share, the match ended and
// the level with it), and one a host set on the client's own level too; it sees the level as it stood, a game variable
// and a global the level set; then everything is put back, and nothing the event did outlives the level: the fill
// mode, the ambient light, an object at the menu manager's place (after which the menu would not start). The same for
// a downloaded pack played alone. Before, a client refused both after its match ("the game left the match whose host
// they came from"), and a downloaded pack played alone ran its exit after the put-back, so what it changed stayed; and
// the client's put-back ran as the link went, so that the exit read the game variable as 0 and the global was gone.
// Once the host's code has spent its share, it runs no more: its exit neither.
TEST_F(DownloadedLevelRun, TheLevelsExitRunsFirstAndNothingItDoesOutlivesTheLevel) {
    // Its log lines are made as it runs: a refusal names the script by its text.
    const std::string exit =
        "/sys/levelmgr.onevent exit {loginf [string toupper {exit ran}]; /sys/renderdev.fillmode wire; "
        "/sys/renderdev.setambient 0; create cbase /sys/menumgr2; loginf \"[string toupper {exit read}] "
        "[/sys/levelmgr.getgamevar 9] $::kept\"}";
    // What the level set as it played, which its exit reads.
    const std::string played = "/sys/levelmgr.setgamevar 9 99; set ::kept 42";
    testsupport::TestTclClock tclClock(100);
    const auto newLevel = [&] {
        objects().ReleaseObject(level);
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    };
    for (const bool downloaded : {true, false}) {
        for (const auto& [how, leave] : MatchEndings(tclClock)) {
            SCOPED_TRACE(std::string(how) + (downloaded ? ", the downloaded level's exit" : ", the host's exit"));
            client->Disconnect();
            FreshInterpreter();
            newLevel();
            // A pool of the level's (its template is in the level's pack, which the last level's end closed): what is
            // taken out of it goes back as the level ends, and fires its "heap_exit".
            Pack("");
            Ok("if {![exists /gfx/scene]} {create cscene /gfx/scene}; create cobj /gfx/scene/anchor; "
               "/sys/heapmgr.addheapentry ship extra 1 0");
            const std::map<std::string, std::string> before = Snapshot();
            auto hostile = HostileServer();
            const std::string heapExit = "/gfx/scene/anchor.heapset2scene extra {onevent heap_exit {loginf [string "
                                         "toupper {heap exit ran}]; /sys/renderdev.setambient 7}}";
            if (downloaded) {
                RunMainScript(exit + "; " + heapExit + "; " + played, true);
            } else {
                HostTcl(*hostile, exit);
                HostTcl(*hostile, heapExit);
                HostTcl(*hostile, played);
            }
            log.clear();
            leave(hostile);
            level->Exit();
            const int ran = std::string(how) == "the host's code holds the game" ? 0 : 1;
            EXPECT_EQ(Logged("EXIT RAN"), 2 * ran);
            EXPECT_EQ(Logged("HEAP EXIT RAN"), ran);
            EXPECT_EQ(Logged("EXIT READ 99 42"), ran);
            EXPECT_EQ(objects().Lookup("/sys/menumgr2"), nullptr);
            ExpectSame(before, Snapshot(), how);
        }
    }
    // Played alone.
    client->Disconnect();
    FreshInterpreter();
    newLevel();
    const std::map<std::string, std::string> before = Snapshot();
    RunMainScript(exit + "; " + played, true);
    log.clear();
    level->Exit();
    EXPECT_EQ(Logged("EXIT RAN"), 1);
    EXPECT_EQ(Logged("EXIT READ 99 42"), 1);
    EXPECT_EQ(objects().Lookup("/sys/menumgr2"), nullptr);
    ExpectSame(before, Snapshot(), "after the level played alone");
}

// Once the link is lost the match's level plays on as a level for the five seconds its box shows, as it stood: a
// downloaded level's own handlers run (its display's clock goes on), the textures it loaded stay, and so do those the
// host loaded into the client's own level and the values it told it; the level's end then puts all of it back. Before,
// the client put back as the link went: the scene lost its textures (a white ship, black ground, a white radar), a
// downloaded level's handlers were refused, and the demo's display lost the time the host had told it.
TEST_F(DownloadedLevelRun, OnceTheLinkIsLostTheLevelPlaysOnAsItStoodUntilItsEnd) {
    // The level's clock, and what the host tells it.
    const std::string levelClock = "set ::ticks 0; create cbase /ctrl/clock; /ctrl/clock.onevent tick {incr ::ticks; "
                                   "/ctrl/clock.delayevent tick 100}; /ctrl/clock.delayevent tick 100";
    const std::string told = "set ::told 7; /sys/renderdev.setpath tex/; /sys/renderdev.loadtexture rock";
    const auto frames = [&](int count) {
        for (int step = 0; step < count; ++step) {
            core::GetTclManager()->FrameBegins();
            client->Update(0.1f);
            objects().UpdateTimers(0.1f);
        }
    };
    for (const bool downloaded : {true, false}) {
        SCOPED_TRACE(downloaded ? "a downloaded level" : "the client's own level");
        client->Disconnect();
        FreshInterpreter();
        NewLevel();
        Pack(""); // the level's pack, which the last level's end closed
        const std::map<std::string, std::string> before = Snapshot();
        auto hostile = HostileServer();
        if (downloaded) {
            RunMainScript(levelClock + "; " + told, true);
        } else {
            Ok(levelClock);
            HostTcl(*hostile, told);
        }
        ASSERT_GT(device->Textures().GetTextureIndex("rock"), 0);
        hostile.reset();
        frames(40);
        ASSERT_FALSE(client->IsConnected());
        EXPECT_FALSE(level->quitRequested);
        EXPECT_GE(std::stoi(Ok("set ::ticks")), 35) << "the level's clock goes on";
        EXPECT_EQ(Ok("set ::told"), "7");
        EXPECT_GT(device->Textures().GetTextureIndex("rock"), 0) << "its textures stay";
        frames(15);
        EXPECT_TRUE(level->quitRequested);
        level->Exit();
        EXPECT_EQ(device->Textures().GetTextureIndex("rock"), -1);
        if (!downloaded)
            Ok("unset ::ticks"); // the client's own level's global, which its next level's interpreter starts without
        ExpectSame(before, Snapshot(), "after the level");
    }
}

// The player's own level colours the HUD for good: its end puts back nothing of it, and what a level from another
// machine colours afterwards goes back to the player's colours at that level's end, not to the defaults. Before, the
// red goal texts and magenta radar of a host's level stayed for the player's next own mission.
TEST_F(DownloadedLevelRun, OnlyWhatALevelFromAnotherMachineColoursOfTheHudGoesBackAtItsEnd) {
    const auto colour = [](const char* goal, const char* radar) {
        return std::string("create ccockpit2 /gfx/scene/hud; /gfx/scene/hud.sethudcolor primgoal [expr ") + goal +
               "]; /gfx/scene/hud.sethudcolor radar [expr " + radar + "]";
    };
    const auto& value = colours.value;
    FreshInterpreter();
    RunMainScript(colour("0xFF00FF00", "0xFF0000FF"), false);
    core::PutBackAsFound(); // as the level's end does
    EXPECT_EQ(value[ui::HudColors::PrimGoal], 0xFF00FF00u);
    EXPECT_EQ(value[ui::HudColors::Radar], 0xFF0000FFu);
    Ok("delete /gfx/scene/hud");
    FreshInterpreter();
    RunMainScript(colour("0xFFFF0000", "0xFFFF00FF"), true);
    EXPECT_EQ(value[ui::HudColors::PrimGoal], 0xFFFF0000u);
    EXPECT_EQ(value[ui::HudColors::Radar], 0xFFFF00FFu);
    level->Exit();
    EXPECT_EQ(value[ui::HudColors::PrimGoal], 0xFF00FF00u);
    EXPECT_EQ(value[ui::HudColors::Radar], 0xFF0000FFu);
}

// A host's Tcl that sets a game variable of the client's own level sets it for the level only: a win the level's own
// scripts declare afterwards keeps the level's own values in the player's options, and the one the host set as it was.
TEST_F(DownloadedLevelRun, AHostsGameVariablesNeverReachThePlayersOptions) {
    Ok("create cgamemgr /sys/gamemgr");
    game::CGameManager* game = game::GetGameManager();
    ASSERT_NE(game, nullptr);
    game->Options().SetGameVar(3, 1);
    level->gameVars[3] = 1;
    auto hostile = HostileServer();
    HostTcl(*hostile, "/sys/levelmgr.setgamevar 3 7");
    EXPECT_EQ(Ok("/sys/levelmgr.getgamevar 3"), "7");
    Ok("/sys/levelmgr.setgamevar 4 5; /sys/levelmgr.missionwon");
    EXPECT_EQ(game->Options().GetGameVar(3), 1);
    EXPECT_EQ(game->Options().GetGameVar(4), 5);
    client->Disconnect();
    level->Exit();
    EXPECT_EQ(level->gameVars[3], 1);
    EXPECT_EQ(level->gameVars[4], 5);
}

} // namespace
