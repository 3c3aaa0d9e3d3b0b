// One pass of the timed scripts with many entries due: each script queues another one due at once (with a negative
// delay, the worst case: it would sort ahead of everything still due), against the baseline of the same entries
// whose scripts run another engine command and queue nothing. What a pass queues waits aside for the next call, so
// the cost per entry stays the same at every size; the time is one pass, the items its entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/base.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclobjref.h"

namespace {

struct Fixture {
    core::Kernel kernel;
    uint32_t handle = 0;
    Fixture() {
        // The note that a timed script queued one already due comes once a pass here, each pass starting afresh.
        core::SetLogThreshold(core::LogLevel::Warning);
        kernel.Eval("create cbase /t; /t.onevent again {set ::done 1}");
        handle = kernel.Objects().Lookup("/t")->GetHandle();
    }
};

Fixture& TheFixture() {
    static Fixture* f = new Fixture;
    return *f;
}

void Pass(benchmark::State& state, const char* text) {
    Fixture& f = TheFixture();
    core::CObjManager& objects = f.kernel.Objects();
    // One script object for every entry, compiled once, as one event's script is.
    const core::CTclObjRef script = core::CTclObjRef::FromText(text);
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        objects.ClearTimers();
        for (int i = 0; i < count; ++i)
            objects.AddTimer(f.handle, script, 0);
        state.ResumeTiming();
        objects.UpdateTimers(0.016f);
        if (objects.PendingTimers() != (text[0] == 'd' ? static_cast<size_t>(count) : 0u))
            state.SkipWithError("the pass ran other entries than those due");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_TimerPass_EachQueuesOneDueAtOnce(benchmark::State& state) {
    Pass(state, "delayevent again -1000");
}
BENCHMARK(BM_TimerPass_EachQueuesOneDueAtOnce)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TimerPass_QueuingNothing(benchmark::State& state) {
    Pass(state, "getname");
}
BENCHMARK(BM_TimerPass_QueuingNothing)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
