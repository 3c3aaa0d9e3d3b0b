#include "core/tclmanager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "support/kernelfixture.h"
#include "support/tclclock.h"

namespace {

class TclManager : public testsupport::LoggedKernelTest {};

TEST_F(TclManager, CachedScriptIsReadOnceAndCounted) {
    scripts.files["door.qsc"] = "set opened [getname]";
    Ok("create cbase /d1; create cbase /d2");
    Ok("with /d1; script door; with /d2; script door");
    EXPECT_EQ(scripts.reads["door.qsc"], 1);
    EXPECT_EQ(Ok("set opened"), "d2");
    std::string stats = Ok("/sys/interp.getstats");
    EXPECT_NE(stats.find("status   : enabled\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("size     : 1\n"), std::string::npos);
    EXPECT_NE(stats.find("mem      : 20 byte\n"), std::string::npos);
    EXPECT_NE(stats.find("access   : 2\n"), std::string::npos);
    EXPECT_NE(stats.find("hits     : 1 (50.00%)\n"), std::string::npos);
    EXPECT_NE(stats.find("misses   : 1 (50.00%)\n"), std::string::npos);
    EXPECT_NE(stats.find("bytecode : n/a\n2        : door.qsc\n"), std::string::npos) << stats;
}

TEST_F(TclManager, CacheSwitchedOffCachesAndCountsNothing) {
    scripts.files["door.qsc"] = "set x 1";
    Ok("/sys/interp.setcache 0; script door; script door");
    EXPECT_EQ(scripts.reads["door.qsc"], 2);
    EXPECT_EQ(Ok("/sys/interp.getstats"), "");
}

TEST_F(TclManager, ScriptFileErrorsNameTheFileAndLine) {
    EXPECT_EQ(Err("script missing"), "TCLScript: could not open file 'missing.qsc'.\n");
    scripts.files["broken.qsc"] = "set a 1\nset b 2\nerror boom\n";
    std::string result;
    EXPECT_FALSE(kernel->Eval("script broken", &result));
    EXPECT_EQ(result.rfind("boom\n", 0), 0u) << result;
    EXPECT_NE(result.find("\nfile: broken.qsc\nline: 3\n"), std::string::npos) << result;
}

TEST_F(TclManager, PathPrefixGoesBeforeRelativeNamesOnly) {
    scripts.files["data/scripts/door.qsc"] = "set where prefixed";
    scripts.files["/door.qsc"] = "set where rooted";
    Ok("/sys/interp.setpath data/scripts/");
    Ok("script door");
    EXPECT_EQ(Ok("set where"), "prefixed");
    Ok("script /door");
    EXPECT_EQ(Ok("set where"), "rooted");
}

TEST_F(TclManager, TemplateHeaderFieldWithinTheFirst255Bytes) {
    std::string out;
    scripts.files["ship.qsc"] = "# class: csmesh\nsetpos 0 0 0\n";
    EXPECT_TRUE(tcl().ReadTemplateHeader("ship", "class", out));
    EXPECT_EQ(out, "csmesh");
    scripts.files["late.qsc"] = std::string(250, '#') + "\n# class: csmesh\n";
    EXPECT_FALSE(tcl().ReadTemplateHeader("late", "class", out));
    scripts.files["tab.qsc"] = "#class:\tcobj\n";
    EXPECT_TRUE(tcl().ReadTemplateHeader("tab", "class", out));
    EXPECT_EQ(out, "\tcobj"); // a tab belongs to the token
    EXPECT_FALSE(tcl().ReadTemplateHeader("nofile", "class", out));
}

std::vector<std::string> traced;
std::string OnTrace(const char* name, uintptr_t user, int) {
    traced.push_back(std::string(name) + "=" + std::to_string(user));
    return {};
}

TEST_F(TclManager, RememberedTracesSurviveAnInterpreterReset) {
    traced.clear();
    ASSERT_TRUE(tcl().TraceVar("CFG_X", OnTrace, 7, TCL_TRACE_WRITES, true));
    ASSERT_TRUE(tcl().TraceVar("CFG_Y", OnTrace, 8, TCL_TRACE_WRITES, false));
    Ok("set CFG_X 1; set CFG_Y 2");
    EXPECT_EQ(traced, (std::vector<std::string>{"CFG_X=7"}));
    tcl().Exit();
    ASSERT_TRUE(tcl().Init());
    Ok("set CFG_X 3; set CFG_Y 4");
    EXPECT_EQ(traced, (std::vector<std::string>{"CFG_X=7", "CFG_X=7"}));
}

// A setting written by its namespace-qualified name, from a procedure or through an alias is the same global variable.
TEST_F(TclManager, TracesSeeWritesByQualifiedNameAndFromProcedures) {
    traced.clear();
    ASSERT_TRUE(tcl().TraceVar("CFG_X", OnTrace, 7, TCL_TRACE_WRITES, true));
    Ok("set ::CFG_X 1");
    Ok("proc setx {} { global CFG_X; set CFG_X 2 }; setx");
    Ok("namespace eval ::menu { set ::CFG_X 3 }");
    // Reached through an alias, the callback is still given the name the trace was set on.
    Ok("upvar #0 CFG_X alias; set alias 4");
    EXPECT_EQ(traced, (std::vector<std::string>{"CFG_X=7", "CFG_X=7", "CFG_X=7", "CFG_X=7"}));
}

TEST_F(TclManager, ScriptsCannotReachFilesProcessesOrSockets) {
    for (const char* cmd : {"exec ls", "open /etc/passwd", "socket localhost 80", "file exists /", "source /x.tcl",
                            "cd /", "pwd", "glob *", "load libc.so.6", "fconfigure stdout", "encoding system"})
        EXPECT_NE(Err(cmd).find("command unknown on class cbase."), std::string::npos) << cmd;
    // The engine's own replacements are there.
    EXPECT_EQ(Ok("puts hello"), "");
    EXPECT_EQ(Ok("info commands tcl_puts"), "tcl_puts");
    EXPECT_EQ(Ok("info commands tcl_unknown"), "tcl_unknown");
    // The dispatcher is a command of its own name, as Tcl lists them.
    EXPECT_EQ(Ok("info commands unknown"), "unknown");
    EXPECT_EQ(Ok("info commands ::unknown"), "::unknown");
}

// Tcl's clock formats, scans and adds for the level's scripts as Tcl has it: its library is loaded on the engine's
// side, whose interpreter reads nothing but Tcl's own library files, and nothing hidden becomes reachable.
TEST_F(TclManager, ClockFormatScanAndAddWorkAsInTcl) {
    const struct Row {
        const char* script;
        const char* result;
    } rows[] = {
        {"clock format 0 -gmt 1 -format %Y", "1970"},
        {"clock format 86399 -gmt 1 -format {%Y-%m-%d %H:%M:%S}", "1970-01-01 23:59:59"},
        {"clock format 0 -gmt 1 -format %B -locale de", "Januar"},
        {"clock format 0 -gmt 1 -format {%A %B} -locale fr_FR", "jeudi janvier"},
        {"clock format 0 -timezone :UTC -format {%H:%M %Z}", "00:00 UTC"},
        {"clock format 0 -timezone +0130 -format %H:%M", "01:30"},
        {"clock format 0 -timezone EST5EDT -format {%d %H %Z}", "31 19 EST"},
        {"clock scan {2020-01-02 03:04:05} -gmt 1", "1577934245"},
        {"clock scan 2020-01-02 -format %Y-%m-%d -gmt 1", "1577923200"},
        {"clock scan {2 janvier 2020} -format {%d %B %Y} -locale fr -gmt 1", "1577923200"},
        {"clock scan tomorrow -base 0 -gmt 1", "86400"},
        {"clock add 0 1 month 3 days -gmt 1", "2937600"},
    };
    // A level that came from another machine has them as its own scripts do.
    for (const Row& row : rows) {
        EXPECT_EQ(Ok(row.script), row.result) << row.script;
        EXPECT_TRUE(tcl().EvalText(row.script, core::Origin::OtherMachine)) << row.script;
        EXPECT_EQ(tcl().GetResultText(), row.result) << row.script;
    }
    // Without a zone the time is the local one, as the C library has it.
    char local[32];
    const time_t epoch = 0;
    std::tm parts{};
    std::strftime(local, sizeof local, "%Y-%m-%d %H:%M", localtime_r(&epoch, &parts));
    EXPECT_EQ(Ok("clock format 0 -format {%Y-%m-%d %H:%M}"), local);
    // Errors are Tcl's, with their error codes.
    EXPECT_EQ(Err("clock format 0 -foo 1"), "bad option \"-foo\": must be -format, -gmt, -locale, or -timezone");
    EXPECT_EQ(Ok("catch {clock format 0 -foo 1}; set ::errorCode"), "CLOCK badOption -foo");
    EXPECT_EQ(Err("clock format").rfind("wrong # args: should be \"clock format clockval", 0), 0u);
    EXPECT_EQ(Err("clock format 0 -timezone :../../etc/localtime"), "time zone \":../../etc/localtime\" not found");
    // Nothing of it is Tcl's hidden commands, and it outlives an interpreter made anew.
    EXPECT_NE(Err("file exists /").find("command unknown on class cbase."), std::string::npos);
    EXPECT_NE(Err("source /x.tcl").find("command unknown on class cbase."), std::string::npos);
    tcl().Exit();
    ASSERT_TRUE(tcl().Init());
    EXPECT_EQ(Ok("clock format 0 -gmt 1 -format %Y"), "1970");
}

// Each new format compiles a procedure that the clock library keeps: a stream of formats (a level's, or a host's that
// names a new one at every call) keeps no more than a thousand at once, and every format still formats.
TEST_F(TclManager, TheClockLibraryKeepsABoundedNumberOfFormats) {
    Ok("for {set i 0} {$i < 1100} {incr i} {clock format 0 -gmt 1 -format \"%Y $i\"}");
    EXPECT_GT(tcl().ClockFormatsKept(), 0u);
    EXPECT_LE(tcl().ClockFormatsKept(), 1064u);
    EXPECT_EQ(Ok("clock format 0 -gmt 1 -format {%Y 7}"), "1970 7");
    EXPECT_EQ(Ok("clock scan {1970-01-02 7} -gmt 1 -format {%Y-%m-%d 7}"), "86400");
}

// A locale is a file name to Tcl's message catalogues: in Tcl's own library one that leads out of its folder sources
// whatever catalogue lies there. The engine's clock reads only Tcl's own files, whatever a script names.
TEST_F(TclManager, ClockReadsNoFileALocaleNamesOutsideTclsLibrary) {
    // msgcat takes a locale in lower case: a folder of its own whose name has no capitals.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varno-clock-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string marker = (folder / "sourced").string();
    std::ofstream(folder / "evil.msg") << "close [open {" << marker << "} w]\n";
    const std::string locale = (folder / "evil").string();
    const std::string script = "clock format 0 -gmt 1 -format %B -locale " + locale;
    // Tcl's own library, in an interpreter of full rights, runs the file.
    Tcl_Interp* plain = Tcl_CreateInterp();
    ASSERT_EQ(Tcl_Init(plain), TCL_OK);
    EXPECT_EQ(Tcl_Eval(plain, script.c_str()), TCL_OK) << Tcl_GetStringResult(plain);
    Tcl_DeleteInterp(plain);
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the test's locale reaches the file in Tcl's own library";
    std::filesystem::remove(marker);
    EXPECT_EQ(Ok(script), "January");
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove_all(folder);
}

TEST_F(TclManager, ExitFiresTheEventAndRemovesTheInterpreter) {
    Ok("/sys/interp.onevent exit {set ::bye 1}");
    tcl().Exit();
    EXPECT_FALSE(tcl().HasInterpreter());
    EXPECT_FALSE(objects().Lookup("/sys")->FireEvent("init"));
    ASSERT_TRUE(tcl().Init());
    EXPECT_EQ(Ok("info exists ::bye"), "0"); // a fresh interpreter
}

// Scripts that never return are stopped at their time limit, with the reason in the log, and the interpreter
// goes on; nothing inside the script can hold the limit off. Short limits keep the test quick.
TEST_F(TclManager, AScriptThatNeverReturnsIsStoppedAtItsTimeLimitAndTheNextOneRuns) {
    tcl().SetTimeLimits({.localMs = 50, .networkCallMs = 20});
    Ok("create cbase /e; /e.onevent spin {while 1 {}}");
    scripts.files["loop.qsc"] = "set ::started 1\nwhile 1 {}\n";
    struct Case {
        const char* script;
        const char* named; // what the log names the stopped script by
        bool tclError;     // whether the error is Tcl's own text, or a command's that failed with its script
    } cases[] = {
        {"while 1 {}", "\"while 1 {}\"", true},
        {"catch {while 1 {}}; set ::escaped 1", "\"catch {while 1 {}}; set ::escaped 1\"", true},
        {"while 1 {catch {while 1 {}}}; set ::escaped 1", "\"while 1 {catch {while 1 {}}}; set ::escaped 1\"", true},
        {"coroutine c apply {{} {while 1 {yield}}}; while 1 {c}", "\"coroutine c apply", true},
        {"script loop; set ::escaped 1", "\"script loop; set ::escaped 1\"", true},
        // A child interpreter keeps the limit it was made under; its loop is stopped and logged the same way.
        {"interp create z; z eval {while 1 {}}; set ::escaped 1",
         "\"interp create z; z eval {while 1 {}}; set ::escaped 1\"", true},
        // An event the script runs shares its deadline.
        {"/e.event spin; set ::escaped 1", "\"/e.event spin; set ::escaped 1\"", false},
    };
    for (const Case& c : cases) {
        log.clear();
        std::string result;
        EXPECT_FALSE(kernel->Eval(c.script, &result)) << c.script;
        if (c.tclError) {
            EXPECT_NE(result.find("time limit exceeded"), std::string::npos) << c.script << ": " << result;
        }
        EXPECT_EQ(Logged(std::string("TCLScript: ") + c.named), 1) << c.script;
        EXPECT_EQ(Logged("stopped: it ran longer than its time limit of 50 ms"), 1) << c.script;
        EXPECT_EQ(Ok("info exists ::escaped"), "0") << c.script;
        EXPECT_EQ(Ok("set after 1"), "1") << c.script;
    }
    // A script file run by the game itself (config.qsc, a level's script) is named by its file.
    log.clear();
    EXPECT_FALSE(tcl().RunScriptFile("loop.qsc", core::CTclManager::Uncached));
    EXPECT_EQ(Logged("TCLScript: loop.qsc stopped: it ran longer than its time limit of 50 ms"), 1);
    // A script from another machine has the shorter limit, a whole file of a downloaded level's pack (its load) too.
    tcl().SetLevelOrigin(core::Origin::OtherMachine);
    log.clear();
    EXPECT_FALSE(tcl().EvalText("while 1 {}", core::Origin::OtherMachine));
    EXPECT_EQ(Logged("time limit of 20 ms"), 1);
    EXPECT_FALSE(tcl().RunScriptFile("loop.qsc", core::CTclManager::Uncached));
    EXPECT_EQ(Logged("TCLScript: loop.qsc stopped: it ran longer than its time limit of 20 ms"), 1);
}

// A level from another machine played alone is measured as a match is: its frames as a whole, whatever runs in them.
// Honest code, a few milliseconds a frame, never comes near the bound; runs that hold each frame for long (here four
// of 50 ms each) end it after a second of such frames, and its code runs no more in this interpreter. A new
// interpreter (the menu after the level) runs scripts again. Tcl's clock moves a step at each reading, so nothing
// waits.
TEST_F(TclManager, ALevelFromAnotherMachineIsBoundedByWhatItsFramesCost) {
    testsupport::TestTclClock clock(100);
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    LevelOk("set ::level 1");
    for (int i = 0; i < 200; ++i) {
        core::CTclManager::LevelFrame frame(&tcl());
        clock.Advance(10);
        EXPECT_EQ(LevelOk("expr {6 * 7}"), "42");
    }
    EXPECT_FALSE(tcl().OtherMachineExhausted());
    EXPECT_EQ(tcl().Meter().PeakUs(), 0u);
    log.clear();
    int frames = 0;
    for (; frames < 20 && !tcl().OtherMachineExhausted(); ++frames) {
        core::CTclManager::LevelFrame frame(&tcl());
        for (int run = 0; run < 4; ++run)
            tcl().EvalText("while 1 {}", core::Origin::OtherMachine);
    }
    EXPECT_EQ(frames, 5);
    EXPECT_TRUE(tcl().OtherMachineExhausted());
    // The last run stopped where its frame had no more room.
    EXPECT_EQ(Logged("stopped: it ran longer than its time limit of 50 ms"), 19);
    EXPECT_EQ(Logged("\"while 1 {}\" stopped: what the match set off held one frame of this game for more than"), 1);
    EXPECT_EQ(LevelErr("expr 1").rfind("TCLScript: refused: what the match set off held", 0), 0u);
    // Time passing does not bring them back; a new interpreter (the menu after the level) runs scripts again.
    clock.Advance(60000);
    EXPECT_TRUE(tcl().OtherMachineExhausted());
    tcl().Exit();
    ASSERT_TRUE(tcl().Init());
    EXPECT_FALSE(tcl().OtherMachineExhausted());
    EXPECT_EQ(LevelOk("expr 1"), "1");
}

// A script from another machine runs script files only from the level's pack: the player's own files (here
// config.qsc, a file of this machine's folder) are never read into the interpreter for it, whichever command
// names them. The level's own files still run, and so does the engine's own load of a file.
TEST_F(TclManager, ScriptsFromAnotherMachineRunOnlyTheLevelsOwnFiles) {
    scripts.files["config.qsc"] = "# class: cbase\nset ::secret 1\n";
    scripts.ownFiles.insert("config.qsc");
    scripts.files["weapons.qsc"] = "# class: cbase\nset ::armed 1\n";
    Ok("script config; unset ::secret");
    log.clear();
    EXPECT_NE(LevelErr("script config").find("scripts that came from another machine run only the level's own files"),
              std::string::npos);
    EXPECT_NE(LevelErr("template config /c").find("file not found"), std::string::npos);
    EXPECT_EQ(objects().Lookup("/c"), nullptr);
    EXPECT_EQ(LevelOk("info exists ::secret"), "0");
    EXPECT_EQ(Logged("script file config.qsc refused: scripts that came from another machine run only the level's "
                     "own files"),
              1);
    LevelOk("script weapons; template weapons /w");
    EXPECT_EQ(LevelOk("set ::armed"), "1");
    EXPECT_NE(objects().Lookup("/w"), nullptr);
    EXPECT_TRUE(tcl().RunScriptFile("config.qsc", core::CTclManager::Uncached));
    EXPECT_EQ(LevelOk("set ::secret"), "1");
    // A file the engine chooses itself while such a script runs (a video's subtitles) is no file the script named.
    LevelOk("unset ::secret");
    struct Command {
        static int PlayVideo(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
            return static_cast<core::CTclManager*>(data)->RunScriptFile("config.qsc", core::CTclManager::Uncached)
                       ? TCL_OK
                       : TCL_ERROR;
        }
    };
    tcl().AddTclCommand("playvideo", Command::PlayVideo, core::Mark::Open);
    LevelOk("playvideo");
    EXPECT_EQ(LevelOk("set ::secret"), "1");
}

// The time a script spends waiting for the player (a cutscene, a message box) is not its own.
TEST_F(TclManager, TimeSpentWaitingForThePlayerDoesNotCountAgainstTheLimit) {
    testsupport::TestTclClock clock;
    tcl().SetTimeLimits({.localMs = 1000, .networkCallMs = 1000});
    struct Command {
        static int Wait(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
            core::CTclManager::PlayerWait waiting;
            static_cast<testsupport::TestTclClock*>(data)->Advance(60000);
            return TCL_OK;
        }
        static int Busy(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
            static_cast<testsupport::TestTclClock*>(data)->Advance(60000);
            return TCL_OK;
        }
    };
    Tcl_CreateObjCommand(tcl().Interp(), "waitforplayer", Command::Wait, &clock, nullptr);
    Tcl_CreateObjCommand(tcl().Interp(), "busy", Command::Busy, &clock, nullptr);
    const std::string after = "; for {set i 0} {$i < 1000} {incr i} {}; set done 1";
    EXPECT_EQ(Ok("waitforplayer; waitforplayer" + after), "1");
    EXPECT_NE(Err("busy" + after).find("time limit exceeded"), std::string::npos);
}

TEST_F(TclManager, VersionTextNamesTheLinkedTcl) {
    int major, minor, patch, type;
    Tcl_GetVersion(&major, &minor, &patch, &type);
    EXPECT_EQ(Ok("/sys/interp.getver"), "tcl version " + std::to_string(major) + "." + std::to_string(minor) + "." +
                                            std::to_string(patch) + "\n");
}

} // namespace
