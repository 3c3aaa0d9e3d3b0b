// Level frames with thousands of AI ships, as a host's script makes them: each a hull with an AI pilot under a
// state machine of its own, patrolling two waypoints around its place on a square field whose side grows with the
// number of ships (so each ship has as many neighbours at every size). A frame is what the level runs: the scene
// tick (the pilots, their feelers, the physics), the containers and the collision pass. Each row is measured at
// 1,000 to 16,000 ships; frame time in proportion to the ships means the same time per ship (the counter
// "us_per_ship") at every size; the counters "visited" and "passed" are the work of a frame for each ship (objects
// its searches met, endpoints the collision lists passed).
//
// A frame's work grows as the ships fly apart from their places, so every build times the same frames: each run makes
// the level anew from one seed, flies it 10 frames untimed and times the next 20, and a row is the mean frame of 3
// such runs. Builds of different speed so compare frame for frame, and the work counters agree between them. A frame
// runs on one thread, and its time is that thread's processor time: a machine busy with other programs times the
// same frames alike.
//   Patrol: the frames once the ships fly.
//   FirstFrames: the longest of the first frames after the ships were made, in which their feelers join the
//                collision broad phase one by one.
//   ObstacleSearch: each ship's state asks every frame which side to circle-strafe, a search for meshes beside it.
//   Mines: each ship is a mine that picks the nearest of all the ships every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "actors/classes.h"
#include "ai/classes.h"
#include "app/classes.h"
#include "core/kernel.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "sim/collmgr.h"
#include "sim/simclasses.h"
#include "world/scene.h"
#include "world/sceneindex.h"
#include "world/services.h"
#include "world/worldclasses.h"

namespace {

// The processor time of the calling thread, in seconds.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The frames each run flies before it times any (the feelers have all joined the broad phase, and the ships fly), the
// frames it times, and the runs of a row.
constexpr int WarmFrames = 10;
constexpr int TimedFrames = 20;
constexpr int Runs = 3;

enum class Orders { Patrol, ObstacleSearch, Mine };

struct Level {
    std::unique_ptr<core::Kernel> kernel;

    Level() {
        static const bool installed = [] {
            app::InstallAppClasses();
            files::InstallFilesClasses();
            game::InstallGameClasses();
            world::InstallWorldClasses();
            sim::InstallSimClasses();
            actors::InstallActorClasses();
            actors::InstallAiClasses();
            return true;
        }();
        (void)installed;
        kernel = std::make_unique<core::Kernel>();
        // Every run of every build draws the same numbers: the pilots' decisions and so the frames are the same.
        core::SeedRand(1);
        Eval("create ccollmgr /sys/collmgr");
        Eval("create cscene /gfx/scene");
    }
    bool Eval(const std::string& script) {
        std::string result;
        if (kernel->Eval(script, &result))
            return true;
        std::fprintf(stderr, "%s: %s\n", script.substr(0, 80).c_str(), result.c_str());
        return false;
    }
    // The ships on a square field 400 units apart, each with its machine, waypoints around its place and orders.
    bool MakeShips(int n, Orders orders) {
        const std::string side = std::to_string(static_cast<int>(std::ceil(std::sqrt(n))));
        const char* order =
            orders == Orders::Mine ? "selectclosesttarget; selectbehaviour mine" : "selectbehaviour patrol";
        const char* each = orders == Orders::ObstacleSearch ? "{hostcmd findcirclestrafedir}" : "{}";
        return Eval("create caictrl2 /ctrl/ai; /ctrl/ai.setmass 1000; /ctrl/ai.setkdl 1.5; /ctrl/ai.setkda 3;"
                    "/ctrl/ai.setangvelmax {90 90 90}; /ctrl/ai.setlinvelmax 30; /ctrl/ai.seththrust 20000;"
                    "/ctrl/ai.sethforcelift 12000; /ctrl/ai.sethforceyaw 4; /ctrl/ai.sethforcepitch 1;"
                    "/ctrl/ai.setwaypointrange 120; /ctrl/ai.setconsiderheightflag 0;"
                    "/ctrl/ai.onevent init {/ctrl/ai.setlift 98100}; create cobjcontainer /cnt/ships;"
                    "/ctrl/ai.settargetcontainer /cnt/ships") &&
               Eval("proc ship {i x z} {set s /gfx/scene/s$i; create csmesh $s; $s.setpos $x 300 $z;"
                    "$s.attachctrl2 /ctrl/ai; /cnt/ships.addobj $s;"
                    "create cfsm /fsm/m$i; create cfsmstate /fsm/m$i/fly; /fsm/m$i/fly.onevent run " +
                    std::string(each) + "; /fsm/m$i.collectstates; $s.ctrlcmd ai \"addfsm /fsm/m$i\";" +
                    "$s.ctrlcmd ai \"addwaypoint [expr {$x + 150}] 300 $z\";" +
                    "$s.ctrlcmd ai \"addwaypoint [expr {$x - 150}] 300 [expr {$z + 150}]\"}") &&
               Eval("for {set i 0} {$i < " + std::to_string(n) + "} {incr i} {ship $i [expr {($i % " + side +
                    ") * 400}] [expr {($i / " + side + ") * 400}]}") &&
               // Once all are there: a mine's first target is the nearest of all.
               Eval("for {set i 0} {$i < " + std::to_string(n) + "} {incr i} {/gfx/scene/s$i.ctrlcmd ai {" + order +
                    "}}");
    }
    void Frame() {
        world::GetScene()->Update(0.016f, true);
        sim::GetCollMgr()->Update(0.016f);
    }
    double TimedFrame() {
        const double start = ThreadSeconds();
        Frame();
        return ThreadSeconds() - start;
    }
};

// One iteration is one run: the level made and flown untimed, then the timed frames, whose mean is the iteration's
// time.
void Steady(benchmark::State& state, Orders orders) {
    const int n = static_cast<int>(state.range(0));
    uint64_t visited = 0, passed = 0;
    for (auto _ : state) {
        Level level;
        if (!level.MakeShips(n, orders)) {
            state.SkipWithError("the ships were not made");
            return;
        }
        for (int i = 0; i < WarmFrames; ++i)
            level.Frame();
        const uint64_t visitedBefore = world::GetScene()->Index().Visited();
        const uint64_t passedBefore = sim::GetCollMgr()->BroadPhase().EndpointsPassed();
        double seconds = 0;
        for (int i = 0; i < TimedFrames; ++i)
            seconds += level.TimedFrame();
        state.SetIterationTime(seconds / TimedFrames);
        visited += world::GetScene()->Index().Visited() - visitedBefore;
        passed += sim::GetCollMgr()->BroadPhase().EndpointsPassed() - passedBefore;
    }
    // The work of a frame for each ship: objects its searches met, endpoints the collision lists passed.
    const double shipFrames = static_cast<double>(n) * TimedFrames * static_cast<double>(state.iterations());
    state.counters["visited"] = static_cast<double>(visited) / shipFrames;
    state.counters["passed"] = static_cast<double>(passed) / shipFrames;
    state.counters["us_per_ship"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Patrol(benchmark::State& state) {
    Steady(state, Orders::Patrol);
}
void BM_ObstacleSearch(benchmark::State& state) {
    Steady(state, Orders::ObstacleSearch);
}
void BM_Mines(benchmark::State& state) {
    Steady(state, Orders::Mine);
}

void BM_FirstFrames(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Level level;
        if (!level.MakeShips(n, Orders::Patrol)) {
            state.SkipWithError("the ships were not made");
            return;
        }
        double longest = 0;
        for (int i = 0; i < 8; ++i)
            longest = std::max(longest, level.TimedFrame());
        state.SetIterationTime(longest);
    }
    state.counters["us_per_ship"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Ships(benchmark::internal::Benchmark* b) {
    for (int64_t n : {1000, 2000, 4000, 8000, 16000})
        b->Arg(n);
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Patrol)->Apply(Ships)->Iterations(Runs);
BENCHMARK(BM_FirstFrames)->Apply(Ships)->Iterations(1);
BENCHMARK(BM_ObstacleSearch)->Apply(Ships)->Iterations(Runs);
BENCHMARK(BM_Mines)->Apply(Ships)->Iterations(Runs);

} // namespace
