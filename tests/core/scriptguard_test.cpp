// Scripts that came from another machine under the guard: a command whose work or result would pass its bound is
// refused before it can hold the game (Tcl looks at its time limit only between commands) or stop the program
// (past Tcl's largest value), while honest scripts give the same results as without the guard.
#include "core/scriptguard/guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/tclmanager.h"
#include "support/kernelfixture.h"
#include "support/tclclock.h"

namespace {

class ScriptGuard : public testsupport::LoggedKernelTest {};

// Each of these held a client for seconds to minutes, took gigabytes or made Tcl abort the program; under the
// guard each is refused at once, says which bound it passed, and the next script runs.
TEST_F(ScriptGuard, OneCommandPastItsBoundIsRefusedBeforeItRuns) {
    // Tcl's clock moves only as Tcl reads it: however slow the machine, no time limit cuts a row short.
    testsupport::TestTclClock clock(10);
    tcl().MarkNetworkOrigin();
    struct Case {
        const char* script;
        const char* bound; // what the refusal says such scripts may not do
    } cases[] = {
        // big integers: a power, a shift, a product grown step by step, a number written out
        {"set ::y [string length [expr {3**600000}]]", "compute no integer of more than 65536 bits"},
        {"set e 20000000; expr {3 ** $e}", "compute no integer of more than 65536 bits"},
        {"expr {1 << 100000000}", "compute no integer of more than 65536 bits"},
        {"::tcl::mathop::** 3 600000", "compute no integer of more than 65536 bits"},
        {"set x 3; time {set x [expr {$x * $x}]} 30", "keep no integer of more than 4096 bits"},
        {"expr {[string repeat 9 100000] + 1}", "write no number with more than 256 digits"},
        {"set s x[string repeat 9 100000]; scan $s x%d n", "write no number with more than 256 digits"},
        // values past the size, made at once or grown
        {"set ::a [string repeat x 1100000000]; append ::a $::a", "make no value of more than 1048576 bytes"},
        {"string repeat x 3000000000", "make no value of more than 1048576 bytes"},
        {"set a [string repeat x 600000]; append a $a", "make no value of more than 1048576 bytes"},
        {"set l x; time {lappend l $l} 40; string length $l", "make no value of more than 1048576 bytes"},
        {"set l x; time {set l [list $l $l]} 40", "make no value of more than 1048576 bytes"},
        {"lrepeat 100000000 x", "make no value of more than 1048576 bytes"},
        {"format %2000000000s x", "make no value of more than 1048576 bytes"},
        {"binary format x3000000000", "make no value of more than 1048576 bytes"},
        {"join [lrepeat 1000 x] [string repeat y 10000]", "make no value of more than 1048576 bytes"},
        {"string map {a 0123456789} [string repeat a 200000]", "make no value of more than 1048576 bytes"},
        // one word joined from many values
        {"set a [string repeat x 1000000]; eval \"set x \\\"[string repeat {$a} 2200]\\\"\"",
         "join no more than 64 substitutions into one word"},
        {"set a [string repeat x 1000000]; subst [string repeat {$a} 100]",
         "join no more than 64 substitutions into one word"},
        // work that grows faster than the text
        {"string match [string repeat *a 8]b [string repeat a 60]", "do no match of more than 100000000 steps"},
        {"lsearch [lrepeat 1000 [string repeat a 100]] *a*a*a*b", "do no match of more than 100000000 steps"},
        {"array set big {}; set big([string repeat a 1000]) 1; array names big *a*a*a*b",
         "do no match of more than 100000000 steps"},
        {"regexp {(a{1,255}){1,255}b} [string repeat a 200]", "use no regular expression of more than 1000 states"},
        {"string first [string repeat a 50000]b [string repeat a 500000]",
         "do no search of more than 100000000 steps"},
        // waiting
        {"after 100000", "wait no longer than their time limit"},
    };
    for (const Case& c : cases) {
        const std::string error = Err(c.script);
        EXPECT_NE(error.find(std::string("refused: scripts that came from another machine ") + c.bound),
                  std::string::npos)
            << c.script << "\n-> " << error;
        EXPECT_EQ(Ok("set after 1"), "1") << c.script;
    }
    // Logged once per command and bound.
    for (const Case& c : cases)
        EXPECT_GE(Logged(std::string("refused: scripts that came from another machine ") + c.bound), 1) << c.script;
    EXPECT_EQ(Logged("string repeat refused: scripts that came from another machine make no value"), 1);
    EXPECT_EQ(Ok("info exists ::y"), "0");
    EXPECT_EQ(Ok("expr {[string length $::a] <= 1048576}"), "1");
}

// What a level's scripts do gives the same results under the guard as without it: sent by a host (its remote Tcl)
// and as the scripts of a downloaded level.
TEST_F(ScriptGuard, HonestScriptsGiveTheSameResults) {
    const char* honest[] = {
        "set l {}; foreach i {1 2 3 4 5} {lappend l [expr {$i * $i}]}; join $l ,",
        "lmap r {{a 1} {b 2}} {join $r { }}",
        "regexp {(\\d+)$} player_12 -> n; set n",
        "string map {a b c d} abcabc",
        "format {%s scored %d (%.1f%%)} pilot 3 42.5",
        "dict get [dict create a 1 b 2] b",
        "expr {2 ** 10 + (1 << 8) + 7 * 6}",
        "expr {2.0 ** 0.5 > 1}",
        "lsearch -glob {alpha beta gamma} *mm*",
        "switch -glob -- player_3 {enemy_* {set r e} player_* {set r p}}",
        "llength [info commands *e*e*]",
        "array set a {x1 1 x2 2 y 3}; lsort [array names a x*]",
        "namespace eval ::hud {variable shown 1}; set ::hud::shown",
        "proc fact {n} {expr {$n < 2 ? 1 : $n * [fact [expr {$n - 1}]]}}; fact 20",
        "string repeat - 40",
        "binary scan [binary format s2 {7 9}] s2 v; set v",
        "set c 0; incr c 5; incr c -2",
        "set t {}; append t hello { } world; string toupper $t",
        "apply {{x y} {expr {$x + $y}}} 3 4",
        "try {error boom} on error m {set m}",
        "catch {rename gen {}}; coroutine gen apply {{} {yield 1; yield 2; return 3}}; list [gen] [gen]",
        "set p {}; for {set i 0} {$i < 4} {incr i} {lappend p [expr {1 << $i}]}; set p",
        "set w 0; while {$w < 10} {incr w 3}; set w",
        "lsort -integer -decreasing {3 11 2}",
        "split a,b,,c ,",
        "string trim {  padded  }",
        "string first needle haystack_needle",
        "clock seconds; expr 1",
        "vector add {1 2 3} {4 5 6}",
        "set m [list [list 1 2] [list 3 [list 4 5]]]; lindex $m 1 1 0",
        "after 0; expr 2",
    };
    std::vector<std::string> unguarded;
    for (const char* script : honest)
        unguarded.push_back(Ok(script));
    for (size_t i = 0; i < std::size(honest); ++i) {
        EXPECT_TRUE(tcl().EvalNetworkText(honest[i])) << honest[i] << "\n-> " << tcl().GetResultText();
        EXPECT_EQ(tcl().GetResultText(), unguarded[i]) << honest[i];
    }
    tcl().MarkNetworkOrigin();
    for (size_t i = 0; i < std::size(honest); ++i)
        EXPECT_EQ(Ok(honest[i]), unguarded[i]) << honest[i];
    EXPECT_EQ(Logged("refused"), 0);
    EXPECT_EQ(Logged("not available"), 0);
}

// Child interpreters are absent for such scripts: none can be made, and one this machine made is out of reach, so
// that no limit set on the game's interpreter is left behind in another.
TEST_F(ScriptGuard, ChildInterpretersAreAbsent) {
    Ok("interp create z");
    tcl().MarkNetworkOrigin();
    const std::string absent = " - not available to scripts that came from another machine.\n";
    EXPECT_EQ(Err("interp create y").rfind("TCLScript: interp" + absent, 0), 0u);
    EXPECT_EQ(Err("z eval {while 1 {}}").rfind("TCLScript: z" + absent, 0), 0u);
    EXPECT_EQ(Err("interp eval z {string repeat x 3000000000}").rfind("TCLScript: interp" + absent, 0), 0u);
    EXPECT_EQ(Ok("expr {6 * 7}"), "42");
}

// Memory is bound too: an evaluation that keeps making values is stopped once the game's memory grew by its
// bound, and scripts that together grew it past the match's bound run no more.
TEST_F(ScriptGuard, MemoryGrowthStopsTheEvaluationAndThenTheScripts) {
    testsupport::TestTclClock clock(1);
    core::ScriptBounds bounds;
    bounds.memoryBytes = 16u << 20;
    bounds.matchMemoryBytes = 40u << 20;
    tcl().SetScriptBounds(bounds);
    tcl().MarkNetworkOrigin();
    log.clear();
    Err("while 1 {set ::keep([incr ::i]) [string repeat x 100000]}");
    EXPECT_EQ(Logged("stopped: it grew the game's memory by more than 16 MB"), 1);
    EXPECT_FALSE(tcl().NetworkScriptsExhausted());
    EXPECT_EQ(Ok("expr {1 + 1}"), "2");
    for (int i = 0; i < 3; ++i)
        kernel->Eval("while {[incr ::j] % 120} {set ::more($::j) [string repeat y 100000]}");
    EXPECT_TRUE(tcl().NetworkScriptsExhausted());
    EXPECT_NE(Err("expr {1 + 1}").find("grew the game's memory by more than 40 MB"), std::string::npos);
}

} // namespace
