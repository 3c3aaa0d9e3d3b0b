// The level manager's commands: all 61 registered with their signatures and codes, each reaching its effect
// through Tcl, and a mission that ends itself with them alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "core/log.h"
#include "core/tclmanager.h"
#include "support/fakeinputmanager.h"

#include "levelfixture.h"

namespace {

using leveltest::Level;
using leveltest::LevelScript;

// The tolerance is absolute, so it suits the small values compared here, such as 1.5 seconds made
// from 1500 milliseconds. A NaN on either side compares as not near.
bool Near(float a, float b) {
    return std::abs(a - b) < 1e-4f;
}

// "a 1; b 2" as "$LEVELMGR.a 1" and "$LEVELMGR.b 2" on lines of their own.
std::string OnLevel(const std::string& commands) {
    // The separator is exactly a semicolon and a space, and it is looked for without regard to
    // Tcl's braces, so a "; " inside a braced argument would be split too. For "a 1; b 2" the
    // first separator is at 3, the next command starts at 5, and the second search finds none and
    // ends the loop. An empty string still gives one line, the bare prefix.
    std::string script;
    size_t start = 0;
    for (;;) {
        const size_t end = commands.find("; ", start);
        // For the last command end is npos, and npos - start is a count past the end of the
        // string, which substr cuts to what is left.
        script += "$LEVELMGR." + commands.substr(start, end - start) + "\n";
        if (end == std::string::npos)
            return script;
        start = end + 2;
    }
}

// In a signature the letter before the colon is the result and those after it are the arguments,
// with v for none: "b:i" takes an integer and gives a boolean.
TEST_F(Level, AllSixtyTwoCommandsAreRegisteredWithTheirSignaturesAndCodes) {
    const struct {
        const char *name, *signature, *code;
    } rows[] = {
        {"setview", "v:s", "SVIW"},
        {"setplayer", "v:s", "SPLR"},
        {"setfogcolor0", "v:fff", "SFG0"},
        {"setfogcolor1", "v:fff", "SFG1"},
        {"setfogstart", "v:f", "SFGS"},
        {"setaveragefog", "v:b", "STAF"},
        {"settimescale", "v:f", "STMS"},
        {"fadetimescale", "v:if", "FTMS"},
        {"handleinput", "v:b", "HDLI"},
        {"showlight", "v:b", "SHLI"},
        {"showparticle", "v:b", "SHPA"},
        {"showtrigger", "v:b", "SHTR"},
        {"showfeeler", "v:b", "SHFR"},
        {"showshadow", "v:b", "SHSD"},
        {"showsoundsrc", "v:b", "SHSS"},
        {"captureframes", "v:ff", "CPFR"},
        {"createstatevar", "v:i", "CRST"},
        {"savestatevar", "v:i", "SVST"},
        {"loadstatevar", "v:i", "LDST"},
        {"getstatevar", "b:i", "GTST"},
        {"setstatevar", "v:ii", "STST"},
        {"clrstatevar", "v:ii", "CLST"},
        {"getstatevarcount", "i:i", "GTSC"},
        {"incstatevarcount", "v:ii", "INCS"},
        {"decstatevarcount", "v:ii", "DECS"},
        {"clrstatevarcount", "v:ii", "CLRS"},
        {"setstatevarcount", "v:iii", "SETS"},
        {"loadstatevars", "v:v", "LDSV"},
        {"savestatevars", "v:v", "SVSV"},
        {"getgamevar", "i:i", "GTGV"},
        {"setgamevar", "v:ii", "STGV"},
        {"createlevelstate", "v:iss", "CRLS"},
        {"missionfailure", "v:v", "MSFL"},
        {"missionfailure2", "v:s", "MSF2"},
        {"missionsuccessful", "v:v", "MSSC"},
        {"missionwon", "v:v", "MSWN"},
        {"checkpoint", "v:v", "CHPT"},
        {"realtimeseq", "v:b", "RLTS"},
        {"isrealtimeseq", "b:v", "ISRS"},
        {"isrunning", "b:v", "ISRU"},
        {"setupdateworld", "v:b", "SUWD"},
        {"showmsg", "v:siii", "SHMc"},
        {"showmsg1", "v:siii", "SHM1"},
        {"showmsg2", "v:siii", "SHM2"},
        {"showmsg3", "v:siii", "SHM3"},
        {"setmsgcolor", "v:i", "SMGc"},
        {"setmsgcolor1", "v:i", "SMC1"},
        {"setmsgcolor2", "v:i", "SMC2"},
        {"setmsgcolor3", "v:i", "SMC3"},
        {"setmsgscale1", "v:ff", "SMS1"},
        {"setmsgscale2", "v:ff", "SMS2"},
        {"setmsgscale3", "v:ff", "SMS3"},
        {"showmsgbox", "v:ssbi", "SHMB"},
        {"savescreenshot", "v:v", "SVSS"},
        {"setinputevents", "v:b", "EIPE"},
        {"getleftxaxis", "f:v", "GLXA"},
        {"getleftyaxis", "f:v", "GLYA"},
        {"getrightxaxis", "f:v", "GRXA"},
        {"getrightyaxis", "f:v", "GRYA"},
        {"updatecontainers", "v:v", "UPCT"},
        {"setshowroom", "v:b", "STSW"},
        {"restartlevel", "v:v", "RSTL"},
    };
    // The table is held to 62 rows here and the class to 62 commands below. A command added to the
    // class without a row therefore fails the size check, and one renamed fails its lookup by
    // name.
    static_assert(std::size(rows) == 62);
    core::CClassDescriptor* levelClass = objects().GetClass("clevelmgr");
    ASSERT_NE(levelClass, nullptr);
    ASSERT_NE(levelClass->CommandsByName(), nullptr);
    EXPECT_EQ(levelClass->CommandsByName()->size(), 62u);
    for (const auto& row : rows) {
        const core::CCommandPrototype* command = levelClass->FindCommand(row.name);
        ASSERT_NE(command, nullptr) << row.name;
        EXPECT_EQ(command->signature, row.signature) << row.name;
        // FourCC takes a reference to an array of five characters, as a literal of four and its
        // terminator is. The row keeps just a pointer, so the cast gives the array type back. It
        // holds as long as every code in the table has exactly four characters; a shorter one
        // would be read past its end.
        EXPECT_EQ(command->code, core::FourCC(*reinterpret_cast<const char(*)[5]>(row.code))) << row.name;
    }
}

// The rows look for this text within the error, which may carry a prefix before it.
constexpr char CaptureRefused[] = "levelmgr.captureframes - refused: a capture takes 0.001 frames a second or more, 0 "
                                  "seconds or more, and as many frames as a number can count.";

// The rows run in order on one level and their effects stay, so a row may rest on those before it.
// "getgamevar 7" reads the -2 the row above it stored, and the last refused capture must leave the
// 60 frames of the accepted one. Moving a row can break others.
TEST_F(Level, EachCommandReachesItsEffect) {
    // The shadow setting of 0 is what the showshadow row depends on: asking for shadows must not
    // turn them on against the player's setting.
    Ok("create cconfiginfo /sys/cfginfo; set CFG_GFX_SHADOWS 0");
    testsupport::FakeInputManager input;
    // The device axes are whole numbers that the commands give as fractions of 32768: 16384 reads
    // as 0.5, -32768 as -1.0 and 32767 as 0.999969482421875. The stick value of -0.25 comes back
    // as it is, from getrightxaxis.
    input.deviceAxes = {16384, -32768, 32767};
    input.sticks = {0, 0, -0.25f, 0};
    // Declared after the input manager, so it is destroyed first and the slot does not outlive
    // what it points to.
    core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
    // The second camera gives the setview rows a target other than the level's own viewer. The row
    // after it names an object that does not exist and expects this camera to stay.
    game::CLevelMgr* level = Load("create cviewer /gfx/scene/cam2\n");
    using L = game::CLevelMgr;
    const struct {
        // One or more commands without their "$LEVELMGR." prefix, which OnLevel adds.
        const char* script;
        // Checked after the script has run. Rows that test a getter return true here, since their
        // result is the whole check.
        std::function<bool(L&)> effect;
        const char* result = ""; // or, for a command refused, a part of its error
        bool refused = false;
    } rows[] = {
        {"setview /gfx/scene/cam2", [&](L& l) { return l.Viewer() == objects().Lookup("/gfx/scene/cam2"); }},
        {"setview /nowhere", [&](L& l) { return l.Viewer() == objects().Lookup("/gfx/scene/cam2"); }},
        {"setfogcolor0 1 0.5 0", [&](L& l) { return Near(l.fogColor0.y, 0.5f) && l.fogColor0.w == 1.0f; }},
        {"setfogcolor1 0 0 1", [&](L& l) { return l.fogColor1.z == 1.0f && l.fogColor1.w == 1.0f; }},
        {"setfogstart 50", [](L& l) { return l.fogStart == 50.0f; }},
        {"setaveragefog 1", [](L& l) { return l.averageFog; }},
        {"settimescale 0.5", [](L& l) { return l.timeScale == 0.5f; }},
        {"fadetimescale 1000 2", [](L& l) { return l.timeScaleFadeTotal == 1000.0f && l.timeScaleTarget == 2.0f; }},
        {"handleinput 0", [](L& l) { return !l.handleInput; }},
        {"showlight 1; showparticle 0; showtrigger 1; showfeeler 1; showsoundsrc 1",
         [&](L& l) {
             // The show commands set switches on the level, and the renderer gets them with a
             // frame. A frame of zero length hands them over while the world stands still.
             l.UpdateFrame(0.0f);
             const game::PassSwitches& s = renderer.switches;
             return s.showLights && !s.showParticles && s.showTriggers && s.showFeelers && s.showSoundSources;
         }},
        {"showshadow 1", [&](L&) { return !renderer.shadows; }}, // the setting is 0
        // A rate below a thousandth of a frame a second, or a negative time, is refused and changes nothing.
        {"captureframes 0 5", [](L& l) { return !l.capturing; }, CaptureRefused, true},
        {"captureframes 30 -1", [](L& l) { return !l.capturing; }, CaptureRefused, true},
        {"captureframes 30 2", [](L& l) { return l.capturing && l.captureFramesLeft == 60; }},
        {"captureframes 30 -1", [](L& l) { return l.capturing && l.captureFramesLeft == 60; }, CaptureRefused, true},
        {"createstatevar 8; loadstatevars; savestatevars; checkpoint", [](L& l) { return l.GetStateVar(8); }},
        {"setgamevar 7 -2", [](L& l) { return l.gameVars[7] == -2; }},
        {"getgamevar 7", [](L&) { return true; }, "-2"},
        {"isrunning", [](L&) { return true; }, "0"},
        {"setupdateworld 0", [](L& l) { return !l.updateWorld; }},
        {"showmsg {Grüße} 10 20 2000",
         [&](L& l) {
             // The script's UTF-8 text is stored with one byte a character: ü is FC and ß is DF.
             // The literal is split because a hex escape takes every hex digit that follows, and
             // the "e" would be read as part of it. The time of 2000 milliseconds is held as 2.0
             // seconds.
             return l.messages[0].text == "Gr\xFC\xDF"
                                          "e" &&
                    l.messages[0].holdTime == 2.0f;
         }},
        {"showmsg1 a 0 0 0; showmsg2 b 0 0 0; showmsg3 c 0 0 0",
         [](L& l) { return l.messages[0].text == "a" && l.messages[1].text == "b" && l.messages[2].text == "c"; }},
        {"setmsgcolor 1; setmsgcolor2 2; setmsgcolor3 0xFF00FF00",
         [](L& l) {
             // A colour with its top bit set is beyond the range of a signed 32-bit integer, so
             // this checks that all its bits survive the command's integer argument.
             return l.messages[0].colour == 1 && l.messages[1].colour == 2 && l.messages[2].colour == 0xFF00FF00u;
         }},
        {"setmsgcolor1 3", [](L& l) { return l.messages[0].colour == 3; }},
        {"setmsgscale1 2 3; setmsgscale2 4 5; setmsgscale3 6 7",
         [](L& l) { return l.messages[0].scaleY == 3 && l.messages[1].scaleX == 4 && l.messages[2].scaleY == 7; }},
        {"showmsgbox {Note} {} 0 1500", [](L& l) { return l.messageBox && Near(l.messageBoxTime, 1.5f); }},
        {"savescreenshot", [](L& l) { return l.screenshotRequested; }},
        {"setinputevents 1", [](L& l) { return l.inputEvents; }},
        {"getleftxaxis", [](L&) { return true; }, "0.5"},
        {"getleftyaxis", [](L&) { return true; }, "-1.0"},
        {"getrightxaxis", [](L&) { return true; }, "-0.25"},
        {"getrightyaxis", [](L&) { return true; }, "0.999969482421875"},
        {"updatecontainers", [](L& l) { return !l.running; }},
        {"setshowroom 1", [](L& l) { return l.showroom; }},
        {"realtimeseq 1", [](L& l) { return l.realtimeSeq && l.realtimeSeqSkippable; }},
        {"isrealtimeseq", [](L&) { return true; }, "1"},
        {"missionsuccessful", [](L& l) { return l.finished; }},
        {"missionfailure", [](L& l) { return l.missionFailed; }},
        {"restartlevel", [](L& l) { return l.restart && l.quitRequested; }},
    };
    for (const auto& row : rows) {
        if (row.refused) {
            EXPECT_NE(Err(OnLevel(row.script)).find(row.result), std::string::npos) << row.script;
        } else {
            // A script of several lines gives the result of its last line, so the whole result is
            // compared even where a row joins commands.
            EXPECT_EQ(Ok(OnLevel(row.script)), row.result) << row.script;
        }
        // Checked for refused rows as well, where the effect states what must not have changed.
        EXPECT_TRUE(row.effect(*level)) << row.script;
    }
    // The path names a viewer that exists, so the failure comes from its kind and not from a
    // failed lookup.
    EXPECT_NE(Err("$LEVELMGR.setplayer /gfx/scene/cam2").find("setplayer"), std::string::npos);
}

// These commands fail with the dispatcher's own text, as scripts written for the game expect; the reason is for
// the log.
TEST_F(Level, FailuresWithoutATextOfTheirOwnShowTheGenericErrorAndLogTheReason) {
    std::vector<std::string> log;
    // The sink writes into the local log, so it has to be removed before the function returns. The
    // checks in between are EXPECTs, which do not leave the test early and skip the removal.
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view line) { log.emplace_back(line); });
    Load("create cviewer /gfx/scene/cam2\n");
    Ok("create cconfiginfo /sys/cfginfo; create cheapmgr /sys/heapmgr");
    const struct {
        const char* call;
        const char* error;
        const char* logged;
    } rows[] = {
        {"$LEVELMGR.setplayer /gfx/scene/cam2", "TCLScript: levelmgr.setplayer - command execution error.",
         "no player ship or gun at '/gfx/scene/cam2'"},
        {"/sys/cfginfo.readscript missing.qsc", "TCLScript: cfginfo.readscript - command execution error.",
         "readscript missing.qsc"},
        {"/sys/heapmgr.addheapentry nothing rockets 2 0", "TCLScript: heapmgr.addheapentry - command execution error.",
         "pool 'rockets' could not be built from 'nothing'"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Err(row.call), row.error);
        // The log collects over all rows and may hold other lines, so the reason is searched for
        // anywhere in it, while the error has to match exactly.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(row.logged) != line.npos;
        })) << row.logged;
    }
    core::RemoveLogSink(sink);
}

// A level that came from another machine takes no screenshot and captures no frames: they would be files.
TEST_F(Level, ALevelFromAnotherMachineWritesNoScreenshotOrFrames) {
    game::CLevelMgr* level = Load("");
    // Another test runs these same two calls through Ok and they succeed, so the refusal here
    // comes from where the script is from and not from its arguments.
    EXPECT_EQ(LevelErr(OnLevel("savescreenshot")),
              "TCLScript: levelmgr.savescreenshot - refused: scripts that came from another machine may not run it.");
    EXPECT_EQ(LevelErr(OnLevel("captureframes 30 2")),
              "TCLScript: levelmgr.captureframes - refused: scripts that came from another machine may not run it.");
    // The refusal has to come before the command acts: neither flag may be set, or a later frame
    // would still write the files.
    EXPECT_FALSE(level->screenshotRequested);
    EXPECT_FALSE(level->capturing);
}

// A mission whose script ends it: state variables count the enemies down, a level state sees the last one go
// and ends the mission; the main loop then goes on to the next mission.
TEST_F(Level, AMissionEndsItselfWithTheLevelManagersCommandsAlone) {
    // State variable 1 starts with a count of 3. The events at 20, 40 and 60 ms take it to 2, 1
    // and 0, and at 0 state variable 2 is set. The level state waits for that one, then shows the
    // message and ends the mission. The script's own timed exit is at 100000 ms, far too late to
    // be what ends the level.
    const std::string mission = LevelScript(100000) +
                                "set lm $LEVELMGR\n"
                                "$lm.createstatevar 1\n"
                                "$lm.setstatevarcount 1 3 0\n"
                                "$lm.createstatevar 2\n"
                                "proc enemyDown {} {\n"
                                "    $::lm.decstatevarcount 1 0\n"
                                "    if {[$::lm.getstatevarcount 1] == 0} {$::lm.setstatevar 2 0}\n"
                                "}\n"
                                "$lm.createlevelstate 1 {2} {showmsg {Area secured} 320 240 1000; missionsuccessful}\n"
                                "create cbase /ctrl/enemies\n"
                                "/ctrl/enemies.onevent down {enemyDown}\n"
                                "foreach t {20 40 60} {/ctrl/enemies.delayevent down $t}\n";
    Pack("m1.qrf", {{"main.qsc", mission}});
    Pack("m2.qrf", {{"main.qsc", LevelScript(100000)}});
    game->AddMission("one", "data/m1.qrf", "");
    game->AddMission("two", "data/m2.qrf", "");
    // With one mission free, "one" is the newest, and finishing the newest leads on to the next.
    // Finishing an earlier one would return to the menu.
    game->Options().SetInt(game::OptionsBlock::FreeMissions, 1);
    ASSERT_TRUE(game->LoadLevel("m1.qrf"));
    const uint64_t start = clock.NowMs();
    game->RunLevelIteration(game::GetLevelManager());
    // Measured on the test's clock. The last enemy goes at 60 ms, so a second is ample, while a
    // level ended by its timed exit would take a hundred.
    EXPECT_LT(clock.NowMs() - start, 1000u);
    EXPECT_EQ(game->currentLevel, "m2.qrf");
    // Stops the test here when nothing was drawn, as back() on an empty list is undefined.
    ASSERT_FALSE(renderer.texts.empty());
    EXPECT_EQ(renderer.texts.back().text, "Area secured");
}

} // namespace
