// What a host makes in the client's level costs the client's frames in proportion to what it made: thousands of AI
// ships and turrets that search the scene every frame, and bursts of renames against paths that wait for names. The
// rows measure the work done (objects the searches visited, endpoints the collision lists passed, paths looked up),
// never time: four times the ships cost about four times the work.
#include "gamesession.h"

#include "sim/collmgr.h"
#include "sim/physicsctrl2.h"
#include "world/scene.h"
#include "world/sceneindex.h"

namespace {

class HostScale : public HostileHost {
protected:
    void SetUp() override {
        HostileHost::SetUp();
        // The rows measure what each of thousands of objects costs a frame, past what a host may keep.
        core::ScriptBounds many;
        many.madeObjects = ~0u;
        core::GetTclManager()->SetScriptBounds(many);
        Ok("create ccollmgr /sys/collmgr");
        scene = Find<world::CScene>("/gfx/scene");
        ASSERT_NE(scene, nullptr);
    }

    // What the client's frames did.
    struct Work {
        uint64_t visited = 0; // objects the searches over the scene met
        uint64_t passed = 0;  // endpoints the collision lists passed
        uint64_t lookups = 0; // paths looked up
        uint64_t gaveUp = 0;  // searches that walked everything instead
        uint64_t Total() const { return visited + passed + lookups; }
    };
    Work Now() {
        return Work{scene->Index().Visited(), sim::GetCollMgr()->BroadPhase().EndpointsPassed(),
                    objects().LookupCount(), scene->Index().GaveUp()};
    }
    // Client frames as the level runs them: the scene tick, the containers, the collision pass, each frame of `dt`
    // of level time (that of a frame of 16 ms at a time scale of 1 by default).
    Work Play(int frames, float dt) {
        const Work before = Now();
        for (int i = 0; i < frames; ++i) {
            core::GetTclManager()->FrameBegins();
            frame.Run(dt);
            level->UpdateContainers(dt);
            sim::GetCollMgr()->Update(dt);
        }
        const Work after = Now();
        return Work{after.visited - before.visited, after.passed - before.passed, after.lookups - before.lookups,
                    after.gaveUp - before.gaveUp};
    }
    Work Play(int frames) { return Play(frames, 0.016f); }
    // The host's Tcl, which must run.
    void Host(const std::string& text) { ASSERT_EQ(Run(text), "") << text; }
    // Ships s<from> to s<to - 1> on a square field 400 units apart whose side grows with their number, each with an
    // AI pilot of "/ctrl/ai" given `behaviour` (where SIDE stands for the field's side in ships) and a machine of its
    // own whose one state runs `each` every frame.
    void Ships(int from, int to, int side, const std::string& behaviour, const std::string& each) {
        Host("for {set i " + std::to_string(from) + "} {$i < " + std::to_string(to) +
             "} {incr i} {create csmesh /gfx/scene/s$i; /gfx/scene/s$i.setpos [expr {$i % " + std::to_string(side) +
             " * 400}] 300 [expr {$i / " + std::to_string(side) + " * 400}]}");
        Host("for {set i " + std::to_string(from) + "} {$i < " + std::to_string(to) +
             "} {incr i} {/gfx/scene/s$i.attachctrl2 /ctrl/ai; /cnt/all.addobj /gfx/scene/s$i}");
        Host("for {set i " + std::to_string(from) + "} {$i < " + std::to_string(to) +
             "} {incr i} {create cfsm /fsm/m$i; create cfsmstate /fsm/m$i/s}");
        Host("for {set i " + std::to_string(from) + "} {$i < " + std::to_string(to) +
             "} {incr i} {/fsm/m$i/s.onevent run {" + each + "}; /fsm/m$i.collectstates}");
        Host("for {set i " + std::to_string(from) + "} {$i < " + std::to_string(to) +
             "} {incr i} {/gfx/scene/s$i.ctrlcmd ai \"addfsm /fsm/m$i\"}");
        std::string orders = behaviour;
        for (size_t at; (at = orders.find("SIDE")) != std::string::npos;)
            orders.replace(at, 4, std::to_string(side));
        Host("for {set i " + std::to_string(from) + "} {$i < " + std::to_string(to) +
             "} {incr i} {/gfx/scene/s$i.ctrlcmd ai \"" + orders + "\"}");
    }

    world::CScene* scene = nullptr;
};

// The host's AI ships, at 500 and at 2,000, the frames right after they were made (their feelers join the collision
// lists) and the frames after: the work of a frame for each ship stays about the same, and no search walks the
// whole scene. The rows: ships that patrol around their places (the finding), ships whose state asks each frame
// which side to circle-strafe, mines that pick the nearest of all the ships each frame, and ships whose feelers the
// host switches off and on every frame.
TEST_F(HostScale, AIShipsAHostMakesCostAFrameInProportionToTheirNumber) {
    struct Row {
        const char* what;
        std::string behaviour;
        std::string each;
        bool toggleFeelers;
    } rows[] = {
        {"patrol",
         "addwaypoint {*}[/gfx/scene/s$i.getpos]; addwaypoint [expr {$i % SIDE * 400 + 150}] 300 [expr {$i / SIDE * "
         "400 + 150}]; selectbehaviour patrol",
         "", false},
        {"circle-strafe side every frame", "selectbehaviour idle", "hostcmd findcirclestrafedir", false},
        {"mines", "selectclosesttarget; selectbehaviour mine", "", false},
        {"feelers off and on", "selectbehaviour idle", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Work> firsts, laters;
        for (const int n : {500, 2000}) {
            Host("create caictrl2 /ctrl/ai; /ctrl/ai.setmass 1000; /ctrl/ai.setkdl 1.5; /ctrl/ai.setlinvelmax 30; "
                 "/ctrl/ai.seththrust 20000; /ctrl/ai.sethforceyaw 4; /ctrl/ai.onevent init {/ctrl/ai.setlift 98100}");
            Host("create cobjcontainer /cnt/all; /ctrl/ai.settargetcontainer /cnt/all; /ctrl/ai.setwaypointrange 100");
            Ships(0, n, static_cast<int>(std::sqrt(n)), row.behaviour, row.each);
            firsts.push_back(Play(6));
            Work later;
            for (int f = 0; f < 6; ++f) {
                if (row.toggleFeelers)
                    Host("for {set i 0} {$i < " + std::to_string(n) +
                         "} {incr i} {/gfx/scene/s$i.ctrlcmd ai {setcheckfeelersflag " + std::to_string(f % 2) + "}}");
                const Work w = Play(1);
                later.visited += w.visited;
                later.passed += w.passed;
                later.lookups += w.lookups;
                later.gaveUp += w.gaveUp;
            }
            laters.push_back(later);
            EXPECT_EQ(firsts.back().gaveUp + later.gaveUp, 0u) << n << " ships";
            Host("for {set i 0} {$i < " + std::to_string(n) +
                 "} {incr i} {delete /gfx/scene/s$i; delete /fsm/m$i}; delete /ctrl/ai; delete /cnt/all");
        }
        // Four times the ships: a walk of every ship for each would be sixteen times the work. The searches cost
        // what lies near each ship, four times; the collision lists cost for each ship the endpoints beside it along
        // x and z, which on a square field twice as wide are twice as many: eight times.
        for (const auto& [what, works] : {std::pair{"first frames", firsts}, std::pair{"later frames", laters}}) {
            EXPECT_LE(works[1].visited, 6 * works[0].visited) << what;
            EXPECT_LT(works[1].passed, 10 * works[0].passed + 100) << what;
            EXPECT_LE(works[1].lookups, works[0].lookups + 2) << what;
        }
    }
    EXPECT_EQ(WatchdogLine(), "");
    EXPECT_TRUE(client->IsConnected());
}

// Gun turrets of the host pick the nearest ship in their view among all of the host's ships every frame: the work of
// a frame grows with the turrets, not with turrets times ships.
TEST_F(HostScale, TurretsPickingTheirTargetsEveryFrameCostInProportion) {
    std::vector<Work> laters;
    for (const int n : {500, 2000}) {
        Host("create cobjcontainer /cnt/all; create cgunctrl2 /ctrl/gun");
        const std::string side = std::to_string(static_cast<int>(std::sqrt(n)));
        Host("for {set i 0} {$i < " + std::to_string(n) + "} {incr i} {create csmesh /gfx/scene/t$i; /gfx/scene/t$i" +
             ".setpos [expr {$i % " + side + " * 400}] 0 [expr {$i / " + side + " * 400}]; /cnt/all.addobj " +
             "/gfx/scene/t$i}");
        Host("for {set i 0} {$i < " + std::to_string(n) +
             "} {incr i} {create cfsm /fsm/g$i; create cfsmstate /fsm/g$i/s; /fsm/g$i/s.onevent run {hostcmd "
             "selectclosesttargetinview}; /fsm/g$i.collectstates}");
        Host("for {set i 0} {$i < " + std::to_string(n) +
             "} {incr i} {/gfx/scene/t$i.attachctrl2 /ctrl/gun; /gfx/scene/t$i.ctrlcmd gun \"settargetcontainer "
             "/cnt/all; addfsm /fsm/g$i\"}");
        Play(2);
        laters.push_back(Play(6));
        EXPECT_EQ(laters.back().gaveUp, 0u) << n << " turrets";
        Host("for {set i 0} {$i < " + std::to_string(n) +
             "} {incr i} {delete /gfx/scene/t$i; delete /fsm/g$i}; delete /ctrl/gun; delete /cnt/all");
    }
    EXPECT_GT(laters[0].visited, 0u) << "the turrets searched";
    EXPECT_LT(laters[1].Total(), 6 * laters[0].Total()) << laters[0].Total() << " for 500, " << laters[1].Total();
}

// Paths that wait for names (a container's members named before their objects exist, offset links to objects not
// made yet) are looked up again only for a change of a name along them where their look-up went. 600 renames in one
// host call (the finding), renames to the very names they wait for but elsewhere, objects of those names made and
// deleted elsewhere in a burst, and objects named as the paths' other parts: the next frame looks up nothing but
// the frame's own camera. A rename that gives one of them its object wakes that one alone.
TEST_F(HostScale, RenamesInOneCallLookNothingUpAgainBeyondWhatTheyConcern) {
    Host("create cobjcontainer /cnt/ghosts; for {set i 0} {$i < 5000} {incr i} "
         "{/cnt/ghosts.addobj /gfx/scene/ghost$i}");
    Host("create coffsetctrl2 /ctrl/follow; for {set i 0} {$i < 3000} {incr i} {create cobj /gfx/scene/f$i; "
         "/gfx/scene/f$i.attachctrl2 /ctrl/follow; /gfx/scene/f$i.ctrlcmd follow \"setlink /lost$i\"}");
    Host("for {set i 0} {$i < 600} {incr i} {create cobj /other/h$i}");
    Play(2);
    struct Row {
        const char* what;
        std::string tcl;
    } rows[] = {
        {"600 renames in one call", "for {set i 0} {$i < 600} {incr i} {/other/h$i.setname r$i}"},
        {"renamed to the waited names elsewhere",
         "for {set i 0} {$i < 600} {incr i} {/other/r$i.setname ghost$i; /other/ghost$i.setname lost$i}"},
        {"made and deleted elsewhere in a burst",
         "for {set i 0} {$i < 600} {incr i} {create cobj /other/x/ghost$i; create cobj /gfx/lost$i; delete "
         "/other/x/ghost$i; delete /gfx/lost$i}"},
        {"named as the paths' other parts",
         "for {set i 0} {$i < 300} {incr i} {create cobj /other/y$i/gfx/scene; create cobj /other/z$i/scene}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Host(row.tcl);
        EXPECT_LE(Play(1).lookups, 1u) << "the frame's own camera";
        EXPECT_LE(Play(1).lookups, 1u) << "the frame's own camera";
    }
    auto* ghosts = Find<sim::CObjContainer>("/cnt/ghosts");
    ASSERT_NE(ghosts, nullptr);
    EXPECT_EQ(ghosts->GetIdAt(7), 0u);
    // One object takes a waited name where the path waits: that path alone is looked up.
    Host("create cobj /gfx/scene/before; /gfx/scene/before.setname ghost7");
    EXPECT_LE(Play(1).lookups, 2u) << "the frame's own camera and the member";
    EXPECT_EQ(ghosts->GetIdAt(7), Find("/gfx/scene/ghost7")->GetHandle());
    Host("create cobj /lost9");
    EXPECT_LE(Play(1).lookups, 2u) << "the frame's own camera and the link";
    auto* follow = dynamic_cast<sim::COffsetCtrl2Instance*>(Find("/gfx/scene/f9")->GetControllers());
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->linked, Find("/lost9")->GetHandle());
    EXPECT_EQ(WatchdogLine(), "");
    EXPECT_TRUE(client->IsConnected());
}

// What a host makes costs the match what the engine's work on it costs the client's frames, whatever it is
// (controllers, AI, physics, the visit and the drawing, the collision pass): the frames are measured as a whole, and
// frames that cost more than a player bears end the match: the client leaves with the box that says why, and what the
// host made goes. The rows: the finding's
// 240 AI controller templates attached to each of 240 meshes (57,600 controller instances on 480 objects: silent
// 41.9 s of 47 s, frames up to 2.4 s), the same with physics controllers and a time scale of 1000 (39.9 s of 40 s),
// and (ours) the host's AI controllers on the level's own 240 meshes. (The earlier finding's 12,000 AI ships cost a
// frame in proportion to their number, as AIShipsAHostMakesCostAFrameInProportionToTheirNumber holds; where that makes
// the frames long, they end the match as these do.)
TEST_F(HostScale, WhatAHostMakesCostsTheMatchsFramesAndEndsItPastWhatAPlayerBears) {
    const std::string meshes = "for {set i 0} {$i < 240} {incr i} {create csmesh /gfx/scene/m$i; /gfx/scene/m$i.setpos "
                               "[expr {$i % 16 * 400}] 300 [expr {$i / 16 * 400}]}";
    const struct Row {
        const char* what;
        std::string level;              // the level's own
        std::vector<std::string> lines; // the host's
        const char* made;               // an object the host made
    } rows[] = {
        {"240 AI templates on each of 240 meshes",
         "",
         {meshes, "for {set t 0} {$t < 240} {incr t} {create caictrl2 /ctrl/ai$t; /ctrl/ai$t.setmass 1000}",
          "for {set i 0} {$i < 240} {incr i} {for {set t 0} {$t < 240} {incr t} {/gfx/scene/m$i.attachctrl2 "
          "/ctrl/ai$t}}"},
         "/gfx/scene/m0"},
        {"240 physics templates on each of 240 meshes at a time scale of 1000",
         "",
         {meshes, "for {set t 0} {$t < 240} {incr t} {create cphysicsctrl2 /ctrl/ph$t}",
          "for {set i 0} {$i < 240} {incr i} {for {set t 0} {$t < 240} {incr t} {/gfx/scene/m$i.attachctrl2 "
          "/ctrl/ph$t}}",
          "/sys/levelmgr.settimescale 1000"},
         "/gfx/scene/m0"},
        {"the host's AI templates on the level's own 240 meshes",
         meshes,
         {"for {set t 0} {$t < 240} {incr t} {create caictrl2 /ctrl/ai$t; /ctrl/ai$t.setmass 1000}",
          "for {set i 0} {$i < 240} {incr i} {for {set t 0} {$t < 240} {incr t} {/gfx/scene/m$i.attachctrl2 "
          "/ctrl/ai$t}}"},
         "/ctrl/ai0"},
    };
    core::CTclManager* interp = core::GetTclManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 30000, .matchRunMs = 30000});
        if (!client->IsConnected())
            hostile = HostileServer();
        const std::string host =
            platform::net::FormatAddress(platform::net::LoopbackAddress) + ":" + std::to_string(listen->Local().port);
        if (!row.level.empty())
            Ok(row.level);
        for (const std::string& line : row.lines)
            Host(line);
        ASSERT_NE(objects().Lookup(row.made), nullptr);
        // The match as a client plays it, under the bounds a player has, from here: what the host's lines cost is
        // forgotten with the interpreter, what they made stays.
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        interp->SetTimeLimits(core::ScriptTimeLimits{});
        log.clear();
        // What the frames take on this machine decides: the rows' loads make them long wherever the engine is built
        // for tests; an optimised build on a fast machine may carry a load in frames a player bears, and plays on.
        for (int frames = 0; frames < 100 && client->IsConnected(); ++frames) {
            core::CTclManager::LevelFrame levelFrame(interp);
            client->Update(0.016f);
            frame.Run(level->ScaledFrameTime(16.0f));
            level->UpdateContainers(0.016f);
            sim::GetCollMgr()->Update(0.016f);
        }
        if (client->IsConnected()) {
            EXPECT_LT(interp->Meter().PeakUs(), 1'000'000u);
            Ok("/sys/levelmgr.settimescale 1; foreach t {/ctrl /cnt /gfx/scene} {if {[exists $t]} "
               "{foreach c [$t.getsucc] {delete $t/$c}}}");
            continue;
        }
        EXPECT_GE(Logged("TCLScript: what the match set off held this game's frames for"), 1);
        EXPECT_EQ(Logged("leaving the match: the host " + host + " kept this game busy"), 1);
        client->Update(0.016f);
        ASSERT_NE(level->messageBox, nullptr);
        EXPECT_EQ(level->messageBox->ComposeText(), app::FormatLocalizedMessage(app::HostScriptsMessage, {host}));
        level->messageBox.reset();
        Ok("/sys/levelmgr.settimescale 1; foreach t {/ctrl /cnt /gfx/scene} {if {[exists $t]} "
           "{foreach c [$t.getsucc] {delete $t/$c}}}");
    }
    EXPECT_EQ(WatchdogLine(), "");
}

// What a host makes is counted only against memory, far above any honest level: past 50,000 objects made after its
// level's load its "create" is refused with the bound named, in the error its code sees and once in the log, and what
// it deletes makes room again: a host that makes and deletes as it goes never runs out.
TEST_F(HostScale, AHostKeepsNoMoreObjectsThanFarAboveAnyHonestLevel) {
    core::GetTclManager()->SetScriptBounds(core::ScriptBounds{});
    const std::string refused = "refused: scripts that came from another machine keep no more than 50000 objects made "
                                "after their level's load";
    log.clear();
    const std::string error = Run("for {set i 0} {$i < 60000} {incr i} {create cbase /ctrl/c$i}");
    EXPECT_NE(error.find("create cbase /ctrl/c50000"), std::string::npos) << error;
    EXPECT_NE(error.find(refused), std::string::npos) << error;
    EXPECT_EQ(Logged("no object made: scripts that came from another machine keep no more than 50000"), 1);
    EXPECT_EQ(objects().MadeAfterLoad(), 50000u);
    Host("for {set i 0} {$i < 50000} {incr i} {delete /ctrl/c$i}");
    EXPECT_EQ(objects().MadeAfterLoad(), 0u);
    for (int round = 0; round < 5; ++round)
        Host("for {set i 0} {$i < 20000} {incr i} {create cobj /gfx/scene/shot$i}; "
             "for {set i 0} {$i < 20000} {incr i} {delete /gfx/scene/shot$i}");
    EXPECT_EQ(objects().MadeAfterLoad(), 0u);
    EXPECT_EQ(WatchdogLine(), "");
    EXPECT_TRUE(client->IsConnected());
}

// An honest level that builds as it plays runs the same downloaded as locally, joined or hosted: it adds 20 rocks a
// second up to 800, and its end builds the score table and ends the level. On a client that downloaded it "create"
// was refused from the 457th rock, its end could not build the table and no end came; on a host that downloaded it
// the match never ended; played alone as a download every "create" failed past 500. The level plays here as the
// client's own and as a download in a match it joined (the host ends it by calling the level's end, then says
// goodbye), and as a download it hosts for a client (its clock ends the match, and the end reaches the client): it
// builds all 800, shows the table, ends, refuses nothing and is not charged out of its match.
TEST_F(HostScale, AnHonestLevelThatBuildsAsItPlaysRunsTheSameDownloadedJoinedOrHosted) {
    core::CTclManager* interp = core::GetTclManager();
    scripts.files["main.qsc"] =
        "set ::grown 0\n"
        "create cbase /ctrl/grow\n"
        "/ctrl/grow.onevent add {\n"
        "    create csmesh /gfx/scene/rock$::grown\n"
        "    /gfx/scene/rock$::grown.setpos [expr {$::grown % 40 * 30}] 0 [expr {$::grown / 40 * 30}]\n"
        "    /gfx/scene/rock$::grown.setcollnode 1\n"
        "    incr ::grown\n"
        "    if {$::grown < 800} {/ctrl/grow.delayevent add 50}\n"
        "}\n"
        "/ctrl/grow.delayevent add 50\n"
        "if {![exists /gfx/ui]} {create cbase /gfx/ui}\n"
        "proc mp_end {reason rows} {\n"
        "    create ctabwindow /gfx/ui/mp_scores\n"
        "    /gfx/ui/mp_scores.setgrid [expr {2 + [llength $rows]}] 5\n"
        "    /gfx/ui/mp_scores.tabprint \"Match over: $reason\" 0 0\n"
        "    set line 2\n"
        "    foreach row $rows {\n"
        "        lassign $row name frags deaths\n"
        "        /gfx/ui/mp_scores.tabprint $name $line 0\n"
        "        /gfx/ui/mp_scores.tabprint $frags $line 3\n"
        "        incr line\n"
        "    }\n"
        "    loginf \"grow: the table of $::grown rocks\"\n"
        "    create cbase /ctrl/mp_end\n"
        "    /ctrl/mp_end.onevent finish {/sys/levelmgr.missionsuccessful}\n"
        "    /ctrl/mp_end.delayevent finish 5000\n"
        "}\n"
        "proc mp_finish {} {$::NETMGR.bc -1 [list mp_end {the time is up} {{host 3 1} {pilot 1 3}}]}\n"
        "if {[info exists ::hosting]} {\n"
        "    create cbase /ctrl/mp_clock\n"
        "    /ctrl/mp_clock.onevent up mp_finish\n"
        "    /ctrl/mp_clock.delayevent up 45000\n"
        "}\n";
    const struct Row {
        const char* how;
        bool downloaded;
        bool hosted;
    } rows[] = {
        {"the client's own level, joined", false, false},
        {"a downloaded level, joined", true, false},
        {"a downloaded level, hosted", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        if (row.hosted)
            client->Disconnect();
        else if (!client->IsConnected())
            hostile = HostileServer();
        // The last level ends (and the match it played with it) before the next one starts.
        if (core::CBase* old = objects().Lookup("/sys/levelmgr"))
            objects().ReleaseObject(old);
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        interp->SetTimeLimits(core::ScriptTimeLimits{});
        interp->SetScriptBounds(core::ScriptBounds{});
        // This process hosts and joins at once: the level learns which it plays.
        Ok(row.hosted ? "set ::NETMGR /sys/netmgr; set ::hosting 1" : "set ::NETMGR /sys/netmgr");
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        objects().ClearTimers();
        log.clear();
        if (row.downloaded)
            interp->SetLevelOrigin(core::Origin::OtherMachine);
        ASSERT_TRUE(interp->RunScriptFile("main.qsc", core::CTclManager::Uncached)) << interp->GetResultText();
        std::unique_ptr<net::CNetConnection> peer;
        if (row.hosted) {
            peer = Peer();
            Join(*peer);
            Spawn(*peer, "pilot");
        }
        bool ended = false;
        for (int frames = 0; frames < 2000 && !level->finished; ++frames) {
            core::CTclManager::LevelFrame levelFrame(interp);
            if (row.hosted)
                server->Update(0.05f);
            else
                client->Update(0.05f);
            objects().UpdateTimers(0.05f);
            frame.Run(0.05f);
            sim::GetCollMgr()->Update(0.05f);
            // The host of a joined match ends it once the level has built what it builds.
            if (!row.hosted && !ended && Ok("set ::grown") == "800") {
                HostTcl(*hostile, "mp_end {the time is up} {{host 3 1} {pilot 1 3}}");
                ended = true;
            }
        }
        EXPECT_EQ(Ok("set ::grown"), "800");
        EXPECT_TRUE(level->finished);
        EXPECT_EQ(Logged("grow: the table of 800 rocks"), 1);
        EXPECT_NE(objects().Lookup("/gfx/ui/mp_scores"), nullptr);
        EXPECT_EQ(Logged("refused"), 0);
        EXPECT_EQ(Logged("no object made"), 0);
        EXPECT_EQ(Logged("kept this game busy"), 0);
        EXPECT_FALSE(interp->OtherMachineExhausted()) << interp->ExhaustedReason();
        if (row.hosted) {
            bool told = false;
            for (const NetMessage& m : OfType(Drain(*peer), net::NETMSG_TCL)) {
                std::string text;
                told = told || (net::ParseTcl(m, text) && text.find("mp_end") != std::string::npos);
            }
            EXPECT_TRUE(told) << "the client heard of the end";
        } else {
            EXPECT_TRUE(client->IsConnected());
            NetMessage bye;
            net::BuildEmpty(bye, net::NETMSG_DISCONNECT);
            ToClient(*hostile, bye);
            EXPECT_FALSE(client->IsConnected());
            client->Disconnect();
        }
        Ok("foreach t {/ctrl /gfx/ui} {if {[exists $t]} {foreach c [$t.getsucc] {delete $t/$c}}}; "
           "foreach c [/gfx/scene.getsucc] {delete /gfx/scene/$c}");
    }
}

// A level that makes thousands of objects as it loads keeps them all, whoever wrote it: a downloaded level's main
// script (as the whole interpreter's code) makes 3,000 and its events after the load make a few more; the bound counts
// only these few.
TEST_F(HostScale, ALevelThatMakesThousandsAsItLoadsKeepsThemAll) {
    core::GetTclManager()->SetScriptBounds(core::ScriptBounds{});
    core::CTclManager* interp = core::GetTclManager();
    interp->Exit();
    ASSERT_TRUE(interp->Init());
    scripts.files["main.qsc"] = "for {set i 0} {$i < 3000} {incr i} {create csmesh /gfx/scene/rock$i}\n"
                                "create cbase /ctrl/waves\n"
                                "/ctrl/waves.onevent wave {for {set i 0} {$i < 20} {incr i} "
                                "{create csmesh /gfx/scene/raider$i}}\n";
    interp->SetLevelOrigin(core::Origin::OtherMachine);
    EXPECT_TRUE(interp->RunScriptFile("main.qsc", core::CTclManager::Uncached)) << interp->GetResultText();
    EXPECT_NE(Find("/gfx/scene/rock2999"), nullptr);
    EXPECT_EQ(objects().MadeAfterLoad(), 0u);
    core::CBase* waves = objects().Lookup("/ctrl/waves");
    ASSERT_NE(waves, nullptr);
    // In a frame of the level's, after the load's own.
    interp->FrameBegins();
    EXPECT_TRUE(waves->FireEvent("wave"));
    EXPECT_NE(Find("/gfx/scene/raider19"), nullptr);
    EXPECT_EQ(objects().MadeAfterLoad(), 20u);
    EXPECT_EQ(Logged("no object made"), 0);
}

// A frame advances the level by half a second at most, whatever the time scale: a host's "settimescale 1000" with the
// level's own 1,500 physics hulls held a client at 2 to 6 frames a second, each hull stepping its physics 1,000 times
// a frame (ten seconds of game time in steps of 0.01 s). In a frame of 100 ms (ten frames a second), every hull now
// steps 50 times at most; slow motion and honest fast-forward step as before. Of ours: a scale at the largest float.
TEST_F(HostScale, NoTimeScaleStepsABodyMoreThanFiftyTimesAFrame) {
    Ok("create cphysicsctrl2 /ctrl/hull; for {set i 0} {$i < 1500} {incr i} {create csmesh /gfx/scene/hull$i; "
       "/gfx/scene/hull$i.setpos [expr {$i % 40 * 50}] 500 [expr {$i / 40 * 50}]; /gfx/scene/hull$i.attachctrl2 "
       "/ctrl/hull}");
    const auto steps = [&] {
        uint64_t taken = 0;
        for (int i = 0; i < 1500; ++i) {
            auto* hull = Find("/gfx/scene/hull" + std::to_string(i));
            auto* body = hull != nullptr ? dynamic_cast<sim::CPhysicsCtrl2Instance*>(hull->GetControllers()) : nullptr;
            EXPECT_NE(body, nullptr);
            taken += body != nullptr ? body->StepsTaken() : 0;
        }
        return taken;
    };
    const struct Row {
        const char* scale;
        uint64_t stepsPerFrame; // of each hull, in a frame of 100 ms
    } rows[] = {
        {"1000", 50}, {"3.4e38", 50}, {"4", 40}, {"1", 10}, {"0.5", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        Host(std::string("/sys/levelmgr.settimescale ") + row.scale);
        const float dt = level->ScaledFrameTime(100.0f);
        const uint64_t before = steps();
        Play(3, dt);
        EXPECT_EQ(steps() - before, 3 * 1500 * row.stepsPerFrame);
    }
    EXPECT_TRUE(client->IsConnected());
}

} // namespace
