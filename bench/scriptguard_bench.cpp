// What the gate of code from another machine costs: a level's kind of script (a loop over pilots with lists,
// expressions, a regular expression, the vector command and an object command, then a score line built with lmap
// and join) and an event's, evaluated
//   - as this machine's own, before any code from another machine ran (no gate: Tcl compiles commands inline);
//   - as this machine's own once such code ran (the gate's command trace sees every command, to find procedures
//     such code made, and Tcl compiles none inline);
//   - as a host's remote Tcl calling them (through the gate: the allow-list and every command's bounds, before and
//     after it runs, the time limit and the memory count on the way in and out).
// Events and timed scripts are such evaluations too, one per call: the small one measures that cost.
#include <benchmark/benchmark.h>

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
)";

struct Fixture {
    core::Kernel kernel;
    bool gate = false;
    Fixture() {
        // The share of time code from another machine has would run out over the many runs: the cost is measured.
        kernel.Tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 2000, .networkShareMs = 1u << 30});
        benchsupport::MakeBenchObject(kernel);
        kernel.Eval(LevelScript);
        kernel.Eval("set ::hits 0; set ::events 0");
    }
};

Fixture& TheFixture() {
    static Fixture* f = new Fixture;
    return *f;
}

enum class As { Local, LocalWithGate, FromAnotherMachine };

void Run(benchmark::State& state, As as, const char* script, int items) {
    Fixture& f = TheFixture();
    if (as != As::Local && !f.gate) {
        f.kernel.Tcl().EvalNetworkText("expr 1"); // code from another machine ran: the gate is there from now on
        f.gate = true;
    }
    if (as == As::Local && f.gate) {
        state.SkipWithError("the gate stays once set: run the benchmarks without it first");
        return;
    }
    for (auto _ : state) {
        const bool ok = as == As::FromAnotherMachine ? f.kernel.Tcl().EvalNetworkText(script) : f.kernel.Eval(script);
        if (!ok)
            state.SkipWithError("script failed");
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_LevelScript_Local(benchmark::State& state) {
    Run(state, As::Local, "frame 50", 50);
}
BENCHMARK(BM_LevelScript_Local);

void BM_Event_Local(benchmark::State& state) {
    Run(state, As::Local, "event", 1);
}
BENCHMARK(BM_Event_Local);

void BM_LevelScript_LocalWithGate(benchmark::State& state) {
    Run(state, As::LocalWithGate, "frame 50", 50);
}
BENCHMARK(BM_LevelScript_LocalWithGate);

void BM_Event_LocalWithGate(benchmark::State& state) {
    Run(state, As::LocalWithGate, "event", 1);
}
BENCHMARK(BM_Event_LocalWithGate);

void BM_LevelScript_FromAnotherMachine(benchmark::State& state) {
    Run(state, As::FromAnotherMachine, "frame 50", 50);
}
BENCHMARK(BM_LevelScript_FromAnotherMachine);

void BM_Event_FromAnotherMachine(benchmark::State& state) {
    Run(state, As::FromAnotherMachine, "event", 1);
}
BENCHMARK(BM_Event_FromAnotherMachine);

} // namespace
