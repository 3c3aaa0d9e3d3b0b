// What the gate of code from another machine costs this machine's own scripts, and what it costs such code. A
// level's kind of script (a loop over pilots with lists, expressions, a regular expression, the vector command and
// an object command, then a score line built with lmap and join) and an event's, evaluated
//   - Local: as this machine's own, in a level no host's code ran in;
//   - LocalAfterHost: as this machine's own, once a host's code ran in the level (it called one of the level's
//     procedures): the goal is to cost what Local costs, within 10 %;
//   - LocalBetweenHostCalls: the same with a host's call before every run, left out of the time: the level's
//     procedures are compiled again after each (the gate's command trace comes and goes with the host's code);
//   - Host: as a host's remote Tcl calling them (through the gate: the allow-list and every command's bounds, before
//     and after it runs, the time limit and the memory count on the way in and out);
//   - DownloadedLevel: as the scripts of a level that came from another machine, whose procedures are its code:
//     through the gate;
//   - HostLeftIt (events only): an event a host's code set, fired by the engine, as the scene's frame fires it: the
//     host pays for it as for its own call.
// Each variant has a kernel of its own, so none runs after another's host code.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "benchclass.h"
#include "core/kernel.h"
#include "core/tclmanager.h"

namespace {

constexpr const char* LevelScript = R"(
proc score_line {rows} { join [lmap r $rows {join $r { }}] {, } }
proc frame {n} {
    set rows {}
    for {set i 0} {$i < $n} {incr i} {
        lappend rows [list pilot_$i [expr {$i * 3 + 1}] [expr {($i * 7) % 5}]]
        if {[regexp {(\d+)$} pilot_$i -> number] && $number > 2} { incr ::hits }
        set ::pos [vector add {1 2 3} [list $i 0 0]]
        /gfx/scene/bench.work 1.5
        dict set ::scores pilot_$i [string length [format {%s %d} pilot $i]]
    }
    score_line $rows
}
proc event {} { incr ::events; /gfx/scene/bench.work 0.5 }
proc mp_rules {fraglimit left} { set ::mp_fraglimit $fraglimit; set ::mp_left $left }
)";

// What a host sends a client in a match: a call of one of the level's procedures.
constexpr const char* HostCall = "mp_rules 10 300";

enum class As { Local, LocalAfterHost, LocalBetweenHostCalls, Host, DownloadedLevel, HostLeftIt };

void Run(benchmark::State& state, As as, const char* script, int items) {
    auto kernel = std::make_unique<core::Kernel>();
    core::CTclManager& tcl = kernel->Tcl();
    // The usual limits, which no run of the benchmarks comes near: the cost is measured.
    tcl.SetTimeLimits(core::ScriptTimeLimits{});
    benchsupport::MakeBenchObject(*kernel);
    // A downloaded level's procedures are its code, and so is every script of it the engine runs.
    const core::Origin level = as == As::DownloadedLevel ? core::Origin::OtherMachine : core::Origin::ThisMachine;
    tcl.SetLevelOrigin(level);
    kernel->EvalAs(level, LevelScript);
    kernel->EvalAs(level, "set ::hits 0; set ::events 0");
    if (as == As::LocalAfterHost && !tcl.EvalText(HostCall, core::Origin::OtherMachine))
        state.SkipWithError("the host's call failed");
    // The host's event, on an object of its own.
    core::CBase* fired = nullptr;
    if (as == As::HostLeftIt) {
        if (!tcl.EvalText(std::string("create cbase /gfx/scene/host; /gfx/scene/host.onevent go {") + script + "}",
                          core::Origin::OtherMachine))
            state.SkipWithError("the host's event was not set");
        fired = kernel->Objects().Lookup("/gfx/scene/host");
    }
    // One run first, so that the first timed one compiles nothing.
    kernel->EvalAs(level, script);
    for (auto _ : state) {
        if (fired != nullptr) {
            if (!fired->FireEvent("go"))
                state.SkipWithError("the host's event failed");
            continue;
        }
        if (as == As::LocalBetweenHostCalls) {
            state.PauseTiming();
            if (!tcl.EvalText(HostCall, core::Origin::OtherMachine))
                state.SkipWithError("the host's call failed");
            state.ResumeTiming();
        }
        const bool ok =
            as == As::Host ? tcl.EvalText(script, core::Origin::OtherMachine) : kernel->EvalAs(level, script);
        if (!ok)
            state.SkipWithError("script failed");
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_LevelScript(benchmark::State& state, As as) {
    Run(state, as, "frame 50", 50);
}
BENCHMARK_CAPTURE(BM_LevelScript, Local, As::Local);
BENCHMARK_CAPTURE(BM_LevelScript, LocalAfterHost, As::LocalAfterHost);
BENCHMARK_CAPTURE(BM_LevelScript, LocalBetweenHostCalls, As::LocalBetweenHostCalls);
BENCHMARK_CAPTURE(BM_LevelScript, Host, As::Host);
BENCHMARK_CAPTURE(BM_LevelScript, DownloadedLevel, As::DownloadedLevel);

void BM_Event(benchmark::State& state, As as) {
    Run(state, as, "event", 1);
}
BENCHMARK_CAPTURE(BM_Event, Local, As::Local);
BENCHMARK_CAPTURE(BM_Event, LocalAfterHost, As::LocalAfterHost);
BENCHMARK_CAPTURE(BM_Event, Host, As::Host);
BENCHMARK_CAPTURE(BM_Event, DownloadedLevel, As::DownloadedLevel);
BENCHMARK_CAPTURE(BM_Event, HostLeftIt, As::HostLeftIt);

} // namespace
