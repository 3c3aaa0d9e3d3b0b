// The one clock of the interpreter's time limits: it counts the game thread's processor time, so a busy machine ends
// no honest script; for code from another machine it counts everything that code starts (the engine's commands and
// their loops, a wait inside them, a resource it loads in the match) and stands still only while a downloaded level's
// resources load, which the load's own limit still counts, and while the player watches what a level from another
// machine played alone shows. A box a host's code causes, or such code in a network game, is logged, not waited for,
// and its command fails; what it prints and logs is bounded per second. Tcl's clock and the processor time move only as
// the test says, so nothing waits.
#include "core/scriptguard/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "support/fakeclock.h"
#include "support/fakenetwork.h"
#include "support/kernelfixture.h"
#include "support/tclclock.h"

namespace {

// An object of the engine's whose commands spend the game thread's time as the engine's do.
class Worker : public core::CBase {
public:
    testsupport::TestTclClock* clock = nullptr;
    int steps = 0;
};

// "work N": a loop of N steps of 10 us each, driven by the script's count, that asks about the budget as it goes.
bool Work(core::CBase* o, core::CCommandPrototype* p) {
    auto* w = static_cast<Worker*>(o);
    core::ScriptBudget budget;
    for (w->steps = 0; w->steps < p->ArgInt(0); ++w->steps) {
        if (budget.Spent())
            return false;
        w->clock->AdvanceUs(10);
    }
    return true;
}
// "wait MS": the player is waited for, as a box or a cutscene of this machine's own does.
bool Wait(core::CBase* o, core::CCommandPrototype* p) {
    core::CTclManager::PlayerWait waiting;
    static_cast<Worker*>(o)->clock->Advance(p->ArgInt(0));
    return true;
}
// "watch MS": the player watches for so long (a cutscene), the game thread busy all along, as the watchdog's thread
// sees it on the wall clock.
bool Watch(core::CBase* o, core::CCommandPrototype* p) {
    core::CTclManager::PlayerWait watching;
    for (int ms = 0; ms < p->ArgInt(0); ms += 10) {
        static_cast<Worker*>(o)->clock->Advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
// "load MS": a resource loads.
bool Load(core::CBase* o, core::CCommandPrototype* p) {
    const core::ResourceLoad loading;
    static_cast<Worker*>(o)->clock->Advance(p->ArgInt(0));
    return true;
}
// "box TEXT": what a message box does before it waits.
bool Box(core::CBase*, core::CCommandPrototype* p) {
    if (core::GetTclManager()->MayWaitForPlayer(p->ArgString(0)))
        p->SetResultString(0, "answered");
    return true;
}

const core::CommandDef WorkerCommands[] = {
    {"work", "v:i", "WORK", Work, "work COUNT", core::Mark::Open},
    {"wait", "v:i", "WAIT", Wait, "wait MS", core::Mark::Open},
    {"watch", "v:i", "WTCH", Watch, "watch MS", core::Mark::Open},
    {"load", "v:i", "LOAD", Load, "load MS", core::Mark::Open},
    {"box", "s:s", "BOX ", Box, "box TEXT", core::Mark::Open},
};

class ScriptClock : public testsupport::LoggedKernelTest {
protected:
    void SetUp() override {
        LoggedKernelTest::SetUp();
        objects().RegisterClass(
            "cworker",
            [](core::CClassDescriptor* d, core::CObjManager* k) {
                d->SetParent(k->GetClass("cbase"));
                core::RegisterCommandTable(d, WorkerCommands);
                return true;
            },
            core::DoNothing, [](core::CClassDescriptor*) -> core::CBase* { return new Worker; });
        Ok("create cworker /w");
        worker = static_cast<Worker*>(objects().Lookup("/w"));
        worker->clock = &clock;
        tcl().SetTimeLimits({.localMs = 5000, .networkCallMs = 50, .networkShareMs = 60000, .networkWindowMs = 60000});
    }
    bool Net(const std::string& script) {
        const bool ok = tcl().EvalText(script, core::Origin::OtherMachine);
        result = tcl().GetResultText().substr(0, tcl().GetResultText().find('\n'));
        return ok;
    }

    testsupport::TestTclClock clock{100};
    Worker* worker = nullptr;
    std::string result;
};

// On a machine so busy that the game thread gets a tenth of a core, an endless loop still has its full limit of
// processor time: it is stopped at the same count, ten times later on the wall.
TEST_F(ScriptClock, ALimitCountsTheGameThreadsProcessorTimeNotTheWallClock) {
    struct Row {
        long cpuPerMille;
        bool network;
    } rows[] = {{1000, true}, {100, true}, {1000, false}, {100, false}};
    tcl().SetTimeLimits({.localMs = 50, .networkCallMs = 50, .networkShareMs = 60000, .networkWindowMs = 60000});
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.cpuPerMille) + (row.network ? " network" : " local"));
        clock.cpuPerMille = row.cpuPerMille;
        log.clear();
        const uint64_t wall = clock.WallUs();
        const uint64_t cpu = clock.NowUs();
        EXPECT_FALSE(row.network ? Net("while 1 {}") : tcl().EvalText("while 1 {}"));
        EXPECT_EQ(Logged("\"while 1 {}\" stopped: it ran longer than its time limit of 50 ms"), 1);
        EXPECT_GE(clock.NowUs() - cpu, 50'000u);
        EXPECT_LT(clock.NowUs() - cpu, 60'000u);
        EXPECT_GE(clock.WallUs() - wall, 50'000u * 1000 / static_cast<uint64_t>(row.cpuPerMille));
    }
}

// The clock of code from another machine stops for nothing it starts: an engine's loop asks the budget and fails once
// it is spent, and a wait inside a command and a resource it loads in the match count. This machine's own scripts do
// not pay for the player's answer.
TEST_F(ScriptClock, ForCodeFromAnotherMachineNothingStopsTheClock) {
    struct Row {
        const char* script;
        const char* error;  // the start of the error, once the clock ran out
        const char* logged; // what the log says of it
    } rows[] = {
        {"/w.work 100000; set ::after 1",
         "TCLScript: w.work - stopped: scripts that came from another machine spent "
         "their time.",
         "stopped: it ran longer than its time limit of 50 ms"},
        {"/w.wait 1000; /w.work 1; set ::after 1", "time limit exceeded",
         "stopped: it ran longer than its time limit of 50 ms"},
        {"/w.load 1000; /w.work 1; set ::after 1", "time limit exceeded",
         "stopped: it ran longer than its time limit of 50 ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        log.clear();
        EXPECT_FALSE(Net(row.script));
        EXPECT_EQ(result.rfind(row.error, 0), 0u) << result;
        EXPECT_EQ(Logged(row.logged), 1);
        EXPECT_EQ(Ok("info exists ::after"), "0");
    }
    EXPECT_LT(worker->steps, 6000);
    // The same as this machine's own: the loop runs to its count, the player's answer is not its time.
    log.clear();
    EXPECT_EQ(Ok("/w.wait 10000; /w.work 100000; set ::after 1"), "1");
    EXPECT_EQ(worker->steps, 100000);
    EXPECT_EQ(Logged("stopped"), 0);
}

// A short run costs what it costs: the share counts every microsecond of every run, the gate's own entry and exit
// included, so runs of 100 us each use up a share of 5 ms after 50 of them. Before, a run under a millisecond added
// nothing, and a host could run such calls without end. A busy machine, which gives the game thread a tenth of a
// core, ends the share after as many runs: it counts the processor time, not the wall.
TEST_F(ScriptClock, ShortRunsPayWhatTheyCostToTheMicrosecond) {
    for (const long cpuPerMille : {1000L, 100L}) {
        SCOPED_TRACE(cpuPerMille);
        log.clear();
        tcl().Exit();
        ASSERT_TRUE(tcl().Init());
        worker = static_cast<Worker*>(objects().Lookup("/w"));
        tcl().SetTimeLimits({.localMs = 5000, .networkCallMs = 50, .networkShareMs = 5, .networkWindowMs = 60000});
        testsupport::TestTclClock exact(0);
        worker->clock = &exact;
        exact.cpuPerMille = cpuPerMille;
        int runs = 0;
        while (runs < 1000 && Net("/w.work 10"))
            ++runs;
        // The run that reaches the end of the share is stopped by it.
        EXPECT_EQ(runs, 5000 / (100 * cpuPerMille / 1000) - 1);
        EXPECT_TRUE(tcl().OtherMachineExhausted());
        EXPECT_EQ(Logged("used up their share of 5 ms in any 60000 ms"), 1);
        worker->clock = &clock;
    }
}

// What code from another machine left with the engine (a timed script, an event, a state's script) runs within its
// share of a frame: once the runs of a frame used it up, the rest waits for the next frame, in the order it came, and
// an event fired again meanwhile waits once. This machine's own scripts never wait, and what the host's code runs
// itself (an event it fires) is part of its run.
TEST_F(ScriptClock, WhatSuchCodeLeftWaitsForTheNextFrameOnceItsShareOfTheFrameIsUsed) {
    testsupport::TestTclClock exact(0);
    worker->clock = &exact;
    tcl().SetTimeLimits(
        {.localMs = 5000, .networkCallMs = 50, .networkShareMs = 60000, .networkWindowMs = 60000, .networkFrameMs = 1});
    Net("set ::ran {}; for {set i 0} {$i < 5} {incr i} {create cbase /h$i; /h$i.onevent go \"lappend ::ran $i; "
        "/w.work 30\"; /h$i.delayevent go 0}");
    Ok("set ::mine 0; create cbase /mine; /mine.onevent go {incr ::mine}; /mine.delayevent go 0");
    // 300 us a run: the fourth finds the frame's millisecond used, and the rest wait; this machine's runs.
    objects().UpdateTimers(0.016f);
    EXPECT_EQ(Ok("set ::ran"), "0 1 2 3");
    EXPECT_EQ(Ok("set ::mine"), "1");
    EXPECT_EQ(objects().PendingTimers(), 1u);
    // An event the engine fires now waits too, once however often it fires; the host's own run fires it at once.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(objects().Lookup("/h0")->FireEvent("go"));
    EXPECT_EQ(tcl().WaitingScripts(), 1u);
    EXPECT_EQ(Ok("/mine.event go; set ::mine"), "2");
    Net("/h1.event go");
    EXPECT_EQ(Ok("set ::ran"), "0 1 2 3 1");
    // The next frame: the waiting event first, then the waiting timed script.
    tcl().FrameBegins();
    EXPECT_EQ(Ok("set ::ran"), "0 1 2 3 1 0");
    objects().UpdateTimers(0.016f);
    EXPECT_EQ(Ok("set ::ran"), "0 1 2 3 1 0 4");
    EXPECT_EQ(objects().PendingTimers(), 0u);
    EXPECT_EQ(tcl().WaitingScripts(), 0u);
    // When the match ends, nothing of it waits any more.
    Net("/w.work 100");
    objects().Lookup("/h2")->FireEvent("go");
    Net("/h3.delayevent go 0");
    objects().UpdateTimers(0.016f);
    EXPECT_EQ(tcl().WaitingScripts(), 1u);
    EXPECT_EQ(objects().PendingTimers(), 1u);
    tcl().NetworkMatchEnds();
    EXPECT_EQ(tcl().WaitingScripts(), 0u);
    EXPECT_EQ(objects().PendingTimers(), 0u);
    worker->clock = &clock;
}

// A downloaded level's load is a call of the host's code: its scripts have the call's limit, which stands still while
// its resources load; the whole load, resources and all, has the limit of this machine's own scripts.
TEST_F(ScriptClock, ADownloadedLevelsResourcesLoadOnTheLoadsOwnLimit) {
    scripts.files["honest.qsc"] = "/w.load 2000\n/w.load 2000\nset ::loaded 1\n";
    scripts.files["busy.qsc"] = "set ::started 1\nwhile 1 {}\nset ::loaded 2\n";
    scripts.files["heavy.qsc"] = "/w.load 3000\n/w.load 3000\nset ::loaded 3\n";
    tcl().SetLevelOrigin(core::Origin::OtherMachine);
    EXPECT_TRUE(tcl().RunScriptFile("honest.qsc", core::CTclManager::Uncached)) << tcl().GetResultText();
    EXPECT_EQ(Ok("set ::loaded"), "1");
    EXPECT_FALSE(tcl().RunScriptFile("busy.qsc", core::CTclManager::Uncached));
    EXPECT_EQ(Logged("TCLScript: busy.qsc stopped: it ran longer than its time limit of 50 ms"), 1);
    EXPECT_FALSE(tcl().RunScriptFile("heavy.qsc", core::CTclManager::Uncached));
    EXPECT_EQ(Logged("TCLScript: heavy.qsc stopped: the level's load, its resources included, ran longer than its "
                     "time limit of 5000 ms"),
              1);
    EXPECT_EQ(Ok("set ::loaded"), "1");
    EXPECT_FALSE(tcl().OtherMachineExhausted());
}

// A box that a host's code causes waits for no one: its text is logged, and the command that caused it fails with it.
// This machine's own box is answered.
TEST_F(ScriptClock, ABoxSuchCodeCausesIsLoggedNotWaitedForAndItsCommandFails) {
    EXPECT_EQ(Ok("/w.box {message box: pick one}"), "answered");
    EXPECT_FALSE(Net("catch {/w.box {message box: pick one}} ::why; set ::answered [/w.box {message box: again}]"));
    EXPECT_EQ(result, "TCLScript: w.box - refused: scripts that came from another machine wait for no answer from the "
                      "player (message box: again).");
    EXPECT_NE(Ok("set ::why").find("(message box: pick one)"), std::string::npos);
    EXPECT_EQ(Logged("message box: pick one (not waited for: scripts that came from another machine wait for no "
                     "player)"),
              1);
    EXPECT_EQ(Ok("info exists ::answered"), "0");
}

// A level from another machine that the player plays alone waits for the player as the player's own level does: its
// box is answered, and the time the player takes (a cutscene watched to its end) is neither its time nor watched by
// the watchdog. In a network game, where the others play on, the same level's box is logged and not waited for, and a
// wait counts as any other time of it: its call is stopped, and the watchdog ends the game.
TEST_F(ScriptClock, ALevelFromAnotherMachinePlayedAloneWaitsForThePlayerButNotInANetworkGame) {
    std::atomic<bool> fired = false;
    tcl().SetWatchdogAction([&](const std::string&) { fired = true; });
    core::ScriptBounds bounds;
    bounds.commandMs = 100;
    tcl().SetScriptBounds(bounds);
    testsupport::FakeNetworkSink network;
    const core::ServiceAttachment<core::INetworkSink> attached(core::networkSinkSlot, &network);
    tcl().SetLevelOrigin(core::Origin::OtherMachine);
    for (const bool match : {false, true}) {
        SCOPED_TRACE(match ? "in a network game" : "played alone");
        network.multiplayer = match;
        log.clear();
        fired = false;
        Net("catch {/w.box {message box: pick one}} ::box");
        const std::string box = Ok("set ::box");
        const bool watched = Net("/w.watch 300; /w.wait 1000; set ::watched 1");
        if (!match) {
            EXPECT_EQ(box, "answered");
            EXPECT_TRUE(watched) << result;
            EXPECT_EQ(Logged("stopped"), 0);
            EXPECT_FALSE(fired);
        } else {
            EXPECT_NE(box.find("refused: scripts that came from another machine wait for no answer from the player "
                               "(message box: pick one)"),
                      std::string::npos)
                << box;
            EXPECT_EQ(Logged("message box: pick one (not waited for: scripts that came from another machine wait for "
                             "no player)"),
                      1);
            EXPECT_FALSE(watched);
            EXPECT_EQ(Logged("stopped: it ran longer than its time limit of 50 ms"), 1);
            EXPECT_TRUE(fired);
        }
        Ok("catch {unset ::watched}");
    }
    EXPECT_FALSE(tcl().OtherMachineExhausted());
}

// What code from another machine prints and logs passes a meter of bytes a second: a flood is cut, said once, and
// what the next second allows goes out again. This machine's own output is not metered.
TEST_F(ScriptClock, WhatSuchCodePrintsAndLogsIsBoundedPerSecond) {
    testsupport::FakeClock engineClock;
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 60000, .networkShareMs = 60000, .networkWindowMs = 60000});
    // Each line of such code is cut to 200 bytes: about 310 of them make the burst of 64 KB, 78 a second's 16 KB.
    const std::string flood = "for {set i 0} {$i < 1000} {incr i} {loginf [string repeat x 1000]}";
    const auto lines = [&] { return Logged(std::string(200, 'x')); };
    EXPECT_TRUE(Net(flood)) << result;
    const int first = lines();
    EXPECT_GE(first, 300);
    EXPECT_LE(first, 320);
    EXPECT_EQ(Logged("output of scripts that came from another machine dropped: they print and log no more than "
                     "16384 bytes a second"),
              1);
    engineClock.Advance(1000);
    EXPECT_TRUE(Net(flood));
    EXPECT_GE(lines() - first, 74);
    EXPECT_LE(lines() - first, 80);
    EXPECT_EQ(Logged("dropped"), 1);
    log.clear();
    Ok(flood);
    EXPECT_EQ(lines(), 1000);

    // tcl_puts, to the game's standard output.
    ::testing::internal::CaptureStdout();
    engineClock.Advance(10000);
    EXPECT_TRUE(Net("for {set i 0} {$i < 1000} {incr i} {tcl_puts [string repeat y 1000]}"));
    Ok("tcl_puts done");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_LE(printed.size(), 70'000u);
    EXPECT_GE(printed.size(), 50'000u);
    EXPECT_EQ(printed.substr(printed.size() - 5), "done\n");
}

} // namespace
