// Random scripts built from the commands code from another machine may run, evaluated as a host's remote Tcl
// through the gate in a frame of a match, with small bounds: in this machine's own level, where it makes no procedure,
// or (the input's first choice says which) in a level downloaded from the host, where procedures are its own; the
// engine then fires, in frames of the match, what such a script may have left behind (a variable it watches, its timed
// scripts), and the interpreter is reset. The
// grammar reads the input as choices: statements (values, text, matching, lists, dictionaries, arrays, numbers, loops,
// procedures, events, waiting, commands that are absent), nested up to three deep, over a few values from one byte to
// the bound's size, and the costs that hide inside one command: deep nesting (also written as escapes), runs of digits
// inside text, keys and literals that share Tcl's string hash, searches with long sets. Whatever it builds:
//   - no evaluation, and nothing the engine fires in a frame (however many calls that makes), holds the frame longer
//     than what a frame of the match may cost by a clear margin;
//   - no one command holds Tcl past the bound of a command (the watchdog's line aborts the run);
//   - none grows the memory the program holds by more than the bound by a clear margin;
//   - the program neither crashes nor overflows its stack.
#include <tcl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/kernel.h"
#include "core/tclmanager.h"
#include "platform/os/memorystatus.h"

namespace {

constexpr uint32_t CallLimitMs = 100;
// What the long frames of a match may cost together: the most one frame (its timed scripts, say) may hold the program,
// since each script the frame runs stops where the frame may cost no more.
constexpr uint32_t FrameRoomMs = 400;
// Far more than a bounded command takes on a loaded machine under the sanitizers.
constexpr uint32_t TimeMarginMs = 2500;
constexpr uint64_t MemoryBound = 64ull << 20;
constexpr uint64_t MemoryMargin = 64ull << 20;
// The most one command may hold Tcl: the watchdog's bound.
constexpr uint32_t CommandMs = 1000;

class Choices {
public:
    Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool Done() const { return pos_ >= size_; }
    template <size_t N> const char* Pick(const char* const (&options)[N]) { return options[Next() % N]; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

const char* const Values[] = {
    "x",
    "abc",
    "$a",
    "$b",
    "$::g",
    "[string repeat x 100]",
    "[string repeat a 60000]",
    "[string repeat 9 1300]",
    "{a b {c d} e}",
    "[list $a $b]",
    "[lrepeat 50 $a]",
    "{}",
    "-1",
    "3.5e10",
    "0x7fffffffffffffff",
    "\\u00e9",
    // deep nesting, also as escapes a list's element or a body decodes
    "[string repeat {[} 200]",
    "[string repeat \\{ 100]",
    "[string repeat {\\x5b} 100]",
    "[string repeat ( 100]1[string repeat ) 100]",
    // runs of digits inside text, in every radix, and as escapes
    "[string map {x 7} \"[string repeat x 3000] q\"]",
    "0x[string repeat f 500]",
    "[string repeat {\\x37} 400]",
    "1.[string repeat 0 300]1",
    // keys that share one hash, as a list and as text; a long set of characters
    "$::keys",
    "[join $::keys]",
    "[string repeat abcdefghij 100]",
};
const char* const Counts[] = {"0", "1", "3", "10", "100", "1000", "100000", "1000000000", "-1", "$n"};
const char* const Globs[] = {"*", "*a*", "*a*a*a*b", "a?c", "\\[a-z\\]*", "[string repeat *a 6]b"};
const char* const Regexps[] = {"a+",      "(a*)*b",         "^(a*)\\1$", "(a{1,50}){1,50}", "***=x\\1",
                               "(?q)\\1", "(?b)\\(a\\)\\1", "[0-9]+",    "^(a|aa)*$",       "(.*)(.*)(.*)x"};
const char* const Expressions[] = {"$n ** $n",
                                   "1 << $n",
                                   "$n * $n * $n",
                                   "2 ** 5000",
                                   "[string length $a] + 1",
                                   "($n + 1) % 7",
                                   "sin($n) * 1e300",
                                   "$a eq $b",
                                   "10 ** 400",
                                   "int($n) << 64",
                                   "[string repeat 1*( 70]1[string repeat ) 70]",
                                   "$a == 1"};
const char* const Absent[] = {"trace add variable ::g write {apply {args {while 1 {}}}}",
                              "interp create z",
                              "after 0 {while 1 {}}",
                              "vwait ::g",
                              "update",
                              "namespace ensemble create -command e",
                              "rename ::tcl::array::names ::rn",
                              "proc ::tcl::array::names args {while 1 {}}",
                              "chan names",
                              "clock format 0",
                              "info hostname",
                              "package require Tcl",
                              "rename set {}",
                              "trace add command loginf delete {apply {args {while 1 {}}}}"};

std::string Value(Choices& c) {
    return c.Pick(Values);
}

std::string Statement(Choices& c, int depth);

std::string Body(Choices& c, int depth) {
    std::string body;
    const int count = 1 + c.Next() % 3;
    for (int i = 0; i < count; ++i)
        body += Statement(c, depth + 1) + "; ";
    return "{" + body + "}";
}

std::string Statement(Choices& c, int depth) {
    const uint8_t kind = c.Next() % (depth >= 3 ? 12 : 20);
    const std::string v = Value(c), w = Value(c);
    switch (kind) {
    case 0:
        return "set " + std::string(c.Next() % 2 ? "a" : "b") + " " + v;
    case 1:
        return std::string(c.Pick({"append", "lappend"})) + " " + (c.Next() % 2 ? "a" : "::g") + " " + v + " " + w;
    case 2:
        return std::string("string ") + c.Pick({"repeat", "first", "last", "match", "map", "cat", "trim", "equal"}) +
               " " + (c.Next() % 3 == 0 ? c.Pick(Globs) : v) + " " + w +
               (c.Next() % 2 ? " " + std::string(c.Pick(Counts)) : "");
    case 3: {
        const std::string re = c.Pick(Regexps);
        switch (c.Next() % 5) {
        case 0:
            return "regexp {" + re + "} " + v;
        case 1:
            return "regsub -all {" + re + "} " + v + " {<&\\1>}";
        case 2:
            return "lsearch -all -regexp [list " + v + " " + w + "] {" + re + "}";
        case 3:
            return "switch -regexp -- " + v + " {" + re + "} {set b 1} default {set b 2}";
        default:
            return "array names ::arr -regexp {" + re + "}";
        }
    }
    case 4:
        return "set n [expr {" + std::string(c.Pick(Expressions)) + "}]";
    case 5:
        return std::string(c.Pick({"lrepeat", "lrange", "lsort", "join", "split", "llength", "lreverse", "concat"})) +
               " " + (c.Next() % 2 ? std::string(c.Pick(Counts)) : v) + " " + w;
    case 6:
        return std::string("dict ") + c.Pick({"set", "append", "lappend", "incr"}) + " d " + v + " " +
               (c.Next() % 2 ? w : std::string(c.Pick(Counts)));
    case 7:
        return std::string(c.Pick({"format %s%s", "format %*s", "format %0*d", "scan", "binary format a*x*",
                                   "binary scan", "string is integer"})) +
               " " + std::string(c.Pick(Counts)) + " " + v;
    case 8:
        return std::string(c.Pick({"info commands", "info procs", "info vars", "array names ::arr",
                                   "namespace children ::", "dict keys $d"})) +
               " " + c.Pick(Globs);
    case 9:
        return std::string("after ") + c.Pick({"0", "1", "10", "1000000"});
    case 10:
        return c.Pick(Absent);
    case 11:
        return "set ::arr(" + std::to_string(c.Next()) + ") " + v;
    case 12:
        return "for {set i 0} {$i < " + std::string(c.Pick(Counts)) + "} {incr i} " + Body(c, depth);
    case 13:
        return "while 1 " + Body(c, depth);
    case 14: {
        const std::string name = "p" + std::to_string(c.Next() % 4);
        return "proc " + name + " {args} " + Body(c, depth) + "; " + name + " " + v;
    }
    case 15: {
        const std::string object = "/f/o" + std::to_string(c.Next() % 4);
        return "catch {create cbase " + object + "}; catch {" + object + ".onevent e " + Body(c, depth) + "}; " +
               object + (c.Next() % 2 ? ".event e" : ".delayevent e 0");
    }
    case 16:
        return std::string(c.Pick({"catch", "eval", "uplevel #0", "time"})) + " " + Body(c, depth) +
               (c.Next() % 4 == 0 ? " 1000" : "");
    case 17:
        // what fills a hash table, or evaluates a text as a script
        return std::string(c.Pick({"array set ::arr", "dict size", "dict create {*}", "dict merge $d", "eval",
                                   "dict get", "lsort -integer", "lindex {a b}", "string is integer", "incr ::g"})) +
               " " + v;
    case 18:
        // searches whose work grows with the text times the set
        return std::string(c.Pick({"string trim", "split", "string map -nocase [lrepeat 1000 y v]", "string first"})) +
               " " + v + " " + w;
    default:
        return std::string("coroutine c") + std::to_string(c.Next() % 2) + " apply {{} " + Body(c, depth) +
               "}; catch {proc r {a b} {lsort -command r {3 2 1}}; lsort -command r {2 1}}";
    }
}

// 2048 keys of 22 characters and their values: every key made of "AJ" and "BA", which share Tcl 8.6's string hash.
const std::string& CollidingKeys() {
    static const std::string keys = [] {
        std::string text;
        for (int i = 0; i < 2048; ++i) {
            for (int bit = 0; bit < 11; ++bit)
                text += (i >> bit) & 1 ? "AJ" : "BA";
            text += " 1 ";
        }
        return text;
    }();
    return keys;
}

core::Kernel& TheKernel() {
    static core::Kernel* kernel = [] {
        auto* k = new core::Kernel;
        if (!k->Ok())
            std::abort();
        core::CTclManager& tcl = k->Tcl();
        tcl.SetTimeLimits({.localMs = 60000,
                           .networkCallMs = CallLimitMs,
                           .frames = {.longFrameMs = 150, .stallMs = FrameRoomMs, .stallWindowMs = 10000}});
        core::ScriptBounds bounds;
        bounds.valueBytes = 64u << 10;
        bounds.argumentBytes = 256u << 10;
        bounds.integerBits = 2048;
        bounds.expressionBits = 8192;
        bounds.searchSteps = 10'000'000;
        bounds.matchSteps = 2'000'000;
        bounds.patternStates = 200;
        bounds.hashSteps = 30'000'000;
        bounds.memoryBytes = MemoryBound;
        bounds.matchMemoryBytes = 1ull << 50;
        bounds.commandMs = CommandMs;
        tcl.SetScriptBounds(bounds);
        // A command that held Tcl past its bound is a finding: the run stops where libFuzzer keeps the input.
        tcl.SetWatchdogAction([](const std::string& line) {
            std::fputs(line.c_str(), stderr);
            std::abort();
        });
        return k;
    }();
    return *kernel;
}

// Runs `step` in a frame of the match and aborts when it took or grew more than the bounds allow.
template <class Step> void Bounded(Step step) {
    const uint64_t before = platform::ProcessMemoryInUse();
    const auto start = std::chrono::steady_clock::now();
    {
        core::CTclManager::LevelFrame frame(&TheKernel().Tcl());
        step();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const uint64_t after = platform::ProcessMemoryInUse();
    if (took > std::chrono::milliseconds(FrameRoomMs + TimeMarginMs))
        std::abort();
    if (after > before && after - before > MemoryBound + MemoryMargin)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    core::Kernel& kernel = TheKernel();
    core::CTclManager& tcl = kernel.Tcl();
    Choices choices(data, size);
    // Each input is a match of its own, and ends with the interpreter made anew.
    tcl.NetworkMatchBegins();
    // This machine's own level: procedures
    // that a variable trace and a command trace call, and an object for its events.
    kernel.Eval("catch {delete /f}; create cbase /f; set ::g 1; array set ::arr {a 1 ab 2}; set ::d {a 1}; "
                "proc p0 {args} {}; proc p1 {args} {}; trace add variable ::PLAYER write p0; "
                "trace add command loginf delete p1; set ::keys {" +
                CollidingKeys() + "}");
    if (choices.Next() % 2 == 1)
        tcl.SetLevelOrigin(core::Origin::OtherMachine);
    std::string script = "set a abc; set b {}; set n 3";
    for (int i = 0; i < 12 && !choices.Done(); ++i)
        script += "\ncatch {" + Statement(choices, 0) + "}"; // a refusal ends only its own statement
    Bounded([&] { tcl.EvalText(script, core::Origin::OtherMachine); });
    Bounded([&] { tcl.SetGlobal("PLAYER", "/f"); });
    Bounded([&] { kernel.Objects().UpdateTimers(0.016f); });
    tcl.NetworkMatchEnds();
    tcl.Exit();
    if (!tcl.Init())
        std::abort();
    return 0;
}
