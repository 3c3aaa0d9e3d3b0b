// What a match costs a client is what its frames cost, whatever does the work: the host's code and messages, the
// level's own code they set off, and the engine's work on what the host made. Frames that cost more than a player bears
// (a single very long one, or long ones adding up over seconds) end the match: the client leaves with the box that
// says why, and nothing of the host's runs any more. Frames of the usual kind count nothing, so an honest match plays
// at any frame rate, and what other programs on a busy machine take is no part of a frame's cost. The rows that count
// scripts play on Tcl's clock and the processor times moved only as the test says (0.1 ms at each reading of the
// clock); the rows of the engine's work play on the real clocks, with loads grown until the frames are long.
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
#include "sim/collmgr.h"

namespace {

class HostCost : public HostileHost {
protected:
    void InstallClasses() override {
        HostileHost::InstallClasses();
        sim::InstallSimClasses();
    }
    void SetUp() override {
        HostileHost::SetUp();
        interp = core::GetTclManager();
        interp->SetTimeLimits(core::ScriptTimeLimits{});
        // The rows' thousands of objects each run an event: what they cost, not how many a host may keep.
        core::ScriptBounds many;
        many.madeObjects = ~0u;
        interp->SetScriptBounds(many);
        Ok("create ccollmgr /sys/collmgr");
        Ok("set ::ran 0");
    }
    // One frame of the match as the level plays it: the frame begins, what the engine starts first (`engine`: an event
    // it fires), the network step (where the host's lines run), the level's states, the timed scripts (`dt` seconds of
    // them), the scene's tick and visit, the containers and the collision pass.
    void Frame(float dt = 0.016f, const std::function<void()>& engine = {}) {
        core::CTclManager::LevelFrame levelFrame(interp);
        if (engine)
            engine();
        client->Update(0.016f);
        level->UpdateLevelStates(dt);
        objects().UpdateTimers(dt);
        frame.Run(dt);
        level->UpdateContainers(dt);
        sim::GetCollMgr()->Update(dt);
    }
    int Ran() { return std::stoi(Ok("set ::ran")); }
    // A fresh interpreter and level manager for the next row, joined to a host again when the last row left.
    void NextRow(const core::ScriptTimeLimits& limits = {}) {
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        interp->SetTimeLimits(limits);
        if (!client->IsConnected())
            hostile = HostileServer();
        host =
            platform::net::FormatAddress(platform::net::LoopbackAddress) + ":" + std::to_string(listen->Local().port);
        if (core::CBase* old = objects().Lookup("/sys/levelmgr"))
            objects().ReleaseObject(old);
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        objects().ClearTimers();
        Ok("set ::ran 0");
        log.clear();
    }
    // The client left for what the match cost it, once, with the box that names the host.
    void ExpectLeftForItsCost() {
        EXPECT_FALSE(client->IsConnected());
        EXPECT_EQ(Logged("leaving the match: the host " + host + " kept this game busy"), 1);
        client->Update(0.016f);
        ASSERT_NE(level->messageBox, nullptr);
        EXPECT_EQ(level->messageBox->ComposeText(), app::FormatLocalizedMessage(app::HostScriptsMessage, {host}));
        level->messageBox.reset();
    }

    core::CTclManager* interp = nullptr;
    std::string host;
};

// Whatever the host sets off, the frames that carry it are measured as a whole: a frame holds the game for what it may
// still cost (a second at most) and no more, long frames end the match within a second of them, and nothing of the
// host's runs any more. Before, each
// row was held to the frame's share of the host's code, and then to a share over time: the finding's rows counted only
// the kinds of work that were listed. The rows: one line queued 150,000 runs of a 60-step loop at once (here 30,000),
// and the next timer pass froze the client for 38 s; 2,000 objects whose event spins and queues itself again every
// frame; 4,000 events that only queue themselves again; three lines that queue the level's own self-renewing event
// 24,000 times; message 42 on that event 8,000 times; the level's own tick that queues as many of that event as the
// host's value says; and (ours) 200 lines of the host's, each a loop of 2,000 steps, sent at once.
TEST_F(HostCost, WhatTheHostSetsOffEndsTheMatchOnceItsFramesCostMoreThanAPlayerBears) {
    testsupport::TestTclClock tclClock(100);
    const std::string beatLine = "for {set i 0} {$i < 8000} {incr i} {/ctrl/beat.delayevent beat 0}";
    const struct Row {
        const char* name;
        std::string line; // the host's line, sent `lines` times before the client's next frame
        int lines;
        int messages; // message 42 on the level's event
    } rows[] = {
        {"one line queues 30,000 runs of a 60-step loop",
         "catch {create cbase /t; /t.onevent tick {incr ::ran; for {set i 0} {$i < 60} {incr i} {}}}; "
         "for {set i 0} {$i < 30000} {incr i} {/t.delayevent tick 0}",
         1, 0},
        {"2,000 events spin and queue themselves again",
         "for {set i 0} {$i < 2000} {incr i} {create cbase /s$i; /s$i.onevent spin {incr ::ran; "
         "for {set j 0} {$j < 200} {incr j} {}; delayevent spin 0}; /s$i.delayevent spin 0}",
         1, 0},
        {"4,000 events only queue themselves again",
         "for {set i 0} {$i < 4000} {incr i} {create cbase /r$i; /r$i.onevent again {incr ::ran; delayevent again 0}; "
         "/r$i.delayevent again 0}",
         1, 0},
        {"three lines queue the level's event 24,000 times", beatLine, 3, 0},
        {"message 42 on the level's event 8,000 times", "", 0, 8000},
        {"the level's tick queues the event as often as the host says", "set ::mp_wave 240000", 1, 0},
        {"200 lines of a loop of 2,000 steps at once", "incr ::ran; for {set i 0} {$i < 20000} {incr i} {}", 200, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One run of the host's code may take as long as the frame: what it leaves behind is what the row is about.
        ASSERT_NO_FATAL_FAILURE(NextRow({.networkCallMs = 30000, .matchRunMs = 30000}));
        // The level's own: an event that counts and renews itself, and a tick that queues it as the host says.
        Ok("set ::mp_wave 0; create cbase /ctrl/beat; "
           "/ctrl/beat.onevent beat {incr ::ran; for {set j 0} {$j < 20} {incr j} {}; delayevent beat 50}; "
           "create cbase /ctrl/tick; /ctrl/tick.onevent tick {if {$::mp_wave > 0} {set n $::mp_wave; "
           "set ::mp_wave 0; for {set i 0} {$i < $n} {incr i} {/ctrl/beat.delayevent beat 0}}; delayevent tick 100}; "
           "/ctrl/tick.delayevent tick 0");
        NetMessage line;
        net::BuildTcl(line, row.line);
        for (int i = 0; i < row.lines; ++i)
            hostile->SendNow(line);
        NetMessage event;
        net::BuildScriptEvent(event, net::ScriptEvent{objects().Lookup("/ctrl/beat")->GetHandle(), "beat"});
        for (int i = 0; i < row.messages; ++i)
            hostile->SendNow(event);
        uint64_t longest = 0;
        int frames = 0;
        for (; frames < 100 && client->IsConnected(); ++frames) {
            const uint64_t before = tclClock.WallUs();
            Frame();
            longest = std::max(longest, tclClock.WallUs() - before);
        }
        // The frames were long, and held the game no more than a frame may, and the little the engine then does.
        EXPECT_LE(frames, 10);
        EXPECT_GT(longest, 150'000u);
        EXPECT_LT(longest, 1'300'000u);
        ASSERT_NO_FATAL_FAILURE(ExpectLeftForItsCost());
        EXPECT_GE(Logged("what the match set off held"), 1);
        // Nothing of the host's waits or runs any more, nor what it multiplied of the level's own.
        EXPECT_EQ(interp->WaitingScripts(), 0u);
        const int atTheEnd = Ran();
        for (int i = 0; i < 10; ++i)
            Frame(1.0f);
        EXPECT_EQ(Ran(), atTheEnd);
        Ok("catch {delete /t}; for {set i 0} {$i < 4000} {incr i} {catch {delete /s$i}; catch {delete /r$i}}; "
           "delete /ctrl/beat; delete /ctrl/tick");
    }
    EXPECT_EQ(WatchdogLine(), "");
}

// A stall every few seconds ends the match as one long stall does: the long frames' costs add up over ten seconds, and
// past a second of them the client leaves. A single run of the host's code holds the game half a second at most, and
// the level's own code a frame's room. Before, a run of 0.42 s every 2.6 s (four in any 10 s, each under the hold) and
// one of 0.16 s every second went on for the whole minute; on a busy machine 0.42 s of the processor every 1.6 s needed
// 26 runs. The rows, with the earlier findings': runs of 2 s every 12.5 s and of 0.95 s every 3.7 s; a timed script
// and an event of 0.6 s; the demo's tick that loops up to the host's count of players (91 s frozen) and the own ship's
// mpinit_own the host queued (93 s); the level's own tick spinning 0.42 s on the host's value every 1.6 s; and runs of
// 15 ms every 100 ms, which play on.
TEST_F(HostCost, StallsEveryFewSecondsEndTheMatchAsOneLongStallDoes) {
    testsupport::TestTclClock tclClock(100);
    // A run that holds the game for `ms` of the wall (`ms` a number or a variable), unless it is stopped first. It
    // says so in the log, which the match's end does not put back as it puts back the globals.
    const auto hold = [](const std::string& ms) {
        return "loginf {a run begins}; set t [clock milliseconds]; while {[clock milliseconds] - $t < " + ms + "} {}";
    };
    const auto runs = [this] { return std::count(log.begin(), log.end(), "a run begins"); };
    // The demo's match code as the client's own pack holds it: its tick, while the host's clock runs, walks the players
    // up to $::mp_players, as mp_start does on the own ship's mpinit_own.
    const std::string demo = "set ::mp_players 8; set ::mp_final {}; set ::mp_clock_running 0; "
                             "proc mp_walk {} {loginf {a run begins}; for {set id 0} {$id < $::mp_players} "
                             "{incr id} {set other [/sys/netmgr.getplayerobjid $id]}}; create cbase /ctrl/mp_tick; "
                             "/ctrl/mp_tick.onevent tick {if {$::mp_final eq {0} && $::mp_clock_running} mp_walk; "
                             "/ctrl/mp_tick.delayevent tick 100}; /ctrl/mp_tick.delayevent tick 100; "
                             "create cbase /ctrl/ship; /ctrl/ship.onevent mpinit_own mp_walk";
    enum class Ends { Never, HostsRun, Frame, Window };
    enum class Start { HostLine, Event, Timers };
    const struct Row {
        const char* name;
        std::string level; // the level's own, before the host's first line
        std::string setUp; // the host's line before the first run
        std::string line;  // the host's line of each run (Start::HostLine)
        Start start;
        int runMs;   // on the wall
        int everyMs; // on the wall
        long cpuPerMille;
        Ends ends;
        int mostRuns;
    } rows[] = {
        {"runs of 2 s every 12.5 s", "", "", hold("2000"), Start::HostLine, 2000, 12500, 1000, Ends::HostsRun, 1},
        {"runs of 0.95 s every 3.7 s", "", "", hold("950"), Start::HostLine, 950, 3700, 1000, Ends::HostsRun, 1},
        {"a timed script of 0.6 s", "",
         "create cbase /t; /t.onevent tick {" + hold("600") + "; delayevent tick 3000}; /t.delayevent tick 0", "",
         Start::Timers, 600, 3000, 1000, Ends::HostsRun, 1},
        {"an event of 0.6 s the client's frame fires", "", "create cbase /ev; /ev.onevent go {" + hold("600") + "}", "",
         Start::Event, 600, 3000, 1000, Ends::HostsRun, 1},
        {"the level's tick on the host's count of players", demo,
         "set ::mp_players 1e9; set ::mp_final 0; set ::mp_clock_running 1", "", Start::Timers, 1000, 3000, 1000,
         Ends::Frame, 1},
        {"the own ship's mpinit_own, queued by the host", demo,
         "set ::mp_players 1e9; /ctrl/ship.delayevent mpinit_own 0", "", Start::Timers, 1000, 3000, 1000, Ends::Frame,
         1},
        {"runs of 0.42 s every 2.6 s", "", "", hold("420"), Start::HostLine, 420, 2600, 1000, Ends::Window, 3},
        {"runs of 0.16 s every second", "", "", hold("160"), Start::HostLine, 160, 1000, 1000, Ends::Window, 7},
        {"runs of 0.42 s every 1.6 s", "", "", hold("420"), Start::HostLine, 420, 1600, 1000, Ends::Window, 3},
        {"on a busy machine, 0.42 s of the processor every 1.6 s", "", "", hold("700"), Start::HostLine, 700, 1600, 600,
         Ends::Window, 3},
        {"the level's tick spinning 0.42 s on the host's value every 1.6 s",
         "set ::spin 0; create cbase /ctrl/spin; /ctrl/spin.onevent tick {if {$::spin > 0} {" + hold("$::spin") +
             "}; delayevent tick 1600}; /ctrl/spin.delayevent tick 0",
         "set ::spin 420", "", Start::Timers, 420, 1600, 1000, Ends::Window, 3},
        {"runs of 15 ms every 100 ms", "", "", hold("15"), Start::HostLine, 15, 100, 1000, Ends::Never, 0},
    };
    const std::string hostsRun = "one run of scripts that came from another machine held the game for more than 500 ms";
    const std::string frameHeld = "what the match set off held one frame of this game for more than 1000 ms";
    // The last run of a stutter may be stopped where the window has no room left for it.
    const std::string window = "what the match set off held";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(NextRow());
        tclClock.cpuPerMille = row.cpuPerMille;
        if (!row.level.empty())
            Ok(row.level);
        if (!row.setUp.empty())
            HostTcl(*hostile, row.setUp);
        uint64_t longest = 0;
        for (int run = 0; run < 40 && client->IsConnected(); ++run) {
            const uint64_t before = tclClock.WallUs();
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
            const uint64_t took = tclClock.WallUs() - before;
            longest = std::max(longest, took);
            // The rest of the period in frames of 20 ms.
            for (uint64_t passed = took;
                 passed + 20'000 < static_cast<uint64_t>(row.everyMs) * 1000 && client->IsConnected();
                 passed += 20'000) {
                tclClock.Advance(20);
                Frame();
            }
        }
        if (row.ends == Ends::Never) {
            EXPECT_TRUE(client->IsConnected());
            EXPECT_EQ(runs(), 40);
            EXPECT_EQ(Logged("held"), 0);
            continue;
        }
        EXPECT_GE(runs(), 1);
        EXPECT_LE(runs(), row.mostRuns);
        const std::string& why = row.ends == Ends::HostsRun ? hostsRun : row.ends == Ends::Frame ? frameHeld : window;
        EXPECT_GE(Logged(why), 1);
        // No frame held the game past a second of its cost and the little the engine did besides.
        EXPECT_LT(longest * static_cast<uint64_t>(row.cpuPerMille) / 1000, 1'100'000u);
        ASSERT_NO_FATAL_FAILURE(ExpectLeftForItsCost());
        // Nothing of the host's runs any more, what it left behind or what the engine fires.
        const auto ranAtTheEnd = runs();
        Frame(60.0f, [&] {
            if (core::CBase* ev = objects().Lookup("/ev"))
                ev->FireEvent("go");
        });
        EXPECT_EQ(runs(), ranAtTheEnd);
        Ok("catch {delete /ctrl/mp_tick}; catch {delete /ctrl/ship}; catch {delete /ctrl/spin}; catch {delete /t}; "
           "catch {delete /ev}");
    }
    EXPECT_EQ(WatchdogLine(), "");
}

// An honest match plays at any frame rate: the same work a second costs a frame its share of it, whether the game
// draws 200 frames a second or 10, and frames of the usual kind count nothing. Before, every frame's work was charged
// to a share of the game thread's time over seconds, so a client without a window (up to 200 frames a second) was
// driven out of a downloaded honest level that a windowed client at 10 frames a second played on. The level's own work
// each frame: 0.8 s of it a second, whatever the rate; on a busy machine the game thread gets a fifth of a core.
TEST_F(HostCost, AnHonestMatchPlaysAtAnyFrameRate) {
    testsupport::TestTclClock tclClock(100);
    const struct Row {
        const char* name;
        int framesPerSecond;
        long cpuPerMille;
    } rows[] = {
        {"200 frames a second", 200, 1000},
        {"60 frames a second", 60, 1000},
        {"10 frames a second", 10, 1000},
        {"10 frames a second, a fifth of a core", 10, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(NextRow());
        tclClock.cpuPerMille = row.cpuPerMille;
        const int workMs = 800 / row.framesPerSecond;
        // The level's work of a frame: its triggers and tick, as a loop of so many milliseconds of the processor.
        Ok("proc work {} {set t [clock microseconds]; while {[clock microseconds] - $t < " +
           std::to_string(workMs * 1000 * 1000 / row.cpuPerMille) + "} {}; incr ::ran}");
        Ok("create cbase /ctrl/tick; /ctrl/tick.onevent tick {work; delayevent tick 0}; /ctrl/tick.delayevent tick 0");
        const int frameMs = 1000 / row.framesPerSecond;
        for (int i = 0; i < 30 * row.framesPerSecond && client->IsConnected(); ++i) {
            const uint64_t before = tclClock.WallUs();
            if (i % row.framesPerSecond == 0)
                HostTcl(*hostile, "set ::mp_left " + std::to_string(600 - i / row.framesPerSecond));
            Frame(static_cast<float>(frameMs) / 1000.0f);
            const uint64_t took = tclClock.WallUs() - before;
            if (took < static_cast<uint64_t>(frameMs) * 1000)
                tclClock.AdvanceUs(static_cast<long>(static_cast<uint64_t>(frameMs) * 1000 - took));
        }
        EXPECT_TRUE(client->IsConnected());
        EXPECT_GE(Ran(), 29 * row.framesPerSecond);
        EXPECT_EQ(Logged("kept this game busy"), 0);
        EXPECT_EQ(interp->Meter().PeakUs(), 0u);
        Ok("delete /ctrl/tick");
    }
}

// An honest match never leaves a busy machine: what other programs take is no part of a frame's cost. The level's tick
// works 1 ms of the game thread's time in each frame of 16 ms and the host tells its clock every second, on this
// machine with twice as many busy threads as cores; and the player's own console line of a second costs the match
// nothing.
TEST_F(HostCost, AnHonestMatchNeverLeavesABusyMachineNorForWhatThePlayerTypes) {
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
    Ok("set ::ticks 0; create cbase /ctrl/tick; /ctrl/tick.onevent tick {incr ::ticks; spin_cpu 1; "
       "delayevent tick 0}; /ctrl/tick.delayevent tick 0");
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
        busy.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    for (int i = 0; i < 250 && client->IsConnected(); ++i) {
        const auto started = std::chrono::steady_clock::now();
        if (i % 60 == 0)
            HostTcl(*hostile, "set ::mp_left " + std::to_string(600 - i / 60));
        Frame(0.016f, [&] {
            if (i == 100) {
                core::CTclManager::PlayerDirect direct(interp);
                EXPECT_TRUE(interp->EvalText("spin_cpu 1000"));
            }
        });
        std::this_thread::sleep_until(started + std::chrono::milliseconds(16));
    }
    stop = true;
    for (std::thread& thread : busy)
        thread.join();
    EXPECT_TRUE(client->IsConnected());
    EXPECT_GE(std::stoi(Ok("set ::ticks")), 125);
    EXPECT_EQ(Logged("kept this game busy"), 0);
}

// The engine's work on what the host made is measured with the frames, whatever kind of work it is: there is no list
// of kinds to miss. Before, the host's code made 360 level states of 90,000 conditions each, which the level's frame
// walked every frame (frames of 0.7 to 2.7 s for over a minute, the match never ended), and the host's triggers and
// containers were charged only as far as a list of charged kinds reached. Each row doubles its load, a host's line at
// a time, until a frame takes 0.4 s on this machine; from there the match ends within the window's second of long
// frames.
TEST_F(HostCost, TheEngineWorkOnWhatTheHostMadeIsMeasuredWithTheFrames) {
    const struct Row {
        const char* name;
        std::string setUp; // the host's, once
        std::string grow;  // the host's, until the frames are long
    } rows[] = {
        {"level states of many conditions",
         "for {set v 0} {$v < 900} {incr v} {/sys/levelmgr.createstatevar $v}; "
         "set ::c [string repeat { !1 !450 !899} 30000]; set ::step 4",
         "for {set s 0} {$s < $::step} {incr s} {/sys/levelmgr.createlevelstate 0 $::c {}}; incr ::step $::step"},
        {"sphere triggers watching a container of rocks",
         "create cobjcontainer /cnt/rocks; for {set i 0} {$i < 2000} {incr i} {create csmesh /gfx/scene/k$i; "
         "/gfx/scene/k$i.setpos [expr {$i % 50 * 4}] 0 [expr {$i / 50 * 4}]; /cnt/rocks.addobj /gfx/scene/k$i}; "
         "set ::n 0; set ::step 100",
         "for {set i 0} {$i < $::step} {incr i} {create cspheretrigger /gfx/scene/t[incr ::n]; "
         "/gfx/scene/t$::n.setpos 0 10000 0; /gfx/scene/t$::n.setinrange 50; /gfx/scene/t$::n.setoutrange 60; "
         "/gfx/scene/t$::n.setactuator /cnt/rocks}; incr ::step $::step"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The host's lines that build the load may take their time: the frames are what the row is about.
        ASSERT_NO_FATAL_FAILURE(NextRow({.networkCallMs = 30000, .matchRunMs = 30000}));
        Ok("create cviewer /gfx/scene/viewer_000");
        HostTcl(*hostile, row.setUp);
        ASSERT_EQ(Logged("refused"), 0);
        // The load grows until one frame takes 0.4 s of the wall, or the frames on the way ended the match.
        double frameSeconds = 0;
        for (int grown = 0; grown < 500 && frameSeconds < 0.4 && client->IsConnected(); ++grown) {
            HostTcl(*hostile, row.grow);
            const auto started = std::chrono::steady_clock::now();
            Frame();
            frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        ASSERT_TRUE(frameSeconds >= 0.4 || !client->IsConnected()) << "the load never made a frame long";
        for (int frames = 0; frames < 10 && client->IsConnected(); ++frames)
            Frame();
        EXPECT_GE(Logged("what the match set off held this game's frames for"), 1);
        ASSERT_NO_FATAL_FAILURE(ExpectLeftForItsCost());
        Ok("foreach t {/cnt /gfx/scene} {if {[exists $t]} {foreach c [$t.getsucc] {delete $t/$c}}}");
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
