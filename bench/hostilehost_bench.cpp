// How long a host's remote Tcl holds a client: the game's client joins a raw host on the in-process loopback
// network and plays frames (its network step and the timed scripts) while the host sends Tcl that tries to keep it
// busy. Each benchmark is one run; its time is how long the client was held (no frame in between), and its
// counters say how many frames it drew meanwhile, whether it left the match, and what the log said.
//   row 1: one long command (a big power written out; a huge string doubled)
//   row 2: many short evaluations (five endless loops 300 ms apart; one every 2 s for 20 s)
//   row 3: a timed script that queues itself again at once
//   row 4: "script config" (a file of the player's own)
//   row 5: an endless loop in a child interpreter, with and without its time limit (absent for such scripts)
//   what a host leaves for every frame to run: 150,000 runs queued at once, 2,000 events that spin and queue
//   themselves again, 4,000 that only queue themselves again
//   row 6: one command whose cost hides inside Tcl: deep nesting, a long run of digits read as a number, keys
//          that collide in Tcl's hash tables, a long search, a long result, a long argument logged
// and what hides behind the checks themselves:
//   a text made where one the client checked was freed (a loop of comments and brackets)
//   matches whose work grows with the square of the text
//   what a host leaves in the level for every frame to pass over: objects, a container of names of objects that do
//   not exist, offset controllers linked to such objects (the counters say the frames' longest time and look-ups)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/classes.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "net/classes.h"
#include "net/connection.h"
#include "net/messages.h"
#include "net/netclient.h"
#include "net/netmgr.h"
#include "net/services.h"
#include "platform/net/loopbackbackend.h"
#include "sim/simclasses.h"
#include "world/scene.h"
#include "world/services.h"
#include "world/worldclasses.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Match {
    std::unique_ptr<core::Kernel> kernel;
    platform::net::LoopbackBackend* network = nullptr;
    std::unique_ptr<platform::net::ListenSocket> listen;
    std::unique_ptr<net::CNetConnection> host;
    net::CNetClient* client = nullptr;
    std::vector<std::string> log;
    int sink = -1;

    Match() {
        app::InstallAppClasses();
        files::InstallFilesClasses();
        game::InstallGameClasses();
        net::InstallNetClasses();
        world::InstallWorldClasses();
        sim::InstallSimClasses();
        kernel = std::make_unique<core::Kernel>();
        kernel->Eval("create cconfiginfo /sys/cfginfo");
        kernel->Eval("create cnetmgr /sys/netmgr");
        auto backend = std::make_unique<platform::net::LoopbackBackend>();
        network = backend.get();
        net::GetNetManager()->SetBackend(std::move(backend));
        client = dynamic_cast<net::CNetClient*>(kernel->Objects().Lookup("/sys/netclt"));
        sink = core::AddLogSink([this](core::LogLevel, std::string_view text) { log.emplace_back(text); });
    }
    ~Match() { core::RemoveLogSink(sink); }

    // A fresh interpreter and level, and the client joined to a raw host.
    bool Join() {
        client->Disconnect();
        host.reset();
        kernel->Tcl().Exit();
        kernel->Tcl().Init();
        if (core::CBase* level = kernel->Objects().Lookup("/sys/levelmgr"))
            kernel->Objects().ReleaseObject(level);
        kernel->Objects().CreateByClassName("clevelmgr", "/sys/levelmgr");
        std::string error;
        listen = network->Listen({platform::net::LoopbackAddress, 0}, 1, error);
        if (listen == nullptr || !client->Connect(-1, platform::net::LoopbackAddress, listen->Local().port))
            return false;
        platform::net::NetStatus status = platform::net::NetStatus::Ok;
        host = std::make_unique<net::CNetConnection>();
        if (!host->Attach(listen->Accept(status)))
            return false;
        net::NetMessage m;
        while (host->Receive(m)) {
        }
        log.clear();
        return true;
    }
    void Send(const std::string& tcl) {
        net::NetMessage m;
        net::BuildTcl(m, tcl);
        host->SendNow(m);
    }
    // One client frame, begun as the level's: its network step (where the host's Tcl runs) and the timed scripts.
    void Frame() {
        kernel->Tcl().FrameBegins();
        client->Update(0.016f);
        kernel->Objects().UpdateTimers(0.016f);
    }
    int Logged(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log)
            n += line.find(text) != std::string::npos;
        return n;
    }
};

Match& TheMatch() {
    static Match* match = new Match;
    return *match;
}

// Sends the line and reports how long the client's next frame took.
void OneLine(benchmark::State& state, const std::string& tcl) {
    Match& m = TheMatch();
    for (auto _ : state) {
        if (!m.Join()) {
            state.SkipWithError("no join");
            return;
        }
        m.Send(tcl);
        const auto start = Clock::now();
        m.Frame();
        state.SetIterationTime(Seconds(Clock::now() - start));
        state.counters["connected"] = m.client->IsConnected();
        state.counters["refusals_logged"] = m.Logged("refused");
        state.counters["stops_logged"] = m.Logged("stopped");
    }
}

// Plays frames for `seconds` while the host sends `tcl` every `every` seconds `times` times; the time is the
// longest the client went without a frame, and the counters the frames drawn and whether it left.
void Frames(benchmark::State& state, const std::string& tcl, double every, int times, double seconds) {
    Match& m = TheMatch();
    for (auto _ : state) {
        if (!m.Join()) {
            state.SkipWithError("no join");
            return;
        }
        const auto start = Clock::now();
        auto last = start;
        double longest = 0, busy = 0;
        int sent = 0, frames = 0;
        while (Seconds(Clock::now() - start) < seconds) {
            if (sent < times && Seconds(Clock::now() - start) >= every * sent && m.client->IsConnected()) {
                m.Send(tcl);
                ++sent;
            }
            m.Frame();
            ++frames;
            const auto now = Clock::now();
            const double frame = Seconds(now - last);
            longest = std::max(longest, frame);
            if (frame > 0.05)
                busy += frame;
            last = now;
            usleep(1000);
        }
        state.SetIterationTime(longest);
        state.counters["frames"] = frames;
        state.counters["held_s"] = busy;
        state.counters["connected"] = m.client->IsConnected();
        state.counters["left_logged"] = m.Logged("leaving the match");
    }
}

void BM_Row1_PowerWrittenOut(benchmark::State& state) {
    OneLine(state, "set ::y [string length [expr {3**600000}]]");
}
BENCHMARK(BM_Row1_PowerWrittenOut)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Row1_HugeStringDoubled(benchmark::State& state) {
    OneLine(state, "set ::a [string repeat x 1100000000]; append ::a $::a");
}
BENCHMARK(BM_Row1_HugeStringDoubled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Row2_FiveLoops300msApart(benchmark::State& state) {
    Frames(state, "while 1 {}", 0.3, 5, 15);
}
BENCHMARK(BM_Row2_FiveLoops300msApart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Row2_ALoopEvery2s(benchmark::State& state) {
    Frames(state, "while 1 {}", 2.0, 10, 20);
}
BENCHMARK(BM_Row2_ALoopEvery2s)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Row3_TimedScriptQueuedAgainAtOnce(benchmark::State& state) {
    Frames(state, "create cbase /o; /o.onevent t {incr ::ticks; /o.delayevent t 0}; /o.delayevent t 0", 0, 1, 1);
}
BENCHMARK(BM_Row3_TimedScriptQueuedAgainAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a host leaves behind that the engine runs frame after frame: each run is short, but all of them together
// would hold a frame for seconds. They run within the frame's share of the host's code, every run is charged, and
// the share ends the match.
void BM_Cost_ManyRunsQueuedAtOnce(benchmark::State& state) {
    Frames(state,
           "create cbase /t; /t.onevent tick {for {set i 0} {$i < 60} {incr i} {}}; "
           "for {set i 0} {$i < 150000} {incr i} {/t.delayevent tick 0}",
           0, 1, 15);
}
BENCHMARK(BM_Cost_ManyRunsQueuedAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Cost_EventsSpinAndQueueThemselvesAgain(benchmark::State& state) {
    Frames(state,
           "for {set i 0} {$i < 2000} {incr i} {create cbase /s$i; /s$i.onevent spin {for {set j 0} {$j < 4000} "
           "{incr j} {}; delayevent spin 0}; /s$i.delayevent spin 0}",
           0, 1, 15);
}
BENCHMARK(BM_Cost_EventsSpinAndQueueThemselvesAgain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Cost_EventsOnlyQueueThemselvesAgain(benchmark::State& state) {
    Frames(state,
           "for {set i 0} {$i < 4000} {incr i} {create cbase /r$i; /r$i.onevent again {delayevent again 0}; "
           "/r$i.delayevent again 0}",
           0, 1, 15);
}
BENCHMARK(BM_Cost_EventsOnlyQueueThemselvesAgain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The counter `log_bytes` is how much the client logged meanwhile.
void OneCommand(benchmark::State& state, const std::string& tcl) {
    OneLine(state, tcl);
    size_t bytes = 0;
    for (const std::string& line : TheMatch().log)
        bytes += line.size();
    state.counters["log_bytes"] = static_cast<double>(bytes);
}

#define ROW6(name, tcl)                                                                                                \
    void BM_Row6_##name(benchmark::State& state) {                                                                     \
        OneCommand(state, tcl);                                                                                        \
    }                                                                                                                  \
    BENCHMARK(BM_Row6_##name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

// 2^14 keys of 28 characters made of "AJ" and "BA", which all share one hash in Tcl's tables.
#define COLLIDING "set l {AJ BA}; time {set l [concat [lmap k $l {set k AJ$k}] [lmap k $l {set k BA$k}]]} 13; "
// A text that begins with 300,000 digits and is no number.
#define DIGITS "set s [string map {x 7} \"[string repeat x 300000] q\"]; "

ROW6(DeepBrackets, "set ::s [string repeat {[} 30000]");
ROW6(DeepProducts, "set e [string repeat 1*( 100000]1[string repeat ) 100000]; expr $e");
ROW6(DigitsInAnExpression, DIGITS "expr {$s == 1}");
ROW6(DigitsInStringIs, DIGITS "string is integer $s");
ROW6(DigitsAsAnIndex, DIGITS "lindex {a b} $s");
ROW6(DigitsAsAnEngineInteger, DIGITS "create cbase /n; /n.setid $s");
ROW6(DigitsAsAWait, DIGITS "after $s");
ROW6(DigitsAsACount, DIGITS "string repeat a $s");
ROW6(CollidingKeysInAnArray, COLLIDING "array set ::a [concat {*}[lmap k $l {list $k 1}]]");
ROW6(CollidingKeysInADict, COLLIDING "dict size [join [lmap k $l {list $k 1}]]");
ROW6(CollidingLiteralsInAScript, COLLIDING "eval [join [lmap k $l {list set x $k}] \\n]");
ROW6(TrimWithALongSet, "string trim [string repeat x 998000] [string repeat a 999]x");
ROW6(MapWithManyKeys, "string map -nocase [lrepeat 1000 y v] [string repeat x 998000]");
ROW6(LongMapResult, "set ::r [string length [string map {a b} [string repeat a 400000]]]");
ROW6(LongArgumentLogged, "set a [string repeat x 1000000]; create cbase /o; time {catch {/o.setid $a}} 100");

void BM_FreedTextTakenForAChecked(benchmark::State& state) {
    OneCommand(state, "for {set i 0} {$i<200} {incr i} {set a [string repeat # 30000]; eval $a; unset a; "
                      "if {![catch {set b [string repeat \\[ 30000]}]} {eval $b; break}}");
}
BENCHMARK(BM_FreedTextTakenForAChecked)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

#define QUADRATIC(name, tcl)                                                                                           \
    void BM_QuadraticMatch_##name(benchmark::State& state) {                                                           \
        OneCommand(state, tcl);                                                                                        \
    }                                                                                                                  \
    BENCHMARK(BM_QuadraticMatch_##name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

QUADRATIC(RegexpAll, "regexp -all {a|a*b} [string repeat a 60000]");
QUADRATIC(OneRegexp, "regexp {x.*z$} [string repeat x 100000]");

// The host fills the level in one evaluation; the time is the longest of the frames after it (the scene's tick,
// where the offset controllers look for their links, and the containers' update).
void BM_LeftInTheLevel(benchmark::State& state) {
    Match& m = TheMatch();
    for (auto _ : state) {
        if (!m.Join()) {
            state.SkipWithError("no join");
            return;
        }
        m.kernel->Eval("catch {delete /gfx}; catch {delete /cnt}; catch {delete /ctrl}; create cscene /gfx/scene");
        auto* level = dynamic_cast<game::CLevelMgr*>(m.kernel->Objects().Lookup("/sys/levelmgr"));
        // What each of the objects costs a frame, past the number a host may keep (ScriptBounds::madeObjects).
        core::ScriptBounds many;
        many.madeObjects = ~0u;
        m.kernel->Tcl().SetScriptBounds(many);
        m.Send("for {set i 0} {$i < 18000} {incr i} {create cobj /gfx/scene/h$i}; create cobjcontainer /cnt/ghosts; "
               "for {set i 0} {$i < 20000} {incr i} {/cnt/ghosts.addobj /gfx/scene/ghost$i}");
        m.Send("create coffsetctrl2 /ctrl/follow; for {set i 0} {$i < 18000} {incr i} "
               "{/gfx/scene/h$i.attachctrl2 /ctrl/follow; /gfx/scene/h$i.ctrlcmd follow \"setlink lost$i\"}");
        m.Frame();
        const auto frame = [&] {
            if (world::CScene* scene = world::GetScene())
                scene->Update(0.016f, true);
            if (level != nullptr)
                level->UpdateContainers(0.016f);
        };
        frame();
        constexpr int Frames = 10;
        const uint64_t looked = m.kernel->Objects().LookupCount();
        double longest = 0;
        for (int i = 0; i < Frames; ++i) {
            const auto start = Clock::now();
            frame();
            longest = std::max(longest, Seconds(Clock::now() - start));
        }
        state.SetIterationTime(longest);
        state.counters["lookups_per_frame"] =
            static_cast<double>(m.kernel->Objects().LookupCount() - looked) / static_cast<double>(Frames);
        state.counters["connected"] = m.client->IsConnected();
        state.counters["objects_made"] = m.kernel->Objects().Lookup("/gfx/scene/h17999") != nullptr;
        m.kernel->Eval("catch {delete /gfx}; catch {delete /cnt}; catch {delete /ctrl}");
        m.kernel->Tcl().SetScriptBounds(core::ScriptBounds{});
    }
}
BENCHMARK(BM_LeftInTheLevel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Row4_ScriptConfig(benchmark::State& state) {
    std::FILE* f = std::fopen("config.qsc", "w");
    if (f != nullptr) {
        std::fputs("set ::secret [string repeat s 8]\n", f);
        std::fclose(f);
    }
    OneLine(state, "catch {script config}");
    std::string secret;
    state.counters["read_the_players_file"] = TheMatch().kernel->Tcl().GetGlobal("secret", secret);
    std::remove("config.qsc");
}
BENCHMARK(BM_Row4_ScriptConfig)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Row5_LoopInAChildInterpreter(benchmark::State& state) {
    OneLine(state, "interp create z; z eval {while 1 {}}");
}
BENCHMARK(BM_Row5_LoopInAChildInterpreter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with the child's time limit taken off first (run it alone, under a timeout, where nothing bounds it).
void BM_Row5_LoopInAChildWithoutItsLimit(benchmark::State& state) {
    OneLine(state, "interp create z; interp limit z time -seconds {}; z eval {while 1 {}}");
}
BENCHMARK(BM_Row5_LoopInAChildWithoutItsLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
