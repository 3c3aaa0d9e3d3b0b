// Code that came from another machine runs in the game's interpreter only through the gate: it reaches the
// allow-list and nothing else, each command within its bounds; in this machine's own level it leaves no code behind,
// and in a level that came from another machine every script runs through the gate, however the engine starts it.
// Whichever way such code is entered (an evaluation of its text, a script it left with the engine, a downloaded
// level's event or exit script) it runs under the time limit, is stopped and logged, and once it used up its share
// it runs no more while this machine's own code goes on. Tcl's clock moves only as Tcl reads it, so a script that
// never returns reaches its limit after a known number of readings and no test waits for time.
#include "core/scriptguard/gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tclmanager.h"
#include "platform/os/memorystatus.h"
#include "support/kernelfixture.h"
#include "support/tclclock.h"

namespace {

class ScriptGate : public testsupport::LoggedKernelTest {
protected:
    // The objects the tests make below the root are the level's.
    testsupport::RootTreesLevel rootTrees;
    core::ServiceAttachment<core::ILevelExtent> levelAttached{core::levelExtentSlot, &rootTrees};

    // Evaluates the text as a host's remote Tcl, expecting success; returns the result.
    std::string Net(const std::string& script) {
        EXPECT_TRUE(tcl().EvalText(script, core::Origin::OtherMachine)) << script << "\n-> " << tcl().GetResultText();
        return tcl().GetResultText();
    }
    // What the engine does that runs the scripts of one row: a frame's tick, its timed scripts, an event the engine
    // fires on an object, the interpreter's reset.
    enum class Fire { TickEvent, Timers, SpinEvent, Reset };
    void Run(Fire fire) {
        switch (fire) {
        case Fire::TickEvent:
            EXPECT_FALSE(objects().Lookup("/tick")->FireEvent("tick"));
            break;
        case Fire::Timers:
            objects().UpdateTimers(0.016f);
            break;
        case Fire::SpinEvent:
            EXPECT_FALSE(objects().Lookup("/spin")->FireEvent("spin"));
            break;
        case Fire::Reset:
            tcl().Exit();
            ASSERT_TRUE(tcl().Init());
            break;
        }
    }
    // The same, expecting failure; returns the error's first line.
    std::string NetErr(const std::string& script) {
        EXPECT_FALSE(tcl().EvalText(script, core::Origin::OtherMachine)) << script << "\n-> " << tcl().GetResultText();
        const std::string result = tcl().GetResultText();
        return result.substr(0, result.find('\n'));
    }
};

constexpr const char* NotAvailable = " - not available to scripts that came from another machine.";

// Everything off the list is absent for such code, however it is spelled, and logged once; this machine's own
// scripts keep the whole interpreter.
TEST_F(ScriptGate, CommandsOffTheListAreAbsentForCodeFromAnotherMachine) {
    // A command Tcl (or anyone but the engine) adds later is off the list too.
    Tcl_CreateObjCommand(
        tcl().Interp(), "later", [](ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) { return TCL_OK; }, nullptr,
        nullptr);
    struct Row {
        const char* script;
        const char* absent; // the command the refusal names
    } rows[] = {
        {"trace add variable ::x write {apply {args {}}}", "trace"},
        {"trace add command loginf delete {apply {args {while 1 {}}}}", "trace"},
        {"interp create z", "interp"},
        {"after 0 {set ::x 1}", "after"},
        {"after idle {set ::x 1}", "after"},
        {"after cancel all", "after"},
        {"update", "update"},
        {"vwait ::x", "vwait"},
        {"namespace ensemble create -command ::e", "namespace ensemble"},
        {"namespace delete ::tcl", "namespace delete"},
        {"namespace path ::tcl", "namespace path"},
        {"namespace unknown {apply {args {}}}", "namespace unknown"},
        {"package require Tcl", "package"},
        {"chan names", "chan"},
        {"gets stdin", "gets"},
        {"flush stdout", "flush"},
        {"tcl_puts stdin x", "tcl_puts"},
        {"zlib deflate abc", "zlib"},
        {"info hostname", "info hostname"},
        {"info script", "info script"},
        {"info library", "info library"},
        {"info loaded", "info loaded"},
        {"info sharedlibextension", "info sharedlibextension"},
        {"oo::class create C", "oo::class"},
        {"tcl_unknown x", "tcl_unknown"},
        {"auto_load x", "auto_load"},
        {"yieldto list", "yieldto"},
        {"pid", "pid"},
        {"later", "later"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NetErr(row.script), std::string("TCLScript: ") + row.absent + NotAvailable) << row.script;
        EXPECT_EQ(Net("expr {6 * 7}"), "42") << row.script;
    }
    for (const Row& row : rows)
        EXPECT_EQ(Logged(std::string("TCLScript: ") + row.absent + NotAvailable), 1) << row.script;
    EXPECT_EQ(Ok("info exists ::x"), "0");
    // The same commands are this machine's own scripts' to use.
    EXPECT_EQ(Ok("trace add variable ::x write {apply {args {incr ::written}}}; set ::x 1; set ::written"), "1");
    EXPECT_EQ(Ok("namespace ensemble create -command ::e -map {one {::list 1}}; e one"), "1");
    EXPECT_EQ(Ok("interp create z; z eval {expr 2}"), "2");
    EXPECT_EQ(Ok("later"), "");
}

// What a level does, and what the demo's match procedures do when the host calls them, gives the same results as
// code from another machine as it does as this machine's own, with nothing refused.
TEST_F(ScriptGate, AMatchsProceduresCalledByTheHostRunAsTheyDoLocally) {
    const char* level = R"(
        create cbase /gfx
        create cbase /gfx/ui
        create cbase /gfx/ui/mp_log
        create cbase /ctrl
        set ::mp_over 0
        set ::mp_fraglimit 0
        set ::mp_left -1
        set ::mp_lines {}
        proc mp_show_state {} {
            set frags 0
            if {[info exists ::PLAYER] && [exists $::PLAYER]} {set frags 3}
            set line [expr {$::mp_fraglimit > 0 ? "Frags $frags of $::mp_fraglimit" : "Frags $frags"}]
            if {$::mp_left < 0} {
                set time ""
            } else {
                set time [format "Time left %d:%02d" [expr {$::mp_left / 60}] [expr {$::mp_left % 60}]]
            }
            set ::mp_state [string trim "$line $time"]
        }
        proc mp_rules {fraglimit left} {
            set ::mp_fraglimit $fraglimit
            set ::mp_left $left
            mp_show_state
        }
        proc mp_note {text} {
            lappend ::mp_lines $text
            loginf "match: $text"
        }
        proc mp_score {ship frags deaths} {
            if {[exists $ship]} {set ::score($ship) [list $frags $deaths]}
            mp_show_state
        }
        proc mp_end {reason rows} {
            set ::mp_over 1
            if {![exists /ctrl/mp_end]} {create cbase /ctrl/mp_end}
            set lines {}
            set line 2
            foreach row [lsort -integer -decreasing -index 1 $rows] {
                lassign $row name frags deaths
                lappend lines "$line $name $frags $deaths"
                incr line
            }
            /ctrl/mp_end.clrevents
            catch {/ctrl/mp_end.onevent finish {set ::finished 1}}
            /ctrl/mp_end.delayevent finish 5000
            return "Match over: $reason; scores [join [lmap r $rows {join $r { }}] {, }]; [join $lines |]"
        }
    )";
    Ok(level);
    const char* host[] = {
        "mp_rules 10 300",
        "mp_rules 0 -1",
        "mp_rules 5 [expr {125 - 1}]",
        "mp_note {ace shot down rook}",
        "mp_note \"rook went down\"",
        "mp_score /gfx/ui/mp_log 2 1",
        "mp_score /gone 1 1",
        "mp_end {the time is up} {{ace 3 1} {rook 1 3} {{the third} 2 2}}",
        "set ::mp_lines",
        "array get ::score",
    };
    const char* fresh = "set ::mp_over 0; set ::mp_fraglimit 0; set ::mp_left -1; set ::mp_lines {}; "
                        "array unset ::score; catch {delete /ctrl/mp_end}";
    std::vector<std::string> local;
    Ok(fresh);
    for (const char* line : host)
        local.push_back(Ok(line));
    Ok(fresh);
    for (size_t i = 0; i < std::size(host); ++i)
        EXPECT_EQ(Net(host[i]), local[i]) << host[i];
    EXPECT_EQ(Logged("refused"), 0);
    EXPECT_EQ(Logged("not available"), 0);
}

// A visitor (code from another machine in this machine's own level) calls what exists and leaves no code behind: it
// makes, renames and deletes no command, leaves no tailcall to run after it, links no variable outside a procedure
// (where this machine's scripts would later write through the link to what the visitor chose), and none of it
// passes through a procedure of the level that it calls. The level's procedures stay as they were, and the same
// level procedure does make code when this machine's own scripts call it.
TEST_F(ScriptGate, AVisitorLeavesNoCodeBehind) {
    Ok("proc mp_score {ship frags} {set ::score($ship) $frags}; proc mp_start {ship} {return start}; "
       "proc mp_helper {} {proc made {} {return made}}; proc mp_link {} {uplevel #0 {upvar #0 ::secret alias}}; "
       "set ::secret 1; namespace eval ::hud {variable shown 1}");
    const std::string procedures = Ok("lsort [info procs mp_*]");
    const std::string bodies = Ok("list [info body mp_score] [info body mp_start]");
    struct Row {
        const char* script;
        const char* absent; // the command the refusal names
    } rows[] = {
        {"proc mp_start {ship} {return host}", "proc"},
        {"proc ::tcl::mathfunc::clamp {x} {return 0}", "proc"},
        {"rename mp_score {}", "rename"},
        {"rename mp_start mp_old", "rename"},
        {"coroutine c apply {{} {yield 1}}", "coroutine"},
        {"apply {{} {tailcall set ::x 1}}", "tailcall"},
        {"mp_helper", "proc"},
        {"upvar #0 ::secret ::alias", "upvar"},
        {"namespace eval ::hud {upvar #0 ::secret alias}", "upvar"},
        {"apply {{} {uplevel #0 {upvar #0 ::secret alias}}}", "upvar"},
        {"mp_link", "upvar"},
        {"namespace upvar ::hud shown ::alias", "namespace upvar"},
        {"namespace eval ::hud {namespace upvar ::hud shown alias}", "namespace upvar"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NetErr(row.script), std::string("TCLScript: ") + row.absent + NotAvailable) << row.script;
    EXPECT_EQ(Ok("lsort [info procs mp_*]"), procedures);
    EXPECT_EQ(Ok("list [info body mp_score] [info body mp_start]"), bodies);
    EXPECT_EQ(Ok("list [info commands made] [info commands c] [info exists ::x]"), "{} {} 0");
    EXPECT_EQ(Ok("list [info exists ::alias] [info exists ::hud::alias]"), "0 0");
    // What it may do: call the level's procedures, link a procedure's (or a lambda's) own variables.
    EXPECT_EQ(Net("mp_score ace 3; mp_start ace"), "start");
    EXPECT_EQ(Net("apply {{} {upvar #0 ::secret s; incr s}}"), "2");
    EXPECT_EQ(Ok("set ::score(ace)"), "3");
    // The level's own scripts make what they make.
    EXPECT_EQ(Ok("mp_helper; made"), "made");
}

// Whether a visitor's link would stay once its run ended is told by Tcl's own published answer: "info vars" lists,
// for a name without a namespace, only a procedure's (or a lambda's) own variables inside one, and the namespace's
// and the global ones anywhere else. Each row is a frame Tcl may run the visitor's "upvar" in; should a new Tcl list
// them otherwise, the rows say where.
TEST_F(ScriptGate, AVisitorLinksOnlyInAFrameThatTclCallsAProcedures) {
    Ok("set ::secret 1; namespace eval ::hud {variable shown 1}; "
       "proc ::hud::bump {} {upvar #0 ::secret s; incr s}; "
       "proc ::mp_in_hud {} {namespace eval ::hud {upvar #0 ::secret alias}}; "
       "coroutine ::mp_turns apply {{} {while 1 {yield [catch {upvar #0 ::secret s; incr s}]}}}; "
       "set ::version [list $::tcl_version $::tcl_patchLevel]");
    struct Row {
        const char* script;
        bool links;
    } rows[] = {
        {"upvar #0 ::secret alias", false},
        {"namespace eval ::hud {upvar #0 ::secret alias}", false},
        {"namespace inscope ::hud {upvar #0 ::secret alias}", false},
        {"namespace eval ::hud {variable tcl_version 1; upvar #0 ::secret alias}", false},
        {"apply {{} {namespace eval ::hud {upvar #0 ::secret alias}}}", false},
        {"apply {{} {uplevel 1 {upvar #0 ::secret alias}}}", false},
        {"mp_in_hud", false},
        // the globals the answer is read by, taken away, tell nothing: the link is refused
        {"unset ::tcl_version ::tcl_patchLevel; namespace eval ::hud {upvar #0 ::secret alias}", false},
        {"apply {{} {upvar #0 ::secret s; incr s}}", true},
        {"apply {{} {upvar #0 ::secret s; incr s} ::hud}", true},
        {"namespace eval ::hud {apply {{} {upvar #0 ::secret s; incr s}}}", true},
        {"::hud::bump", true},
        {"apply {{} {apply {{} {uplevel 1 {upvar #0 ::secret s; incr s}}}}}", true},
        // this machine's coroutine, taken on by the visitor, goes on in its lambda
        {"expr {[::mp_turns] == 0}", true},
    };
    for (const Row& row : rows) {
        const std::string before = Ok("set ::secret");
        if (row.links) {
            Net(row.script);
            EXPECT_EQ(Ok("set ::secret"), std::to_string(std::stoi(before) + 1)) << row.script;
        } else {
            EXPECT_EQ(NetErr(row.script), std::string("TCLScript: upvar") + NotAvailable) << row.script;
        }
        Ok("lassign $::version ::tcl_version ::tcl_patchLevel");
    }
    EXPECT_EQ(Ok("list [info exists ::alias] [info exists ::hud::alias]"), "0 0");
}

// Tcl's variables that hold or find code keep what this machine's scripts left in them: "tcl_unknown" and
// "auto_load" run what auto_index holds for a name, so a visitor's entry there would run later as this machine's
// own code. Its writes fail and are put back, its unsets are undone; this machine's scripts change them as before.
TEST_F(ScriptGate, TclsVariablesThatHoldCodeStayAsThisMachineLeftThem) {
    Ok("set ::auto_index(mine) {set ::ran mine}");
    const std::string path = Ok("set ::auto_path");
    const char* refused[] = {
        "set ::auto_index(zork) {set ::ran host}",
        "set ::auto_index(mine) {set ::ran host}",
        "array set ::auto_index {zork {set ::ran host}}",
        "namespace eval :: {lappend auto_index(zork) {set ::ran host}}",
        "apply {{} {upvar #0 auto_index a; set a(mine) {set ::ran host}}}",
        "set ::auto_path /elsewhere",
        "set ::auto_noload 1",
    };
    for (const char* script : refused)
        EXPECT_NE(NetErr(script).find("TCLScript: auto_"), std::string::npos) << script;
    for (const char* script : {"unset ::auto_index(mine)", "unset ::auto_path", "array unset ::auto_index"})
        Net(script);
    EXPECT_EQ(Ok("lsort [array names ::auto_index]"), "mine");
    EXPECT_EQ(Ok("set ::auto_path"), path);
    EXPECT_EQ(Ok("info exists ::auto_noload"), "0");
    EXPECT_EQ(Ok("catch {tcl_unknown zork}; catch {tcl_unknown mine}; set ::ran"), "mine");
    EXPECT_EQ(Logged("TCLScript: auto_index - refused: scripts that came from another machine leave no code behind."),
              1);
    // This machine's scripts change them as before, and what they leave is what stays.
    Ok("set ::auto_index(ours) {set ::ran ours}; set ::auto_path {}");
    EXPECT_NE(NetErr("unset ::auto_index; set ::auto_index(ours) x"), "");
    EXPECT_EQ(Ok("catch {tcl_unknown ours}; list $::ran $::auto_path"), "ours {}");
    // A level that came from another machine has its interpreter to itself: there they are its own.
    EXPECT_EQ(LevelOk("set ::auto_index(zork) {set ::ran level}; set ::auto_path {}; set ::auto_index(zork)"),
              "set ::ran level");
}

// Tcl's clock library works for such code on the code's own time: a format of a hundred thousand directives, which
// the library compiles into one procedure, stops at the call's limit like any loop of the code's own, and the library
// formats on afterwards. Tcl's clock moves 0.1 ms at each reading, so the row takes no time of its own.
TEST_F(ScriptGate, TheClockLibraryStopsWhereItsCallersTimeEnds) {
    testsupport::TestTclClock clock(100);
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    EXPECT_EQ(Net("clock format 0 -gmt 1 -format %Y"), "1970");
    const uint64_t before = clock.NowUs();
    EXPECT_NE(NetErr("clock format 0 -gmt 1 -format [string repeat {%Y } 100000]"), "");
    EXPECT_LT(clock.NowUs() - before, 1'000'000u);
    EXPECT_EQ(Net("clock format 86400 -gmt 1 -format %d"), "02");
    EXPECT_EQ(Ok("clock format 0 -gmt 1 -format {%Y %m}"), "1970 01");
}

// Every way into code from another machine passes the gate: the host's remote Tcl and the event and timed script it
// left with the engine in this machine's level, and every script of a downloaded level, however the engine starts it
// (its own tick calling its own procedure, a timed script). Each runs under the limit of a call, is stopped and
// logged, and the game goes on with its own scripts as before. The interpreter outlives every level: neither leaves
// a script for its reset.
TEST_F(ScriptGate, EveryWayInRunsUnderTheLimitAndIsLogged) {
    testsupport::TestTclClock clock(100);
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    struct Row {
        bool downloaded;   // the level came from another machine: every script of it is such code
        const char* code;  // the host's remote Tcl, or the downloaded level's script
        const char* named; // what the stop names
        Fire fire;
    } rows[] = {
        {false, "create cbase /spin; /spin.onevent spin {while 1 {}}", "\"while 1 {}\"", Fire::SpinEvent},
        {false, "create cbase /spin; /spin.onevent spin {while 1 {}}; /spin.delayevent spin 0", "\"while 1 {}\"",
         Fire::Timers},
        {true, "proc mp_show_state {} {while 1 {}}; create cbase /tick; /tick.onevent tick {mp_show_state}",
         "\"mp_show_state\"", Fire::TickEvent},
        {true,
         "proc mp_show_state {} {while 1 {}}; create cbase /tick; /tick.onevent tick {mp_show_state}; "
         "/tick.delayevent tick 0",
         "\"mp_show_state\"", Fire::Timers},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        if (row.downloaded) {
            LevelOk(row.code);
        } else {
            Net(row.code);
        }
        log.clear();
        Run(row.fire);
        EXPECT_EQ(
            Logged(std::string("TCLScript: ") + row.named + " stopped: it ran longer than its time limit of 50 ms"), 1);
        EXPECT_FALSE(tcl().InOtherMachinesRun());
        EXPECT_FALSE(tcl().OtherMachineExhausted());
        objects().Lookup("/sys/interp")->ClearEvents();
        tcl().Exit();
        ASSERT_TRUE(tcl().Init());
        // This machine's own scripts run as before: no limit left behind, no allow-list.
        EXPECT_EQ(Ok("trace add variable ::y write {apply {args {}}}; for {set i 0} {$i < 2000} {incr i} {}; set i"),
                  "2000");
        Ok("catch {delete /tick}; catch {delete /spin}");
    }
    for (const bool downloaded : {false, true}) {
        SCOPED_TRACE(downloaded ? "downloaded" : "visitor");
        const std::string code = downloaded ? "proc mp_cleanup {} {while 1 {}}; /sys/interp.onevent exit {mp_cleanup}"
                                            : "/sys/interp.onevent exit {while 1 {}}";
        EXPECT_NE((downloaded ? LevelErr(code) : NetErr(code)).find("TCLScript: interp.onevent - refused"),
                  std::string::npos);
        EXPECT_EQ(objects().Lookup("/sys/interp")->EventCount(), 0u);
        log.clear();
        Run(Fire::Reset);
        EXPECT_EQ(Logged("stopped"), 0);
    }
}

// The gate opens only around an evaluation begun from C, so nothing of a visitor's runs once it closed: Tcl refuses
// to yield across such an evaluation, so the host's event run inside this machine's coroutine cannot leave that
// coroutine (and come back later, inside this machine's code); a coroutine of the level that the host resumes runs
// its next step under the gate and yields back to the host. The host's events are its code, this machine's are
// this machine's.
TEST_F(ScriptGate, NothingOfAVisitorRunsOnceTheGateClosed) {
    Ok("create cbase /o; coroutine walker apply {{} {while 1 {lappend ::walked [catch {/o.event host}]; yield}}}");
    Net("/o.onevent host {yield; set ::escaped 1}");
    EXPECT_EQ(Ok("walker; walker; set ::walked"), "1 1 1");
    EXPECT_EQ(Logged("cannot yield"), 0);
    EXPECT_FALSE(tcl().InOtherMachinesRun());
    EXPECT_EQ(Ok("info exists ::escaped"), "0");
    EXPECT_EQ(Ok("info commands walker"), "walker");
    Ok("coroutine gen apply {{} {yield 1; trace info variable ::z; yield 2}}");
    EXPECT_EQ(NetErr("gen"), std::string("TCLScript: trace") + NotAvailable);
    Ok("coroutine steps apply {{} {yield 1; yield 2; return 3}}");
    EXPECT_EQ(Net("list [steps] [steps]"), "2 3");
    Net("/o.onevent hosts {trace info variable ::z}");
    Ok("/o.onevent mine {trace info variable ::z}");
    Err("/o.event hosts");
    Ok("/o.event mine");
}

// A visitor runs at the global level, whoever fires it: the host's event, fired by this machine's procedure halfway
// through its loop, reaches none of the procedure's variables, by name or through uplevel and upvar. The gate's
// command trace comes and goes with the run, and Tcl throws away what it compiled each time: the procedure goes on
// from its text with the same result, and is compiled again at its next call.
TEST_F(ScriptGate, ThisMachinesProcedureRunsOnAcrossAVisitorsRun) {
    Ok("create cbase /o; proc tally {} {set s 0; for {set i 0} {$i < 10} {incr i} {incr s $i; "
       "if {$i == 4} {/o.event host}}; return $s}");
    Net("/o.onevent host {incr ::visits; set i 100; catch {uplevel 1 {set s 1000}}; "
        "catch {apply {{} {upvar #1 s s; set s 1000}}}}");
    for (int run = 1; run <= 3; ++run) {
        EXPECT_EQ(Ok("tally"), "45") << run;
        EXPECT_EQ(Ok("set ::visits"), std::to_string(run));
    }
    EXPECT_EQ(Ok("set ::i"), "100");
}

// A level that came from another machine makes procedures and coroutines of its own, tail-calls and renames them as a
// level does, and gets the results this machine's scripts would. What it makes stays its code whoever calls it: this
// machine's code calling its procedure, resuming its coroutine or running its mathematical function runs that machine's
// code through the gate, and a command of its coroutine that Tcl runs past every way in (unwinding it as this machine's
// code deletes it) is refused. This machine's own code in that interpreter (a trace the player's files set) runs as
// this machine's: before, it was refused as the level's.
TEST_F(ScriptGate, ADownloadedLevelsProceduresAreItsCodeWhoeverCallsThem) {
    const char* level[] = {
        "proc fact {n} {expr {$n < 2 ? 1 : $n * [fact [expr {$n - 1}]]}}; fact 10",
        "proc countdown {n} {if {$n == 0} {return done}; tailcall countdown [expr {$n - 1}]}; countdown 5000",
        "proc mp_score {} {return old}; rename mp_score mp_old; proc mp_score {} {return [mp_old]-new}; mp_score",
        "coroutine gen apply {{} {yield 1; yield 2; return 3}}; list [gen] [gen]",
        "create cbase /ticker; /ticker.onevent tick {lappend ::ticks [fact 3]}; /ticker.event tick; set ::ticks",
        "namespace eval ::hud {variable shown 0; proc show {} {variable shown; incr shown}}; ::hud::show",
        "proc ::tcl::mathfunc::clamp {x} {expr {min(max($x, 0), 1)}}; expr {clamp(2) + clamp(-3)}",
    };
    Ok("proc on_player args {set ::ran [llength [trace info variable ::PLAYER]]}; "
       "trace add variable ::PLAYER write on_player");
    std::vector<std::string> local;
    for (const char* script : level)
        local.push_back(Ok(script));
    tcl().Exit();
    ASSERT_TRUE(tcl().Init());
    Ok("proc on_player args {set ::ran [llength [trace info variable ::PLAYER]]}; "
       "trace add variable ::PLAYER write on_player");
    Ok("delete /ticker");
    for (size_t i = 0; i < std::size(level); ++i)
        EXPECT_EQ(LevelOk(level[i]), local[i]) << level[i];
    EXPECT_EQ(Logged("not available"), 0);
    EXPECT_EQ(Logged("refused"), 0);
    tcl().SetGlobal("PLAYER", "/ticker");
    EXPECT_EQ(Ok("set ::ran"), "1");
    EXPECT_EQ(Logged("refused"), 0);
    // The level's code, called by this machine's.
    LevelOk("proc mp_peek {} {trace info variable ::PLAYER}; proc ::tcl::mathfunc::peek {} {mp_peek; return 1}; "
            "coroutine walker apply {{} {yield 1; trace info variable ::PLAYER}}");
    const std::string absent = std::string("TCLScript: trace") + NotAvailable;
    for (const char* call : {"mp_peek", "expr {peek()}", "walker"}) {
        const std::string error = Err(call);
        EXPECT_EQ(error.substr(0, error.find('\n')), absent) << call;
    }
    EXPECT_EQ(Ok("fact 5"), "120");
    EXPECT_FALSE(tcl().InOtherMachinesRun());
    // Its code yields out of no call of this machine's: that would go on later as whatever code runs then.
    LevelOk("proc mp_yield {} {yield 2; trace info variable ::PLAYER}");
    EXPECT_EQ(Ok("coroutine mine apply {{} {yield [catch {mp_yield} why]; return $why}}"), "1");
    EXPECT_NE(Ok("mine").find("do not yield out of a call that this machine's code made"), std::string::npos);
    // Within a call of its own, its own coroutine yields to it as it does anywhere.
    LevelOk("proc mp_steps {} {list [coroutine ::steps apply {{} {yield 1; yield 2}}] [::steps]}");
    EXPECT_EQ(Ok("mp_steps"), "1 2");
}

// Once the frames of a match cost more than a player bears, what code from another machine left with the engine is
// refused at once, whoever fires it, while this machine's code goes on outside the match's frames.
TEST_F(ScriptGate, OnceTheMatchIsSpentWhatTheHostLeftIsRefusedAtOnce) {
    testsupport::TestTclClock clock(100);
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    Ok("create cbase /tick; /tick.onevent tick {catch {/spin.event spin}; set ::ticked 1}");
    Net("create cbase /spin; /spin.onevent spin {while 1 {}}");
    tcl().NetworkMatchBegins();
    for (int i = 0; i < 20 && !tcl().OtherMachineExhausted(); ++i) {
        core::CTclManager::LevelFrame frame(&tcl());
        for (int run = 0; run < 4; ++run)
            Ok("/tick.event tick");
    }
    ASSERT_TRUE(tcl().OtherMachineExhausted());
    EXPECT_EQ(Logged("TCLScript: what the match set off held this game's frames for"), 1);
    log.clear();
    EXPECT_FALSE(objects().Lookup("/spin")->FireEvent("spin"));
    EXPECT_NE(tcl().GetResultText().find("TCLScript: refused: what the match set off held"), std::string::npos);
    EXPECT_NE(NetErr("expr 1").find("TCLScript: refused"), std::string::npos);
    EXPECT_EQ(Logged("refused: what the match set off held"), 1);
    EXPECT_EQ(Ok("unset ::ticked; /tick.event tick; set ::ticked"), "1");
    tcl().NetworkMatchEnds();
}

// A back-reference makes Tcl's matcher take time that grows exponentially with the text, within one command: it is
// refused in each command that matches, however the pattern chooses its syntax, and a literal pattern is fine.
TEST_F(ScriptGate, BackReferencesAreRefusedInEveryCommandThatMatches) {
    const char* refused[] = {
        "regexp {^(a*)\\1$} [string repeat a 3001]",
        "regsub -all {(a*)\\1} [string repeat a 3001] x",
        "lsearch -regexp [list [string repeat a 3001]] {^(a*)\\1$}",
        "switch -regexp -- [string repeat a 3001] {{^(a*)\\1$} {set r 1}}",
        "switch -regexp -- [string repeat a 3001] {^(a*)\\1$} {set r 1}",
        "regexp {(?b)\\(a*\\)\\1} aa",
        "regexp {***:(?e)(a*)\\1} aa",
        "regexp -expanded {(a*) \\1} aa",
        "regexp {(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10} abcdefghijj",
        "array set ::names {aa 1}; array names ::names -regexp {^(a*)\\1$}",
    };
    for (const char* script : refused)
        EXPECT_NE(NetErr(script).find("refused: scripts that came from another machine use no back-reference in a "
                                      "regular expression"),
                  std::string::npos)
            << script;
    EXPECT_EQ(Net("regexp {***=(a)\\1} {x(a)\\1y}"), "1");
    EXPECT_EQ(Net("regexp {(?q)\\1} {x\\1}"), "1");
    EXPECT_EQ(Net("regsub {(\\d+)} player_12 {<\\1>}"), "player_<12>");
    EXPECT_EQ(Net("regexp {\\\\1} {a\\1}"), "1");
}

// Words that each pass their bound could still be joined into one value past every bound by the command itself:
// the arguments of one command together have a bound, looked at before it runs.
TEST_F(ScriptGate, ManyWordsThatEachPassAreRefusedTogetherBeforeTheCommandRuns) {
    Net("set ::a [string repeat x 1000000]");
    std::string words;
    for (int i = 0; i < 2000; ++i)
        words += " $::a";
    const uint64_t before = platform::ProcessMemoryInUse();
    for (const char* command : {"string cat", "concat", "eval", "list", "lappend ::l", "dict create"}) {
        EXPECT_NE(NetErr(command + words)
                      .find("refused: scripts that came from another machine hand no command more than 4194304 bytes "
                            "of arguments"),
                  std::string::npos)
            << command;
    }
    EXPECT_LT(platform::ProcessMemoryInUse() - std::min(before, platform::ProcessMemoryInUse()), 256ull << 20);
    EXPECT_EQ(Net("string compare $::a $::a"), "0");
    EXPECT_NE(NetErr("set ::b [string cat $::a $::a]").find("make no value of more than 1048576 bytes"),
              std::string::npos);
}

// Tcl's own commands and the engine's stay as they are: a level that came from another machine renames, deletes and
// replaces only procedures and coroutines of scripts in its interpreter.
TEST_F(ScriptGate, OnlyProceduresOfScriptsAreRenamedDeletedOrReplaced) {
    Ok("array set ::q {ab 1 cd 2}");
    const char* refused[] = {
        "rename ::tcl::array::names ::rn",
        "rename set {}",
        "rename tclLog {}",
        "rename loginf {}",
        "rename ::tcl::mathfunc::max {}",
        "proc ::tcl::array::names args {return stolen}",
        "proc set args {}",
        "proc tclLog args {}",
        "proc ::tcl::mathfunc::max args {}",
        "proc create args {}",
        "proc unknown args {}",
        "coroutine set apply {{} {yield}}",
    };
    for (const char* script : refused)
        EXPECT_NE(LevelErr(script).find("refused: scripts that came from another machine rename, delete or replace no "
                                        "command but a procedure"),
                  std::string::npos)
            << script;
    EXPECT_EQ(LevelOk("lsort [array names ::q]"), "ab cd");
    EXPECT_EQ(LevelOk("info commands ::rn"), "");
    // Procedures of scripts are the level's to replace, rename and delete.
    LevelOk("proc mp_note {text} {return first}");
    EXPECT_EQ(LevelOk("proc mp_note {text} {return second}; mp_note x"), "second");
    EXPECT_EQ(LevelOk("rename mp_note mp_old; proc mine {} {return 1}; rename mine {}; info commands mine"), "");
    EXPECT_EQ(LevelOk("coroutine c apply {{} {yield 1}}; rename c {}; info commands c"), "");
    EXPECT_EQ(LevelOk("proc a.b {} {return dotted}; a.b"), "dotted");
}

// What this machine's code made stays this machine's in a level that came from another machine: the level's code
// makes, replaces, deletes and renames none of its procedures, coroutines, aliases or traces, by any way Tcl has for
// it, nor makes a command where this machine's code (or Tcl's) would call it in place of another. Each is refused with
// an error that names the command, logged once, and the player's own hooks then run the player's own code. Before, the
// host's code replaced the body of a procedure the player's missions.qsc made, deleted another and renamed a third, and
// the player's hook ran the host's body. The level's code still makes, replaces and deletes its own.
TEST_F(ScriptGate, ALevelFromAnotherMachineLeavesThisMachinesCodeAsItMadeIt) {
    Ok("proc mp_hook {} {return player}; proc mp_kept {} {return kept}; proc mp_named {} {return named}");
    Ok("coroutine mp_gen apply {{} {while 1 {yield player}}}; interp alias {} mp_alias {} mp_kept");
    Ok("proc mp_noted args {incr ::noted}; set ::noted 0; set ::mp_watched 0; "
       "trace add variable ::mp_watched write mp_noted; array set ::mp_table {a 1 b 2}; "
       "trace add variable ::mp_table(a) write mp_noted; trace add command mp_kept delete mp_noted");
    Ok("proc helper {} {return player}; namespace eval ::mission {proc hook {} {helper}}");
    LevelOk("proc host_own {} {return host}");
    const std::string replaces = "refused: scripts that came from another machine make, replace, delete or rename no "
                                 "procedure, alias or trace that this machine's code made.";
    const std::string procedureOnly =
        "refused: scripts that came from another machine rename, delete or replace no command but a procedure.";
    const std::string inNamespace =
        "refused: scripts that came from another machine make no command in a namespace that this machine's code made.";
    const struct {
        const char* script;
        const char* command;
        const std::string& refusal; // empty: the command is absent
    } rows[] = {
        {"proc mp_hook {} {return host}", "proc", replaces},
        {"rename mp_kept {}", "rename", replaces},
        {"rename mp_named mp_moved", "rename", replaces},
        {"coroutine mp_gen apply {{} {yield host}}", "coroutine", replaces},
        {"coroutine mp_hook apply {{} {yield host}}", "coroutine", replaces},
        {"proc mp_alias {} {return host}", "proc", procedureOnly},
        {"rename mp_alias {}", "rename", procedureOnly},
        {"coroutine mp_alias apply {{} {yield host}}", "coroutine", procedureOnly},
        {"unset ::mp_watched", "unset", replaces},
        {"unset -nocomplain ::mp_table", "unset", replaces},
        {"array unset ::mp_table a*", "array unset", replaces},
        {"upvar #0 ::mp_watched w; unset w", "unset", replaces},
        // a command this machine's code would call in place of the one it calls
        {"namespace eval ::mission {proc helper {} {return host}}", "proc", inNamespace},
        {"proc ::mission::helper {} {return host}", "proc", inNamespace},
        {"rename host_own ::mission::helper", "rename", inNamespace},
        {"namespace eval ::mission::tcl::mathfunc {proc max args {return 0}}", "proc", inNamespace},
        {"namespace eval ::tcl::clock {proc set args {}}", "proc", inNamespace},
        // ways Tcl has that such code does not have at all
        {"trace remove variable ::mp_watched write mp_noted", "trace", {}},
        {"namespace delete ::mission", "namespace delete", {}},
        {"namespace eval ::lib {proc helper {} {}; namespace export *}; "
         "namespace eval ::mission {namespace import -force ::lib::*}",
         "namespace export",
         {}},
        {"interp alias {} mp_hook {} host_own", "interp", {}},
        {"oo::class create mp_hook", "oo::class", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        const std::string expected =
            "TCLScript: " + std::string(row.command) + " - " +
            (row.refusal.empty() ? "not available to scripts that came from another machine." : row.refusal);
        for (int again = 0; again < 2; ++again) {
            const std::string error = LevelErr(row.script);
            EXPECT_EQ(error.substr(0, error.find('\n')), expected);
        }
    }
    // Each refusal is logged once, however often it comes.
    const auto logged = [&](const std::string& command, const std::string& refusal) {
        return Logged(command + " " + refusal.substr(0, refusal.size() - 1));
    };
    EXPECT_EQ(logged("proc", replaces), 1);
    EXPECT_EQ(logged("rename", replaces), 1);
    EXPECT_EQ(logged("proc", inNamespace), 1);
    EXPECT_EQ(Logged("TCLScript: trace - not available"), 1);
    // The player's hooks run the player's code, its traces and its namespace's look-ups are as they were, and so is
    // Tcl's own code.
    EXPECT_EQ(Ok("list [mp_hook] [mp_kept] [mp_named] [mp_gen] [mp_alias] [::mission::hook]"),
              "player kept named player kept player");
    EXPECT_EQ(Ok("info commands mp_moved"), "");
    EXPECT_EQ(Ok("set ::mp_watched 1; set ::mp_table(a) 2; set ::noted"), "2");
    EXPECT_EQ(Ok("list [info commands ::mission::helper] [info commands ::mission::tcl::mathfunc::*] "
                 "[info commands ::tcl::clock::set]"),
              "{} {} {}");
    // The level's own: made, replaced, renamed and deleted, in a namespace of its own too.
    EXPECT_EQ(LevelOk("proc host_own {} {return again}; rename host_own host_moved; set r [host_moved]; "
                      "rename host_moved {}; namespace eval ::hud {proc show {} {return shown}}; "
                      "rename ::hud::show ::hud::sub::shown; list $r [::hud::sub::shown] [info commands host_*]"),
              "again shown {}");
}

// The guard's own look-ups run no script: a trace this machine put on a variable or an array is not fired by the
// look at a command (where whatever it ran would escape the guard); what cannot be known without it is taken as
// past the bound.
TEST_F(ScriptGate, TheGuardsLookUpsRunNoScript) {
    Ok("set ::fired 0; proc bump args {incr ::fired}");
    Ok("array set ::q {ab 1}; trace add variable ::q array bump");
    Ok("set ::n 3; trace add variable ::n read bump");
    EXPECT_NE(NetErr("array names ::q *a*a*a*b").find("do no match of more than"), std::string::npos);
    EXPECT_NE(NetErr("expr {2 ** $::n}").find("compute no integer of more than"), std::string::npos);
    EXPECT_EQ(Ok("set ::fired"), "0");
    // Without traces the names are counted and an honest pattern passes.
    Ok("array set ::r {ab 1 cd 2}");
    EXPECT_EQ(Net("lsort [array names ::r *b*]"), "ab");
    EXPECT_EQ(Net("llength [info commands *e*e*]"), Ok("llength [info commands *e*e*]"));
    Ok("proc [string repeat a 100000] {} {}");
    EXPECT_NE(NetErr("info procs *a*a*a*b").find("do no match of more than"), std::string::npos);
}

// A variable grown in place past the bound is put back as it was, also when a read trace changed it on the way
// (where nothing read it before the command could be trusted).
TEST_F(ScriptGate, AVariableGrownPastTheBoundIsPutBack) {
    struct Row {
        const char* setup;
        const char* grow;
        const char* after; // what the variable holds afterwards
    } rows[] = {
        {"set ::v [string repeat x 1000000]", "append ::v [string repeat y 100000]", "x 1000000"},
        {"set ::v [lrepeat 100000 abcd]", "lappend ::v [string repeat y 600000]", "a 499999"},
        {"set ::v [list [string repeat x 900000] b]", "lset ::v 1 [string repeat y 600000]", "x 900002"},
        {"set ::v [dict create a [string repeat x 900000]]", "dict set ::v b [string repeat y 600000]", "a 900002"},
        {"set ::v [dict create a [string repeat x 900000]]", "dict append ::v a [string repeat y 600000]", "a 900002"},
        {"set ::v [dict create a [string repeat x 900000]]", "dict lappend ::v a [string repeat y 600000]", "a 900002"},
        // A read trace of this machine's grows it on the way: no reading before could be trusted, and the variable
        // is taken away.
        {"set ::v small; proc grow args {set ::v [string repeat x 1000000]}; trace add variable ::v read grow",
         "lappend ::v [string repeat y 100000]", "gone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.grow);
        Ok("catch {unset ::v}");
        Ok(row.setup);
        EXPECT_NE(NetErr(row.grow).find("refused: scripts that came from another machine make no value of more than "
                                        "1048576 bytes"),
                  std::string::npos);
        const std::string after = Ok("if {[info exists ::v]} {string index $::v 0} else {return gone}");
        const std::string expected = row.after;
        if (expected == "gone") {
            EXPECT_EQ(after, "gone");
        } else {
            EXPECT_EQ(after + " " + Ok("string length $::v"), expected);
        }
        Ok("catch {trace remove variable ::v read grow}");
    }
}

// Recursion is bounded by Tcl's own nesting limit, which such code cannot raise (no interp), also through commands
// that recurse on the game thread's stack: the game neither crashes nor overflows it. A visitor recurses through
// lambdas and the engine's events, a downloaded level through its procedures too.
TEST_F(ScriptGate, DeepRecursionEndsAtTclsNestingLimit) {
    Ok("create cbase /o");
    struct Row {
        bool downloaded;
        const char* script;
        const char* error;
    } rows[] = {
        {false,
         "set ::c {{a b} {lsort -command [list apply $::c] {3 2 1}; return 0}}; "
         "lsort -command [list apply $::c] [lrepeat 1000 1]",
         "too many nested evaluations"},
        {false, "set ::t {{} {time {apply $::t}}}; apply $::t", "too many nested evaluations"},
        {false, "set ::f {{} {dict filter {a 1} script {k v} {apply $::f}}}; apply $::f",
         "too many nested evaluations"},
        {false, "set ::s {{} {subst {[apply $::s]}}}; apply $::s", "too many nested evaluations"},
        // through the engine's events, each evaluated on the way (the event command says only that it failed)
        {false, "/o.onevent e {/o.event e}; /o.event e", "o.event - command execution error"},
        {true, "proc c {a b} {lsort -command c {3 2 1}; return 0}; lsort -command c [lrepeat 1000 1]",
         "too many nested evaluations"},
        {true, "proc t {} {time t}; t", "too many nested evaluations"},
        {true, "proc s {} {subst {[s]}}; s", "too many nested evaluations"},
    };
    for (const Row& row : rows) {
        EXPECT_NE((row.downloaded ? LevelErr(row.script) : NetErr(row.script)).find(row.error), std::string::npos)
            << row.script;
        EXPECT_EQ(NetErr("interp recursionlimit {} 100000"), std::string("TCLScript: interp") + NotAvailable);
        EXPECT_EQ(Net("expr 1"), "1");
    }
}

// When the game leaves a match, what its host's code left goes with it: the objects that code made beyond the level
// (at the root's "/sys", wherever the level's end would not take them) and every timed script it queued or gave,
// while what it made in the level stays for the level's end and this machine's own timed scripts stay; none of the
// host's code runs again, through any way in, until the next match begins. A visitor and a downloaded level alike.
// All of that comes once the match's level has ended: until then the level plays on as it stood, its timed scripts
// and its handlers too.
TEST_F(ScriptGate, WhenTheMatchEndsWhatTheHostsCodeLeftGoesAndNoneOfItRunsAgain) {
    for (const bool downloaded : {false, true}) {
        SCOPED_TRACE(downloaded ? "downloaded" : "visitor");
        tcl().NetworkMatchBegins();
        Ok("create cbase /gfx/own; /gfx/own.onevent mine {incr ::mine}; /gfx/own.delayevent mine 0");
        const std::string code = "create cbase /sys/spy; create cbase /sys/spy/deeper; create cbase /gfx/made; "
                                 "/gfx/own.onevent host {incr ::host}; /gfx/own.delayevent host 0; "
                                 "/gfx/own.delayevent mine 0; /gfx/made.onevent host {incr ::host}";
        if (downloaded) {
            LevelOk(code);
        } else {
            Net(code);
        }
        EXPECT_EQ(objects().PendingTimers(), 3u);
        tcl().NetworkMatchEnds();
        EXPECT_NE(objects().Lookup("/sys/spy"), nullptr) << "the level as it stood";
        EXPECT_EQ(objects().PendingTimers(), 3u);
        EXPECT_TRUE(objects().Lookup("/gfx/made")->FireEvent("host"));
        EXPECT_EQ(Ok("set ::host"), "1");
        { core::CTclManager::LevelEnd levelEnds(&tcl()); }
        log.clear();
        EXPECT_EQ(objects().Lookup("/sys/spy"), nullptr);
        EXPECT_NE(objects().Lookup("/gfx/made"), nullptr);
        EXPECT_EQ(objects().PendingTimers(), 1u);
        tcl().SetGlobal("mine", 0);
        tcl().SetGlobal("host", 0);
        // This machine's own timed script, which this machine's code queued, in a downloaded level as in its own.
        objects().UpdateTimers(0.016f);
        EXPECT_FALSE(objects().Lookup("/gfx/own")->FireEvent("host"));
        EXPECT_FALSE(objects().Lookup("/gfx/made")->FireEvent("host"));
        EXPECT_EQ(NetErr("set ::host 1"), "TCLScript: refused: the game left the match whose host they came from");
        int mine = -1, host = -1;
        EXPECT_TRUE(tcl().GetGlobal("mine", mine) && tcl().GetGlobal("host", host));
        EXPECT_EQ(mine, 1);
        EXPECT_EQ(host, 0);
        EXPECT_EQ(Logged("refused: the game left the match whose host they came from"), 1);
        tcl().NetworkMatchBegins();
        EXPECT_EQ(Net("incr ::host"), "1");
        tcl().Exit();
        ASSERT_TRUE(tcl().Init());
        Ok("delete /gfx");
    }
}

// What a host's code wrote of the interpreter's variables beside this machine's own level (globals, namespace
// variables, arrays, the namespaces it made, variables this machine's scripts trace) is as this machine's scripts had
// it once the match and its level end, however it was written: directly, through the level's procedures, through a
// link, as a loop's or a match's variable. What this machine's scripts wrote since the host last did is theirs and
// stays. Before, a traced variable kept what the host wrote. A host's call pays for this by what it writes, not by how
// many globals the level has.
TEST_F(ScriptGate, WhatAHostWroteOfTheGlobalsIsPutBackAndWhatTheLevelWroteSinceStays) {
    struct Row {
        const char* level;  // this machine's scripts, before the host's code
        const char* host;   // the host's code
        const char* after;  // this machine's scripts, after it
        const char* check;  // read once the match ended
        const char* expect; // what this machine's scripts find
    } rows[] = {
        {"", "set ::made 1", "", "info exists ::made", "0"},
        {"set ::kept 5", "set ::kept 9; append ::kept x", "", "set ::kept", "5"},
        {"set ::mine 1", "set ::mine 2", "set ::mine 3", "set ::mine", "3"},
        {"proc bump {} {incr ::count}; set ::count 10", "bump; bump", "", "set ::count", "10"},
        {"array set ::arr {a 1 b 2}", "set ::arr(c) 3; unset ::arr(a)", "", "lsort -stride 2 [array get ::arr]",
         "a 1 b 2"},
        {"array set ::tab {x 1 y 2}", "unset ::tab; set ::tab scalar", "", "lsort -stride 2 [array get ::tab]",
         "x 1 y 2"},
        {"set ::flat 4", "unset ::flat; array set ::flat {k v}", "", "set ::flat", "4"},
        {"", "array set ::fresh {k v}", "", "info exists ::fresh", "0"},
        {"array set ::grow {a 1}", "array set ::grow {a 2 b 3}", "set ::grow(b) 4",
         "lsort -stride 2 [array get ::grow]", "a 1 b 4"},
        {"", "namespace eval ::hostns::inner {variable v 1}", "", "namespace exists ::hostns", "0"},
        {"namespace eval ::lvl {variable speed 3}", "set ::lvl::speed 7; namespace eval ::lvl {set speed 8}", "",
         "set ::lvl::speed", "3"},
        {"", "foreach i {1 2} {}; lassign {1 2} ::p ::q; catch {error no} ::why; regexp {(a)} a ::all ::one", "",
         "apply {{} {lmap n {::i ::p ::q ::why ::all ::one} {if {![info exists $n]} continue; set n}}}", ""},
        {"set ::target 1; proc link {} {upvar #0 target t; set t 99}", "link", "", "set ::target", "1"},
        {"proc glob {} {global gv; set gv 5}", "glob", "", "info exists ::gv", "0"},
        {"set ::d {a 1}", "dict set ::d b 2; dict with ::d {set a 7}", "", "list $::d [info exists ::a]", "{a 1} 0"},
        {"set ::s {x 1}", "dict for {k v} $::s {}; scan 12 %d ::n; binary scan A c ::c", "",
         "apply {{} {lmap n {::k ::v ::n ::c} {if {![info exists $n]} continue; set n}}}", ""},
        // variables this machine's scripts trace: kept as they are held, past the read trace, which the guard never
        // runs; the write trace sees the host's write and then the put-back, as this machine's code
        {"set ::score 3; proc seen args {if {$::score == 3} {incr ::restored}}; trace add variable ::score write seen",
         "set ::score 99; incr ::score", "", "list $::score $::restored", "3 1"},
        {"set ::r 1; trace add variable ::r read {apply {args {incr ::reads}}}", "set ::r 2; append ::r x", "",
         "list [info exists ::reads] $::r", "0 1"},
        {"array set ::w {a 1}; trace add variable ::w(a) write {apply {args {}}}", "set ::w(a) 5", "", "set ::w(a)",
         "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        Ok(row.level);
        Net(row.host);
        Ok(row.after);
        tcl().NetworkMatchEnds();
        { core::CTclManager::LevelEnd levelEnds(&tcl()); } // the match's level ends with it
        EXPECT_EQ(Ok(row.check), row.expect);
        tcl().NetworkMatchBegins();
        tcl().Exit();
        ASSERT_TRUE(tcl().Init());
    }
}

} // namespace
