// Scripts that came from another machine under the guard: a command whose work or result would pass its bound is
// refused before it can hold the game (Tcl looks at its time limit only between commands) or stop the program
// (past Tcl's largest value), while honest scripts give the same results as without the guard.
#include "core/scriptguard/guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/scriptguard/values.h"
#include "core/scriptguard/watchdog.h"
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
        // words that each pass, joined into one script
        {"set a [string repeat {[list } 40]; eval $a $a",
         "nest no brackets, braces, parentheses or lists deeper than 64"},
        {"set a [string repeat {x;} 60000]; uplevel #0 $a $a", "write no text of more than 100000 commands"},
        {"set a [string repeat x 600000]; namespace eval ::n $a $a", "make no value of more than 1048576 bytes"},
        // work that grows faster than the text
        {"string match [string repeat *a 8]b [string repeat a 60]", "do no match of more than 100000000 steps"},
        {"lsearch [lrepeat 1000 [string repeat a 100]] *a*a*a*b", "do no match of more than 100000000 steps"},
        {"array set big {}; set big([string repeat a 1000]) 1; array names big *a*a*a*b",
         "do no match of more than 100000000 steps"},
        {"regexp {(a{1,255}){1,255}b} [string repeat a 200]", "use no regular expression of more than 1000 states"},
        {"string first [string repeat a 50000]b [string repeat a 500000]", "do no search of more than 100000000 steps"},
        // matches whose work grows with the square of the text: Tcl's matcher reads on from each place it tries
        {"regexp -all {a|a*b} [string repeat a 60000]", "do no match of more than 100000000 steps"},
        {"regexp {a.*b} [string repeat a 100000]", "do no match of more than 100000000 steps"},
        // waiting
        {"after 100000", "wait no longer than their time limit"},
    };
    for (const Case& c : cases) {
        const std::string error = LevelErr(c.script);
        EXPECT_NE(error.find(std::string("refused: scripts that came from another machine ") + c.bound),
                  std::string::npos)
            << c.script << "\n-> " << error;
        EXPECT_EQ(LevelOk("set after 1"), "1") << c.script;
    }
    // Logged once per command and bound.
    for (const Case& c : cases)
        EXPECT_GE(Logged(std::string("refused: scripts that came from another machine ") + c.bound), 1) << c.script;
    EXPECT_EQ(Logged("string repeat refused: scripts that came from another machine make no value"), 1);
    EXPECT_EQ(LevelOk("info exists ::y"), "0");
    EXPECT_EQ(LevelOk("expr {[string length $::a] <= 1048576}"), "1");
}

// What a level's scripts do gives the same results under the guard as without it: sent by a host (its remote Tcl)
// and as the scripts of a downloaded level. The host's calls what exists; only a downloaded level makes procedures.
TEST_F(ScriptGuard, HonestScriptsGiveTheSameResults) {
    const char* honest[] = {
        "set l {}; foreach i {1 2 3 4 5} {lappend l [expr {$i * $i}]}; join $l ,",
        "lmap r {{a 1} {b 2}} {join $r { }}",
        "regexp {(\\d+)$} player_12 -> n; set n",
        "regexp {^(\\w+)_(\\d+)$} player_12 -> who n; list $who $n",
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
        "set fact {{n} {expr {$n < 2 ? 1 : $n * [apply $::fact [expr {$n - 1}]]}}}; apply $fact 20",
        "string repeat - 40",
        "binary scan [binary format s2 {7 9}] s2 v; set v",
        "set c 0; incr c 5; incr c -2",
        "set t {}; append t hello { } world; string toupper $t",
        "apply {{x y} {expr {$x + $y}}} 3 4",
        "try {error boom} on error m {set m}",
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
        // as a level makes its own code
        "catch {rename gen {}}; coroutine gen apply {{} {yield 1; yield 2; return 3}}; list [gen] [gen]",
        "proc fact {n} {expr {$n < 2 ? 1 : $n * [fact [expr {$n - 1}]]}}; fact 20",
        "proc down {n} {if {$n == 0} {return 0}; tailcall down [expr {$n - 1}]}; down 3000",
    };
    // The last ones make procedures and coroutines, as a level does.
    constexpr size_t Making = 3;
    std::vector<std::string> unguarded;
    for (const char* script : honest)
        unguarded.push_back(Ok(script));
    for (size_t i = 0; i + Making < std::size(honest); ++i) {
        EXPECT_TRUE(tcl().EvalText(honest[i], core::Origin::OtherMachine))
            << honest[i] << "\n-> " << tcl().GetResultText();
        EXPECT_EQ(tcl().GetResultText(), unguarded[i]) << honest[i];
    }
    // The level makes procedures of its own: those this machine's own run made are this machine's, for no other
    // machine's code to replace.
    Ok("rename fact {}; rename down {}");
    for (size_t i = 0; i < std::size(honest); ++i)
        EXPECT_EQ(LevelOk(honest[i]), unguarded[i]) << honest[i];
    EXPECT_EQ(Logged("refused"), 0);
    EXPECT_EQ(Logged("not available"), 0);
}

// Where a new command of a level from another machine goes is read as Tcl reads its name, from wherever its code runs:
// absolute or from the current namespace, parts apart by two colons or more. It goes into the level's own namespaces
// and none of this machine's ("::mission"), and Tcl itself puts it where the guard read it: in the level's namespace,
// or nowhere (a namespace Tcl does not find makes the command fail by itself).
TEST_F(ScriptGuard, ANewCommandsNamespaceIsReadAsTclReadsIt) {
    Ok("namespace eval ::mission {proc hook {} {return player}}");
    LevelOk("namespace eval ::hud {namespace eval sub {}}; proc ::hud::old {} {}");
    const struct {
        const char* where; // the namespace the level's code runs in
        const char* make;
        const char* made; // the command made; empty: none
        bool refused;
    } rows[] = {
        {"::", "proc :::::hud::a {} {}", "::hud::a", false},
        {"::", "proc hud:::sub::b {} {}", "::hud::sub::b", false},
        {"::hud", "proc c {} {}", "::hud::c", false},
        {"::hud", "proc sub::d {} {}", "::hud::sub::d", false},
        {"::hud::sub", "coroutine e apply {{} {yield}}", "::hud::sub::e", false},
        {"::hud", "proc mission::f {} {}", "", false},
        {"::hud", "rename ::hud::old fresh::h", "::hud::fresh::h", false},
        {"::", "proc mission::i {} {}", "", true},
        {"::", "proc :::mission::j {} {}", "", true},
        {"::", "proc ::mission:::::k {} {}", "", true},
        {"::hud", "proc ::mission::l {} {}", "", true},
        {"::mission", "proc m {} {}", "", true},
        {"::", "namespace eval mission {proc n {} {}}", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.where) + ": " + row.make);
        const std::string script = std::string("namespace eval ") + row.where + " {" + row.make + "}";
        std::string result;
        kernel->Tcl().SetLevelOrigin(core::Origin::OtherMachine);
        const bool made = kernel->EvalAs(core::Origin::OtherMachine, script, &result);
        EXPECT_EQ(result.find("in a namespace that this machine's code made") != std::string::npos, row.refused)
            << result;
        EXPECT_EQ(made, *row.made != '\0') << result;
        if (*row.made != '\0') {
            EXPECT_EQ(Ok(std::string("info commands ") + row.made), row.made);
        }
    }
    EXPECT_EQ(Ok("info commands ::mission::*"), "::mission::hook");
}

// Child interpreters are absent for such scripts: none can be made, and one this machine made is out of reach, so
// that no limit set on the game's interpreter is left behind in another.
TEST_F(ScriptGuard, ChildInterpretersAreAbsent) {
    Ok("interp create z");
    const std::string absent = " - not available to scripts that came from another machine.\n";
    EXPECT_EQ(LevelErr("interp create y").rfind("TCLScript: interp" + absent, 0), 0u);
    EXPECT_EQ(LevelErr("z eval {while 1 {}}").rfind("TCLScript: z" + absent, 0), 0u);
    EXPECT_EQ(LevelErr("interp eval z {string repeat x 3000000000}").rfind("TCLScript: interp" + absent, 0), 0u);
    EXPECT_EQ(LevelOk("expr {6 * 7}"), "42");
}

// Memory is bound too: an evaluation that keeps making values is stopped once the game's memory grew by its
// bound, and scripts that together grew it past the match's bound run no more.
TEST_F(ScriptGuard, MemoryGrowthStopsTheEvaluationAndThenTheScripts) {
    testsupport::TestTclClock clock(1);
    core::ScriptBounds bounds;
    bounds.memoryBytes = 16u << 20;
    bounds.matchMemoryBytes = 40u << 20;
    tcl().SetScriptBounds(bounds);
    log.clear();
    LevelErr("while 1 {set ::keep([incr ::i]) [string repeat x 100000]}");
    EXPECT_EQ(Logged("stopped: it grew the game's memory by more than 16 MB"), 1);
    EXPECT_FALSE(tcl().OtherMachineExhausted());
    EXPECT_EQ(LevelOk("expr {1 + 1}"), "2");
    for (int i = 0; i < 3; ++i)
        kernel->EvalAs(core::Origin::OtherMachine,
                       "while {[incr ::j] % 120} {set ::more($::j) [string repeat y 100000]}");
    EXPECT_TRUE(tcl().OtherMachineExhausted());
    EXPECT_NE(LevelErr("expr {1 + 1}").find("grew the game's memory by more than 40 MB"), std::string::npos);
}

// What the guard found within its bounds it holds: however often Tcl gives the memory of a freed text to the next
// one, no text is made where a checked one was while the guard knows it.
TEST_F(ScriptGuard, NoTextTakesThePlaceOfOneTheGuardChecked) {
    const auto text = [](char c, int n) {
        Tcl_Obj* value = Tcl_NewStringObj(std::string(static_cast<size_t>(n), c).c_str(), n);
        Tcl_IncrRefCount(value);
        return value;
    };
    core::scriptbounds::ValueMeter::CheckedSet seen;
    for (int i = 0; i < 50; ++i) {
        Tcl_Obj* checked = text('#', 10000);
        seen.Add(checked, true);
        EXPECT_TRUE(seen.Contains(checked, true));
        Tcl_DecrRefCount(checked);
        Tcl_Obj* other = text('[', 10000);
        EXPECT_FALSE(seen.Contains(other)) << i;
        Tcl_DecrRefCount(other);
    }
    // The same through Tcl: a comment evaluated and freed, then a text of brackets as long, fifty times over. Tcl's
    // own allocator gives a text of this size the memory of the last one freed, also under the sanitizers.
    EXPECT_EQ(LevelOk("for {set i 0} {$i < 50} {incr i} {set t [string repeat # 10000]; eval $t; unset t; "
                      "catch {string repeat {[} 10000} r; lappend out [string index $r 0]}; lsearch -exact $out {[}"),
              "-1");
}

// What it holds is bounded: the largest texts go first, and all go when the guard lets go of them.
TEST_F(ScriptGuard, TheTextsTheGuardHoldsAreBounded) {
    using Set = core::scriptbounds::ValueMeter::CheckedSet;
    constexpr int Large = 1 << 20;
    std::vector<Tcl_Obj*> texts;
    Set seen;
    for (int i = 0; i < 24; ++i) {
        texts.push_back(Tcl_NewStringObj(std::string(Large, static_cast<char>('a' + i)).c_str(), Large));
        Tcl_IncrRefCount(texts.back());
        seen.Add(texts.back());
    }
    int held = 0;
    for (Tcl_Obj* value : texts)
        held += value->refCount > 1;
    EXPECT_LE(seen.HeldBytes(), Set::MostHeldBytes);
    EXPECT_EQ(seen.HeldBytes(), static_cast<uint64_t>(held) * Large);
    EXPECT_GE(held, 4);
    EXPECT_TRUE(seen.Contains(texts.back()));
    seen.Clear();
    EXPECT_EQ(seen.HeldBytes(), 0u);
    for (Tcl_Obj* value : texts) {
        EXPECT_EQ(value->refCount, 1);
        Tcl_DecrRefCount(value);
    }
}

// One pass over a text finds how deep it nests, how many commands it would hold and its longest run of digits as
// Tcl's number reader takes them, with backslash escapes counted as what they stand for.
TEST(TextShape, OnePassFindsNestingCommandsAndDigitRuns) {
    const struct {
        const char* text;
        uint32_t depth;
        uint64_t commands;
        uint64_t digits;
    } rows[] = {
        {"set x [list [list a]]", 2, 2, 0},
        {"{{{a}}} ((b)) [[c]]", 3, 2, 0},
        {"{[(", 1, 1, 0},                      // each kind nests apart
        {"]]]]{", 1, 0, 0},                    // closing ones with none open are passed over
        {"a\\x5b\\x5b\\u005b\\133b", 4, 4, 0}, // escapes that stand for brackets
        {"\\[\\[\\[", 3, 3, 0},                // and those that keep one
        {"set a 1; set b 2\nset c 3", 0, 2, 1},
        {"12345.678 9", 0, 0, 8},  // one point joins a number's digits
        {"1.2.3.4.5", 0, 0, 2},    // a second point ends it
        {"0x1f2e3d4c z", 0, 0, 9}, // after 0x letters a to f are digits
        {"1f2e3d4c", 0, 0, 1},     // without it they end the run
        {"0b1010 0o777", 0, 0, 5},
        {"1e12345", 0, 0, 5},                // an exponent is a run of its own
        {"\\x31\\x32\\063\\u0034", 0, 0, 4}, // escapes that stand for digits
        {"------------------------------", 0, 0, 0},
    };
    for (const auto& row : rows) {
        const core::scriptbounds::TextShape shape = core::scriptbounds::ShapeOf(row.text);
        EXPECT_EQ(shape.depth, row.depth) << row.text;
        EXPECT_EQ(shape.commands, row.commands) << row.text;
        EXPECT_EQ(shape.digits, row.digits) << row.text;
    }
}

// Keys that share Tcl 8.6's string hash cost a comparison with each other as they go into one table; keys of honest
// tables rarely share one.
TEST(KeyCollisions, CountsTheWorkOfKeysThatShareAHash) {
    // Blocks of two characters that hash alike: every key made of them shares one hash with every other.
    const auto family = [](const std::string& a, const std::string& b, int blocks, int count) {
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i) {
            std::string key;
            for (int bit = 0; bit < blocks; ++bit)
                key += (i >> bit) & 1 ? a : b;
            keys.push_back(key);
        }
        return keys;
    };
    const auto numbered = [](const std::string& prefix, int count) {
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back(prefix + std::to_string(i));
        return keys;
    };
    std::vector<std::string> repeated(3000, "AJBAAJBAAJBAAJBA");
    const struct {
        const char* what;
        std::vector<std::string> keys;
        uint64_t least, most;
    } rows[] = {
        {"AJ and BA", family("AJ", "BA", 12, 4000), 4000ull * 3999 / 2 * 16, 4000ull * 3999 / 2 * 41},
        // bytes past ASCII: the hash Tcl's arrays take reads them as signed, its dictionaries' as unsigned
        {"bytes past ASCII",
         family("\x80"
                "A",
                "\x7f"
                "J",
                12, 4000),
         4000ull * 3999 / 2 * 16, 4000ull * 3999 / 2 * 41},
        {"signed bytes", family("\xff\xff", "\x0d\x81", 12, 4000), 4000ull * 3999 / 2 * 16, 4000ull * 3999 / 2 * 41},
        {"one key given again", repeated, 0, 0},
        {"numbered objects", numbered("obj_", 30000), 0, 300'000},
        {"numbers", numbered("", 100000), 0, 1'000'000},
    };
    for (const auto& row : rows) {
        core::scriptbounds::KeyCollisions keys;
        for (const std::string& key : row.keys)
            keys.Add(key);
        const uint64_t steps = keys.Steps();
        EXPECT_GE(steps, row.least) << row.what;
        EXPECT_LE(steps, row.most) << row.what;
    }
}

// The watchdog, on its own: armed, it ends the game (here: takes the line) only when the game thread spends more of
// its processor time than the bound inside one command, without a beat; Tcl's own loops beat all along, as does an
// engine's loop that asks about the budget, and a downloaded level's resource loads are not watched. The bounds are
// small, but every case that must not fire outlasts several of them.
class Watchdog : public testsupport::KernelTest {
protected:
    // The game thread stays busy inside one command until the watchdog fired, for as long as a stuck game thread
    // would; `beat` runs every millisecond of it.
    bool SpinUntilFired(const std::function<void()>& beat = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fired && std::chrono::steady_clock::now() < end)
            Spin(1, beat);
        return fired;
    }
    // Keeps the game thread busy for `ms` of the wall clock.
    static void Spin(int ms, const std::function<void()>& beat = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            const auto step = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (std::chrono::steady_clock::now() < step) {
            }
            if (beat)
                beat();
        }
    }
    std::string Line() {
        std::lock_guard lock(mutex);
        return line;
    }
    std::unique_ptr<core::ScriptWatchdog> Make() {
        return std::make_unique<core::ScriptWatchdog>([] { return std::string("10.0.0.7:40000"); },
                                                      [this](const std::string& text) {
                                                          std::lock_guard lock(mutex);
                                                          line = text;
                                                          fired = true;
                                                      });
    }
    // Runs a script of Tcl's own under a time limit of `ms`, which stops it.
    void RunLimited(const char* script, uint32_t ms) {
        Tcl_Interp* interp = tcl().Interp();
        Tcl_Time deadline;
        Tcl_GetTime(&deadline);
        deadline.usec += static_cast<long>(ms % 1000) * 1000;
        deadline.sec += static_cast<long>(ms / 1000) + deadline.usec / 1000000;
        deadline.usec %= 1000000;
        Tcl_LimitSetTime(interp, &deadline);
        Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
        EXPECT_EQ(Tcl_EvalEx(interp, script, -1, 0), TCL_ERROR) << script;
        EXPECT_NE(std::string(Tcl_GetStringResult(interp)).find("time limit"), std::string::npos) << script;
        Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
        Tcl_ResetResult(interp);
    }
    core::CTclManager& tcl() { return kernel->Tcl(); }
    std::mutex mutex;
    std::string line;
    std::atomic<bool> fired = false;
};

TEST_F(Watchdog, EndsTheGameWhenTheGameThreadStaysInsideOneCommandPastTheBound) {
    auto watchdog = Make();
    watchdog->Arm(100);
    watchdog->CommandBegins("string map");
    ASSERT_TRUE(SpinUntilFired());
    EXPECT_NE(Line().find("logerr: scripts that came from another machine (the host 10.0.0.7:40000) held the game "
                          "inside one command for "),
              std::string::npos)
        << Line();
    EXPECT_NE(Line().find(" ms, past the bound of 100 ms (the last command they began: string map)"), std::string::npos)
        << Line();
}

// The engine's commands are watched as Tcl's are: a loop of one that never asks about the budget ends the game.
TEST_F(Watchdog, WatchesTheEnginesCommandsToo) {
    auto watchdog = Make();
    watchdog->Arm(100);
    watchdog->CommandBegins("the engine's command");
    ASSERT_TRUE(SpinUntilFired());
    EXPECT_NE(Line().find("(the last command they began: the engine's command)"), std::string::npos) << Line();
}

TEST_F(Watchdog, LeavesTclsOwnLoopsToItsTimeLimit) {
    auto watchdog = Make();
    watchdog->Arm(150);
    for (const char* loop : {"while 1 {}", "for {} 1 {} {}", "while 1 {incr x}"})
        RunLimited(loop, 600);
    watchdog->Disarm();
    EXPECT_FALSE(fired) << Line();
}

// What keeps it quiet, each for several bounds of a busy game thread: an engine's loop that asks about the budget (a
// beat each millisecond), a downloaded level's resource load, no such code running; and a game thread that waits
// (for a core, or asleep) spends none of its processor time.
TEST_F(Watchdog, DoesNotFireForBeatsLoadsAWaitingThreadOrOnceDisarmed) {
    const struct {
        const char* what;
        void (*enter)(core::ScriptWatchdog&);
        bool beats;
        bool sleeps;
    } rows[] = {
        {"an engine's loop that asks", [](core::ScriptWatchdog&) {}, true, false},
        {"a resource load", [](core::ScriptWatchdog& w) { w.PauseBegins(); }, false, false},
        {"disarmed", [](core::ScriptWatchdog& w) { w.Disarm(); }, false, false},
        {"a thread that sleeps", [](core::ScriptWatchdog&) {}, false, true},
    };
    for (const auto& row : rows) {
        auto watchdog = Make();
        watchdog->Arm(50);
        watchdog->CommandBegins("the engine's command");
        row.enter(*watchdog);
        if (row.sleeps)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        else
            Spin(400, row.beats ? std::function<void()>([&] { watchdog->Beat(); }) : std::function<void()>());
        watchdog.reset();
        EXPECT_FALSE(fired) << row.what << ": " << Line();
    }
}

// Through the gate: a command of a host's remote Tcl that holds the client past the bound (a sort of half a million
// elements, from the script of an event it set) ends it; what Tcl's limit stops does not.
TEST_F(ScriptGuard, TheWatchdogEndsTheGameForOneLongCommandOfAHostsTclNotForItsLoops) {
    std::mutex mutex;
    std::string line;
    std::atomic<bool> fired = false;
    tcl().SetWatchdogAction([&](const std::string& text) {
        std::lock_guard lock(mutex);
        line = text;
        fired = true;
    });
    tcl().SetNetworkHost("10.0.0.7:40000");
    core::ScriptBounds bounds;
    bounds.commandMs = 100;
    tcl().SetScriptBounds(bounds);
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 400});
    for (const char* loop : {"while 1 {}", "for {} 1 {} {}", "while 1 {incr x}"}) {
        EXPECT_FALSE(tcl().EvalText(loop, core::Origin::OtherMachine));
        EXPECT_GE(Logged(std::string("\"") + loop +
                         "\" stopped: it ran longer than its time limit of 400 ms (host "
                         "10.0.0.7:40000)"),
                  1);
    }
    EXPECT_FALSE(fired) << line;
    // The list is this machine's: only the sort is the host's.
    Ok("set ::letters [split [string repeat abcdefghij 50000] {}]");
    tcl().EvalText("create cbase /o; /o.onevent e {lsort -dictionary $::letters}; /o.event e",
                   core::Origin::OtherMachine);
    EXPECT_TRUE(fired);
    std::lock_guard lock(mutex);
    EXPECT_NE(line.find("(the host 10.0.0.7:40000) held the game inside one command"), std::string::npos) << line;
    EXPECT_NE(line.find("(the last command they began: lsort)"), std::string::npos) << line;
}

// What a level and a menu write passes every bound of a text's shape, its words and its literals: each of the
// demo's scripts (its level's, its menu's, its subtitles') as a text to evaluate, and a level of the kind a large
// game has (procedures, objects and tables over thousands of lines) evaluated as a downloaded level's.
TEST_F(ScriptGuard, TheDemosScriptsAndALongLevelPassTheBoundsOfTheirText) {
    core::scriptbounds::ValueMeter meter(tcl().GetScriptBounds());
    meter.Learn();
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VARNO_DEMO_SOURCE)) {
        if (entry.path().extension() != ".qsc")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Tcl_Obj* script = Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size()));
        Tcl_IncrRefCount(script);
        const core::ScriptVerdict verdict = meter.ScriptObject(script);
        Tcl_DecrRefCount(script);
        EXPECT_TRUE(verdict.Ok()) << entry.path() << ": " << core::DescribeExcess(tcl().GetScriptBounds(), verdict);
        ++files;
    }
    EXPECT_GE(files, 15);

    std::string level = "namespace eval ::level {variable state idle}\n";
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        level += "proc ::level::on_" + n +
                 " {who {amount 1}} {\n    if {[dict exists $::level::scores $who]} {\n"
                 "        dict incr ::level::scores $who $amount\n    } else {\n        dict set ::level::scores "
                 "$who $amount\n    }\n    return [expr {[dict get $::level::scores $who] * " +
                 n +
                 " % 7}]\n}\n"
                 "set ::level::pos(ship_" +
                 n + ") [list " + n + ".5 -12.25 " + std::to_string(i * 3) + "]\n";
    }
    level += "set ::level::scores {}\nforeach i {1 2 3} {::level::on_7 pilot_$i $i}\narray size ::level::pos\n";
    tcl().SetLevelOrigin(core::Origin::OtherMachine);
    EXPECT_TRUE(tcl().EvalText(level, core::Origin::OtherMachine)) << tcl().GetResultText();
    EXPECT_EQ(tcl().GetResultText(), "1500");
    EXPECT_EQ(Logged("refused"), 0);
}

// Large honest tables and texts are taken whole from a host: an array of 50,000 keys, a dictionary of a grid, a sorted
// list of 100,000 numbers, a map over a long text, numbers of a few dozen digits, a text of 400,000 characters.
TEST_F(ScriptGuard, LargeHonestTablesAndTextsAreTaken) {
    // The rows are about the bounds of one command: how long they take together under the sanitizers is no matter.
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 30000});
    Ok("set ::names {}; for {set i 0} {$i < 50000} {incr i} {lappend ::names obj_$i $i}");
    Ok("set ::grid {}; for {set x 0} {$x < 200} {incr x} {for {set y 0} {$y < 200} {incr y} {lappend ::grid $x,$y 1}}");
    Ok("set ::words {}; for {set i 0} {$i < 100000} {incr i} {lappend ::words [expr {($i * 7919) % 100003}]}");
    Ok("set ::text [string repeat {the pilot flies to the tower and back } 1000]");
    const struct {
        const char* tcl;
        const char* result;
    } rows[] = {
        {"array set ::a $::names; array size ::a", "50000"},
        {"dict size $::grid", "40000"},
        {"dict get [dict create {*}$::grid] 199,199", "1"},
        {"llength [lsort -integer $::words]", "100000"},
        {"string length [string map {pilot ace tower mast} $::text]", "35000"},
        {"expr {123456789012345678901234567890 % 97}", "52"},
        {"string length [string map {a \u00e9} [string repeat a 400000]]", "400000"},
        {"llength [split $::text { }]", "8001"},
        // matches over the whole text, each stopping where its match stops
        {"llength [regexp -all -inline {\\S+} $::text]", "8000"},
        {"string length [regsub -all {\\s+} $::text _]", "38000"},
        {"regexp -all {pilot|tower} $::text", "2000"},
        {"regexp -indices {tower and back $} $::text at; set at", "37985 37999"},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(tcl().EvalText(row.tcl, core::Origin::OtherMachine)) << row.tcl << "\n-> " << tcl().GetResultText();
        EXPECT_EQ(tcl().GetResultText(), row.result) << row.tcl;
    }
    EXPECT_EQ(Logged("refused"), 0);
}

} // namespace
