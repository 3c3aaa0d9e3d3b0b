// What the guard of scripts from another machine costs: a level's kind of script (a loop over pilots with lists,
// expressions, a regular expression, the vector command and an object command, then a score line built with lmap
// and join) evaluated as this machine's own script, and again once the interpreter runs scripts from another
// machine (every command looked at before and after it runs, none compiled inline). Events and timed scripts are
// such evaluations too, one per call: the small one measures that cost.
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
    bool guarded = false;
    Fixture() {
        benchsupport::MakeBenchObject(kernel);
        kernel.Eval(LevelScript);
        kernel.Eval("set ::hits 0; set ::events 0");
    }
};

Fixture& TheFixture() {
    static Fixture* f = new Fixture;
    return *f;
}

void Run(benchmark::State& state, bool guarded, const char* script, int items) {
    Fixture& f = TheFixture();
    if (guarded && !f.guarded) {
        f.kernel.Tcl().MarkNetworkOrigin();
        f.guarded = true;
    }
    if (!guarded && f.guarded) {
        state.SkipWithError("the guard stays once set: run the unguarded benchmarks first");
        return;
    }
    for (auto _ : state)
        if (!f.kernel.Eval(script))
            state.SkipWithError("script failed");
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_LevelScript_Local(benchmark::State& state) {
    Run(state, false, "frame 50", 50);
}
BENCHMARK(BM_LevelScript_Local);

void BM_Event_Local(benchmark::State& state) {
    Run(state, false, "event", 1);
}
BENCHMARK(BM_Event_Local);

void BM_LevelScript_FromAnotherMachine(benchmark::State& state) {
    Run(state, true, "frame 50", 50);
}
BENCHMARK(BM_LevelScript_FromAnotherMachine);

void BM_Event_FromAnotherMachine(benchmark::State& state) {
    Run(state, true, "event", 1);
}
BENCHMARK(BM_Event_FromAnotherMachine);

} // namespace
