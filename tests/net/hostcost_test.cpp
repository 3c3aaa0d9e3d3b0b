// What a host's code costs a client, all counted: every run the engine starts for it (a timed script, an event, the
// host's next line) is charged to its share as what it cost, to the microsecond, and the runs of one frame stop at
// the frame's share of the host's code, the rest waiting for the next frame. So a host that leaves many short runs
// behind makes the match slow for a moment, then uses up its share and loses the client; it never freezes the game.
// The rows count runs and frames, never the wall clock: the share is the game thread's processor time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gamesession.h"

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
    // One frame of the match as the level plays it: the frame begins, the network step (where the host's lines
    // run), the timed scripts.
    void Frame() {
        interp->FrameBegins();
        client->Update(0.016f);
        objects().UpdateTimers(0.016f);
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

// The player's own code never waits for the host's: while the host's runs use up every frame's share, this machine's
// own timed script and event run in every frame, and an event of the host's that the engine fires waits for a later
// frame, once however often it fires, and runs then.
TEST_F(HostCost, ThePlayersOwnScriptsNeverWaitForTheHosts) {
    Run("for {set i 0} {$i < 4000} {incr i} {create cbase /r$i; /r$i.onevent again {incr ::ran; delayevent again 0}; "
        "/r$i.delayevent again 0}; create cbase /fired; /fired.onevent go {incr ::fired}");
    Ok("set ::fired 0; set ::mine 0; create cbase /mine; /mine.onevent tick {incr ::mine; delayevent tick 0}; "
       "/mine.delayevent tick 0; /mine.onevent go {incr ::mine}");
    for (int n = 1; n <= 20; ++n) {
        Frame();
        EXPECT_LT(Ran(), 4000 * n);
        // The timed script once, and the event as the engine fires it.
        EXPECT_TRUE(objects().Lookup("/mine")->FireEvent("go"));
        EXPECT_EQ(Ok("set ::mine"), std::to_string(2 * n));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(objects().Lookup("/fired")->FireEvent("go"));
        EXPECT_EQ(interp->WaitingScripts(), 1u);
        EXPECT_EQ(Ok("set ::fired"), std::to_string(n - 1));
    }
    EXPECT_TRUE(client->IsConnected());
}

// One run of the host's code holds a frame of the match for half a second at most. The finding's runs of 2 s every
// 12.5 s and of 0.95 s every 3.7 s stayed within the share over time (3 s of any 10 s) and froze the client again and
// again; (ours) a timed script of 0.6 s the host left, and an event of the host's of 0.6 s that the client's own frame
// fires. The first such run stops at half a second, the client leaves the match with the box that says why, and
// nothing of the host's runs again: one stall. Runs of 20 ms every 100 ms, within the share, play on. Tcl's clock
// moves 0.1 ms of the game thread's time at each reading, so the rows take no time of their own.
TEST_F(HostCost, OneRunOfTheHostsCodeHoldsAFrameForHalfASecondAtMost) {
    testsupport::TestTclClock tclClock(100);
    // A run of the host's that holds the game for `ms` of its processor time, unless it is stopped first. It says
    // so in the log, which the match's end does not put back as it puts back the globals.
    const auto hold = [](int ms) {
        return "loginf {a run begins}; set t [clock milliseconds]; while {[clock milliseconds] - $t < " +
               std::to_string(ms) + "} {}";
    };
    const auto runs = [this] { return std::count(log.begin(), log.end(), "a run begins"); };
    const struct Row {
        const char* name;
        std::string setUp; // the host's line before the first run
        std::string line;  // the host's line of each run; empty: the engine fires the event "go" on /ev
        int runMs;
        int everyMs;
        bool stays; // within every bound: the match goes on
    } rows[] = {
        {"runs of 2 s every 12.5 s", "", hold(2000), 2000, 12500, false},
        {"runs of 0.95 s every 3.7 s", "", hold(950), 950, 3700, false},
        {"a timed script of 0.6 s",
         "create cbase /t; /t.onevent tick {" + hold(600) + "; delayevent tick 3000}; " + "/t.delayevent tick 0", "",
         600, 3000, false},
        {"an event of 0.6 s the client's frame fires", "create cbase /ev; /ev.onevent go {" + hold(600) + "}", "", 600,
         3000, false},
        {"runs of 20 ms every 100 ms", "", hold(20), 20, 100, true},
    };
    const std::string held = "one run of scripts that came from another machine held the game for more than 500 ms";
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
        log.clear();
        if (!row.setUp.empty())
            HostTcl(*hostile, row.setUp);
        const bool timed = row.line.empty() && row.setUp.find("delayevent") != std::string::npos;
        uint64_t longest = 0;
        for (int run = 0; run < 30 && client->IsConnected(); ++run) {
            const uint64_t before = tclClock.NowUs();
            if (!row.line.empty()) {
                NetMessage line;
                net::BuildTcl(line, row.line);
                hostile->SendNow(line);
            } else if (!timed) {
                objects().Lookup("/ev")->FireEvent("go");
            }
            Frame();
            longest = std::max(longest, tclClock.NowUs() - before);
            tclClock.Advance(row.everyMs - std::min(row.runMs, 500));
            // A timed script comes due as the level's clock moves on.
            if (timed)
                objects().UpdateTimers(static_cast<float>(row.everyMs) / 1000.0f);
        }
        if (row.stays) {
            EXPECT_TRUE(client->IsConnected());
            EXPECT_EQ(runs(), 30);
            EXPECT_EQ(Logged(held), 0);
            continue;
        }
        // The first run stopped at the bound: the frame it held was held for half a second and a little, of the
        // game thread's time.
        EXPECT_EQ(runs(), 1);
        EXPECT_GE(longest, 500'000u);
        EXPECT_LT(longest, 520'000u);
        EXPECT_FALSE(client->IsConnected());
        EXPECT_EQ(Logged("stopped: " + held), 1);
        EXPECT_EQ(Logged("used up their share"), 0);
        EXPECT_EQ(Logged("leaving the match: the host " + host + " kept this game busy (" + held + ")"), 1);
        client->Update(0.016f);
        ASSERT_NE(level->messageBox, nullptr);
        EXPECT_EQ(level->messageBox->ComposeText(), app::FormatLocalizedMessage(app::HostScriptsMessage, {host}));
        // Nothing of the host's runs any more, what it left behind or what the engine fires.
        objects().UpdateTimers(60.0f);
        if (core::CBase* ev = objects().Lookup("/ev"))
            ev->FireEvent("go");
        EXPECT_EQ(runs(), 1);
        EXPECT_EQ(objects().PendingTimers(), 0u);
    }
    EXPECT_EQ(WatchdogLine(), "");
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
