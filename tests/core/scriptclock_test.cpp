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
        tcl().SetTimeLimits({.localMs = 5000, .networkCallMs = 50});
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
    tcl().SetTimeLimits({.localMs = 50, .networkCallMs = 50});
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

// A frame of a match costs its wall time, less what the player took, scaled by the share of it the process's threads
// ran while they could: other programs on a busy machine take no part of it. Without the system's waits it costs at
// most the processor time the process used. Each row: the frame's wall time, the processor time its threads used,
// what they waited for a core, and what it costs.
TEST_F(ScriptClock, AFrameCostsWhatTheGameDidNotWhatOtherProgramsTook) {
    const struct Row {
        const char* what;
        uint64_t wallMs, cpuMs, waitMs;
        bool waitKnown;
        uint64_t pausedMs; // of it, the player answering a box
        uint64_t costMs;
    } rows[] = {
        {"one thread on an idle machine", 200, 200, 0, true, 0, 200},
        {"one thread with half a core", 400, 200, 200, true, 0, 200},
        {"a renderer's threads on an idle machine", 200, 900, 0, true, 0, 200},
        {"a renderer's threads on a busy machine", 500, 900, 2100, true, 0, 150},
        {"a wait of the frame's own", 300, 100, 0, true, 0, 300},
        {"no waits known, one thread with half a core", 400, 200, 0, false, 0, 200},
        {"no waits known, a renderer's threads", 200, 900, 0, false, 0, 200},
        {"a box the player answered", 5200, 200, 0, true, 5000, 200},
    };
    const core::FrameCostLimits limits{.longFrameMs = 10, .stallMs = 1u << 30, .stallWindowMs = 10000};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::TestTclClock exact(0);
        core::FrameMeter meter(limits);
        meter.Start();
        meter.FrameBegins();
        // The frame's times, the paused part first: the box takes its wall time and nothing else.
        exact.cpuPerMille = 0;
        meter.PauseBegins();
        exact.Advance(static_cast<long>(row.pausedMs));
        meter.PauseEnds();
        exact.Advance(static_cast<long>(row.wallMs - row.pausedMs));
        exact.waitUs -= (row.wallMs - row.pausedMs) * 1000;
        exact.us += row.cpuMs * 1000;
        exact.waitUs += row.waitMs * 1000;
        exact.known = row.waitKnown;
        EXPECT_TRUE(meter.FrameEnds());
        EXPECT_NEAR(static_cast<double>(meter.LongestUs()) / 1000.0, static_cast<double>(row.costMs), 1.0);
    }
}

// Long frames add up over a window of seconds, so a steady stutter ends a match as one long stall does; frames of the
// usual kind count nothing, so what a second of frames may cost is the same at 200 frames a second as at 10, and a
// game that draws more frames pays nothing more. Each row plays frames on the test's clock: `frameMs` each, and
// every `everyFrames` frames one of `longMs` (`longFrames` of them at most, 0: no end), for `seconds`; the level's
// first frame (of 3 s in the last row) is not counted. With a long frame of 150 ms and a stall of 1 s in any 10 s.
TEST_F(ScriptClock, LongFramesAddUpOverTheWindowAndUsualOnesCountNothing) {
    const struct Row {
        const char* what;
        long frameMs;
        long longMs;
        int everyFrames;
        int longFrames;
        int seconds;
        int spentAtLong; // the long frame that spends the match; 0: none does
    } rows[] = {
        {"runs of 0.16 s every second", 20, 160, 50, 0, 60, 7},
        {"runs of 0.42 s every 2.6 s", 20, 420, 130, 0, 60, 3},
        {"a single frame of 1.2 s", 20, 1200, 10, 1, 5, 1},
        {"frames of 140 ms, 7 a second", 140, 140, 1, 0, 60, 0},
        {"frames of 5 ms, 200 a second", 5, 5, 1, 0, 60, 0},
        {"frames of 100 ms with one of 0.4 s every 5 s", 100, 400, 50, 0, 60, 0},
        {"a first frame of 3 s, then frames of 50 ms", 50, 50, 1, 0, 30, 0},
    };
    const core::FrameCostLimits limits{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::TestTclClock exact(0);
        core::FrameMeter meter(limits);
        meter.Start();
        meter.LevelBegins();
        int longFrames = 0;
        int spentAt = 0;
        for (int frame = 0; exact.WallUs() < static_cast<uint64_t>(row.seconds) * 1'000'000; ++frame) {
            meter.FrameBegins();
            const bool isLong =
                frame % row.everyFrames == row.everyFrames - 1 && (row.longFrames == 0 || longFrames < row.longFrames);
            longFrames += isLong && row.longMs > 150;
            exact.Advance(frame == 0 && row.frameMs == 50 ? 3000 : isLong ? row.longMs : row.frameMs);
            if (!meter.FrameEnds()) {
                spentAt = longFrames;
                break;
            }
        }
        EXPECT_EQ(spentAt, row.spentAtLong) << meter.Spent();
        if (row.spentAtLong != 0) {
            EXPECT_NE(meter.Spent().find("held this game's frames for"), std::string::npos);
        }
    }
}

// In a match's frame every evaluation the frame starts, of either origin, stops where the frame may cost no more
// (what is left of the window's stall, a long frame at least): the match is then spent, what the host left is refused
// at once and this machine's own scripts the level's frames start wait until the game has left the match. Outside a
// match the same scripts run to their own limits.
TEST_F(ScriptClock, AMatchsFrameHoldsEveryScriptItRunsToWhatItMayStillCost) {
    testsupport::TestTclClock exact(100);
    worker->clock = &exact;
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 60000, .matchRunMs = 60000});
    // Outside a match: a long run of this machine's is its own.
    {
        core::CTclManager::LevelFrame frame(&tcl());
        EXPECT_EQ(Ok("/w.work 200000; set ::done 1"), "1");
    }
    EXPECT_FALSE(tcl().OtherMachineExhausted());
    for (const core::Origin origin : {core::Origin::ThisMachine, core::Origin::OtherMachine}) {
        SCOPED_TRACE(origin == core::Origin::ThisMachine ? "this machine's script" : "the host's");
        tcl().Exit();
        ASSERT_TRUE(tcl().Init());
        Ok("create cbase /tick2; /tick2.onevent tick {incr ::ticks}; set ::ticks 0");
        log.clear();
        tcl().NetworkMatchBegins();
        const uint64_t before = exact.NowUs();
        {
            core::CTclManager::LevelFrame frame(&tcl());
            tcl().EvalText("while 1 {}", origin);
        }
        // Stopped at the frame's room of a second of the game thread's time, and a little.
        EXPECT_GE(exact.NowUs() - before, 1'000'000u);
        EXPECT_LT(exact.NowUs() - before, 1'100'000u);
        EXPECT_TRUE(tcl().OtherMachineExhausted());
        EXPECT_GE(Logged("\"while 1 {}\" stopped: what the match set off held one frame of this game for more than "
                         "1000 ms"),
                  1);
        // Spent: the host's code is refused, this machine's timed script waits for the game to leave the match.
        EXPECT_FALSE(Net("expr 1"));
        EXPECT_EQ(result.rfind("TCLScript: refused", 0), 0u) << result;
        Ok("/tick2.delayevent tick 0");
        {
            core::CTclManager::LevelFrame frame(&tcl());
            objects().UpdateTimers(0.016f);
        }
        EXPECT_EQ(Ok("set ::ticks"), "0");
        tcl().NetworkMatchEnds();
        objects().UpdateTimers(0.016f);
        EXPECT_EQ(Ok("set ::ticks"), "1");
        Ok("delete /tick2");
    }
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
    tcl().SetTimeLimits({.localMs = 60000, .networkCallMs = 60000});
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
