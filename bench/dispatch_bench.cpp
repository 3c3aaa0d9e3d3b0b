// An object command through the engine's dispatcher against a plain Tcl C command doing the same work, both
// called the same way from a compiled Tcl loop: `obj.command 1.5` (float in, integer out).
#include <benchmark/benchmark.h>

#include "benchclass.h"
#include "core/kernel.h"
#include "core/tclmanager.h"

namespace {

int PlainWork(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "REAL");
        return TCL_ERROR;
    }
    double d;
    if (Tcl_GetDoubleFromObj(interp, objv[1], &d) != TCL_OK)
        return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_NewIntObj(benchsupport::Work(static_cast<float>(d))));
    return TCL_OK;
}

constexpr int CallsPerLoop = 1000;

struct Fixture {
    core::Kernel kernel;
    Fixture() {
        benchsupport::MakeBenchObject(kernel);
        kernel.Tcl().AddTclCommand("plainwork", PlainWork);
        kernel.Eval("proc viaDispatcher {n} { for {set i 0} {$i < $n} {incr i} { /gfx/scene/bench.work 1.5 } }");
        kernel.Eval("proc viaPlain {n} { for {set i 0} {$i < $n} {incr i} { plainwork 1.5 } }");
    }
};

Fixture& TheFixture() {
    static Fixture* f = new Fixture;
    return *f;
}

void Run(benchmark::State& state, const char* loop) {
    Fixture& f = TheFixture();
    std::string script = std::string(loop) + " " + std::to_string(CallsPerLoop);
    for (auto _ : state)
        if (!f.kernel.Eval(script))
            state.SkipWithError("script failed");
    state.SetItemsProcessed(state.iterations() * CallsPerLoop);
}

void BM_Dispatcher_ObjectCommand(benchmark::State& state) {
    Run(state, "viaDispatcher");
}
BENCHMARK(BM_Dispatcher_ObjectCommand);

void BM_Plain_TclCommand(benchmark::State& state) {
    Run(state, "viaPlain");
}
BENCHMARK(BM_Plain_TclCommand);

} // namespace
