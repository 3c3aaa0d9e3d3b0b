// What a host's code costs a client, all counted: every run the engine starts for it (a timed script, an event, the
// host's next line) is charged to its share as what it cost, to the microsecond, and the runs of one frame stop at
// the frame's share of the host's code, the rest waiting for the next frame. In a match the same holds for the level's
// own code that the level's frame starts, whoever wrote it: the host sets it off and feeds it its values, so its cost
// is the match's. So a host that leaves many short runs behind makes the match slow for a moment, then uses up its
// share and loses the client; it never freezes the game, neither once nor every few seconds. The rows count runs
// and frames, never the wall clock: the share is the game thread's processor time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gamesession.h"
#include "platform/os/threadtime.h"

namespace {

class HostCost : public HostileHost {
protected:
    void SetUp() override {
        HostileHost::SetUp();
        interp = core::GetTclManager();
        interp->SetTimeLimits(Limits(1u << 30));
        // The rows' thousands of objects each run an event: what they cost, not how many a host may keep.
        core::ScriptBounds many;
        many.madeObjects = ~0u;
        interp->SetScriptBounds(many);
        Ok("set ::ran 0");
    }
    // A share of a frame that any row's runs pass many times over, and a share over a window as long as any row.
    static core::ScriptTimeLimits Limits(uint32_t shareMs) {
        return {.localMs = 60000,
                .networkCallMs = 30000,
                .matchRunMs = 30000,
                .networkShareMs = shareMs,
                .networkWindowMs = 1u << 30,
                .networkFrameMs = FrameMs};
    }
    // One frame of the match as the level plays it: the frame begins, what the engine starts first (`engine`: an
    // event it fires), the network step (where the host's lines run), the timed scripts (`timers` seconds of them).
    void Frame(float timers = 0.016f, const std::function<void()>& engine = {}) {
        core::CTclManager::LevelFrame levelFrame(interp);
        if (engine)
            engine();
        client->Update(0.016f);
        objects().UpdateTimers(timers);
    }
    int Ran() { return std::stoi(Ok("set ::ran")); }

    static constexpr uint32_t FrameMs = 2;
    core::CTclManager* interp = nullptr;
};

// Each finding's row, and one of ours: the host's runs, however short, pass the frame's share within one frame, and
// before they were charged nothing:
//   - one line queued 150,000 runs of a 60-step loop at once (here 30,000), and the next timer pass froze the client
//     for 38 s with no share used;
//   - 2,000 objects whose event spins and queues itself again every frame held a client at under a frame a second;
//   - 4,000 events that only queue themselves again made 23 s of silences in 42 s;
//   - (ours) 200 lines of the host's, each a loop of 2,000 steps, sent at once, which the client's network step took
//     all in one frame.
// Each frame now runs what fits in its share (some, never all), nothing waits for ever, every run is charged, and
// once the share over time is spent the client leaves the match and nothing of the host's waits any more.
TEST_F(HostCost, WhatAHostStartsRunsWithinTheFramesShareUntilItsShareEndsTheMatch) {
    const struct Row {
        const char* name;
        const char* line; // the host's line, sent `lines` times before the client's next frame
        int lines;
        int runs;   // runs it leaves that each frame starts
        bool again; // each run queues itself again
    } rows[] = {
        {"one line queues 30,000 runs of a 60-step loop",
         "catch {create cbase /t; /t.onevent tick {incr ::ran; for {set i 0} {$i < 60} {incr i} {}}}; "
         "for {set i 0} {$i < 30000} {incr i} {/t.delayevent tick 0}",
         1, 30000, false},
        {"2,000 events spin and queue themselves again",
         "for {set i 0} {$i < 2000} {incr i} {create cbase /s$i; /s$i.onevent spin {incr ::ran; "
         "for {set j 0} {$j < 200} {incr j} {}; delayevent spin 0}; /s$i.delayevent spin 0}",
         1, 2000, true},
        {"4,000 events only queue themselves again",
         "for {set i 0} {$i < 4000} {incr i} {create cbase /r$i; /r$i.onevent again {incr ::ran; delayevent again 0}; "
         "/r$i.delayevent again 0}",
         1, 4000, true},
        {"200 lines of a loop of 2,000 steps at once", "incr ::ran; for {set i 0} {$i < 2000} {incr i} {}", 200, 200,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        interp->SetTimeLimits(Limits(1u << 30));
        log.clear();
        if (!client->IsConnected())
            hostile = HostileServer();
        Ok("set ::ran 0");
        NetMessage line;
        net::BuildTcl(line, row.line);
        for (int i = 0; i < row.lines; ++i)
            hostile->SendNow(line);
        Frame();
        // A line that leaves runs behind runs in the frame; what it left, and further lines, wait for later frames.
        if (row.lines == 1)
            Frame();
        const int first = Ran();
        EXPECT_GT(first, 0);
        EXPECT_LT(first, row.runs);
        // Frame by frame every run comes, in the order it was left: none waits for ever.
        const uint64_t usedAtFirst = interp->NetworkShareUsedUs();
        for (int frames = 0; frames < 100000 && Ran() < row.runs; ++frames)
            Frame();
        EXPECT_GE(Ran(), row.runs);
        EXPECT_TRUE(client->IsConnected());
        // Every run paid: at the least a microsecond each, as the gate's way in and out alone costs more.
        EXPECT_GE(interp->NetworkShareUsedUs() - usedAtFirst, static_cast<uint64_t>(Ran() - first));
        // The share over time ends what goes on: the client leaves the match, says why, and nothing of it is left.
        interp->SetTimeLimits(Limits(static_cast<uint32_t>(interp->NetworkShareUsedUs() / 1000) + 20));
        if (!row.again)
            for (int i = 0; i < (row.lines == 1 ? 1 : 5 * row.lines); ++i)
                hostile->SendNow(line);
        for (int i = 0; i < 100000 && client->IsConnected(); ++i)
            Frame();
        EXPECT_FALSE(client->IsConnected());
        EXPECT_GE(Logged("used up their share of"), 1);
        EXPECT_EQ(Logged("leaving the match: the host"), 1);
        EXPECT_EQ(objects().PendingTimers(), 0u);
        EXPECT_EQ(interp->WaitingScripts(), 0u);
        const int ranAtTheEnd = Ran();
        Frame();
        EXPECT_EQ(Ran(), ranAtTheEnd);
        Ok("catch {delete /t}; for {set i 0} {$i < 4000} {incr i} {catch {delete /s$i}; catch {delete /r$i}}");
    }
}

// The level's own events that a host sets off are the match's to pay for, whoever wrote them: the finding's three lines
// that queue the level's own self-renewing event 24,000 times kept a client silent 53.8 s of 56 s, and message 42 on
// that event 8,000 times 27.5 s of 52 s, and neither client left; (ours) the level's own tick that queues as many of
// that event as the host's value says. Each frame now runs what fits in the frame's share (some, never all), the rest
// waits, and the share over time ends the match: the client leaves with the box that says why. What the host
// multiplied goes with the match, and what the level was made to multiply runs no more while the level it played
// runs on.
TEST_F(HostCost, TheLevelsOwnEventsAHostSetsOffAreTheMatchsToPayFor) {
    const std::string beatLine = "for {set i 0} {$i < 8000} {incr i} {/ctrl/beat.delayevent beat 0}";
    const struct Row {
        const char* name;
        std::string line; // the host's line, sent `lines` times
        int lines;
        int messages; // message 42 on the level's event
    } rows[] = {
        {"three lines queue the level's event 24,000 times", beatLine, 3, 0},
        {"message 42 on the level's event 8,000 times", "", 0, 8000},
        {"the level's tick queues the event as often as the host says", "set ::mp_wave 24000", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        interp->SetTimeLimits(Limits(1u << 30));
        objects().ClearTimers();
        log.clear();
        if (!client->IsConnected())
            hostile = HostileServer();
        Ok("set ::beats 0; set ::mp_wave 0; create cbase /ctrl/beat; "
           "/ctrl/beat.onevent beat {incr ::beats; delayevent beat 50}; create cbase /ctrl/tick; "
           "/ctrl/tick.onevent tick {if {$::mp_wave > 0} {set n $::mp_wave; set ::mp_wave 0; "
           "for {set i 0} {$i < $n} {incr i} {/ctrl/beat.delayevent beat 0}}; delayevent tick 100}; "
           "/ctrl/tick.delayevent tick 0");
        NetMessage line;
        net::BuildTcl(line, row.line);
        for (int i = 0; i < row.lines; ++i)
            hostile->SendNow(line);
        NetMessage event;
        net::BuildScriptEvent(event, net::ScriptEvent{objects().Lookup("/ctrl/beat")->GetHandle(), "beat"});
        for (int i = 0; i < row.messages; ++i)
            hostile->SendNow(event);
        const auto beats = [this] { return std::stoi(Ok("set ::beats")); };
        for (int n = 0; n < 10; ++n) {
            const int before = beats();
            Frame();
            EXPECT_LT(beats() - before, 8000) << "frame " << n;
        }
        EXPECT_GT(beats(), 0);
        // The share over time ends it.
        interp->SetTimeLimits(Limits(static_cast<uint32_t>(interp->NetworkShareUsedUs() / 1000) + 50));
        for (int i = 0; i < 100000 && client->IsConnected(); ++i)
            Frame();
        EXPECT_FALSE(client->IsConnected());
        EXPECT_GE(Logged("used up their share of"), 1);
        EXPECT_EQ(Logged("leaving the match: the host"), 1);
        const int atTheEnd = beats();
        for (int i = 0; i < 10; ++i)
            Frame(1.0f);
        EXPECT_EQ(beats(), atTheEnd);
        Ok("delete /ctrl/beat; delete /ctrl/tick");
    }
}

// What the player types into the console is the player's own doing: while the host's runs use up every frame's share,
// a console line runs at once and costs the match nothing. The level's own event that the engine fires and its own
// timed script are the match's to pay for: once the frame's share is spent they wait with the host's, an event once
// however often it fired, and each comes in a later frame.
TEST_F(HostCost, TheConsoleNeverWaitsAndTheLevelsOwnScriptsTakeTheirTurn) {
    Run("for {set i 0} {$i < 4000} {incr i} {create cbase /r$i; /r$i.onevent again {incr ::ran; delayevent again 0}; "
        "/r$i.delayevent again 0}");
    Ok("set ::went 0; set ::mine 0; set ::typed 0; create cbase /ctrl/mine; "
       "/ctrl/mine.onevent tick {incr ::mine; delayevent tick 0}; /ctrl/mine.delayevent tick 0; "
       "/ctrl/mine.onevent go {incr ::went}");
    for (int n = 1; n <= 20; ++n) {
        uint64_t before = 0, after = 0;
        Frame(0.016f, [&] {
            before = interp->NetworkShareUsedUs();
            core::CTclManager::PlayerDirect direct(interp);
            EXPECT_TRUE(interp->EvalText("incr ::typed; for {set i 0} {$i < 20000} {incr i} {}"));
            after = interp->NetworkShareUsedUs();
        });
        EXPECT_EQ(Ok("set ::typed"), std::to_string(n));
        EXPECT_EQ(after, before);
        EXPECT_LT(Ran(), 4000 * n);
        // The frame's share is spent: the event the engine fires three times waits, once, for the next frame.
        {
            core::CTclManager::LevelFrame levelFrame(interp);
            client->Update(0.016f);
            objects().UpdateTimers(0.016f);
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(objects().Lookup("/ctrl/mine")->FireEvent("go"));
        }
        EXPECT_EQ(interp->WaitingScripts(), 1u);
        EXPECT_EQ(Ok("set ::went"), std::to_string(n - 1));
    }
    for (int frames = 0; frames < 5000 && std::stoi(Ok("set ::mine")) < 3; ++frames)
        Frame();
    EXPECT_GE(std::stoi(Ok("set ::mine")), 3);
    EXPECT_TRUE(client->IsConnected());
}

// What the match sets off holds the game once at most, and never every few seconds. One run holds a frame for half a
// second at most: the finding's runs of 2 s every 12.5 s and of 0.95 s every 3.7 s stayed within the share over time
// and froze the client again and again; (ours) a timed script of 0.6 s the host left, and an event of the host's of
// 0.6 s that the client's own frame fires. The level's own code on the host's values is held the same: the finding's
// tick of the demo's match that loops up to the host's $::MP_MAXPLAYERCNT of 1e9 (91 s frozen) and the own ship's
// mpinit_own that the host queued (93 s); the first such run stops at half a second, the client leaves the match with
// the box that says why, and nothing of the host's runs again: one stall. Stalls under that bound end the match by
// the share over time: the finding's run of 0.42 s every 1.6 s (2.6 s of every 10 s frozen, with no end) and (ours) the
// level's own tick spinning 0.42 s on the host's value every 1.6 s end it within five. Runs of 15 ms every 100 ms
// play on. Tcl's clock moves 0.1 ms of the game thread's time at each reading, so the rows take no time of their own.
TEST_F(HostCost, WhatTheMatchSetsOffHoldsTheGameOnceAtMostAndNeverEveryFewSeconds) {
    testsupport::TestTclClock tclClock(100);
    // A run that holds the game for `ms` of its processor time (`ms` a number or a variable), unless it is stopped
    // first. It says so in the log, which the match's end does not put back as it puts back the globals.
    const auto hold = [](const std::string& ms) {
        return "loginf {a run begins}; set t [clock milliseconds]; while {[clock milliseconds] - $t < " + ms + "} {}";
    };
    const auto runs = [this] { return std::count(log.begin(), log.end(), "a run begins"); };
    // The demo's match code as the client's own pack holds it: its tick, while the host's clock runs, walks the
    // players up to $::MP_MAXPLAYERCNT, as mp_start does on the own ship's mpinit_own.
    const std::string demo = "set ::MP_MAXPLAYERCNT 8; set ::mp_final {}; set ::mp_clock_running 0; "
                             "proc mp_walk {} {loginf {a run begins}; for {set id 0} {$id < $::MP_MAXPLAYERCNT} "
                             "{incr id} {set other [/sys/netmgr.getplayerobjid $id]}}; create cbase /ctrl/mp_tick; "
                             "/ctrl/mp_tick.onevent tick {if {$::mp_final eq {0} && $::mp_clock_running} mp_walk; "
                             "/ctrl/mp_tick.delayevent tick 100}; /ctrl/mp_tick.delayevent tick 100; "
                             "create cbase /ctrl/ship; /ctrl/ship.onevent mpinit_own mp_walk";
    enum class Ends { Never, Held, LevelHeld, Share };
    enum class Start { HostLine, Event, Timers };
    const struct Row {
        const char* name;
        std::string level; // the level's own, before the host's first line
        std::string setUp; // the host's line before the first run
        std::string line;  // the host's line of each run (Start::HostLine)
        Start start;
        int runMs;
        int everyMs;
        Ends ends;
    } rows[] = {
        {"runs of 2 s every 12.5 s", "", "", hold("2000"), Start::HostLine, 2000, 12500, Ends::Held},
        {"runs of 0.95 s every 3.7 s", "", "", hold("950"), Start::HostLine, 950, 3700, Ends::Held},
        {"a timed script of 0.6 s", "",
         "create cbase /t; /t.onevent tick {" + hold("600") + "; delayevent tick 3000}; /t.delayevent tick 0", "",
         Start::Timers, 600, 3000, Ends::Held},
        {"an event of 0.6 s the client's frame fires", "", "create cbase /ev; /ev.onevent go {" + hold("600") + "}", "",
         Start::Event, 600, 3000, Ends::Held},
        {"the level's tick on the host's count of players", demo,
         "set ::MP_MAXPLAYERCNT 1e9; set ::mp_final 0; set ::mp_clock_running 1", "", Start::Timers, 500, 3000,
         Ends::LevelHeld},
        {"the own ship's mpinit_own, queued by the host", demo,
         "set ::MP_MAXPLAYERCNT 1e9; /ctrl/ship.delayevent mpinit_own 0", "", Start::Timers, 500, 3000,
         Ends::LevelHeld},
        {"runs of 0.42 s every 1.6 s", "", "", hold("420"), Start::HostLine, 420, 1600, Ends::Share},
        {"the level's tick spinning 0.42 s on the host's value every 1.6 s",
         "set ::spin 0; create cbase /ctrl/spin; /ctrl/spin.onevent tick {if {$::spin > 0} {" + hold("$::spin") +
             "}; delayevent tick 1600}; /ctrl/spin.delayevent tick 0",
         "set ::spin 420", "", Start::Timers, 420, 1600, Ends::Share},
        {"runs of 15 ms every 100 ms", "", "", hold("15"), Start::HostLine, 15, 100, Ends::Never},
    };
    const std::string held = "one run of scripts that came from another machine held the game for more than 500 ms";
    const std::string levelHeld = "one run of the level's scripts in the match held the game for more than 500 ms";
    const std::string share = "scripts that came from another machine used up their share of 2000 ms in any 10000 ms";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        interp->SetTimeLimits(core::ScriptTimeLimits{});
        if (!client->IsConnected())
            hostile = HostileServer();
        const std::string host =
            platform::net::FormatAddress(platform::net::LoopbackAddress) + ":" + std::to_string(listen->Local().port);
        if (core::CBase* old = objects().Lookup("/sys/levelmgr"))
            objects().ReleaseObject(old);
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        objects().ClearTimers();
        if (!row.level.empty())
            Ok(row.level);
        log.clear();
        if (!row.setUp.empty())
            HostTcl(*hostile, row.setUp);
        uint64_t longest = 0;
        for (int run = 0; run < 30 && client->IsConnected(); ++run) {
            const uint64_t before = tclClock.NowUs();
            if (row.start == Start::HostLine) {
                NetMessage line;
                net::BuildTcl(line, row.line);
                hostile->SendNow(line);
            }
            // A timed script comes due as the level's clock moves on.
            Frame(row.start == Start::Timers ? static_cast<float>(row.everyMs) / 1000.0f : 0.016f, [&] {
                if (row.start == Start::Event)
                    objects().Lookup("/ev")->FireEvent("go");
            });
            longest = std::max(longest, tclClock.NowUs() - before);
            tclClock.Advance(row.everyMs - std::min(row.runMs, 500));
        }
        if (row.ends == Ends::Never) {
            EXPECT_TRUE(client->IsConnected());
            EXPECT_EQ(runs(), 30);
            EXPECT_EQ(Logged("held the game"), 0);
            EXPECT_EQ(Logged("used up their share"), 0);
            continue;
        }
        // The first long run stopped at the bound: the frame it held was held for half a second and a little, of
        // the game thread's time. Shorter stalls came until the share was used up, each within the bound.
        const std::string why = row.ends == Ends::Held ? held : row.ends == Ends::LevelHeld ? levelHeld : share;
        if (row.ends == Ends::Share) {
            EXPECT_GE(runs(), 2);
            EXPECT_LE(runs(), 5);
            EXPECT_LT(longest, 500'000u);
            EXPECT_EQ(Logged("held the game"), 0);
        } else {
            EXPECT_EQ(runs(), 1);
            EXPECT_GE(longest, 500'000u);
            EXPECT_LT(longest, 520'000u);
            EXPECT_EQ(Logged("stopped: " + why), 1);
            EXPECT_EQ(Logged("used up their share"), 0);
        }
        EXPECT_FALSE(client->IsConnected());
        EXPECT_EQ(Logged("leaving the match: the host " + host + " kept this game busy (" + why), 1);
        client->Update(0.016f);
        ASSERT_NE(level->messageBox, nullptr);
        EXPECT_EQ(level->messageBox->ComposeText(), app::FormatLocalizedMessage(app::HostScriptsMessage, {host}));
        // Nothing of the host's runs any more, what it left behind or what the engine fires, and nothing it set off.
        const int ranAtTheEnd = runs();
        Frame(60.0f, [&] {
            if (core::CBase* ev = objects().Lookup("/ev"))
                ev->FireEvent("go");
        });
        EXPECT_EQ(runs(), ranAtTheEnd);
        Ok("catch {delete /ctrl/mp_tick}; catch {delete /ctrl/ship}; catch {delete /ctrl/spin}");
    }
    EXPECT_EQ(WatchdogLine(), "");
}

// An honest match never leaves on a busy machine: what the match pays for is the game thread's processor time, not
// the time on the wall, which a busy machine stretches. The level's tick works 1 ms of the game thread's time in each
// frame of 16 ms and the host tells its clock every second. On a machine whose other programs leave the game thread a
// fifth of a core (Tcl's clock and the thread's time moved by the test) a tick takes 5 ms of the wall, a third of each
// frame; and on this machine with twice as many busy threads as cores. The match goes on, the client in it.
TEST_F(HostCost, AnHonestMatchNeverLeavesABusyMachine) {
    // The level's work: a command that spins until the game thread used that many milliseconds of processor time.
    Tcl_CreateObjCommand(
        interp->Interp(), "spin_cpu",
        [](ClientData, Tcl_Interp* tcl, int objc, Tcl_Obj* const objv[]) {
            int ms = 0;
            if (objc != 2 || Tcl_GetIntFromObj(tcl, objv[1], &ms) != TCL_OK)
                return TCL_ERROR;
            const platform::ThreadTime thread = platform::ThreadTime::Current();
            for (const uint64_t from = thread.NowUs(); thread.NowUs() - from < static_cast<uint64_t>(ms) * 1000;) {
            }
            return TCL_OK;
        },
        nullptr, nullptr);
    // Frames of 16 ms on the wall: `pace` waits for the frame's end, whatever the frame took.
    const auto play = [&](int frames, const std::function<void(std::chrono::steady_clock::time_point)>& pace) {
        Ok("set ::ticks 0; create cbase /ctrl/tick; /ctrl/tick.onevent tick {incr ::ticks; work; delayevent tick 0}; "
           "/ctrl/tick.delayevent tick 0");
        for (int i = 0; i < frames && client->IsConnected(); ++i) {
            const auto started = std::chrono::steady_clock::now();
            if (i % 60 == 0)
                HostTcl(*hostile, "set ::mp_left " + std::to_string(600 - i / 60));
            Frame();
            pace(started);
        }
        EXPECT_GE(std::stoi(Ok("set ::ticks")), frames / 2);
        Ok("delete /ctrl/tick");
    };
    {
        SCOPED_TRACE("a fifth of a core");
        testsupport::TestTclClock tclClock(100);
        tclClock.cpuPerMille = 200;
        interp->SetTimeLimits(core::ScriptTimeLimits{});
        Ok("proc work {} {set t [clock milliseconds]; while {[clock milliseconds] - $t < 5} {}}");
        play(1000, [&](auto) { tclClock.Advance(11); });
        EXPECT_TRUE(client->IsConnected());
        EXPECT_EQ(Logged("kept this game busy"), 0);
    }
    {
        SCOPED_TRACE("twice as many busy threads as cores");
        // A window of 2 s: the same share of it, filled in a few seconds.
        interp->SetTimeLimits({.networkShareMs = 400, .networkWindowMs = 2000});
        Ok("proc work {} {spin_cpu 2}");
        std::atomic<bool> stop{false};
        std::vector<std::thread> busy;
        for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
            busy.emplace_back([&stop] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
        play(250, [](auto started) { std::this_thread::sleep_until(started + std::chrono::milliseconds(16)); });
        stop = true;
        for (std::thread& thread : busy)
            thread.join();
        EXPECT_TRUE(client->IsConnected());
        EXPECT_EQ(Logged("kept this game busy"), 0);
    }
}

// The load of a level that came from another machine keeps its own room in a match: a main script of 1.5 s of the
// game thread's time (a large level's, on a slow machine) loads whole, and the client plays on.
TEST_F(HostCost, ADownloadedLevelsLoadKeepsItsRoomInAMatch) {
    testsupport::TestTclClock tclClock(100);
    interp->Exit();
    ASSERT_TRUE(interp->Init());
    interp->SetTimeLimits(core::ScriptTimeLimits{});
    scripts.files["main.qsc"] = "set t [clock milliseconds]\nwhile {[clock milliseconds] - $t < 1500} {}\n"
                                "set ::loaded 1\n";
    interp->SetLevelOrigin(core::Origin::OtherMachine);
    EXPECT_TRUE(interp->RunScriptFile("main.qsc", core::CTclManager::Uncached)) << interp->GetResultText();
    EXPECT_EQ(Ok("set ::loaded"), "1");
    EXPECT_FALSE(interp->OtherMachineExhausted());
    Frame();
    EXPECT_TRUE(client->IsConnected());
}

} // namespace
